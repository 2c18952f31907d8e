// The health-log recorder process "vesk-hlx".
#ifndef VESK_BB_DAEMON_H
#define VESK_BB_DAEMON_H

// Forks the recorder; the parent returns at once. The child runs until its
// vesk_running is cleared, removes /tmp/veskbb.done and exits 0.
void bb_main_daemon(void);

#endif
