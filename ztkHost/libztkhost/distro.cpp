/*
 * Identifies the host system from a small text file whose lines have fixed positions, and keeps
 * the answer for later calls. getDistro picks words and numbers out of up to seven lines, composes
 * the version and description strings from them and stores everything in one static record. Only a
 * complete pass marks that record as valid, so after a failure the next call reads the file again.
 * vesk_distro_reset drops the stored answer and forces a fresh read. The static state has no lock
 * here, so calls from several threads need their own ordering.
 */
#include "distro.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "collector.h"
#include "vesk_util.h"

namespace {

distro_id_t g_distro_id;
int distro_init = 0;

// The Nth blank-separated word of LINE (from 1), cut to CAP-1 characters.
bool word_at(const char *line, int n, char *out, size_t cap)
{
    // Emptied first, so a line with too few words leaves an empty string along with the false
    // result. This also means cap must be at least 1.
    out[0] = '\0';
    const char *p = line;
    for (int i = 1;; i++) {
        while (*p == ' ' || *p == '\t')
            p++;
        if (!*p || *p == '\n' || *p == '\r')
            return false;
        const char *start = p;
        while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r')
            p++;
        if (i == n) {
            size_t len = (size_t)(p - start);
            // An overlong word is cut and still counts as found: with a cap of 10, a word of 12
            // characters yields its first 9.
            if (len >= cap)
                len = cap - 1;
            memcpy(out, start, len);
            out[len] = '\0';
            return true;
        }
    }
}

// The number after the first word of LINE (0 when there is none).
int number_after_first_word(const char *line)
{
    char w[32];
    // Takes the second word, so "Update: 3" gives 3. A second word that does not start with a
    // number leaves v at 0.
    if (!word_at(line, 2, w, sizeof w))
        return 0;
    int v = 0;
    sscanf(w, "%d", &v);
    return v;
}

} // namespace

void vesk_distro_reset(void)
{
    distro_init = 0;
    memset(&g_distro_id, 0, sizeof g_distro_id);
}

void getDistro(distro_id_t *out)
{
    // An earlier attempt that failed may have left some fields filled, so the record is cleared
    // before each new try. This happens even when out is null.
    if (!distro_init)
        memset(&g_distro_id, 0, sizeof g_distro_id);
    if (!out)
        return;
    if (distro_init) {
        *out = g_distro_id;
        return;
    }
    std::string path = vesk_path(VESK_DISTRO_FILE);
    struct stat st;
    // The file must exist and belong to root. Otherwise the caller gets the zeroed record.
    if (stat(path.c_str(), &st) != 0 || st.st_uid != 0) {
        *out = g_distro_id;
        return;
    }
    vesk_strlcpy(g_distro_id.Code, "Server_3", sizeof g_distro_id.Code);
    FILE *f = fopen(path.c_str(), "r");
    if (!f) {
        // The caller's copy is cleared directly, because Code has already been set in the static
        // record.
        memset(out, 0, sizeof *out);
        return;
    }
    char word1[20] = "", word2[20] = "", VMware_version[10] = "";
    int build = 0, update = 0, patch = 0;
    char line[256];
    // Each line is matched by position and then by keyword. A line without its keyword, or a file
    // that ends early, leaves the defaults of empty text or 0 in place.
    for (int n = 1; n <= 7 && fgets(line, sizeof line, f); n++) {
        switch (n) {
        case 1:
            // Only the first line can reject the whole file; a mismatch on a later line just skips
            // that value.
            if (!strstr(line, "VersionGet")) {
                DEBUGMSGTL(("distro", "Unexpected contents in %s file.  getDistro() Failed.\n", VESK_DISTRO_FILE));
                fclose(f);
                memset(out, 0, sizeof *out);
                return;
            }
            break;
        case 2:
            if (strstr(line, "Product")) {
                word_at(line, 2, word1, sizeof word1);
                word_at(line, 3, word2, sizeof word2);
            }
            break;
        case 3:
            if (strstr(line, "Version"))
                word_at(line, 2, VMware_version, sizeof VMware_version);
            break;
        case 4:
            if (strstr(line, "Build")) {
                // The build number follows the first dash, so "Build: Release-1234" gives 1234.
                // Without a dash it stays 0.
                const char *dash = strchr(line, '-');
                if (dash)
                    sscanf(dash + 1, "%d", &build);
            }
            break;
        case 5:
            if (strstr(line, "Update"))
                update = number_after_first_word(line);
            break;
        case 6:
            if (strstr(line, "Patch"))
                patch = number_after_first_word(line);
            break;
        case 7: {
            memset(g_distro_id.SysDescr, 0, sizeof g_distro_id.SysDescr);
            size_t len = strlen(line);
            if (len > 0)
                len--; // without its last character
            // The cap leaves the last byte of the cleared field at zero, which terminates the
            // text.
            if (len >= sizeof g_distro_id.SysDescr)
                len = sizeof g_distro_id.SysDescr - 1;
            memcpy(g_distro_id.SysDescr, line, len);
            break;
        }
        }
    }
    fclose(f);

    char full[256], vers[128];
    // An update or patch of 0 is left out of the text. With the words "VMware ESXi", version
    // 6.7.0, build 100, update 3 and patch 0, full becomes "VMware ESXi 6.7.0 Build-100 Update 3"
    // and vers is the same without the two leading words.
    if (update > 0 && patch > 0) {
        snprintf(full, sizeof full, "%s %s %s Build-%d Update %d Patch %d", word1, word2, VMware_version, build, update,
                 patch);
        snprintf(vers, sizeof vers, "%s Build-%d Update %d Patch %d", VMware_version, build, update, patch);
    } else if (update > 0) {
        snprintf(full, sizeof full, "%s %s %s Build-%d Update %d", word1, word2, VMware_version, build, update);
        snprintf(vers, sizeof vers, "%s Build-%d Update %d", VMware_version, build, update);
    } else if (patch > 0) {
        snprintf(full, sizeof full, "%s %s %s Build-%d Patch %d", word1, word2, VMware_version, build, patch);
        snprintf(vers, sizeof vers, "%s Build-%d Patch %d", VMware_version, build, patch);
    } else {
        snprintf(full, sizeof full, "%s %s %s Build-%d", word1, word2, VMware_version, build);
        snprintf(vers, sizeof vers, "%s Build-%d", VMware_version, build);
    }
    vesk_strlcpy(g_distro_id.VersionString, vers, sizeof g_distro_id.VersionString);
    char vendor[64];
    snprintf(vendor, sizeof vendor, "%s %s", word1, word2);
    vesk_strlcpy(g_distro_id.Vendor, vendor, 30); // at most 29 characters
    vesk_strlcpy(g_distro_id.Description, full, sizeof g_distro_id.Description);
    vesk_strlcpy(g_distro_id.LongDistro, full, sizeof g_distro_id.LongDistro);
    cleanStr(g_distro_id.Description);
    cleanStr(g_distro_id.LongDistro);
    vesk_strlcpy(g_distro_id.Role, "Server", sizeof g_distro_id.Role);
    // Only the first two parts are read, so "6.7.0" gives 6 and 7. If the text does not parse,
    // both keep the 0 from the earlier clearing.
    sscanf(VMware_version, "%d.%d", &g_distro_id.Version, &g_distro_id.SubVersion);
    g_distro_id.BuildNumber = build;
    g_distro_id.ServicePack = 0;
    // Set last, so none of the early returns above can leave a partial record marked as valid.
    distro_init = 1;
    *out = g_distro_id;
}
