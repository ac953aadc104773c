/*
 * Gathers the device's logs and databases into a zip and sends it to the upload server. Execute
 * works through a scratch folder: CollectLogs and CopyDatabases copy files in, Pack zips them,
 * Upload sends the archive, and the folder is cleared at the end. A flag word steers the run: bit
 * 0 for logs, bit 1 for the business database, bit 2 for base data. Bits whose files could not be
 * copied are dropped before the archive is named. User code, reason and flags come from
 * SystemState, which also takes the failure text.
 */
#include "CZrDataUpLoadTask.h"

#include <oslayer/zip.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CDataUploadView.h"
#include "CDazovari.h"
#include "CDbLink.h"
#include "CHttpFormClient.h"
#include "CIniWR.h"
#include "CLogger.h"
#include "CModuleDA.h"
#include "CZrMcConfig.h"
#include "DbSlots.h"
#include "FolderUtils.h"
#include "SystemConfig.h"
#include "SystemState.h"
#include "SystemTasks.h"
#include "TFactory.h"
#include "ZrMessageDef.h"
#include "oslayer/files.h"

namespace {

constexpr int kDeviceIdRow = 8;
constexpr int kNetTypeRow = 17;
constexpr int kWlan = 1;
constexpr char kLogMagic[] = "TarnLog";
constexpr size_t kLogHeader = 23;  // magic, then the 16-byte key
constexpr size_t kLogKeyBytes = 16;
constexpr const char* kUploadPath = "/qxm/qxmCode/uploadDeviceLog.action";

// Runs during static initialization, so the factory knows how to create this task without an
// explicit registration call.
const bool g_registered = [] {
    TFactory<CZrMsgBusBaseTask>::Regist(kSystemModuleName, kDataUpLoadTaskName,
                                        []() -> CZrMsgBusBaseTask* { return new CZrDataUpLoadTask(); });
    return true;
}();

CLogger* Log() { return CLogger::GetLogFile(); }

std::wstring App() { return CDazovari::GetAppPath(); }

bool HasLogExtension(const std::wstring& name) {
    return name.find(L".txt") != std::wstring::npos || name.find(L".zrlg") != std::wstring::npos;
}

// The index is the bit number in the selection and result of CopyDatabases; reordering the names
// would swap the two databases in the flags and in the archive name.
const wchar_t* const kDatabases[2] = {L"ZRBusinessDB.sdf", L"ZRBaseDataDB.db3"};

bool IsDatabaseCopy(const std::wstring& name) {
    for (const wchar_t* db : kDatabases)
        if (_wcsicmp(name.c_str(), db) == 0) return true;
    return false;
}

// Divides by 1024 once or twice, with Mb as the largest unit: 1536 gives 1.5Kb and 3145728 gives
// 3.0Mb.
std::wstring SizeText(double size) {
    double v = size / 1024;
    const wchar_t* unit = L"Kb";
    if (v >= 1024) {
        v /= 1024;
        unit = L"Mb";
    }
    wchar_t text[64] = {};
    _snwprintf(text, 64, L"%.1f%s", v, unit);
    return text;
}

// Path separators, "..", and the archive's own field separators stay out of a
// typed name.
std::wstring SafePart(const std::wstring& text) {
    std::wstring out;
    for (wchar_t c : text)
        if (c != L'\\' && c != L'/' && c != L':') out += c;
    // Searches again from the start after each removal, so longer runs go too: four dots vanish
    // and three leave one.
    for (size_t at = out.find(L".."); at != std::wstring::npos; at = out.find(L".."))
        out.erase(at, 2);
    return out;
}

// ok tells whether the file could be opened; an empty file and an unopened one both give an empty
// string.
std::string ReadBytes(const std::wstring& path, bool& ok) {
    std::ifstream in(oslayer::files::HostPath(path), std::ios::binary);
    ok = static_cast<bool>(in);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// Applies every key byte to every text byte, which equals one XOR with all key bytes combined: key
// 1, 2, 4 turns 0x41 into 0x46. A second run with the same key restores the text, and a key length
// of 0 changes nothing.
int XorLogText(unsigned char* buffer, size_t length, const unsigned char* key, size_t keyLength) {
    for (size_t i = 0; i < length; ++i)
        for (size_t k = 0; k < keyLength; ++k) buffer[i] ^= key[k];
    return 1;
}

CZrDataUpLoadTask::CZrDataUpLoadTask() : CZrMsgBusBaseTask(kCommunicationOwner, ZrTaskPriorityNormal) {}

// Has no trailing backslash; callers add one before a file name.
std::wstring CZrDataUpLoadTask::ScratchFolder() { return App() + L"\\uploaddata"; }

// Builds the full path inside the scratch folder. The suffixes follow the flag bits, so flags 5 (1
// + 4) end the name in _Log_BaseData.zip. Both typed parts pass through SafePart, which keeps them
// from adding folders to the path.
std::wstring CZrDataUpLoadTask::ArchiveName(const std::wstring& userCode, const std::wstring& deviceId,
                                            const SYSTEMTIME& day, unsigned flags) {
    wchar_t text[1024] = {};
    _snwprintf(text, 1024, L"%s\\%s_%s_%04u%02u%02u", ScratchFolder().c_str(), SafePart(userCode).c_str(),
               SafePart(deviceId).c_str(), static_cast<unsigned>(day.wYear), static_cast<unsigned>(day.wMonth),
               static_cast<unsigned>(day.wDay));
    std::wstring name = text;
    if (flags & 1) name += L"_Log";
    if (flags & 2) name += L"_Business";
    if (flags & 4) name += L"_BaseData";
    return name + L".zip";
}

// Returns 1 when at least one log was copied, otherwise 0. Execute uses this to keep or drop the
// log flag.
int CZrDataUpLoadTask::CollectLogs() {
    wchar_t module[128] = {};
    ::GetModuleFileName(nullptr, module, 127);
    std::wstring program = module;
    const size_t dot = program.rfind(L'.');
    const size_t slash = program.rfind(L'\\');
    // Only a dot after the last backslash starts an extension, so a dot in a folder name is not
    // cut. C:\App\Pda.exe gives the pattern C:\App\Pda_*_Log.*.
    if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)) program.resize(dot);
    const std::wstring pattern = program + L"_*_Log.*";
    WIN32_FIND_DATA data{};
    HANDLE find = ::FindFirstFile(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return 0;
    int copied = 0;
    do {
        // In a do-while, continue jumps to the condition, so FindNextFile still advances.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::wstring name = data.cFileName;
        if (!HasLogExtension(name)) continue;
        Log()->Write(L"INFO ", L"移动文件", L"%s", name.c_str());
        // Today's file is complete once closed; the logger opens it again.
        Log()->Close();
        if (::CopyFile((App() + L"\\" + name).c_str(), (ScratchFolder() + L"\\" + name).c_str(), FALSE)) copied = 1;
    } while (::FindNextFile(find, &data));
    ::FindClose(find);
    return copied;
}

// Takes and returns a mask with bit 0 for the business database and bit 1 for base data, one
// position below the upload flags. The connection is closed before each copy and reopened once
// after the loop.
int CZrDataUpLoadTask::CopyDatabases(int selection) {
    Log()->Write(L"INFO ", L"copyDB", L"copyDB");
    // No data operation may run on the files while they are copied: the
    // handles stay locked from the close until the databases are back.
    std::shared_ptr<CDbLink> held[2] = {dblink::SlotHandle(dblink::kBusinessSlot),
                                        dblink::SlotHandle(dblink::kBaseDataSlot)};
    // The shared_ptr copies keep the locked objects alive until Unlock, even if the slots receive
    // new ones meanwhile. An empty handle is skipped.
    for (auto& db : held)
        if (db) db->Lock();
    int mask = 0;
    for (int i = 0; i < 2; ++i) {
        if (!(selection & (1 << i))) continue;
        CModuleDA::CloseDbConnect();
        ::Sleep(100);
        Log()->Write(L"INFO ", L"copyDB", L"%s", kDatabases[i]);
        const std::wstring target = ScratchFolder() + L"\\" + kDatabases[i];
        if (::CopyFile((App() + L"\\Modules\\" + kDatabases[i]).c_str(), target.c_str(), FALSE)) {
            const double size = FileSizeOf(target);
            Log()->Write(L"DEBUG", L"copyDB", i == 0 ? L"业务数据大小:%s" : L"基础数据大小:%s",
                         SizeText(size < 0 ? 0 : size).c_str());
            // Set only after a successful copy, so a database that failed is not named in the
            // archive.
            mask |= 1 << i;
        }
    }
    Log()->Write(L"INFO ", L"copyDB", L"copyDB完成");
    CModuleDA::InitDbConnect();
    CModuleDA::OpenDbConnect();
    Log()->Write(L"INFO ", L"copyDB", L"OpenDB完成");
    for (auto& db : held)
        if (db) db->Unlock();
    return mask;
}

// Expects the magic in bytes 0 to 6, the key in bytes 7 to 22 and the scrambled text from byte 23
// on. A file that does not start like the magic returns false and is left untouched.
bool CZrDataUpLoadTask::Descramble(const std::wstring& path) {
    Log()->Write(L"INFO ", L"压缩文件", L"解密日志文件");
    bool ok = false;
    std::string bytes = ReadBytes(path, ok);
    if (!ok || bytes.size() < 2 || std::memcmp(bytes.data(), kLogMagic, 2) != 0) return false;
    // Too short for its header: left as it is rather than guessed at.
    if (bytes.size() < kLogHeader) return false;
    unsigned char key[kLogKeyBytes] = {};
    std::memcpy(key, bytes.data() + 7, kLogKeyBytes);
    // The key ends at its first zero byte; without one, all 16 bytes count.
    const size_t keyLength = strnlen(reinterpret_cast<const char*>(key), kLogKeyBytes);
    std::string text = bytes.substr(kLogHeader);
    XorLogText(reinterpret_cast<unsigned char*>(text.data()), text.size(), key, keyLength);
    const std::string host = oslayer::files::HostPath(path);
    {
        // The text goes to a side file, and the end of the block closes the stream before the
        // rename below.
        std::ofstream out(host + ".tmp", std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out) return false;
    }
    if (std::rename((host + ".tmp").c_str(), host.c_str()) != 0) return false;
    Log()->Write(L"INFO ", L"压缩文件", L"解密文件完成");
    return true;
}

// Returns true only if at least one file was added and the archive closed properly. A file that
// fails to add is logged and the loop goes on, so the archive may lack some files.
bool CZrDataUpLoadTask::Pack(const std::wstring& archive) {
    Log()->Write(L"INFO ", L"压缩文件", L"压缩文件");
    HZIP zip = CreateZip(archive.c_str(), nullptr);
    if (!zip) return false;
    int added = 0;
    WIN32_FIND_DATA data{};
    HANDLE find = ::FindFirstFile((ScratchFolder() + L"\\*.*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            const std::wstring name = data.cFileName;
            // The archive being written lies in this same folder; .zip is not among the accepted
            // extensions.
            if (!HasLogExtension(name) && !IsDatabaseCopy(name)) continue;
            const std::wstring path = ScratchFolder() + L"\\" + name;
            // The result is not checked: a log that could not be descrambled is packed with the
            // bytes it has.
            if (name.find(L".zrlg") != std::wstring::npos) Descramble(path);
            Log()->Write(L"INFO ", L"压缩文件", L"%s", name.c_str());
            const ZRESULT rc = ZipAdd(zip, name.c_str(), path.c_str());
            if (rc == ZR_OK) {
                ++added;
            } else {
                wchar_t message[256] = {};
                FormatZipMessage(rc, message, 256);
                Log()->Write(L"DEBUG", L"压缩文件", L"压缩%s,Err:%s", name.c_str(), message);
            }
        } while (::FindNextFile(find, &data));
        ::FindClose(find);
    }
    const bool closed = CloseZip(zip) == ZR_OK;
    Log()->Write(L"INFO ", L"压缩文件", L"压缩文件完成");
    return added > 0 && closed;
}

// Returns 1 when the server confirms, 0 when the request or the answer fails and -1 when no
// connection is made. Each path posts one TASK_UPLOAD_RESULT, and failures store their text first
// so that it is there when the window handles the message.
int CZrDataUpLoadTask::Upload(const std::wstring& archive, HWND window) {
    CIniWR ini;
    const UploadServerSettings s = ReadUploadServer(ini);
    wchar_t hostPort[1100] = {};
    _snwprintf(hostPort, 1100, L"%s:%u", s.SelectedAddress().c_str(), static_cast<unsigned>(s.SelectedPort()));
    const std::string url = CDazovari::WCToString(hostPort);

    CHttpFormClient client;
    if (!client.Connect(url.c_str(), nullptr, nullptr, "Mozilla/4.0 (compatible; )")) {
        wchar_t text[1200] = {};
        _snwprintf(text, 1200, L"网络链接%s失败", hostPort);
        SystemState::SetModuleMessage(text);
        Log()->Write(L"DEBUG", L"uploadFile", L"%s", text);
        ::PostMessage(window, WM_MODULE_NOTIFY, TASK_UPLOAD_RESULT, 0);
        return -1;
    }
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    wchar_t date[32] = {};
    _snwprintf(date, 32, L"%04u-%02u-%02u %02u:%02u:%02u", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
               now.wSecond);
    const wchar_t* deviceId = CZrMcConfig::GetStrValue(kDeviceIdRow);
    // Without a backslash, rfind gives npos and npos + 1 wraps to 0, which keeps the whole string.
    const std::wstring fileName = archive.substr(archive.rfind(L'\\') + 1);
    auto A = [](const std::wstring& w) { return CDazovari::WCToString(w); };
    client.AddPostArg("userCode", A(SystemState::GetUploadUserCode()).c_str(), false);
    client.AddPostArg("resaon", A(SystemState::GetUploadReason()).c_str(), false);
    client.AddPostArg("deviceCode", A(deviceId ? deviceId : L"").c_str(), false);
    client.AddPostArg("fileName", A(fileName).c_str(), false);
    client.AddPostArg("uploadDate", A(date).c_str(), false);
    client.AddPostArg("file", A(archive).c_str(), true);
    if (!client.Request(kUploadPath, 2, nullptr)) {
        client.Close();
        wchar_t text[256] = {};
        _snwprintf(text, 256, L"请求/machineTest/machineUploadService失败:%S", "request failed");
        SystemState::SetModuleMessage(text);
        Log()->Write(L"DEBUG", L"uploadFile", L"%s", text);
        ::PostMessage(window, WM_MODULE_NOTIFY, TASK_UPLOAD_RESULT, 0);
        return 0;
    }
    std::string answer;
    unsigned char piece[1025];
    for (;;) {
        std::memset(piece, 0, sizeof(piece));
        const int n = client.Response(piece, 1024);
        if (n <= 0) break;
        // Takes the piece up to its first zero byte, or n bytes if it has none.
        answer.append(reinterpret_cast<const char*>(piece), strnlen(reinterpret_cast<const char*>(piece), n));
    }
    // Guarantees two characters: compare with position 2 throws out_of_range on a shorter string,
    // such as an empty answer.
    answer += "\r\n";
    client.Close();
    // Position 2 skips the opening brace and quote, and the 13 characters run from success to
    // true. A space after the colon would not match.
    if (answer.compare(2, 13, "success\":true") == 0) {
        ::PostMessage(window, WM_MODULE_NOTIFY, TASK_UPLOAD_RESULT, 1);
        return 1;
    }
    if (answer.compare(0, 11, "{\"success\":") == 0) {
        SystemState::SetModuleMessage(L"success:false");
        Log()->Write(L"DEBUG", L"uploadFile", L"Response失败:%s", CDazovari::CToWString(answer).c_str());
    } else {
        SystemState::SetModuleMessage(L"response failed...");
        Log()->Write(L"DEBUG", L"uploadFile", L"response failed...");
    }
    ::PostMessage(window, WM_MODULE_NOTIFY, TASK_UPLOAD_RESULT, 0);
    return 0;
}

int CZrDataUpLoadTask::Execute(HWND window) {
    (void)g_registered;
    Log()->Write(L"INFO ", L"上传文件", L"移动文件");
    const std::wstring scratch = ScratchFolder();
    ::CreateDirectory(scratch.c_str(), nullptr);
    unsigned flags = SystemState::GetUploadFlags();
    // Clears bit 0 and sets it again only if a log was really copied.
    if (flags & 1) flags = (flags & ~1u) | (CollectLogs() ? 1u : 0u);
    // Shifts bits 1 and 2 down for the call and back up for the result: flags 7 pass 3, and if
    // only base data is copied the mask 2 becomes 4, leaving flags 5.
    if (flags & 6) flags = (flags & ~6u) | (static_cast<unsigned>(CopyDatabases((flags >> 1) & 3)) << 1);
    Log()->Write(L"INFO ", L"上传文件", L"上传文件");
    if (flags != 0) {
        SYSTEMTIME now{};
        ::GetLocalTime(&now);
        const wchar_t* deviceId = CZrMcConfig::GetStrValue(kDeviceIdRow);
        const std::wstring archive = ArchiveName(SystemState::GetUploadUserCode(), deviceId ? deviceId : L"", now, flags);
        if (!Pack(archive)) {
            SystemState::SetModuleMessage(L"数据包压缩失败");
            ::PostMessage(window, WM_MODULE_NOTIFY, TASK_UPLOAD_PACK_FAILED, 0);
        } else {
            const double size = FileSizeOf(archive);
            if (size < 0) {
                // Nothing sound to send: said, not left silent.
                SystemState::SetModuleMessage(L"数据包压缩失败");
                ::PostMessage(window, WM_MODULE_NOTIFY, TASK_UPLOAD_RESULT, 0);
            } else {
                const unsigned bytes = static_cast<unsigned>(size);
                Log()->Write(L"DEBUG", L"上传文件", L"文件大小:%u", bytes);
                // On WLAN the upload starts at once; any other network type asks the user first
                // because of the traffic.
                bool go = CZrMcConfig::GetIntValue(kNetTypeRow) == kWlan;
                if (!go) {
                    wchar_t text[128] = {};
                    // Integer division rounds down, so 2559 bytes are shown as 2KB, in line with
                    // the "at least" wording.
                    _snwprintf(text, 128, L"此操作将产生至少%uKB的流量,\n您是否继续?", bytes / 1024);
                    go = ::MessageBox(window, text, L"提示", MB_YESNO | MB_ICONINFORMATION) == IDYES;
                }
                if (go) Upload(archive, window);
            }
        }
    }
    // Has to follow Upload, because the archive itself lies in the scratch folder. It also runs
    // after a failed pack or a declined upload, so copied databases do not stay behind for the
    // next run.
    DeleteFolder(scratch);
    ::RemoveDirectory(scratch.c_str());
    Log()->Write(L"INFO ", L"上传文件", L"上传文件完成");
    return 1;
}
