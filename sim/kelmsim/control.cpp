// Control commands: one line in, one JSON object out. The table below runs
// them and prints the help.
#include "services.h"

#include <algorithm>
#include <sstream>

#include <unistd.h>

namespace kelmsim {

namespace {

// Runs of white space count as one separator and there is no quoting, so a value cannot contain a
// blank. A blank line gives an empty vector, which control() tests before it reads w[0].
std::vector<std::string> words(const std::string &line)
{
    std::vector<std::string> w;
    std::istringstream in(line);
    std::string s;
    while (in >> s)
        w.push_back(s);
    return w;
}

bool has(const char *const *list, size_t n, const std::string &s)
{
    // Each C string is compared with S by content; reaching the end of the list means that S is
    // not in it.
    return std::find(list, list + n, s) != list + n;
}

json ctl_ping(Sim &, const CtlArgs &)
{
    json j = ok();
    j["pid"] = (int)getpid();
    return j;
}

json ctl_status(Sim &sim, const CtlArgs &)
{
    json eps = json::array();
    for (int ep = 0; ep < kEndpoints; ep++) {
        const Client *c = sim.clients[ep].get();
        // An endpoint without a client has a null pointer here. The "c &&" tests keep it from
        // being followed, so such an endpoint still gets its row, with session and upstream false.
        eps.push_back({{"ep", ep},
                       {"client", c != nullptr},
                       {"session", c && c->session},
                       {"upstream", c && c->up >= 0},
                       {"refused", sim.refused[ep]}});
    }
    json j = ok();
    j["active"] = sim.active_ep;
    j["faults"] = sim.faults.size();
    j["endpoints"] = eps;
    return j;
}

json ctl_events(Sim &sim, const CtlArgs &)
{
    json list = json::array();
    for (const Event &e : sim.events) {
        json x = {{"id", e.id}, {"ep", e.ep}, {"seqno", e.seqno}, {"text", e.text}, {"state", e.state}};
        // The note is left out when empty instead of being sent as an empty string.
        if (!e.note.empty())
            x["note"] = e.note;
        list.push_back(x);
    }
    json j = ok();
    j["events"] = list;
    return j;
}

// "fault KIND [scope=S] [count=N] [ep=N] [value=V] [only=1]"
json ctl_fault(Sim &sim, const CtlArgs &a)
{
    static const char *const kinds[] = {"drop", "delay", "short", "stale", "netfn", "errcode", "ccode"};
    const auto &w = a.w;
    if (w.size() < 2 || !has(kinds, sizeof kinds / sizeof kinds[0], w[1]))
        return fail("fault kind: drop, delay, short, stale, netfn, errcode or ccode");
    Fault f;
    f.kind = w[1];
    // For "stale" the value is the number of copies sent ahead of the reply, so "fault stale"
    // alone means one copy. A later value=3 replaces it.
    if (f.kind == "stale")
        f.value = 1;
    for (size_t i = 2; i < w.size(); i++) {
        auto eq = w[i].find('=');
        if (eq == std::string::npos)
            return fail("expected key=value: " + w[i]);
        std::string k = w[i].substr(0, eq), v = w[i].substr(eq + 1);
        // The scope is the one argument with a text value, so it is handled before the number
        // parse below. "any" is tested separately because it is not an entry of kScopes.
        if (k == "scope") {
            if (v != "any" && !has(kScopes, kScopeCount, v))
                return fail("bad scope: " + v);
            f.scope = v;
            continue;
        }
        long x = 0;
        if (!parse_long(v, &x))
            return fail("bad number: " + w[i]);
        // The range tests are part of the conditions, so a number out of range matches no branch
        // and ends in the final else: count=0 answers "bad argument: count=0". For ep, -1 is
        // accepted besides the endpoint numbers.
        if (k == "count" && x > 0)
            f.count = (int)x;
        else if (k == "ep" && x >= -1 && x < kEndpoints)
            f.ep = (int)x;
        else if (k == "value" || k == "ms" || k == "len" || k == "n")
            f.value = x;
        else if (k == "only")
            f.only = x != 0;
        else
            return fail("bad argument: " + w[i]);
    }
    // Queued only after every argument has passed, so a rejected command leaves the pending faults
    // as they were. The count in the answer includes the new fault.
    sim.faults.push_back(f);
    json j = ok();
    j["pending"] = sim.faults.size();
    return j;
}

json ctl_clear_faults(Sim &sim, const CtlArgs &)
{
    sim.faults.clear();
    return ok();
}

// "reset [down=MS]": every connection hangs up; new ones are refused for MS.
json ctl_reset(Sim &sim, const CtlArgs &a)
{
    long down = 0;
    // Every word after the command must be down=MS with MS not negative: "down=500" has its
    // five-character prefix cut off and gives 500. Without an argument DOWN stays 0. The reset
    // happens only after all words have passed.
    for (size_t i = 1; i < a.w.size(); i++)
        if (a.w[i].compare(0, 5, "down=") != 0 || !parse_long(a.w[i].substr(5), &down) || down < 0)
            return fail("reset [down=MS]");
    sim.processor_reset(down);
    return ok();
}

// "refuse N|all [on|off]"
json ctl_refuse(Sim &sim, const CtlArgs &a)
{
    if (a.w.size() < 2)
        return fail("refuse N|all [on|off]");
    // The third word is optional: "refuse 0" and "refuse 0 on" both refuse, "refuse 0 off" accepts
    // connections again.
    bool on = a.w.size() < 3 || a.w[2] != "off";
    long ep;
    if (a.w[1] == "all")
        std::fill(std::begin(sim.refused), std::end(sim.refused), on);
    else if (parse_long(a.w[1], &ep) && ep >= 0 && ep < kEndpoints)
        sim.refused[ep] = on;
    else
        return fail("bad endpoint");
    return ok();
}

json ctl_mark(Sim &sim, const CtlArgs &a)
{
    // The marker belongs to no endpoint, hence -1. rest() is used instead of the word list so that
    // the spacing inside the text survives.
    sim.journal_event("mark", -1, a.rest());
    return ok();
}

json ctl_quit(Sim &sim, const CtlArgs &)
{
    // Only sets a flag and returns normally, so this command produces an answer like the others.
    sim.quit = true;
    return ok();
}

// The effects name the fault scopes as "{scopes}".
json ctl_help(Sim &, const CtlArgs &)
{
    std::string scopes;
    for (size_t i = 0; i < kScopeCount; i++)
        scopes += std::string(kScopes[i]) + ", ";
    // Added by hand because kScopes does not contain it, although ctl_fault accepts it.
    scopes += "any";
    json list = json::array();
    for (size_t i = 0; i < kControlCount; i++) {
        // Help is read from the table that control() dispatches on, so a new entry shows up here
        // without further work.
        const Control &c = kControls[i];
        std::string effect = c.effect;
        auto at = effect.find("{scopes}");
        // 8 is the length of "{scopes}". Only the first occurrence in an effect is replaced.
        if (at != std::string::npos)
            effect.replace(at, 8, scopes);
        // The blank is added only when there is a usage text, so "ping" has no trailing space
        // while "mark" becomes "mark TEXT".
        list.push_back({{"command", std::string(c.name) + (*c.usage ? " " : "") + c.usage}, {"effect", effect}});
    }
    json j = ok();
    j["help"] = list;
    return j;
}

} // namespace

// Each entry holds the name, the usage, the effect and the handler. Names must be unique, since
// control() runs the first match. The usage text is for display only; each handler checks its own
// arguments, so the two have to be changed together.
const Control kControls[] = {
    {"ping", "", "liveness; answers the simulator's pid", ctl_ping},
    {"status", "", "endpoints: client, session, upstream connection, refused; the latest session; pending faults",
     ctl_status},
    {"events", "", "injected events with their ack state (pending, acked, bad-ack, lost)", ctl_events},
    {"event", "[ep=N] TEXT", "sends TEXT as a 0x0095 event on the session (default: the latest)", ctl_event},
    {"fault", "KIND [scope=S] [count=N] [ep=N] [value=V] [only=1]",
     "the next COUNT replies of scope S ({scopes}) are dropped (drop), delayed V ms "
     "(delay), cut to V bytes (short), preceded by V copies with other sequence numbers (stale; only=1: without "
     "the real one), or sent with NetFn V (netfn), completion code V (ccode) or errcode V (errcode)",
     ctl_fault},
    {"clear-faults", "", "forgets pending faults", ctl_clear_faults},
    {"badframe", "oversize|unknown [ep=N] [cmd=C]",
     "sends an AgentX frame whose pktsize exceeds its bytes, or a frame with an unknown command", ctl_badframe},
    {"reset", "[down=MS]", "processor reset: every endpoint hangs up, health-log registrations go; new connections are refused for MS",
     ctl_reset},
    {"refuse", "N|all [on|off]", "refuses new connections on an endpoint (off: accepts them again)", ctl_refuse},
    {"set", "ipv4|ipv6|ipv6-options|ipv6-errcode|hostname VALUE",
     "the settings answers (ipv6: addr[/prefix][@state],... or none)", ctl_set},
    {"hl-clear", "", "clears the health log: records go, descriptors stay; feeders report the clear once",
     ctl_hl_clear},
    {"hl-disable", "sw|hw|off", "disables the health log in software or hardware (off: enables it)", ctl_hl_disable},
    {"hl-supported", "on|off", "whether SUPPORTED answers that the health log is there", ctl_hl_supported},
    {"hl-answer", "CODE [count=N] [sub=NAME] [code=C]",
     "the next N health-log requests (of subtype NAME: details, log-blob, status, ...; of record code C: details, "
     "descriptor, log-blob, log-array) get answer CODE; 5 also forgets the handle they name (and the class numbers "
     "when hl-forget names classes)",
     ctl_hl_answer},
    {"hl-reset-on", "NAME [code=C] [after=N]",
     "the processor resets instead of answering the health-log request of subtype NAME (and record code C) that "
     "follows N others of its kind",
     ctl_hl_reset_on},
    {"hl-forget", "[descriptors] [classes]",
     "what a processor reset forgets besides the registrations: the descriptors, the class numbers (none named: "
     "only the registrations)",
     ctl_hl_forget},
    {"hl-table", "", "the health log as a table (\"table\") and its record count", ctl_hl_table},
    // Service 13, the proxy daemon's session (proxy.cpp).
    {"proxy13", "on|off", "service 13 answers its hello (on), or refuses it so that the host falls back to 0 (off)",
     ctl_proxy13},
    {"notify", "[ep=N] trap=OID|reset [uptime=N] [TYPE:OID=VALUE ...]",
     "sends an AgentX Notify (sysUpTime.0, snmpTrapOID.0, then the bindings; TYPE int, counter, gauge, ticks, str, "
     "ip, oid, null, c64; reset: the processor-reset trap) as 0x0194 on a connected reverse session",
     ctl_notify},
    {"shutdown", "reboot|poweroff|abort|action=N [delay=S] [ep=N] [reason=TEXT]",
     "sends a 0x0195 shutdown request (action bit 0 reboot, bit 1 abort) on the session", ctl_shutdown},
    {"shutdowns", "", "shutdown requests sent, with their ack state (pending, acked, bad-ack)", ctl_shutdowns},
    {"mark", "TEXT", "a marker record in the journal", ctl_mark},
    {"quit", "", "ends the simulator", ctl_quit},
    {"help", "", "lists the control commands", ctl_help},
};
// Derived from the array, so the loops in ctl_help and control() follow when entries are added or
// removed.
const size_t kControlCount = sizeof kControls / sizeof kControls[0];

// Handlers start from this object and add their own fields. The control client takes an answer as
// success when its text begins with {"ok":true, so "ok" has to remain the first key.
json ok() { return {{"ok", true}}; }

json fail(const std::string &msg) { return {{"ok", false}, {"error", msg}}; }

// The raw text after the command word: for "mark a  b" the blank at index 4 ends the command and
// the result is "a  b" with both inner blanks. A line with only a command gives an empty string.
std::string CtlArgs::rest() const
{
    auto start = line.find_first_not_of(" \t");
    // A blank line has no start; the npos is carried over so that the next line returns an empty
    // string.
    auto sp = start == std::string::npos ? start : line.find_first_of(" \t", start);
    return sp == std::string::npos ? "" : line.substr(sp + 1);
}

// Looks for KEY=... from word FROM on, and the first match wins. The "=" is part of the prefix, so
// "ep" finds "ep=2" but not "epoch=2". Without a match *value is left alone, which lets callers
// keep a default in it.
bool CtlArgs::find(const char *key, size_t from, std::string *value) const
{
    std::string prefix = std::string(key) + "=";
    for (size_t i = from; i < w.size(); i++)
        if (w[i].compare(0, prefix.size(), prefix) == 0) {
            *value = w[i].substr(prefix.size());
            return true;
        }
    return false;
}

// Takes the endpoint from ep=N if it is there and is a number, otherwise the active one. The range
// of N is not tested here.
int pick_ep(const Sim &sim, const CtlArgs &a, size_t from)
{
    std::string v;
    long x;
    if (a.find("ep", from, &v) && parse_long(v, &x))
        return (int)x;
    return sim.active_ep;
}

json control(Sim &sim, const std::string &line)
{
    std::vector<std::string> w = words(line);
    if (w.empty())
        return fail("empty command");
    // The line is journaled before the lookup, so unknown and failing commands are recorded too,
    // and the record comes ahead of whatever the handler journals, such as the marker of "mark".
    Rec r = Sim::record("control");
    r.j["line"] = line;
    sim.journal.add(r);
    // The name must match exactly. The handler gets both the raw line, for rest(), and the split
    // words, where w[0] is the command itself and arguments start at 1.
    for (size_t i = 0; i < kControlCount; i++)
        if (w[0] == kControls[i].name)
            return kControls[i].run(sim, CtlArgs{line, w});
    return fail("unknown command: " + w[0]);
}

} // namespace kelmsim
