// IPMI requests over the management-processor channel (service 1) and the
// processor's NVRAM variables, with the periodic test-trap interval kept in
// the variable "XRHVM8".
#ifndef KELM_IPMI_H
#define KELM_IPMI_H

#include <cstddef>
#include <cstdint>

#define IPMI_PKT_SIZE 512
#define IPMI_REQ_DATA_MAX 502  // request data after the 10-byte head
#define IPMI_RESP_DATA_MAX 501 // reply data after the completion code
#define IPMI_SERVICE 1

#define NVRAM_NETFN 0x36
#define NVRAM_CMD 0x02
#define NVRAM_SUB_READ 4
#define NVRAM_SUB_WRITE 5
#define NVRAM_STATUS_OK 0x00
#define NVRAM_STATUS_ABSENT 0x88

#define PERIODIC_TRAP_VAR "XRHVM8"

// Request descriptor of one IPMI exchange.
struct KCS_REQPKT {
    uint8_t ucNetFN;
    uint8_t ucCommand;
    const uint8_t *pucReqData;
    uint16_t usReqDataLen;
    uint8_t *pucRespData;
    uint16_t usRespDataLen; // size of pucRespData
    uint16_t *pusReplyLen;  // receives the reply data length
    uint8_t *pucCCode;      // receives the completion code
};

// One IPMI exchange on an open channel descriptor: 0 when a matching reply
// arrived (completion code in *pucCCode), 1 when the reply does not match,
// -1 when the channel exchange failed twice.
int OsKcsExecCmd_SORN(int fd, KCS_REQPKT *req);
// The OEM NVRAM command (NetFn 0x36, command 0x02): 0 when the exchange
// succeeded with completion code 0, else 1.
int OsExecuteOEMNVRAMAccessCommand(int fd, const void *request, uint16_t requestLen,
                                   void *response, uint16_t responseLen);
// Writes variable NAME: 0 when the exchange was done (verdict in *status),
// 1 otherwise.
int OsSetEV(int fd, const char *name, const void *data, uint16_t length, uint8_t *status);
// Reads variable NAME into DATA (SIZE bytes): 0 when the exchange was done
// (*status set; with status 0 the value is in DATA and its length in *length),
// 1 otherwise. *length is 0 unless a value was copied.
int OsGetEV(int fd, const char *name, void *data, uint16_t size, uint8_t *status,
            unsigned long *length);

// "XRHVM8": 0 written, 1 failed.
int setPeriodicTrapInterval(unsigned long seconds);
// "XRHVM8" in seconds; 0 when unset, absent (then created with 0) or unreadable.
unsigned long getPeriodicTrapInterval(void);

#endif
