/*
 * Connects the payment program to its caller and to the files around it. The command line is split
 * at "@" into type, amount and waybill, which land in globals, and the type then selects a worker
 * from a table. Results go to a file beside the executable, replaced as a whole each time, while a
 * masked copy goes to the debug log. The device log is appended to instead, and is removed once it
 * is too old.
 */
#include "PayShell.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "DailyLog.h"
#include "PayConvert.h"
#include "PayGlobals.h"
#include "oslayer/files.h"
#include "oslayer/payment.h"
#include "oslayer/text.h"

namespace {

// Joins the two 32-bit halves into one count of 100-nanosecond units, so that times can be
// compared and subtracted.
uint64_t Ticks(const FILETIME& ft) { return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

// The folder comes back without its trailing backslash, so callers add one before the file name.
std::wstring ExeFolder() {
    wchar_t path[128] = {};
    GetModuleFileName(nullptr, path, 128);
    std::wstring p = path;
    return p.substr(0, p.rfind(L'\\'));
}

// One "@"-terminated field from `p`; false when no "@" follows.
bool NextField(const char*& p, std::string& field) {
    // On failure neither `p` nor `field` is changed.
    const char* at = strchr(p, '@');
    if (!at) return false;
    field.assign(p, at);
    p = at + 1;
    return true;
}

// An empty string passes, so callers that need a value must test for emptiness first.
bool AllDigits(const std::string& s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

// Each of the three fields needs its closing "@", and text after the third is ignored.
// "1@100@AB12@" gives type 1, amount 100 and waybill AB12; "5@@@" is also good, because types
// other than 1 and 10 may leave the amount empty.
const wchar_t* ParseInvocation(const char* text) {
    glInvokeType = 0;
    memset(szInvokeAmount, 0, sizeof szInvokeAmount);
    memset(szInvokeWaybill, 0, sizeof szInvokeWaybill);
    const char* p = text;
    std::string field;
    if (!NextField(p, field)) return L"参数内容错误";
    glInvokeType = static_cast<int>(DigitsToLong(field.c_str(), 9));
    if (!NextField(p, field)) return L"参数内容错误";
    if ((glInvokeType == 1 && field.empty()) || field.size() > 12) return L"金额长度出错";
    // A charge needs a real amount: digits only and not zero.
    if (glInvokeType == 1 || glInvokeType == 10) {
        if (field.empty()) return L"金额长度出错";
        if (!AllDigits(field) || DigitsToLong(field.c_str(), 12) == 0) return L"参数内容错误";
    }
    // No terminator is copied; the string ends because the array was zeroed at the start. The
    // length checks here and below therefore have to stay under the array sizes.
    memcpy(szInvokeAmount, field.data(), field.size());
    if (!NextField(p, field)) return L"参数内容错误";
    if ((glInvokeType == 1 && field.empty()) || field.size() > 256) return L"运单号长度出错";
    // The unsigned type matters: bytes of multibyte characters are 0x80 or more, and as signed
    // chars they would be negative and rejected as control characters.
    for (unsigned char c : field)
        if (c < 0x20) return L"参数内容错误";
    memcpy(szInvokeWaybill, field.data(), field.size());
    return nullptr;
}

const wchar_t* ParseWideInvocation(const wchar_t* commandLine) {
    if (!commandLine || !*commandLine) return L"参数错误";
    // The count includes the terminator, hence the minus one; a failed conversion returns 0 and
    // ends up in the error branch. The limit of 768 leaves room in the 1024-byte buffer.
    int bytes = WideCharToMultiByte(CP_ACP, 0, commandLine, -1, nullptr, 0, nullptr, nullptr) - 1;
    if (bytes <= 0 || bytes > 768) return L"参数长度错误";
    char buffer[1024] = {};
    WideCharToMultiByte(CP_ACP, 0, commandLine, -1, buffer, sizeof buffer, nullptr, nullptr);
    return ParseInvocation(buffer);
}

std::string ResultFilePath() { return oslayer::files::HostPath(ExeFolder() + L"\\Poslog.txt"); }

void ClearTxnResult() {
    // The mode given to open applies just when the file is created, so fchmod sets it on a file
    // that already exists.
    int fd = ::open(ResultFilePath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
}

// Replaces any earlier result. Null is written as an empty result, and at most 1024 bytes go to
// the file.
void WriteTxnResult(const char* text) {
    if (!text) text = "";
    int fd = ::open(ResultFilePath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        size_t n = strnlen(text, 1024);
        ssize_t written = ::write(fd, text, n);
        (void)written;
        ::close(fd);
    }
    // The log shows the result with the card number masked.
    std::string logged = text;
    size_t at = logged.find("卡号:");
    if (at != std::string::npos) {
        // The number runs to the next line break, or failing that to the next "@", or else to the
        // end of the text. The replacement touches the log copy, not the file written above.
        size_t begin = at + strlen("卡号:");
        size_t end = logged.find("\r\n", begin);
        if (end == std::string::npos) end = logged.find('@', begin);
        if (end == std::string::npos) end = logged.size();
        logged.replace(begin, end - begin, MaskCardNo(logged.substr(begin, end - begin).c_str()));
    }
    if (glLogOff <= 0) {
        std::wstring wide = oslayer::text::ToWide(logged, CP_ACP);
        DebugLogW(L"POS交易结果:\n%s", wide.c_str());
    }
}

void WriteDeviceOpLog(const char* format, ...) {
    // Kept across calls so the device is asked once. If the query fails the id stays empty, the
    // entry is written without it, and the next call tries again.
    static char deviceId[64];
    if (!deviceId[0]) {
        wchar_t id[64] = {};
        if (GetDeviceID(id, sizeof id) == 0) WideToAnsi(id, deviceId, sizeof deviceId);
    }
    char text[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    SYSTEMTIME st{};
    GetLocalTime(&st);
    char head[128];
    snprintf(head, sizeof head, "[%s %04u/%02u/%02u %02u:%02u:%02u] :", deviceId, st.wYear, st.wMonth, st.wDay,
             st.wHour, st.wMinute, st.wSecond);
    int h = File_Open("ForKLNW.log", 1);
    // When both open modes fail, the entry is dropped and the caller is not told.
    if (h < 0) h = File_Open("ForKLNW.log", 2);
    if (h < 0) return;
    File_Seek(h, 0, 2);
    File_Write(h, head, static_cast<int>(strlen(head)));
    File_Seek(h, 0, 2);
    std::string line = std::string(text) + "\r\n";
    File_Write(h, line.data(), static_cast<int>(line.size()));
    File_Close(h);
}

// Removes the log when its age in whole days is greater than `days`: with 7, a log of 7 days and
// 23 hours stays and one of 8 days goes. A negative value becomes a huge unsigned number, so
// nothing is removed.
void PurgeDeviceOpLog(int days) {
    std::string folder = oslayer::payment::WorkingFolder();
    if (folder.empty()) return;
    std::wstring path = oslayer::files::TerminalPath(folder + "ForKLNW.log");
    WIN32_FIND_DATA data{};
    HANDLE find = FindFirstFile(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    FindClose(find);
    // Whole days between the file's creation and now, years included.
    FILETIME nowFt{};
    GetSystemTimeAsFileTime(&nowFt);
    uint64_t now = Ticks(nowFt), created = Ticks(data.ftCreationTime);
    const uint64_t day = 24ull * 3600 * 10000000;
    // The first test keeps the unsigned subtraction from wrapping to a huge age when the clock was
    // set back behind the creation time.
    if (now > created && (now - created) / day > static_cast<uint64_t>(days))
        File_Remove("ForKLNW.log");
}

void DeleteTraceFiles() {
    std::wstring icc = ExeFolder() + L"\\ICC_Trace.log";
    if (GetFileAttributes(icc.c_str()) != INVALID_FILE_ATTRIBUTES) DeleteFile(icc.c_str());
    if (!oslayer::payment::WorkingFolder().empty()) {
        File_Remove("cup_trace.log");
        File_Remove("kernel_system.ini");
        File_Remove("SysKey.Key");
    }
}

// The position in the table is the type minus one, so type 1 is the sale and type 7 the
// settlement. Inserting an entry in the middle would renumber those after it, and the upper bound
// must match the table's length.
LPTHREAD_START_ROUTINE WorkerOfType(int type) {
    static const LPTHREAD_START_ROUTINE kWorkers[] = {
        SaleThreadProc,    AdvSettingThreadProc, VoidThreadProc,  BalanceThreadProc,   SettingThreadProc,
        QueryThreadProc,   SettleThreadProc,     LogonThreadProc, ReprintThreadProc,   EcQuickPayThreadProc,
    };
    if (type < 1 || type > 10) return nullptr;
    return kWorkers[type - 1];
}
