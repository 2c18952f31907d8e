/*
 * Turns script text into broker calls and JSON result lines. A stream is read line by line; each
 * line is split into words, the first word picks a branch, and the rest is unquoted or parsed into
 * paths and values for the broker. Results with several items are written one by one before a
 * closing status line. Two kinds of failure stay apart: a bad CIM return code sets a flag and the
 * script goes on, while a thrown error becomes an error line and ends it. Parallel groups run on
 * interpreters of their own that share the broker and the output.
 */
#include "script.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <thread>

#include "vesk_util.h"

namespace cimbroker {

using namespace CmpiCpp;

namespace {

// NAME=VALUE words after the fixed arguments.
std::vector<std::pair<std::string, std::string>> namedWords(const std::vector<std::string> &w, size_t from)
{
    // The cut is at the first '=', so a value may hold more of them: a=b=c gives the name a and
    // the value b=c. Quotes are still on the value, since callers choose between unquote and
    // parseValue.
    std::vector<std::pair<std::string, std::string>> list;
    for (size_t i = from; i < w.size(); ++i) {
        size_t eq = w[i].find('=');
        if (eq == std::string::npos || eq == 0)
            throw SyntaxError("NAME=VALUE expected, got " + w[i]);
        list.emplace_back(w[i].substr(0, eq), w[i].substr(eq + 1));
    }
    return list;
}

// Accepts a decimal number from 0 to 1000000 that fills the whole word.
unsigned number(const std::string &w)
{
    char *end = nullptr;
    unsigned long v = strtoul(w.c_str(), &end, 10);
    // The limit also catches what strtoul lets through: -5 wraps to a huge value and an overflow
    // yields ULONG_MAX. An empty word needs its own test, because *end is then the terminator,
    // just as after a good number.
    if (w.empty() || *end || v > 1000000UL)
        throw SyntaxError("number expected, got " + w);
    return static_cast<unsigned>(v);
}

// The filters NAME=VALUE from word 2 on, by their name in ALLOWED (names
// compare without case); a filter not allowed is a syntax error.
std::map<std::string, std::string> filters(const std::vector<std::string> &w,
                                           std::initializer_list<const char *> allowed)
{
    std::map<std::string, std::string> out;
    for (const auto &nv : namedWords(w, 2)) {
        const CmpiName n(nv.first);
        std::string v = unquote(nv.second);
        auto a = std::find_if(allowed.begin(), allowed.end(), [&](const char *name) { return n == name; });
        if (a == allowed.end())
            throw SyntaxError("unknown filter " + nv.first);
        // Stored under the spelling in ALLOWED, so ASSOCCLASS=X is found as f["assocClass"]. A
        // filter given twice keeps its last value; one not given reads as an empty string through
        // the map's operator[].
        out[*a] = v;
    }
    return out;
}

// The status of a round of PerformWork calls of which FAILED failed.
OpResult workResult(int failed)
{
    OpResult r;
    if (failed) {
        r.rc = CMPI_RC_ERR_FAILED;
        r.msg = std::to_string(failed) + " PerformWork call(s) failed";
    }
    return r;
}

// N counts the command word too, so "run SECONDS" needs 2. Must come before w[1] or w[2] is read,
// as indexing past the end of a vector is undefined.
void need(const std::vector<std::string> &w, size_t n, const char *usage)
{
    if (w.size() < n)
        throw SyntaxError(std::string("usage: ") + usage);
}

} // namespace

// A bad return code is remembered in _failed, which later successes do not clear.
void Interpreter::status(const std::string &op, const OpResult &r, size_t count)
{
    Json j = Json::object();
    j["op"] = op;
    j["rc"] = static_cast<int>(r.rc);
    j["rcName"] = CmpiStatus::rcName(r.rc);
    if (!r.msg.empty())
        j["message"] = r.msg;
    j["count"] = count;
    _out.line(j);
    if (r.rc != CMPI_RC_OK)
        _failed = true;
}

void Interpreter::items(const std::string &op, const OpResult &r)
{
    for (const CmpiData &d : r.items) {
        Json j = Json::object();
        j["op"] = op;
        if (d.getType() == CMPI_instance)
            j["instance"] = instanceToJson(static_cast<CmpiInstance>(d));
        else if (d.getType() == CMPI_ref)
            j["path"] = pathToJson(static_cast<CmpiObjectPath>(d));
        else
            j["value"] = dataToJson(d);
        _out.line(j);
    }
    // Items that arrived before a failure are already written, but the count then says 0: two
    // items and an error give two item lines and a count of 0.
    status(op, r, r.rc == CMPI_RC_OK ? r.items.size() : 0);
}

bool Interpreter::runLine(const std::string &line, int lineNo)
{
    try {
        std::vector<std::string> w = splitWords(line);
        // A blank line, or one with just a comment, is a success that writes nothing.
        if (w.empty())
            return true;
        const std::string &cmd = w[0];
        if (cmd == "load") {
            need(w, 3, "load NAME LIBRARY [CLASS...]");
            std::vector<std::string> classes;
            for (size_t i = 3; i < w.size(); ++i)
                classes.push_back(unquote(w[i]));
            _broker.load(unquote(w[1]), unquote(w[2]), classes);
            Json j = Json::object();
            j["op"] = "load";
            j["provider"] = unquote(w[1]);
            j["rc"] = 0;
            _out.line(j);
        } else if (cmd == "autostart") {
            need(w, 2, "autostart [NAMESPACE:]CLASS");
            // Only the namespace and class are used; keys in the word are parsed and then dropped.
            CmpiObjectPath p = parsePath(unquote(w[1]), _ns);
            _broker.addAutostart(p.getNameSpace().str(), p.getClassName().str());
        } else if (cmd == "hypervisor") {
            need(w, 2, "hypervisor FIXTURE.json");
            _broker.loadHypervisorFixture(unquote(w[1]));
        } else if (cmd == "enum" || cmd == "enumnames") {
            need(w, 2, "enum|enumnames [NAMESPACE:]CLASS");
            CmpiObjectPath p = parsePath(unquote(w[1]), _ns);
            items(cmd, cmd == "enum" ? _broker.enumInstances(p, nullptr) : _broker.enumInstanceNames(p));
        } else if (cmd == "get") {
            need(w, 2, "get PATH");
            items(cmd, _broker.getInstance(parsePath(unquote(w[1]), _ns), nullptr));
        } else if (cmd == "associators" || cmd == "associatornames") {
            need(w, 2, "associators|associatornames PATH [assocClass=C] [resultClass=C] [role=R] [resultRole=R]");
            auto f = filters(w, {"assocClass", "resultClass", "role", "resultRole"});
            items(cmd, _broker.associators(parsePath(unquote(w[1]), _ns), f["assocClass"], f["resultClass"], f["role"],
                                           f["resultRole"], nullptr, cmd == "associatornames"));
        } else if (cmd == "references" || cmd == "referencenames") {
            need(w, 2, "references|referencenames PATH [resultClass=C] [role=R]");
            auto f = filters(w, {"resultClass", "role"});
            items(cmd, _broker.references(parsePath(unquote(w[1]), _ns), f["resultClass"], f["role"], nullptr,
                                          cmd == "referencenames"));
        } else if (cmd == "invoke") {
            need(w, 3, "invoke PATH METHOD [NAME=VALUE...]");
            CmpiObjectPath p = parsePath(unquote(w[1]), _ns);
            CmpiArgs in;
            // The type of an argument comes from its text: uint8:5 is a number, while a bare 5 or
            // a quoted "uint8:5" is a string.
            for (const auto &nv : namedWords(w, 3))
                in.setArg(nv.first, parseValue(nv.second));
            const std::string method = unquote(w[2]);
            OpResult r = _broker.invokeMethod(p, method, in);
            Json j = Json::object();
            j["op"] = "invoke";
            j["path"] = p.str();
            j["method"] = method;
            j["rc"] = static_cast<int>(r.rc);
            j["rcName"] = CmpiStatus::rcName(r.rc);
            if (!r.msg.empty())
                j["message"] = r.msg;
            if (r.rc == CMPI_RC_OK) {
                // A successful call that returned nothing still gets a "return" entry, made from
                // an empty CmpiData.
                j["return"] = r.items.empty() ? dataToJson(CmpiData()) : dataToJson(r.items[0]);
                Json out = Json::object();
                for (const auto &a : r.out.getArgs())
                    out[a.first.str()] = dataToJson(a.second);
                j["out"] = out;
            }
            _out.line(j);
            if (r.rc != CMPI_RC_OK)
                _failed = true;
        } else if (cmd == "modify" || cmd == "modifynolist") {
            // modifynolist hands the provider an empty property list.
            need(w, 3, "modify PATH NAME=VALUE...");
            CmpiObjectPath p = parsePath(unquote(w[1]), _ns);
            CmpiInstance inst(p);
            std::vector<std::string> names;
            for (const auto &nv : namedWords(w, 2)) {
                inst.addProperty(nv.first, parseValue(nv.second));
                names.push_back(nv.first);
            }
            // Filled only once names is complete: growing names could move its strings and leave
            // earlier c_str() pointers dangling. For the same reason names has to outlive the
            // broker call.
            std::vector<const char *> list;
            if (cmd == "modify")
                for (const std::string &n : names)
                    list.push_back(n.c_str());
            // The null entry marks the end of the list. For modifynolist it is the only entry,
            // which is not the same as the null pointer that get and enum pass for their property
            // list.
            list.push_back(nullptr);
            status("modify", _broker.modifyInstance(p, inst, list.data()), 0);
        } else if (cmd == "tick") {
            status(cmd, workResult(_broker.tick()), 0);
        } else if (cmd == "run") {
            need(w, 2, "run SECONDS");
            status(cmd, workResult(_broker.run(number(w[1]))), 0);
        } else if (cmd == "sleep") {
            need(w, 2, "sleep SECONDS");
            vesk_sleep(number(w[1]));
        } else if (cmd == "subscribe" || cmd == "unsubscribe") {
            need(w, 2, "subscribe|unsubscribe PROVIDER [CLASS]");
            status(cmd, _broker.subscribe(unquote(w[1]), w.size() > 2 ? unquote(w[2]) : "", cmd == "subscribe"), 0);
        } else if (cmd == "indications") {
            need(w, 2, "indications deliver|fail");
            if (w[1] == "fail")
                _broker.setIndicationFailure(true);
            else if (w[1] == "deliver")
                _broker.setIndicationFailure(false);
            else
                throw SyntaxError("usage: indications deliver|fail");
        } else if (cmd == "cleanup") {
            need(w, 2, "cleanup PROVIDER [terminating]");
            bool terminating = w.size() > 2 && w[2] == "terminating";
            status(cmd, _broker.cleanup(unquote(w[1]), terminating), 0);
        } else if (cmd == "parallel") {
            // parallel COMMAND ; COMMAND ...: each on a thread of its own.
            std::vector<std::string> groups(1);
            // The words still carry their quotes, so a group joined with single blanks splits the
            // same way again in its worker. "parallel get A ; get B" gives the groups "get A" and
            // "get B"; the semicolon must be a word of its own.
            for (size_t i = 1; i < w.size(); ++i) {
                if (w[i] == ";") {
                    groups.emplace_back();
                    continue;
                }
                groups.back() += (groups.back().empty() ? "" : " ") + w[i];
            }
            std::vector<std::unique_ptr<Interpreter>> workers;
            std::vector<std::thread> threads;
            // Elements are char because vector<bool> packs its elements into bits, and threads
            // writing neighbouring ones would race.
            std::vector<char> ok(groups.size(), 1);
            for (size_t i = 0; i < groups.size(); ++i) {
                // Every group is checked before the first thread starts, since destroying a
                // joinable std::thread while an exception unwinds would end the process.
                if (groups[i].empty())
                    throw SyntaxError("usage: parallel COMMAND ; COMMAND ...");
                workers.push_back(std::make_unique<Interpreter>(_broker, _out, _ns));
            }
            // The index is captured by value because the loop changes it while threads run.
            // Everything else is captured by reference and stays alive until the joins below.
            for (size_t i = 0; i < groups.size(); ++i)
                threads.emplace_back([&, i] { ok[i] = workers[i]->runLine(groups[i], lineNo); });
            for (std::thread &t : threads)
                t.join();
            // Read only after all joins, when no worker writes its flag or its ok entry any more.
            // A group with a syntax or load error makes the whole line fail.
            for (size_t i = 0; i < groups.size(); ++i) {
                _failed = _failed || workers[i]->anyFailed();
                if (!ok[i])
                    return false;
            }
        } else if (cmd == "echo") {
            Json j = Json::object();
            j["op"] = "echo";
            std::string text;
            // Blanks between words shrink to one, while those inside quotes stay as written.
            for (size_t i = 1; i < w.size(); ++i)
                text += (i > 1 ? " " : "") + unquote(w[i]);
            j["text"] = text;
            _out.line(j);
        } else {
            throw SyntaxError("unknown command " + cmd);
        }
        return true;
    } catch (const std::exception &e) {
        Json j = Json::object();
        j["op"] = "error";
        j["line"] = lineNo;
        j["message"] = e.what();
        _out.line(j);
        return false;
    } catch (const CmpiStatus &s) {
        Json j = Json::object();
        j["op"] = "error";
        j["line"] = lineNo;
        j["message"] = s.str();
        _out.line(j);
        return false;
    }
}

bool Interpreter::runStream(std::istream &in)
{
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines count as well, so the number in an error line is the line's
        // position in the script, starting at 1.
        ++n;
        if (!runLine(line, n))
            return false;
    }
    // True means that no line stopped the script, not that each CIM call succeeded; anyFailed()
    // tells that.
    return true;
}

} // namespace cimbroker
