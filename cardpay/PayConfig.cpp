/*
 * Keeps the terminal's settings in a text file of "[#*key*#]=value" lines and brings the terminal
 * up from them. Reads and writes go through the whole file each time, so there is no cached copy
 * to keep in step. LoadParams turns the text into stTermParams, and InitDataFiles creates the data
 * files around it. AppFirstRun ties this together at start: it writes a template when there is no
 * configuration, then loads the stored state.
 */
#include "PayConfig.h"
#include "PayEmvParam.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "CardPayDlg.h"
#include "DailyLog.h"
#include "KeyInput.h"
#include "LcdScreen.h"
#include "PayConvert.h"
#include "PayGlobals.h"
#include "PayProvision.h"
#include "PayRecords.h"
#include "PayScreens.h"
#include "PayShell.h"
#include "PayTrans.h"
#include "oslayer/files.h"
#include "oslayer/payment.h"
#include "oslayer/text.h"

namespace {

constexpr size_t kConfigBuffer = 2048;
constexpr char kClosingLine[] = "此文字必须保留";

// Sets error only on failure: -8101 when the file cannot be opened, -8102 when it is empty or has
// 2048 bytes or more.
bool ReadConfig(std::string& text, int& error) {
    std::string path = ConfigHostPath();
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        error = -8101;
        return false;
    }
    std::vector<char> buffer(kConfigBuffer + 1, 0);
    size_t n = fread(buffer.data(), 1, kConfigBuffer + 1, f);
    fclose(f);
    // The whole file must fit one buffer with room to spare.
    if (n == 0 || n >= kConfigBuffer) {
        error = -8102;
        return false;
    }
    text.assign(buffer.data(), n);
    return true;
}

// Readers stop at the first NUL a shorter rewrite left behind.
std::string TextPart(const std::string& bytes) { return bytes.substr(0, strnlen(bytes.data(), bytes.size())); }

// Gives the value's bounds, from behind "]=" to the next CR LF; a value without that line end
// counts as not found. The markers keep a key from matching inside a longer one, and the first of
// two equal keys wins.
bool FindValue(const std::string& text, const char* key, size_t& begin, size_t& end) {
    std::string pattern = std::string("[#*") + key + "*#]=";
    size_t at = text.find(pattern);
    if (at == std::string::npos) return false;
    begin = at + pattern.size();
    end = text.find("\r\n", begin);
    return end != std::string::npos;
}

// Writes a temporary file, flushes it to disk, then renames it over the old one, so a failure part
// way leaves the old settings in place. A short write counts as a failure, and the temporary file
// is then removed.
bool WriteFileWhole(const std::string& path, const std::string& bytes) {
    std::string temp = path + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ok = ::fsync(fd) == 0 && ok;
    ::close(fd);
    if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

struct TemplateRow {
    const char* key;
    const char* value;  // null: from the deployment defaults
};
constexpr TemplateRow kTemplate[] = {
    {"商户名", nullptr}, {"商户号", nullptr}, {"TPDU", "6004010000"}, {"终端号", nullptr},
    {"远端IP", nullptr}, {"远端Port", "10021"}, {"密钥号", "7"}, {"批次号", "01"},
    {"凭证号", "01"}, {"延时", "30"}, {"重发次", "3"}, {"完成", "0"},
    {"退货额", "100000"}, {"小费率", "15"}, {"交易数", "300"}, {"凭单", "2"},
    {"操作时", "40"}, {"主密码", nullptr}, {"安全密", nullptr}, {"EMV功能", "1"},
    {"调整率", "50"}, {"密钥类", "0"}, {"手输卡", "0"}, {"消撤刷", "1"},
    {"预撤刷", "1"}, {"消撤密", "1"}, {"预撤密", "1"}, {"完撤密", "1"},
    {"预联密", "1"}, {"离线上", "1"}, {"通讯", "G"}, {"累计数", "1"},
    {"签退控", "1"}, {"银联号", "6666"}, {"终端型", "7700"}, {"首运行", "1"},
    {"抬头选", "0"}, {"联签日", "0001"},
};

// The template's deployment values where the defaults file has none.
std::string DeploymentValue(const char* key) {
    // An entry that is present but empty counts as missing, so the built-in value applies.
    std::string v = PayDefault(key);
    if (!v.empty()) return v;
    if (strcmp(key, "商户名") == 0) return "测试商户";
    if (strcmp(key, "商户号") == 0) return "000000000000000";
    if (strcmp(key, "终端号") == 0) return "00000000";
    if (strcmp(key, "远端IP") == 0) return "127.0.0.1";
    return "";  // passwords have no built-in value
}

// Without a backslash rfind gives npos, and npos + 1 wraps to 0, so the folder is then empty.
std::string ExeFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileName(nullptr, path, MAX_PATH);
    std::wstring p = path;
    return oslayer::files::HostPath(p.substr(0, p.rfind(L'\\') + 1));
}

}  // namespace

std::string ConfigHostPath() { return oslayer::files::HostPath(szConfigPath); }

// The defaults file is UTF-8 while keys and values here use the system code page, so both are
// converted. Lines starting with '#' are skipped and the first equal key wins. A missing file and
// a missing key both give an empty string.
std::string PayDefault(const char* key) {
    std::ifstream in(ExeFolder() + "/CardPayDefaults.txt", std::ios::binary);
    if (!in) return "";
    std::string line;
    std::string wanted = oslayer::text::FromWide(oslayer::text::ToWide(key, CP_ACP), CP_UTF8);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos || line.compare(0, eq, wanted) != 0) continue;
        return oslayer::text::FromWide(oslayer::text::ToWide(line.substr(eq + 1), CP_UTF8), CP_ACP);
    }
    return "";
}

// Returns the value's length, 0 for an empty one, -1 for bad arguments or an unknown key, or
// ReadConfig's error. A value longer than capacity - 1 is cut without an error, and GbkSafeLength
// sets the final length.
int GetConfigItemLen(const char* key, char* value, int capacity) {
    if (!key || !value || capacity <= 0) return -1;
    std::string bytes;
    int error = 0;
    if (!ReadConfig(bytes, error)) return error;
    std::string text = TextPart(bytes);
    size_t begin = 0, end = 0;
    if (!FindValue(text, key, begin, end)) return -1;
    size_t n = std::min(end - begin, static_cast<size_t>(capacity - 1));
    n = static_cast<size_t>(GbkSafeLength(text.c_str() + begin, static_cast<int>(n)));
    memcpy(value, text.data() + begin, n);
    value[n] = '\0';
    return static_cast<int>(n);
}

int GetConfigItem(const char* key, char* value, int capacity) {
    int r = GetConfigItemLen(key, value, capacity);
    return r < 0 ? r : 0;
}

// Changes existing keys only; an unknown one gives -1 and is not added.
int SetConfigItem(const char* key, const char* value) {
    if (!key || !value) return -1;
    std::string bytes;
    int error = 0;
    if (!ReadConfig(bytes, error)) return error;
    std::string text = TextPart(bytes);
    size_t begin = 0, end = 0;
    if (!FindValue(text, key, begin, end)) return -1;
    std::string rewritten = text.substr(0, begin) + value + text.substr(end);
    // ReadConfig would refuse a file of this size, so it must not be written.
    if (rewritten.size() >= kConfigBuffer) return -8103;
    // The file never shrinks: a shorter text leaves NUL bytes behind it.
    if (rewritten.size() < bytes.size()) rewritten.resize(bytes.size(), '\0');
    return WriteFileWhole(ConfigHostPath(), rewritten) ? 0 : -8103;
}

// A zero character makes an empty string and so empties the value.
int SetConfigItemChar(const char* key, char value) {
    char text[2] = {value, 0};
    return SetConfigItem(key, text);
}

// Appends rather than replaces. If the file already had rows, those would still win, because
// FindValue stops at the first match.
int WriteConfigTemplate() {
    std::string text;
    for (const auto& row : kTemplate) {
        std::string value = row.value ? row.value : DeploymentValue(row.key);
        text += std::string("[#*") + row.key + "*#]=" + value + "\r\n";
    }
    text += kClosingLine;
    std::string path = ConfigHostPath();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0) return -8103;
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok ? 0 : -8103;
}

// Swaps the file name in szConfigPath and keeps the folder, cut to 99 characters. Returns 1 if
// that file exists, else 0.
int SetConfigFileName() {
    std::wstring path = szConfigPath;
    size_t slash = path.rfind(L'\\');
    path = (slash == std::wstring::npos ? L"" : path.substr(0, slash)) + L"\\system_TV_PX.txt";
    wcsncpy(szConfigPath, path.c_str(), 99);
    szConfigPath[99] = L'\0';
    return GetFileAttributes(szConfigPath) != INVALID_FILE_ATTRIBUTES ? 1 : 0;
}

int DeleteConfigFile() { return DeleteFile(szConfigPath) ? 0 : -1; }

namespace {

// Value of a key: its length, or negative when it cannot be read.
int Read(const char* key, char* out, int capacity = 256) { return GetConfigItemLen(key, out, capacity); }

// Looks at the first firstN characters, 15 at most: "300" with a limit of 2 is read as 30.
long Decimal(const char* text, int firstN) {
    char cut[16] = {};
    memcpy(cut, text, std::min({strlen(text), static_cast<size_t>(firstN), sizeof cut - 1}));
    return DigitsToLong(cut, firstN);
}

// Anything but a leading '0', an empty value included, counts as '1'.
char ZeroOrOne(const char* text) { return text[0] == '0' ? '0' : '1'; }

int Fail(const char* message) {
    ShowNotice(message, 5);
    return -1;
}

}  // namespace

// Stops with -1 at the first required key that cannot be read; fields set before that keep their
// new values. Optional keys fall back to a default, or keep what the field held. Where the field's
// own size is passed to Read, the value is cut to fit before the copy.
int LoadParams() {
    ST_TERM_PARAMS& p = stTermParams;
    char v[256];
    if (Read("延时", v) < 0) return Fail("加载[延时]参数错");
    // Three digits may exceed the byte: held at 255.
    p.ucCommWaitTime = static_cast<uint8_t>(std::min<long>(Decimal(v, 3), 255));
    if (Read("商户名", v) < 0) return Fail("加载[商户名]参数错");
    // An empty name is replaced and also written back, so the file and memory agree.
    if (v[0] == '\0') {
        strcpy(p.szMerchantName, "测试商户");
        SetConfigItem("商户名", p.szMerchantName);
    } else {
        memset(p.szMerchantName, 0, sizeof p.szMerchantName);
        memcpy(p.szMerchantName, v, static_cast<size_t>(GbkSafeLength(v, 40)));
    }
    if (Read("商户号", v, sizeof p.szMerchantNo) < 0) return Fail("加载[商户号]参数错");
    strcpy(p.szMerchantNo, v);
    if (Read("终端号", v, sizeof p.szTerminalNo) < 0) return Fail("加载[终端号]参数错");
    strcpy(p.szTerminalNo, v);
    if (Read("远端IP", v, sizeof p.szHostIp) < 0) return Fail("加载[远端IP]参数错");
    strcpy(p.szHostIp, v);
    if (Read("远端Port", v, sizeof p.szHostPort) < 0) return Fail("加载[远端Port]参数错");
    strcpy(p.szHostPort, v);
    if (Read("TPDU", v) < 0) return Fail("加载TPDU参数错");
    // A short value is filled up with zeros on the right: "60040100" becomes "6004010000", five
    // BCD bytes.
    char tpdu[11] = "0000000000";
    memcpy(tpdu, v, std::min<size_t>(strlen(v), 10));
    AsciiToBcd(p.sTpdu, tpdu, 10);
    p.ucResendTimes = Read("重发次", v) < 0 ? 3 : static_cast<uint8_t>(Decimal(v, 1));
    p.cTrickleFeed = Read("离线上", v) < 0 ? '\0' : v[0];
    p.ucKeyIndex = Read("密钥号", v) < 0 ? 0 : static_cast<uint8_t>(Decimal(v, 2));
    p.cKeyType = Read("密钥类", v) < 0 ? '0' : v[0];
    if (Read("小费率", v) < 0) return Fail("加载[小费率]参数错");
    p.ucTipRate = static_cast<uint8_t>(Decimal(v, 2));
    p.cAutoLogoff = Read("签退控", v) < 0 ? '1' : ZeroOrOne(v);
    if (Read("交易数", v) < 0) return Fail("加载[交易数]参数错");
    p.iMaxTransNum = static_cast<int32_t>(DigitsToLong(v, 9));
    // A count outside 0 to 500 is shown until a key is pressed, but it is kept and loading goes
    // on.
    if (p.iMaxTransNum < 0 || p.iMaxTransNum > 500) {
        LcdClear();
        ScreenShowLine("\"交易数\"参数错", 4, 0, 0);
        GetKey();
    }
    if (Read("凭证号", v) < 0) return Fail("加载[流水号]参数错");
    p.lNowTraceNo = static_cast<int32_t>(DigitsToLong(v, 9));
    if (Read("批次号", v) < 0) return Fail("加载[批次号]参数错");
    p.lNowBatchNo = static_cast<int32_t>(DigitsToLong(v, 9));
    // The template has no row for this key, so a newly written file gives 0.
    p.lPrintNo = Read("打印号", v) < 0 ? 0 : static_cast<int32_t>(DigitsToLong(v, 9));
    p.cVoidSaleSwipe = Read("消撤刷", v) < 0 ? '1' : ZeroOrOne(v);
    p.cVoidAuthSwipe = Read("预撤刷", v) < 0 ? '1' : ZeroOrOne(v);
    if (Read("退货额", v) < 0) return Fail("加载[退货额]参数错");
    p.lRefundLimit = static_cast<int32_t>(DigitsToLong(v, 9));
    if (Read("操作时", v) < 0) return Fail("加载[操作时]参数错");
    p.ucTimeOut = static_cast<uint8_t>(Decimal(v, 2));
    if (Read("凭单", v) < 0) return Fail("加载[凭单]参数错");
    p.cVoucherCopies = v[0] == '1' || v[0] == '2' || v[0] == '3' ? v[0] : '0';
    p.cVoidSalePin = Read("消撤密", v) < 0 ? '1' : ZeroOrOne(v);
    p.cVoidAuthPin = Read("预撤密", v) < 0 ? '1' : ZeroOrOne(v);
    p.cVoidCompletePin = Read("完撤密", v) < 0 ? '1' : ZeroOrOne(v);
    p.cCompletePin = Read("预联密", v) < 0 ? '1' : ZeroOrOne(v);
    p.cCompleteMode = Read("完成", v) >= 0 && v[0] >= '0' && v[0] <= '2' ? v[0] : '0';
    if (Read("调整率", v) >= 0) p.ucAdjustRate = static_cast<uint8_t>(Decimal(v, 2));
    p.cCommType = Read("通讯", v) < 0 ? 'G' : v[0];
    // Set without asking the file, so AppFirstRun goes on to fetch the EMV parameters.
    p.cEmvEnabled = '1';
    if (Read("累计数", v) < 0) return Fail("加载[累计数]参数错");
    p.ucOfflineUpNum = static_cast<uint8_t>(Decimal(v, 2));
    if (Read("银联号", v, sizeof p.szCupCode) >= 0) strcpy(p.szCupCode, v);
    if (Read("终端型", v, sizeof p.szTermModel) >= 0) strcpy(p.szTermModel, v);
    // InitDataFiles clears stTransCtrl after loading; AppFirstRun loads the parameters again after
    // LoadCtrl, which sets this once more.
    stTransCtrl.bSaleDefault = 1;
    return 0;
}

// Starts the control data, operators and totals from scratch and saves each. Returns 13 if a save
// fails, or LoadParams' own error.
int InitDataFiles() {
    int r = LoadParams();
    if (r != 0) return r;
    memset(&stTransCtrl, 0, sizeof stTransCtrl);
    stTransCtrl.cBatchUpStatus = '0';
    strcpy(stTransCtrl.szLastTxnDate, "99999999");
    if (SaveCtrl() != 0) return 13;
    SetDefaultOperators();
    if (SaveOperTable() != 0) return 13;
    memset(glTotalLimit, 0, sizeof glTotalLimit);
    if (SaveTotalLimit() != 0) return 13;
    memset(&stLastTotals, 0, sizeof stLastTotals);
    memset(stLastTotals.szSettleDateTime, '0', 14);
    if (SaveLastTotal() != 0) return 13;
    return 0;
}

// The order matters: the work folder is set before files are touched, and the LCD is attached
// before the first text, which would otherwise be lost. Returns 0 when ready, -1 when the data
// files or parameters fail.
int AppFirstRun(CCardPayDlg* window) {
    if (glLogOff <= 0) DebugLogA("APPVER20151105");
    App_Init(window ? window->m_hWnd : nullptr, PAY_WORK_FOLDER);
    LoadStartupParams();
    LcdAttach(window);
    SetKeyRingOwner(window);
    LcdClear();
    ScreenShowLine("读取配置文件", 2, 1, 0);
    ScreenShowLine("初始化参数中", 4, 1, 0);
    // Noted before the template is written, because it is asked again below. With no configuration
    // the old logs go too, ctrl.log among them, and its absence is what starts the rebuild. If
    // only ctrl.log is gone, the data files are rebuilt from the existing settings.
    bool configExists = GetFileAttributes(szConfigPath) != INVALID_FILE_ATTRIBUTES;
    if (!configExists) {
        for (const char* name : {"dup_file", "iccscript", "pos.log", "refnd.trk", "ctrl.log"}) File_Remove(name);
        EmvLib_ClearTransLog();
        ClearEmvFiles();
    }
    EmvStartUp();
    RegisterPinEntry();
    if (File_Exist("ctrl.log") < 0) {
        stTransCtrl.iTransNum = 0;
        if (!configExists && WriteConfigTemplate() != 0) {
            MessageBox(window ? window->m_hWnd : nullptr, L"参数初始化出错", L"", MB_OK);
            WorkerSleep(3000);
        }
        if (InitDataFiles() != 0) {
            ShowNotice("AppFirstRun错", 5);
            return -1;
        }
    }
    LoadCtrl();
    LoadBlackList();
    if (LoadParams() != 0) return -1;
    LoadOperTable();
    LoadTotalLimit();
    LoadTermAidList();
    KbFlush();
    // Three bytes of value 1 and the terminator. Saving right after replaces the operator that
    // LoadCtrl brought in.
    memcpy(stTransCtrl.szCurOper, "\x01\x01\x01", 4);
    SaveCtrl();
    PosCom.ucFallBack = 0;
    if (stTermParams.cEmvEnabled == '1') EmvLib_GetParam(&stEmvParam);
    Icc_Init();
    Picc_Init();
    PurgeDeviceOpLog(100);
    return 0;
}
