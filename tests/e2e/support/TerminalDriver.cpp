/*
 * Runs terminalctl through the shell, reads the terminal's state back out of its text output, and
 * prepares the files and processes a test needs. Taps, keys and queries go through Ctl; Visible
 * and the waits search the text it returns, polling through Eventually. Nothing is kept between
 * calls, so each poll asks afresh. InstallImage comes first: LogText needs the program folder, and
 * a later copy could overwrite the settings from WriteServers. The handle from StartProgram and
 * the process id from StartAcquirer are the caller's to end.
 */
#include "TerminalDriver.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "oslayer/payment.h"
#include "oslayer/text.h"
#include "testsupport/device_root.h"

namespace fs = std::filesystem;

namespace e2e {

std::string Ctl(const std::string& args) {
    // The root is quoted for the shell but args is not, so a caller quotes paths or text that the
    // shell would split.
    return Shell("TERMINAL_ROOT='" + testsupport::DeviceRoot() + "' " + TERMINALCTL + " " + args + " 2>&1");
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> Visible() {
    std::vector<std::string> lines;
    for (const std::string& l : Lines(Ctl("windows")))
        if (l.find("visible=1") != std::string::npos) lines.push_back(l);
    return lines;
}

bool Shows(const std::vector<std::string>& lines, const std::string& needle) {
    for (const std::string& l : lines)
        if (l.find(needle) != std::string::npos) return true;
    return false;
}

bool WaitFor(const std::string& needle, int seconds, int pollMs) {
    return Eventually([&] { return Shows(Visible(), needle); }, seconds, pollMs);
}

bool TapUntil(int id, const std::string& needle, int attempts, int seconds) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        Ctl("tap-id " + std::to_string(id));
        if (WaitFor(needle, seconds)) return true;
    }
    return false;
}

std::string WaitForBox(const std::string& text, int seconds) {
    // Kept outside the condition so the last poll's text is returned even on a timeout; callers
    // search it again to learn which it was.
    std::string boxes;
    Eventually(
        [&] {
            boxes = Ctl("boxes");
            return boxes.find(text) != std::string::npos;
        },
        seconds);
    return boxes;
}

bool Settled(int seconds) {
    // The space after parent=0x0 ends the value, so a longer handle does not match. An empty list
    // counts as quiet too, so the frame has to be up before Settled is asked.
    auto quiet = [] {
        for (const std::string& l : Visible())
            if (l.find("parent=0x0 ") != std::string::npos && l.find(U8(u8"class=TovrikPDA系统")) == std::string::npos)
                return false;
        return true;
    };
    return Eventually(
        [&] {
            if (!quiet()) return false;
            // A second look after 300 ms catches the gap between one view closing and the next
            // opening.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return quiet();
        },
        seconds);
}

std::string LogText() {
    std::vector<fs::path> logs;
    for (const auto& e : fs::recursive_directory_iterator(testsupport::HostFile(L"\\ZRPda")))
        if (e.path().string().ends_with("_Log.zrlg")) logs.push_back(e.path());
    std::sort(logs.begin(), logs.end(),
              [](const fs::path& a, const fs::path& b) { return fs::last_write_time(a) < fs::last_write_time(b); });
    std::string text;
    for (const fs::path& log : logs) text += testsupport::RestoredLog(log.string());
    return text;
}

bool StartupDone(int seconds) {
    return Eventually(
        [&] {
            // Once the log holds the repair's line, an open database is not enough: the line that
            // ends the repair must be there too.
            const std::string log = LogText();
            if (log.find(U8(u8"[修复数据库] 修复数据")) != std::string::npos)
                return log.find(U8(u8"数据修复完成")) != std::string::npos;
            return log.find("open database") != std::string::npos;
        },
        seconds);
}

void TypeIn(const std::string& user, const std::string& password) {
    // For the password 123 this is "id=203 text=*** "; the closing space keeps a field with more
    // characters from matching.
    const std::string mask = "id=203 text=" + std::string(password.size(), '*') + " ";
    for (int attempt = 0; attempt < 5; ++attempt) {
        Ctl("tap-id 204");
        // Removes up to 8 characters left by an earlier try or a remembered user, and below up to
        // 16 from the password, so that typing does not add to them.
        for (size_t i = 0; i < 8; ++i) Ctl("keys BACK");
        Ctl("type " + user);
        Ctl("tap-id 203");
        for (size_t i = 0; i < 16; ++i) Ctl("keys BACK");
        Ctl("type " + password);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const std::vector<std::string> now = Visible();
        if (Shows(now, "id=204 text=" + user + " ") && Shows(now, mask)) break;
    }
}

void InstallImage() {
    const fs::path image = fs::path(testsupport::ImageProgramDir()).parent_path();
    for (const char* folder : {"ZRPda", "Windows"})
        if (fs::exists(image / folder))
            fs::copy(image / folder, fs::path(testsupport::DeviceRoot()) / folder,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

void WriteServers(int port, const std::string& extra) {
    const std::string p = std::to_string(port);
    std::string ini = "[SERVER_ADDRESS]\r\nKARNIP=127.0.0.1\r\nKARNPORT=" + p + "\r\nQVSIP=127.0.0.1\r\nQVSPORT=" + p +
                      "\r\nPDAIP=127.0.0.1\r\nPDAPORT=" + p +
                      "\r\nSERVERINDEX=0\r\n[PDALOG_UPLOAD]\r\nUP_SERVERINDEX=0\r\nUP_ADDRESS=127.0.0.1\r\nUP_PORT=" + p +
                      "\r\n";
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char repaired[80];
    snprintf(repaired, sizeof repaired, "[DATA_INFO]\r\nRepairDbTime=%04u-%02u-%02u %02u:%02u:%02u\r\n", now.wYear,
             now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
    // extra lands after [DATA_INFO], so it must open with a section of its own or its keys would
    // belong to that one.
    ini += repaired + extra;
    testsupport::WriteHostFile(testsupport::HostFile(L"\\ZRPda\\McConfig.ini"), ini);
}

bool StartAcquirer(const std::string& script, const std::string& options, const std::string& folder, int& peer) {
    mkdir(folder.c_str(), 0700);
    // The shell leaves the script running and prints its process id. The script's own output goes
    // to /dev/null, so the id is the only thing to read from the pipe.
    std::string command = std::string(PYTHON3) + " " + script +
                          " --master 0123456789ABCDEFFEDCBA9876543210 --pin 123456 " + options + " --port-file " +
                          folder + "/port --record " + folder + "/record.jsonl > /dev/null 2>&1 & echo $!";
    peer = 0;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe && fscanf(pipe, "%d", &peer) != 1) peer = 0;
    if (pipe) pclose(pipe);
    if (peer <= 0) return false;
    std::string port;
    // 200 rounds of 20 ms give the peer about 4 seconds; a port file that exists but is still
    // empty counts as not ready.
    for (int i = 0; i < 200 && port.empty(); ++i) {
        if (access((folder + "/port").c_str(), F_OK) == 0) port = testsupport::ReadHostFile(folder + "/port");
        if (port.empty()) usleep(20000);
    }
    // The same key as the --master text above, as bytes; the two must change together.
    const unsigned char master[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                      0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
    if (port.empty() || Kavro_WriteMKey(7, 16, master) != 0) return false;
    CreateDirectory(L"\\ResidentFlash", nullptr);
    CreateDirectory(L"\\ResidentFlash\\CardPay", nullptr);
    std::string gbk = oslayer::text::FromWide(
        L"商户名=测试商户\r\n商户号=123456789012345\r\n终端号=12345678\r\n远端IP=127.0.0.1\r\n端口=", CP_ACP);
    testsupport::WriteHostFile(testsupport::HostFile(L"\\ResidentFlash\\CardPay\\system.txt"), gbk + port + "\r\n");
    return true;
}

HANDLE StartProgram(const wchar_t* program) {
    PROCESS_INFORMATION pi{};
    if (!CreateProcess(program, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi)) return nullptr;
    if (pi.hThread) CloseHandle(pi.hThread);
    return pi.hProcess;
}

std::vector<DWORD> Processes(const std::wstring& name) {
    std::vector<DWORD> pids;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 e{};
    e.dwSize = sizeof e;
    for (BOOL ok = Process32First(snap, &e); ok; ok = Process32Next(snap, &e))
        if (e.th32ProcessID != GetCurrentProcessId() && (name.empty() || name == e.szExeFile))
            pids.push_back(e.th32ProcessID);
    CloseToolhelp32Snapshot(snap);
    return pids;
}

void EndProcesses() {
    for (DWORD pid : Processes()) {
        if (HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, pid)) {
            TerminateProcess(h, 0);
            // TerminateProcess can return before the process is gone, so wait up to 5 seconds for
            // its end before going on.
            WaitForSingleObject(h, 5000);
            CloseHandle(h);
        }
    }
}

}  // namespace e2e
