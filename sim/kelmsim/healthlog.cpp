// Service 17, the health log: frames go to the processor's health log
// (svc_healthlog), which checks, answers and describes them; its control
// commands clear or disable the log, choose an answer code, and print it.
#include "services.h"

#include <cstdlib>

namespace kelmsim {

void on_healthlog(Sim &sim, Client &c, const uint8_t *p, size_t n, Rec &r)
{
    healthlog::Outcome o = sim.healthlog.handle(p, n);
    r.j["hl"] = o.fields;
    for (const std::string &note : o.notes)
        r.note(note);
    if (!o.error.empty()) {
        r.error(o.error);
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

// "hl-answer CODE [count=N] [sub=NAME]"
json ctl_hl_answer(Sim &sim, const CtlArgs &a)
{
    long code = 0, count = 1;
    std::string v, sub;
    if (a.w.size() < 2 || !parse_long(a.w[1], &code) || code < 0 || code > 0xffffffffL)
        return fail("hl-answer CODE [count=N] [sub=NAME]");
    if (a.find("count", 2, &v) && (!parse_long(v, &count) || count < 1))
        return fail("bad count: " + v);
    a.find("sub", 2, &sub);
    sim.healthlog.answer((uint32_t)code, (int)count, sub);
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
