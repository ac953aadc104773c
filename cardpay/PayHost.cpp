/*
 * Carries one request and its reply between the terminal and the host over a TCP connection.
 * GenReqPacket packs glSendPack into sSendBuf, SendPacket writes it to the open socket, RecvPacket
 * reads the reply and closes the socket, and ProcRspPacket checks the reply against the request
 * before CopyRspFields moves it into PosCom. The steps share the two buffers, their lengths and
 * glSocket, and must run in that order after SockConnect. stTemp.iTransNo must stay the same
 * throughout, because it decides on the MAC and on how reply fields are read.
 */
#include "PayHost.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "CardPayDlg.h"
#include "DailyLog.h"
#include "Iso8583.h"
#include "KeyInput.h"
#include "LcdScreen.h"
#include "PayConvert.h"
#include "PayFields.h"
#include "PayGlobals.h"
#include "PayReversal.h"
#include "PayScreens.h"
#include "PaySecure.h"

uint8_t sSendBuf[1024];
uint16_t usSendPacketLen;
uint8_t sRecvBuf[1024];
uint16_t usRecvPacketLen;

namespace {

// -1 means no connection; SendPacket and RecvPacket refuse to work in that state.
int glSocket = -1;
const uint8_t kHeader[6] = {0x60, 0x31, 0x00, 0x31, 0x00, 0x01};

// Waits on the virtual clock in short real slices, so a time-out of tens of
// seconds follows the terminal's clock.
bool WaitReadable(int fd, DWORD milliseconds) {
    // The unsigned difference of two tick counts stays right even when the counter wraps past
    // zero.
    DWORD start = GetTickCount();
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // Data is looked for before the time-out is tested, so a reply that is already there is
        // still taken in the last slice. An interrupted poll simply goes round again.
        int r = poll(&p, 1, 10);
        if (r > 0) return true;
        if (r < 0 && errno != EINTR) return false;
        if (GetTickCount() - start >= milliseconds) return false;
        if (glKeyInput.dialog && glKeyInput.dialog->StopRequested()) return false;
    }
}

// Reads exactly `length` bytes within the wait; 0 on any fault.
int SockRecvWait(int fd, uint8_t* buffer, int length, DWORD milliseconds) {
    int got = 0;
    DWORD start = GetTickCount();
    while (got < length) {
        DWORD spent = GetTickCount() - start;
        // The wait covers the whole read, not each piece: with 60000 ms allowed and 45000 spent,
        // the next piece gets 15000. Testing spent first keeps the unsigned subtraction from
        // wrapping.
        if (spent >= milliseconds || !WaitReadable(fd, milliseconds - spent)) return 0;
        ssize_t n = recv(fd, buffer + got, static_cast<size_t>(length - got), 0);
        // Zero from recv means the host closed the connection, so a partly read block counts as a
        // fault too.
        if (n <= 0) return 0;
        got += static_cast<int>(n);
    }
    return got;
}

bool Same(const char* a, const char* b, size_t n) { return strncmp(a, b, n) == 0; }

}  // namespace

int SockStartup() { return 0; }
void SockCleanup() { SockClose(); }

// May be called repeatedly. Resetting to -1 keeps a later call from closing a descriptor number
// the system has since given to something else.
void SockClose() {
    if (glSocket >= 0) close(glSocket);
    glSocket = -1;
}

// Drops an existing connection first, then accepts only a numeric IPv4 address and a port from 1
// to 65535; host names are not resolved. glSocket is set only once the connection stands, so after
// a -1 it still reads as closed.
int SockConnect(const char* host, const char* port) {
    SockClose();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    long p = DigitsToLong(port, 5);
    if (p <= 0 || p > 65535 || inet_pton(AF_INET, host, &addr.sin_addr) != 1) return -1;
    addr.sin_port = htons(static_cast<uint16_t>(p));
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    glSocket = fd;
    return 0;
}

// Unpacks the message again into a local structure and logs selected fields on one line. Callers
// pass the message without its 11 leading bytes; when it can't be unpacked, only the title and
// length are logged.
void LogFrame(const char* title, const uint8_t* iso, int length) {
    if (glLogOff > 0) return;
    ISO8583_MSG m{};
    if (length <= 0 || iUnPack8583(HeadDefTable, FieldDefTable, iso, length, &m) != 0) {
        DebugLogA("%s(%d bytes)", title, length);
        return;
    }
    std::string line = std::string(title) + "type=" + m.szMsgCode;
    // A field missing from this list never reaches the log line. Mode 0 prints the content in
    // clear, so card, track and key data need one of the other modes.
    struct Shown {
        int field;
        const char* slot;
        int how;  // 0 text, 1 masked card number, 2 length only, 3 binary length only
    } fields[] = {{2, m.sField2, 1}, {3, m.sField3, 0}, {4, m.sField4, 0}, {11, m.sField11, 0}, {12, m.sField12, 0},
                  {13, m.sField13, 0}, {22, m.sField22, 0}, {25, m.sField25, 0}, {35, m.sField35, 2},
                  {36, m.sField36, 2}, {37, m.sField37, 0}, {38, m.sField38, 0}, {39, m.szRspCode, 0},
                  {41, m.sField41, 0}, {42, m.sField42, 0}, {48, m.sField48, 2}, {52, reinterpret_cast<char*>(m.sField52), 3},
                  {55, reinterpret_cast<char*>(m.sField55), 3}, {60, m.sField60, 0}, {62, m.sField62, 2},
                  {63, m.sField63, 0}};
    char part[96];
    for (const auto& f : fields) {
        if (f.how == 3) {
            // Binary slots start with a 2-byte length, high byte first: 00 08 means 8 bytes
            // follow. They can hold zero bytes, so strlen would not do.
            int n = static_cast<uint8_t>(f.slot[0]) << 8 | static_cast<uint8_t>(f.slot[1]);
            if (n) snprintf(part, sizeof part, " %d:<%d bytes>", f.field, n);
            else continue;
        } else if (!f.slot[0]) {
            continue;
        } else if (f.how == 1) {
            snprintf(part, sizeof part, " %d:%s", f.field, MaskCardNo(f.slot).c_str());
        } else if (f.how == 2) {
            snprintf(part, sizeof part, " %d:<%zu>", f.field, strlen(f.slot));
        } else {
            snprintf(part, sizeof part, " %d:%.40s", f.field, f.slot);
        }
        line += part;
    }
    DebugLogA("%s", line.c_str());
    memset(&m, 0, sizeof m);
}

// Expects glSendPack to be filled. The frame is 5 bytes of TPDU, 6 of header, then the message
// from offset 11.
int GenReqPacket() {
    memset(sSendBuf, 0, sizeof sSendBuf);
    memset(sRecvBuf, 0, sizeof sRecvBuf);
    // With the length at zero, ProcRspPacket rejects the exchange if no reply arrives, rather than
    // reading an earlier one.
    usRecvPacketLen = 0;
    if (glLogOff <= 0) DebugLogA("打包银联数据开始");
    memcpy(sSendBuf, stTermParams.sTpdu, 5);
    memcpy(sSendBuf + 5, kHeader, 6);
    int length = 0;
    int r = iPack8583(HeadDefTable, FieldDefTable, &glSendPack, sSendBuf + 11, &length, kIsoMessageMax);
    if (glLogOff <= 0) DebugLogA("iPack8583 iRet = %d", r);
    if (r < 0) return r;
    usSendPacketLen = static_cast<uint16_t>(length + 11);
    if (IsMacTxn(stTemp.iTransNo)) {
        uint8_t data[1040];
        // The last 8 bytes of the message are the place of field 64 and stay out of the MAC. For a
        // message of 200 bytes the packet has 211, the MAC covers 192 bytes from offset 11, and
        // the result goes to offset 203.
        memcpy(data, sSendBuf + 11, static_cast<size_t>(length - 8));
        char mac[9];
        if (CalMAC(data, length - 8, mac) != 0) {
            if (glLogOff <= 0) DebugLogA("打包银联数据--CalMAC error");
            return -1;
        }
        memcpy(sSendBuf + usSendPacketLen - 8, mac, 8);
        // Keeps the request structure equal to what is sent; the MAC sits behind the slot's 2-byte
        // length.
        memcpy(glSendPack.sField64 + 2, mac, 8);
    }
    return 0;
}

// Puts a 2-byte length, high byte first, before the frame: 300 bytes give 01 2C. Returns 6 with
// the socket closed on a fault, or 0 with it left open for RecvPacket.
int SendPacket(uint8_t* frame, int length) {
    if (length >= 1019 || length < 0 || glSocket < 0) {
        SockClose();
        return 6;
    }
    uint8_t wire[1024];
    wire[0] = static_cast<uint8_t>(length >> 8);
    wire[1] = static_cast<uint8_t>(length);
    memcpy(wire + 2, frame, static_cast<size_t>(length));
    LogFrame("Send: ", frame + 11, length - 11);
    int sent = 0;
    while (sent < length + 2) {
        // MSG_NOSIGNAL makes a connection closed by the host show up as an error return instead of
        // a SIGPIPE that would end the process.
        ssize_t n = send(glSocket, wire + sent, static_cast<size_t>(length + 2 - sent), MSG_NOSIGNAL);
        if (n <= 0) {
            SockClose();
            return 6;
        }
        sent += static_cast<int>(n);
        if (sent < length + 2) WorkerSleep(1000);
    }
    return 0;
}

// Returns 7 on a fault and sets the length only on success. Prefix and body each get the full
// wait, so a call can last up to twice the given seconds. The socket is closed in either case, so
// each exchange needs a new SockConnect.
int RecvPacket(uint8_t* buffer, uint16_t* length, int seconds) {
    DWORD wait = static_cast<DWORD>(seconds) * 1000;
    uint8_t prefix[2];
    if (glSocket < 0 || SockRecvWait(glSocket, prefix, 2, wait) != 2) {
        SockClose();
        return 7;
    }
    int body = prefix[0] << 8 | prefix[1];
    // The buffer holds 1,022 body bytes at most.
    if (body == 0 || body > 1022 || SockRecvWait(glSocket, buffer, body, wait) != body) {
        SockClose();
        return 7;
    }
    *length = static_cast<uint16_t>(body);
    if (body > 11) LogFrame("recv: ", buffer + 11, body - 11);
    SockClose();
    return 0;
}

// Fields absent from the reply leave the values of the request in place, which is why each copy
// tests its source first.
void CopyRspFields() {
    const ISO8583_MSG& r = glRecvPack;
    ST_TRANS_RECORD& t = PosCom.stTrans;
    if (r.sField2[0]) snprintf(t.szCardNo, sizeof t.szCardNo, "%.19s", r.sField2);
    if (r.szRspCode[0]) snprintf(PosCom.szRspCode, sizeof PosCom.szRspCode, "%.2s", r.szRspCode);
    if (r.sField12[0]) snprintf(t.szTime, sizeof t.szTime, "%.6s", r.sField12);
    // The reply carries only MMDD, so the year stays from the device date: 20240131 with 0201
    // becomes 20240201.
    if (strlen(r.sField13) >= 4) memcpy(t.szDate + 4, r.sField13, 4);
    if (r.sField14[0]) snprintf(t.szExpDate, sizeof t.szExpDate, "%.4s", r.sField14);
    if (r.sField37[0]) snprintf(t.szRefNo, sizeof t.szRefNo, "%.12s", r.sField37);
    if (r.sField38[0]) snprintf(t.szAuthNo, sizeof t.szAuthNo, "%.6s", r.sField38);
    size_t n44 = strlen(r.sField44);
    if (n44 >= 8) snprintf(t.szIssuerId, sizeof t.szIssuerId, "%.8s", r.sField44);
    // The second code starts at position 11 and is 8 long, hence the minimum of 19 characters.
    if (n44 >= 19) snprintf(t.szAcquirerId, sizeof t.szAcquirerId, "%.8s", r.sField44 + 11);
    if (r.sField32[0]) snprintf(t.szAcqInstId, sizeof t.szAcqInstId, "%.11s", r.sField32);
    // Skips the 2-digit type before the 6-digit batch number: 22000123 gives 123.
    if (strlen(r.sField60) >= 8) t.lBatchNo = static_cast<uint32_t>(DigitsToLong(r.sField60 + 2, 6));
    int id = stTemp.iTransNo;
    if ((id == 9 || id == 105) && strlen(r.sField54) >= 20) {
        // Position 7 holds the sign letter and the next 12 digits the balance, which replaces the
        // amount in the record: 000000012345 is stored as 00 00 00 01 23 45.
        PosCom.cBalanceSign = r.sField54[7] == 'C' ? ' ' : '-';
        AsciiToBcd(t.sAmount, r.sField54 + 8, 12);
    }
    if (id != 15 && id != 12) {
        // Three characters of card organisation, then three text lines of 20, ending at 23, 43 and
        // 63. A line that is not complete is left out: 50 characters fill two lines.
        size_t n63 = strlen(r.sField63);
        if (n63 >= 3) snprintf(t.szCardOrg, sizeof t.szCardOrg, "%.3s", r.sField63);
        if (n63 >= 23) snprintf(t.szPrnText1, sizeof t.szPrnText1, "%.20s", r.sField63 + 3);
        if (n63 >= 43) snprintf(t.szPrnText2, sizeof t.szPrnText2, "%.20s", r.sField63 + 23);
        if (n63 >= 63) snprintf(t.szPrnText3, sizeof t.szPrnText3, "%.20s", r.sField63 + 43);
    }
    if (id == 15 && strlen(r.sField48) >= 62) {
        // Two blocks of 31 characters, each with its result flag as the last one, at positions 30
        // and 61.
        stTemp.cSettleFlagCup = r.sField48[30];
        stTemp.cSettleFlagFrn = r.sField48[61];
    }
}

// Returns 0 when the reply is accepted, -1 when it is rejected and -2 when its MAC is wrong. The
// record in PosCom takes reply data only at the very end.
int ProcRspPacket() {
    if (glLogOff <= 0) DebugLogA("解析银联数据开始");
    if (usRecvPacketLen < 21) {
        if (glLogOff <= 0) DebugLogA("解析银联数据--usRecvPacketLen error");
        return -1;
    }
    BcdToAsciiZ(stTemp.szRspHeader, sRecvBuf + 5, 6);
    // The reply lands in a scratch structure and is taken over only after
    // every check passed.
    static ISO8583_MSG reply;
    memset(&reply, 0, sizeof reply);
    int r = iUnPack8583(HeadDefTable, FieldDefTable, sRecvBuf + 11, usRecvPacketLen - 11, &reply);
    if (glLogOff <= 0) DebugLogA("iUnPack8583 iRet = %d", r);
    if (r < 0) return -1;
    if (glLogOff <= 0) DebugLogA("应答39域: %s", reply.szRspCode);
    const ISO8583_MSG& q = glSendPack;
    // A reply's type is the request's plus 10, as 0200 is answered by 0210.
    if (DigitsToLong(reply.szMsgCode, 4) != DigitsToLong(q.szMsgCode, 4) + 10) return -1;
    auto fail = [](const char* text) {
        ShowNoticeCentred(text, 2);
        return -1;
    };
    // Decides how strict the checks below are: merchant number, amount and MAC are compared only
    // for these codes.
    bool approved = strcmp(reply.szRspCode, "00") == 0 || strcmp(reply.szRspCode, "10") == 0 ||
                    strcmp(reply.szRspCode, "11") == 0 || strcmp(reply.szRspCode, "A2") == 0 ||
                    strcmp(reply.szRspCode, "A4") == 0 || strcmp(reply.szRspCode, "A5") == 0 ||
                    strcmp(reply.szRspCode, "A6") == 0;
    int id = stTemp.iTransNo;
    // Processing code and trace number are compared only if the request carried them; the terminal
    // number is compared every time.
    if (q.sField3[0] && !Same(reply.sField3, q.sField3, 6)) return fail("解包处理码不符");
    if (q.sField11[0] && !Same(reply.sField11, q.sField11, 6)) return fail("解包流水号不符");
    if (!Same(reply.sField41, q.sField41, 8)) return fail("解包终端号不符");
    if (approved && !Same(reply.sField42, q.sField42, 15)) return fail("解包商户号不符");
    if (approved && ((id >= 1 && id <= 6) || id == 11) && q.sField4[0] && reply.sField4[0] &&
        !Same(reply.sField4, q.sField4, 12) && strcmp(reply.szRspCode, "10") != 0)
        return fail("解包交易金额不符");
    if (IsMacTxn(id) && approved) {
        // The scratch structure was zeroed, so a reply without field 64 has length 0 here and
        // counts as a wrong MAC.
        bool wrong = reply.sField64[1] != 8;
        if (!wrong) {
            uint8_t data[1040];
            // Takes off the 11 leading bytes and the 8 MAC bytes: a reply of 211 bytes leaves 192
            // to check.
            int n = usRecvPacketLen - 19;
            memcpy(data, sRecvBuf + 11, static_cast<size_t>(n));
            char mac[9];
            if (CalMAC(data, n, mac) != 0) {
                if (glLogOff <= 0) DebugLogA("解析银联数据--CalMAC error");
                return -1;
            }
            wrong = memcmp(mac, reply.sField64 + 2, 8) != 0;
        }
        if (wrong) {
            ScreenClearLines(2, 11);
            ScreenShowLine("解包校验不符", 2, 1, 0);
            ShowNoticeCentred("收包校验MAC错", 2);
            if (NeedReversal(id)) {
                // The code is the reason stored with the reversal, so it must be set before
                // SaveReversalData.
                strcpy(PosCom.szRspCode, "A0");
                SaveReversalData();
            }
            return -2;
        }
    }
    // CopyRspFields reads glRecvPack, so the reply has to be taken over first.
    glRecvPack = reply;
    CopyRspFields();
    return 0;
}
