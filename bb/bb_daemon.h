// The health-log recorder process "vesk-hlx" and the collector-side writers of
// its static data.
#ifndef VESK_BB_DAEMON_H
#define VESK_BB_DAEMON_H

// Forks the recorder; the parent returns at once. The child runs until its
// vesk_running is cleared, removes /tmp/veskbb.done and exits 0.
void bb_main_daemon(void);
// Collector side: rewrite /tmp/vesk-bbDrv.txt and /tmp/vesk-bbSvc.txt.
void BB_GET_DRIVER_DATA(void);
void BB_GET_SERVICE_DATA(void);

#endif
