// Service 17, the health log: frames go to the processor's health log
// (svc_healthlog), which checks, answers and describes them; its control
// commands clear or disable the log, choose an answer code, and print it.
#include "services.h"

#include <cstdlib>

namespace kelmsim {

void on_healthlog(Sim &sim, Client &c, const uint8_t *p, size_t n, Rec &r)
{
    healthlog::Outcome o = sim.healthlog.handle(p, n, {c.pid, c.conn});
    r.j["hl"] = o.fields;
    if (!o.flags.empty())
        r.j["hl"]["flagged"] = o.flags;
    for (const std::string &note : o.notes)
        r.note(note);
    if (!o.error.empty()) {
        r.error(o.error);
        return;
    }
    if (o.reset) {
        sim.reset_pending = true; // once this frame is in the journal
        return;
    }
    sim.reply(c, std::move(o.reply), "hl");
}

json ctl_hl_clear(Sim &sim, const CtlArgs &)
{
    sim.healthlog.clear();
    return ok();
}

// "hl-disable sw|hw|off"
json ctl_hl_disable(Sim &sim, const CtlArgs &a)
{
    if (a.w.size() != 2 || (a.w[1] != "sw" && a.w[1] != "hw" && a.w[1] != "off"))
        return fail("hl-disable sw|hw|off");
    sim.healthlog.disable(a.w[1] == "sw", a.w[1] == "hw");
    return ok();
}

// "hl-supported on|off"
json ctl_hl_supported(Sim &sim, const CtlArgs &a)
{
    if (a.w.size() != 2 || (a.w[1] != "on" && a.w[1] != "off"))
        return fail("hl-supported on|off");
    sim.healthlog.set_supported(a.w[1] == "on");
    return ok();
}

namespace {

// The optional "code=C" of a health-log command into *CODE (-1 when absent).
bool record_code(const CtlArgs &a, size_t from, long *code)
{
    std::string v;
    *code = -1;
    return !a.find("code", from, &v) || (parse_long(v, code) && *code >= 0 && *code <= 255);
}

} // namespace

// "hl-answer CODE [count=N] [sub=NAME] [code=C]"
json ctl_hl_answer(Sim &sim, const CtlArgs &a)
{
    long answer = 0, count = 1, code = -1;
    std::string v, sub;
    if (a.w.size() < 2 || !parse_long(a.w[1], &answer) || answer < 0 || answer > 0xffffffffL)
        return fail("hl-answer CODE [count=N] [sub=NAME] [code=C]");
    if (a.find("count", 2, &v) && (!parse_long(v, &count) || count < 1))
        return fail("bad count: " + v);
    if (!record_code(a, 2, &code))
        return fail("bad record code");
    a.find("sub", 2, &sub);
    sim.healthlog.answer((uint32_t)answer, (int)count, sub, (int)code);
    return ok();
}

// "hl-reset-on NAME [code=C] [after=N]"
json ctl_hl_reset_on(Sim &sim, const CtlArgs &a)
{
    long code = -1, after = 0;
    std::string v;
    if (a.w.size() < 2 || a.w[1].find('=') != std::string::npos || !record_code(a, 2, &code) ||
        (a.find("after", 2, &v) && (!parse_long(v, &after) || after < 0)))
        return fail("hl-reset-on NAME [code=C] [after=N]");
    sim.healthlog.reset_on(a.w[1], (int)code, (int)after);
    return ok();
}

// "hl-forget [descriptors] [classes]"
json ctl_hl_forget(Sim &sim, const CtlArgs &a)
{
    bool desc = false, cls = false;
    for (size_t i = 1; i < a.w.size(); i++) {
        if (a.w[i] == "descriptors")
            desc = true;
        else if (a.w[i] == "classes")
            cls = true;
        else
            return fail("hl-forget [descriptors] [classes]");
    }
    sim.healthlog.forget(desc, cls);
    return ok();
}

json ctl_hl_table(Sim &sim, const CtlArgs &)
{
    json j = ok();
    j["records"] = sim.healthlog.records().size();
    j["table"] = sim.healthlog.table();
    return j;
}

} // namespace kelmsim
