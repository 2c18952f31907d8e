/*
 * Receives CIM-XML indications over HTTP on a loopback port and keeps them as JSON. start() opens
 * the socket and runs serve() on a thread, which takes one connection at a time and hands it to
 * handle(); that reads the body, parses it with exportedInstance(), appends the result to
 * received_ and answers. Callers read received_ under mutex_ through indications() and waitFor(),
 * and stop() ends the thread. The other free functions sort, number and build such JSON for
 * comparison.
 */
#include "listener.h"

#include "wbemcli.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vtest {

namespace {

// Decodes in a single pass, so "&amp;lt;" gives "&lt;" and not "<". An ampersand that starts no
// known entity stays as text, and so do numeric references outside 1 to 127.
std::string unescape(const std::string &s)
{
    static const std::pair<const char *, char> named[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        size_t semi = s.find(';', i);
        if (semi == std::string::npos) {
            out += s[i];
            continue;
        }
        std::string ent = s.substr(i, semi - i + 1);
        bool done = false;
        for (const auto &n : named)
            if (ent == n.first) {
                out += n.second;
                done = true;
            }
        if (!done && ent.size() > 3 && ent[1] == '#') {
            // Hex digits start after "&#x", decimal ones after "&#": "&#x41;" and "&#65;" both
            // give 65, 'A'.
            long code = ent[2] == 'x' ? strtol(ent.c_str() + 3, nullptr, 16) : strtol(ent.c_str() + 2, nullptr, 10);
            if (code > 0 && code < 128) {
                out += static_cast<char>(code);
                done = true;
            }
        }
        // The loop's own increment then steps past the semicolon.
        if (done)
            i = semi;
        else
            out += s[i];
    }
    return out;
}

// The value of attribute NAME in the start tag TAG.
std::string attribute(const std::string &tag, const std::string &name)
{
    // The leading space keeps a search for NAME from matching the tail of CLASSNAME.
    std::string key = " " + name + "=\"";
    size_t at = tag.find(key);
    if (at == std::string::npos)
        return "";
    at += key.size();
    return unescape(tag.substr(at, tag.find('"', at) - at));
}

// The VALUE elements of BODY in order; a VALUE.NULL is a null element.
std::vector<std::pair<bool, std::string>> values(const std::string &body)
{
    std::vector<std::pair<bool, std::string>> out;
    size_t at = 0;
    while ((at = body.find("<VALUE", at)) != std::string::npos) {
        // The character after "<VALUE" tells a plain element from longer names such as
        // VALUE.ARRAY, which add nothing themselves.
        char next = at + 6 < body.size() ? body[at + 6] : '\0';
        size_t close = body.find('>', at);
        if (close == std::string::npos)
            break;
        if (body.compare(at, 11, "<VALUE.NULL") == 0) {
            out.emplace_back(false, "");
        } else if (next == '>' || next == ' ') {
            size_t end = body.find("</VALUE>", close);
            if (end == std::string::npos)
                break;
            out.emplace_back(true, unescape(body.substr(close + 1, end - close - 1)));
        } else if (next == '/') {
            // An empty element is an empty string, not a null.
            out.emplace_back(true, "");
        }
        // Goes on just after the start tag, not the end tag, so that the VALUE elements inside a
        // VALUE.ARRAY are found.
        at = close + 1;
    }
    return out;
}

} // namespace

// Compares the identifiers as numbers, so "10" comes after "9"; equal ones keep their order of
// arrival. Each indication must carry IndicationIdentifier as a string that starts with a number,
// otherwise the conversion throws.
std::vector<nlohmann::json> inRaisedOrder(std::vector<nlohmann::json> indications)
{
    auto number = [](const nlohmann::json &i) {
        return std::stoul(i["properties"]["IndicationIdentifier"]["value"].get<std::string>());
    };
    std::stable_sort(indications.begin(), indications.end(),
                     [&](const nlohmann::json &a, const nlohmann::json &b) { return number(a) < number(b); });
    return indications;
}

// Takes the number after the first dash, so "AB-12" gives 12. Without a dash, npos + 1 wraps to 0
// and the whole string is converted.
std::vector<int> eventNumbers(const std::vector<nlohmann::json> &indications)
{
    std::vector<int> ids;
    for (const auto &i : indications) {
        std::string id = i["properties"]["EventID"]["value"].get<std::string>();
        ids.push_back(std::stoi(id.substr(id.find('-') + 1)));
    }
    return ids;
}

// Builds the same type and value pair that exportedInstance() stores for a property. TYPE is kept
// as given, so an array type needs its "[]" already. Null elements are dropped, [1, null, 2]
// becoming [1, 2], while a null scalar stays null.
nlohmann::json wireTyped(const std::string &type, const nlohmann::json &value)
{
    nlohmann::json v = value;
    if (value.is_array()) {
        v = nlohmann::json::array();
        for (const auto &e : value)
            if (!e.is_null())
                v.push_back(e);
    }
    return {{"type", type}, {"value", v}};
}

nlohmann::json exportedInstance(const std::string &xml)
{
    // The trailing space keeps INSTANCENAME from matching. Without a complete INSTANCE element the
    // result is a null JSON value, which handle() does not record.
    size_t at = xml.find("<INSTANCE ");
    if (at == std::string::npos)
        return nullptr;
    size_t tagEnd = xml.find('>', at);
    size_t instEnd = xml.find("</INSTANCE>", at);
    if (tagEnd == std::string::npos || instEnd == std::string::npos)
        return nullptr;
    nlohmann::json inst = {{"class", attribute(xml.substr(at, tagEnd - at), "CLASSNAME")},
                           {"properties", nlohmann::json::object()}};
    at = tagEnd;
    while ((at = xml.find("<PROPERTY", at)) != std::string::npos && at < instEnd) {
        size_t open = xml.find('>', at);
        std::string tag = xml.substr(at, open - at);
        std::string kind = tag.substr(9, tag.find(' ') - 9); // "", ".ARRAY" or ".REFERENCE"
        std::string closing = "</PROPERTY" + kind + ">";
        size_t end = xml.find(closing, open);
        if (end == std::string::npos)
            break;
        std::string body = xml.substr(open + 1, end - open - 1);
        std::string name = attribute(tag, "NAME");
        std::string type = kind == ".REFERENCE" ? "reference" : attribute(tag, "TYPE");
        auto vs = values(body);
        if (kind == ".ARRAY") {
            nlohmann::json array = nlohmann::json::array();
            // Each element is converted on its own, so a null keeps its position in the array.
            for (const auto &v : vs)
                array.push_back(v.first ? wbem::typedValue(type, {v.second}, false)["value"] : nlohmann::json());
            inst["properties"][name] = {{"type", type + "[]"}, {"value", array}};
        } else if (kind == ".REFERENCE") {
            // A reference keeps its inner markup undecoded.
            inst["properties"][name] = {{"type", type}, {"value", body}};
        } else {
            // A missing or null VALUE leaves the list empty, which differs from a list holding one
            // empty string.
            std::vector<std::string> texts;
            if (!vs.empty() && vs[0].first)
                texts.push_back(vs[0].second);
            inst["properties"][name] = wbem::typedValue(type, texts, false);
        }
        at = end + closing.size();
    }
    return inst;
}

bool CimListener::start()
{
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port in the address is still 0, so the kernel picks a free one and getsockname() reads
    // it back. Listening begins before the thread starts, so a client may connect as soon as
    // start() returns.
    if (bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(fd_, 16) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        close(fd_);
        fd_ = -1;
        return false;
    }
    port_ = ntohs(a.sin_port);
    stopping_ = false;
    thread_ = std::thread([this] { serve(); });
    return true;
}

// Joins before closing, so serve() never polls a closed descriptor. A request in progress is
// finished first. A second call finds nothing left to join or close.
void CimListener::stop()
{
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

std::vector<nlohmann::json> CimListener::indications() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

// Succeeds on COUNT or more. The last check after the loop catches an arrival during the final
// sleep, and makes a timeout of 0 a single check.
bool CimListener::waitFor(size_t count, int timeout_ms) const
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (indications().size() >= count)
            return true;
        usleep(20000);
    }
    return indications().size() >= count;
}

void CimListener::serve()
{
    while (!stopping_) {
        pollfd p{fd_, POLLIN, 0};
        // The 100 ms limit lets the loop notice stopping_ when no client connects.
        if (poll(&p, 1, 100) <= 0)
            continue;
        int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0)
            continue;
        // A client silent for 5 seconds makes recv() fail, so handle() gives up on it and the
        // thread can serve others.
        timeval tv{5, 0};
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        handle(c);
        close(c);
    }
}

// One HTTP request: headers, then a body of Content-Length bytes or in
// chunks; the answer is an empty ExportIndication response.
void CimListener::handle(int fd)
{
    std::string in;
    char buf[8192];
    auto more = [&] {
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        in.append(buf, static_cast<size_t>(n));
        return true;
    };
    size_t head;
    while ((head = in.find("\r\n\r\n")) == std::string::npos)
        if (!more())
            return;
    std::string headers = in.substr(0, head);
    // Each match starts at a line break, which skips the request line. Names compare without
    // regard to case; an absent header gives an empty string.
    auto header = [&](const std::string &name) {
        for (size_t at = 0; (at = headers.find("\r\n", at)) != std::string::npos; at += 2) {
            if (strncasecmp(headers.c_str() + at + 2, (name + ":").c_str(), name.size() + 1) == 0) {
                size_t v = at + 2 + name.size() + 1;
                while (v < headers.size() && headers[v] == ' ')
                    v++;
                return headers.substr(v, headers.find("\r\n", v) - v);
            }
        }
        return std::string();
    };
    // Such a client may hold back its body until it sees this reply, so it must go out before the
    // body is read.
    if (strcasecmp(header("Expect").c_str(), "100-continue") == 0) {
        const char cont[] = "HTTP/1.1 100 Continue\r\n\r\n";
        if (send(fd, cont, sizeof cont - 1, MSG_NOSIGNAL) < 0)
            return;
    }
    std::string body = in.substr(head + 4);
    if (strcasecmp(header("Transfer-Encoding").c_str(), "chunked") == 0) {
        std::string decoded;
        size_t at = 0;
        for (;;) {
            size_t eol;
            while ((eol = body.find("\r\n", at)) == std::string::npos) {
                if (!more())
                    return;
                body = in.substr(head + 4);
            }
            size_t size = strtoul(body.c_str() + at, nullptr, 16);
            // Waits for the size line, the data and the line break after it. In "5\r\nhello\r\n",
            // eol is 1, the data starts at 3 and the next chunk at 10.
            while (body.size() < eol + 2 + size + 2) {
                if (!more())
                    return;
                // more() appends to in, so body is copied afresh; it only grows at its end, which
                // keeps at and eol valid.
                body = in.substr(head + 4);
            }
            if (size == 0)
                break;
            decoded += body.substr(eol + 2, size);
            at = eol + 2 + size + 2;
        }
        body = decoded;
    } else {
        // Without a Content-Length this is 0, and the request is still answered.
        size_t length = strtoul(header("Content-Length").c_str(), nullptr, 10);
        while (in.size() - head - 4 < length)
            if (!more())
                return;
        body = in.substr(head + 4, length);
    }
    nlohmann::json inst = exportedInstance(body);
    // Recorded before the reply is sent, so a sender that has its answer can count on the
    // indication being visible.
    if (!inst.is_null()) {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.push_back(inst);
    }
    // The response repeats the request's message ID, or "1" if there is none.
    std::string id = "1";
    size_t m = body.find("<MESSAGE ");
    if (m != std::string::npos)
        id = attribute(body.substr(m, body.find('>', m) - m), "ID");
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<CIM CIMVERSION=\"2.0\" DTDVERSION=\"2.0\">"
                      "<MESSAGE ID=\"" + id + "\" PROTOCOLVERSION=\"1.0\"><SIMPLEEXPRSP>"
                      "<EXPMETHODRESPONSE NAME=\"ExportIndication\"><IRETURNVALUE></IRETURNVALUE>"
                      "</EXPMETHODRESPONSE></SIMPLEEXPRSP></MESSAGE></CIM>\n";
    std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/xml; charset=\"utf-8\"\r\n"
                        "CIMExport: MethodResponse\r\nConnection: close\r\nContent-Length: " +
                        std::to_string(xml.size()) + "\r\n\r\n" + xml;
    // MSG_NOSIGNAL turns a client that has hung up into an error return instead of a SIGPIPE that
    // would end the process.
    send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
}

} // namespace vtest
