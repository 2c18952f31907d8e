/*
 * Carries IPMI requests over a channel descriptor and, on top of them, reads and writes named
 * variables in the processor's NVRAM. A variable call builds a packed request body on the heap,
 * the OEM layer wraps it in a descriptor, and the exchange function adds the packet header, sends
 * it and checks that the reply belongs to it. The return code tells whether the exchange took
 * place, while the status byte carries the processor's verdict on the variable. The trap interval
 * functions open and close a device themselves; the others work on their caller's descriptor.
 */
#include "kelm_ipmi.h"

#include "kelm_chan.h"
#include "vesk_util.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Process-wide sequence counter of the IPMI exchanges (1..64).
unsigned ipmi_seq = 0;

// Packet and body layouts (little-endian, packed): the fields are read and
// written with kelm_get / kelm_put at these offsets.
#pragma pack(push, 1)
struct ipmi_request {
    uint16_t PktLen, PktSeq, PktCmd, PktSrvID;
    uint8_t NetFN_LUN, Command;
    uint8_t Data[IPMI_REQ_DATA_MAX];
};
struct ipmi_response {
    uint16_t PktLen, PktSeq, PktCmd, PktSrvID;
    uint8_t NetFN_LUN, Command, CompletionCode;
    uint8_t Data[IPMI_RESP_DATA_MAX];
};
// Packing puts usSize at the odd offset 1, so it is written bytewise with kelm_put16.
struct NVRAM_ACCESS_REQUEST {
    uint8_t ucSubType;
    uint16_t usSize;
    uint8_t ucData[1]; // the name, a NUL byte, and for a write the data
};
struct NVRAM_ACCESS_RESPONSE {
    uint8_t ucSubType, ucStatus;
    uint16_t usSize;
    uint8_t ucData[1]; // the value read
};
#pragma pack(pop)
static_assert(sizeof(ipmi_request) == IPMI_PKT_SIZE && sizeof(ipmi_response) == IPMI_PKT_SIZE, "IPMI packets");

const size_t kNetFnLun = offsetof(ipmi_request, NetFN_LUN);
const size_t kCommand = offsetof(ipmi_request, Command);
const size_t kReqData = offsetof(ipmi_request, Data);
const size_t kCCode = offsetof(ipmi_response, CompletionCode);
const size_t kRespData = offsetof(ipmi_response, Data);
static_assert(kNetFnLun == 8 && kReqData == 10 && kCCode == 10 && kRespData == 11, "IPMI packet offsets");

// Bytes of the NVRAM request body before the name, and of the reply body
// before the value.
const size_t kNvReqHead = offsetof(NVRAM_ACCESS_REQUEST, ucData);
const size_t kNvRespHead = offsetof(NVRAM_ACCESS_RESPONSE, ucData);
static_assert(kNvReqHead == 3 && kNvRespHead == 4, "NVRAM body heads");

} // namespace

// Accepts a reply only if its sequence number, NetFn and command all answer the request. A failed
// exchange is tried once more; a reply that does not match is not.
int OsKcsExecCmd_SORN(int fd, KCS_REQPKT *req)
{
    if (!req)
        return 1;
    // The counter runs 1 to 64 and then returns to 1, so 0 is never sent.
    if (++ipmi_seq > 64)
        ipmi_seq = 1;
    const uint16_t seq = (uint16_t)ipmi_seq;

    uint8_t pkt[IPMI_PKT_SIZE];
    memset(pkt, 0, sizeof pkt);
    // A null data pointer means no data, whatever length is given. Data over 502 bytes is cut
    // without an error, so callers that need it whole must check first, as OsSetEV does.
    size_t dlen = req->pucReqData ? req->usReqDataLen : 0;
    if (dlen > IPMI_REQ_DATA_MAX)
        dlen = IPMI_REQ_DATA_MAX;
    const uint16_t pktlen = (uint16_t)(dlen + kReqData);
    kelm_hdr_put(pkt, pktlen, seq, 0, IPMI_SERVICE);
    // NetFn fills the upper six bits and the LUN below it stays 0: 0x36 becomes 0xD8.
    pkt[kNetFnLun] = (uint8_t)(req->ucNetFN << 2);
    pkt[kCommand] = req->ucCommand;
    if (dlen)
        memcpy(pkt + kReqData, req->pucReqData, dlen);

    // The reply lands in the same buffer, so keep the request for a resend.
    uint8_t sent[IPMI_PKT_SIZE];
    memcpy(sent, pkt, sizeof sent);
    int resp_len = 0;
    // KELM_CMD_RAW keeps the header built above; any other command would replace the sequence
    // number with 0xDEAD and the service with 0.
    int rc = getResponse(fd, KELM_CMD_RAW, pkt, pktlen, pkt, sizeof pkt, &resp_len);
    if (rc != 0) {
        // The resend keeps its sequence number, so a late reply to the first try still matches.
        memcpy(pkt, sent, sizeof pkt);
        rc = getResponse(fd, KELM_CMD_RAW, pkt, pktlen, pkt, sizeof pkt, &resp_len);
        if (rc != 0)
            return rc;
    }

    // A reply without its completion code cannot match.
    if (resp_len < (int)kRespData)
        return 1;
    pkt_hdr h;
    kelm_hdr_get(pkt, &h);
    // A reply carries the request's NetFn plus one: 0x36 is answered by 0x37, which arrives as
    // 0xDC. The shift drops the LUN bits before comparing.
    if (h.seqno != seq || (pkt[kNetFnLun] >> 2) != ((req->ucNetFN + 1) & 0x3F) ||
        pkt[kCommand] != req->ucCommand)
        return 1;

    if (req->pucCCode)
        *req->pucCCode = pkt[kCCode];
    // The check above keeps this from going below zero. A 15-byte reply holds 4 data bytes; the
    // cap covers a reply longer than the packet buffer.
    size_t reply = (size_t)resp_len - kRespData;
    if (reply > IPMI_RESP_DATA_MAX)
        reply = IPMI_RESP_DATA_MAX;
    if (req->pusReplyLen)
        *req->pusReplyLen = (uint16_t)reply;
    if (reply != 0 && req->pucRespData) {
        // The copy is sized by the caller's buffer, not by the reply, so only pusReplyLen tells
        // how many bytes really arrived.
        size_t n = req->usRespDataLen;
        if (n > IPMI_RESP_DATA_MAX)
            n = IPMI_RESP_DATA_MAX;
        memcpy(req->pucRespData, pkt + kRespData, n);
    }
    return 0;
}

// Folds a failed exchange, a mismatched reply and a nonzero completion code into 1, so callers
// cannot tell them apart.
int OsExecuteOEMNVRAMAccessCommand(int fd, const void *request, uint16_t requestLen,
                                   void *response, uint16_t responseLen)
{
    uint16_t reply_len = 0;
    uint8_t ccode = 0xFF;
    KCS_REQPKT req;
    req.ucNetFN = NVRAM_NETFN;
    req.ucCommand = NVRAM_CMD;
    req.pucReqData = static_cast<const uint8_t *>(request);
    req.usReqDataLen = requestLen;
    req.pucRespData = static_cast<uint8_t *>(response);
    req.usRespDataLen = responseLen;
    req.pusReplyLen = &reply_len;
    req.pucCCode = &ccode;
    if (OsKcsExecCmd_SORN(fd, &req) != 0 || ccode != 0)
        return 1;
    return 0;
}

int OsSetEV(int fd, const char *name, const void *data, uint16_t length, uint8_t *status)
{
    if (!name || (length && !data))
        return 1;
    size_t nlen = strlen(name);
    // Three head bytes, the name, its NUL and the data: "XRHVM8" with a 4-byte value takes 6 + 4 +
    // 4 = 14.
    size_t reqlen = nlen + length + 4;
    // The request must fit one IPMI packet; a cut request would store garbage.
    if (reqlen > IPMI_REQ_DATA_MAX)
        return 1;
    size_t resplen = (size_t)length + 5;
    uint8_t *rq = static_cast<uint8_t *>(calloc(1, reqlen));
    uint8_t *rs = static_cast<uint8_t *>(calloc(1, resplen));
    int rc = 1;
    if (rq && rs) {
        rq[offsetof(NVRAM_ACCESS_REQUEST, ucSubType)] = NVRAM_SUB_WRITE;
        kelm_put16(rq + offsetof(NVRAM_ACCESS_REQUEST, usSize), length);
        memcpy(rq + kNvReqHead, name, nlen);
        rq[kNvReqHead + nlen] = 0;
        if (length)
            memcpy(rq + kNvReqHead + nlen + 1, data, length);
        if (OsExecuteOEMNVRAMAccessCommand(fd, rq, (uint16_t)reqlen, rs,
                                           (uint16_t)(resplen > 0xFFFF ? 0xFFFF : resplen)) == 0) {
            if (status)
                *status = rs[offsetof(NVRAM_ACCESS_RESPONSE, ucStatus)];
            rc = 0;
        }
    }
    free(rq);
    free(rs);
    return rc;
}

// A return of 0 does not promise a value: the status may be an error, or the value may be larger
// than the buffer. In both cases DATA is untouched and *length stays 0.
int OsGetEV(int fd, const char *name, void *data, uint16_t size, uint8_t *status,
            unsigned long *length)
{
    if (length)
        *length = 0;
    if (!name)
        return 1;
    size_t nlen = strlen(name);
    size_t reqlen = nlen + 4;
    if (reqlen > IPMI_REQ_DATA_MAX)
        return 1;
    // Four head bytes plus the value, with one byte to spare. A size near 65535 exceeds the 16-bit
    // length field, hence the cap at the call below.
    size_t resplen = (size_t)size + 5;
    uint8_t *rq = static_cast<uint8_t *>(calloc(1, reqlen));
    uint8_t *rs = static_cast<uint8_t *>(calloc(1, resplen));
    int rc = 1;
    if (rq && rs) {
        rq[offsetof(NVRAM_ACCESS_REQUEST, ucSubType)] = NVRAM_SUB_READ;
        kelm_put16(rq + offsetof(NVRAM_ACCESS_REQUEST, usSize), size);
        memcpy(rq + kNvReqHead, name, nlen);
        rq[kNvReqHead + nlen] = 0;
        if (OsExecuteOEMNVRAMAccessCommand(fd, rq, (uint16_t)reqlen, rs,
                                           (uint16_t)(resplen > 0xFFFF ? 0xFFFF : resplen)) == 0) {
            uint8_t st = rs[offsetof(NVRAM_ACCESS_RESPONSE, ucStatus)];
            if (status)
                *status = st;
            uint16_t vlen = kelm_get16(rs + offsetof(NVRAM_ACCESS_RESPONSE, usSize));
            // vlen <= size keeps the copy inside RS (size + 5 bytes).
            if (st == NVRAM_STATUS_OK && vlen <= size && (vlen == 0 || data)) {
                if (vlen)
                    memcpy(data, rs + kNvRespHead, vlen);
                if (length)
                    *length = vlen;
            }
            rc = 0;
        }
    }
    free(rq);
    free(rs);
    return rc;
}

int setPeriodicTrapInterval(unsigned long seconds)
{
    int fd = openMP();
    if (fd < 0)
        return 1;
    uint8_t value[4];
    // Stored as four little-endian bytes, low 32 bits only: 60 becomes 3C 00 00 00.
    kelm_put32(value, (uint32_t)seconds);
    uint8_t status = 0;
    int rc = OsSetEV(fd, PERIODIC_TRAP_VAR, value, sizeof value, &status);
    closeMP(fd);
    if (rc != 0)
        return 1;
    if (status != 0) {
        printf("Set Periodic Trap Interval Failed with error [0x%x]!\n", status);
        return 1;
    }
    return 0;
}

// Only a failed exchange is retried, up to three tries with a one-second pause after each failure;
// any status from the processor ends the loop.
unsigned long getPeriodicTrapInterval(void)
{
    int fd = openMP();
    if (fd < 0)
        return 0;
    unsigned long result = 0;
    for (int attempt = 0; attempt < 3; attempt++) {
        uint8_t value[4] = {0, 0, 0, 0};
        uint8_t status = 0;
        unsigned long len = 0;
        if (OsGetEV(fd, PERIODIC_TRAP_VAR, value, sizeof value, &status, &len) != 0) {
            vesk_sleep(1);
            continue;
        }
        if (status == NVRAM_STATUS_ABSENT) {
            // This opens another device while fd is still held. Its result is ignored, since the
            // answer is 0 either way.
            setPeriodicTrapInterval(0);
        } else if (status != 0) {
            printf(" Get Periodic Trap Interval Failed! return status [0x%x]\n", status);
        } else {
            result = kelm_get32(value);
        }
        break;
    }
    closeMP(fd);
    return result;
}
