#include "bb_daemon.h"

#include <unistd.h>

#include "collector.h"
#include "vesk_globals.h"
#include "vesk_util.h"

void bb_main_daemon(void)
{
    if (vesk_running == 0)
        return;
    pid_t pid = fork();
    if (pid != 0)
        return;
    setsid();
    while (vesk_running)
        vesk_sleep(1);
    unlink(vesk_path(VESK_USAGE_DONE).c_str());
    _exit(0);
}
