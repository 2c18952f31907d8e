// Every class a provider's code can create is defined in the provider's
// class files and registered in its broker registration, and every
// registered class is defined.
#include "vtest.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// The class names declared in the sources of DIR: class-name constants,
// association declarations and the autostart class.
std::set<std::string> classesInCode(const std::string &dir)
{
    // Group 1 of each pattern is the class name, which the loop below inserts. The delimiter "re"
    // is needed because the first pattern contains a parenthesis followed by a quote, which would
    // end a plain raw string. The patterns are static, so they are compiled once.
    static const std::regex patterns[] = {
        std::regex(R"re(::_name\s*=\s*"(VRQ_\w+)")re"),
        std::regex(R"re(\bVRQ_\w*ASSOCIATION\(\s*(VRQ_\w+)\s*,)re"),
        std::regex(R"re(\bVRQ_DECLARE_AUTOSTART\(\s*(VRQ_\w+)\s*,)re"),
    };
    std::set<std::string> out;
    DIR *d = opendir(dir.c_str());
    EXPECT_NE(d, nullptr) << dir;
    // EXPECT_NE records the failure but lets the function go on, so this return keeps readdir from
    // getting a null stream.
    if (!d)
        return out;
    while (dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        auto endsWith = [&](const std::string &tail) {
            return name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
        };
        if (!endsWith(".cpp") && !endsWith(".h"))
            continue;
        const std::string text = vtest::read_file(dir + "/" + name);
        // One name may be found in several files or by several patterns; the set keeps it once.
        for (const auto &re : patterns)
            for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it)
                out.insert((*it)[1]);
    }
    closedir(d);
    return out;
}

// Returns capture group 1 of each match, so a pattern passed here needs at least one group. The
// result owns its strings, so TEXT and RE may be temporaries of the call.
std::set<std::string> matches(const std::string &text, const std::regex &re)
{
    std::set<std::string> out;
    for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it)
        out.insert((*it)[1]);
    return out;
}

// Lists the members of A that B lacks, a space before each: {VRQ_A, VRQ_B} without {VRQ_A} gives "
// VRQ_B". An empty result means that A is contained in B, and a failing check prints the missing
// names.
std::string without(const std::set<std::string> &a, const std::set<std::string> &b)
{
    std::string out;
    for (const auto &x : a)
        if (!b.count(x))
            out += " " + x;
    return out;
}

struct Provider {
    std::string dir;
    std::vector<std::string> mofs;
    std::string reg;
};

TEST(ProviderClasses, EveryCreatedClassIsDefinedAndRegistered)
{
    const std::vector<Provider> providers = {
        {"VRQCorvel", {"VRQCorvel.mof", "VRQCorvelViews.mof"}, "VRQCorvel.reg"},
        {"VRQBaseServer", {"VRQBaseServer.mof"}, "VRQBaseServer.reg"},
        {"VRQMPLite", {"VRQMPLite.mof"}, "VRQMPLite.reg"},
    };
    for (const auto &p : providers) {
        const std::string dir = vtest::source_dir() + "/" + p.dir;
        const std::set<std::string> code = classesInCode(dir);
        // An empty set would pass both "created but not" checks below, so patterns that stop
        // matching the sources must fail here.
        EXPECT_GT(code.size(), 10u) << p.dir;
        std::set<std::string> defined;
        // The definitions of all the provider's class files are pooled, so a class may be defined
        // in any one of them.
        for (const auto &m : p.mofs)
            for (const auto &c : matches(vtest::read_file(dir + "/mof/" + m), std::regex(R"re(\bclass\s+(\w+))re")))
                defined.insert(c);
        // Only a bracketed name at the start of the text or right after a newline counts, and it
        // must consist of word characters.
        const std::set<std::string> registered =
            matches(vtest::read_file(dir + "/mof/" + p.reg), std::regex(R"re((?:^|\n)\[(\w+)\])re"));
        // The checks run one way only: a class may be defined without being registered or created,
        // and a registered class need not be found in the code.
        EXPECT_EQ(without(code, defined), "") << p.dir << ": created but not defined";
        EXPECT_EQ(without(code, registered), "") << p.dir << ": created but not registered";
        EXPECT_EQ(without(registered, defined), "") << p.dir << ": registered but not defined";
    }
}

} // namespace
