// Our CMPI headers against the reference header set: the size and every
// member offset of each structure and function table, the value of every
// constant both define and the presence of every function-like macro, as the
// compiler sees them in two translation units (layout.c built once per
// header set).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#ifdef CMPI_REFERENCE_HEADERS
#include "layout.h"
#endif

namespace {

#ifdef CMPI_REFERENCE_HEADERS

using Table = std::map<std::pair<std::string, std::string>, const cmpi_entry *>;

Table table(const cmpi_entry *(*fn)(size_t *))
{
    size_t n = 0;
    const cmpi_entry *e = fn(&n);
    Table t;
    for (size_t i = 0; i < n; ++i)
        t[{e[i].type, e[i].member}] = &e[i];
    return t;
}

std::string label(const cmpi_entry &e)
{
    return *e.member ? std::string(e.type) + "." + e.member : std::string(e.type);
}

// Published macros our headers leave out: the factories of the published C++
// provider classes (not part of the C interface; our providers have their
// own entry module) and two inner helpers of the reference set's stubs.
const std::set<std::string> kNotProvided = {
    "CMInstanceMIFactory", "CMAssociationMIFactory", "CMMethodMIFactory",        "CMPropertyMIFactory",
    "CMIndicationMIFactory", "CMProviderBase",       "CMInstanceMIStubChange", "CMIndicationMIStubExtensions",
};

TEST(CmpiHeaders, EveryLayoutConstantAndMacroMatchesTheReference)
{
    const Table ours = table(cmpi_table_ours);
    const Table ref = table(cmpi_table_ref);
    std::string onlyOurs, onlyRef;
    for (const auto &kv : ours) {
        const cmpi_entry &o = *kv.second;
        auto it = ref.find(kv.first);
        ASSERT_NE(it, ref.end()) << label(o);
        const cmpi_entry &r = *it->second;
        ASSERT_EQ(o.kind, r.kind) << label(o);
        switch (o.kind) {
        case cmpi_size:
        case cmpi_offset:
        case cmpi_number:
        case cmpi_type:
            EXPECT_EQ(o.value, r.value) << label(o);
            break;
        case cmpi_text:
            EXPECT_STREQ(o.text, r.text) << label(o);
            break;
        case cmpi_kind_differs:
            ADD_FAILURE() << label(o) << " is a different kind of definition in the two header sets";
            break;
        case cmpi_only_ours:
            onlyOurs += " " + label(o);
            break;
        case cmpi_only_ref:
            onlyRef += " " + label(o);
            break;
        case cmpi_macro:
            if (r.value && !o.value && !kNotProvided.count(o.type))
                ADD_FAILURE() << "macro " << o.type << " of the reference headers is missing";
            break;
        }
    }
    // The tables are not empty by accident: a few names both sets must have.
    const char *const anchors[][2] = {
        {"struct _CMPIBrokerFT", "getProperty"},
        {"struct _CMPIInstanceMIFT", "execQuery"},
        {"CMPI_MB_Supports_Extended_Error", ""},
        {"CMPI_RC_ERR_METHOD_NOT_FOUND", ""},
        {"CMPI_nameString", ""},
        {"CMPIPrincipal", ""},
        {"CMPI_THREAD_KEY_TYPE", ""},
        {"CMAddKey", ""},
    };
    for (const auto &a : anchors)
        EXPECT_NE(ours.find({a[0], a[1]}), ours.end()) << a[0] << " " << a[1];
    // What only one set defines is not compared; it is listed for the reader.
    if (!onlyOurs.empty())
        std::printf("defined only by our headers:%s\n", onlyOurs.c_str());
    if (!onlyRef.empty())
        std::printf("defined only by the reference headers:%s\n", onlyRef.c_str());
}

#else

TEST(CmpiHeaders, EveryLayoutConstantAndMacroMatchesTheReference)
{
    GTEST_SKIP() << "the reference CMPI headers (" CMPI_REFERENCE_ARCHIVE ") are not present";
}

#endif

} // namespace
