// The courier's base-data update as the login road runs it: version exchange
// and download of both packages from the back-end peer, unpacking and import
// of every table, reported as a total time and rows/s beside a plain
// ImportTableData of the same rows in the same run.
// Usage: bench_basedata_update [rows per table]. Runs in a scratch device
// root unless TERMINAL_ROOT is set.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <windows.h>

#include "common/BenchSupport.h"
#include "CDbLink.h"
#include "CModuleDA.h"
#include "CSystemBaseDataDA.h"
#include "CZrBaseDataUpdateFileAnalysisTask.h"
#include "CZrBaseDataUpdateTask.h"
#include "GlobalBiz.h"
#include "SystemState.h"
#include "ZrMessageDef.h"
#include "oslayer/files.h"
#include "oslayer/zip.h"

namespace {

namespace fs = std::filesystem;

// The columns serve twice: as the header line of the packaged text files and in the CREATE TABLE
// of the floor database, so both imports see the same layout. ID comes first in both.
struct Table {
    const char* name;
    const char* a;  // the two columns filled besides ID
    const char* b;
};
// One list drives the package, the floor schema and the expected row count, so a table added here
// is measured on both sides. A name needs at least seven characters, because WriteTable takes the
// one at index 6 as its row prefix.
const Table kTables[] = {{"T_PDA_DEPT", "DEPTCODE", "DEPTNAME"},
                         {"T_PDA_CITY", "PROVINCE", "CITY"},
                         {"T_PDA_COUNTY", "PROVINCE", "COUNTY"},
                         {"T_PDA_ROUTE", "DEPARTURECITY", "DESTCITY"},
                         {"T_PDA_STORE", "DEPTCODE", "STORENUMBER"}};

// Widens byte by byte, which is right only for ASCII. The table and column names passed in are
// ASCII.
std::wstring W(const char* text) { return std::wstring(text, text + strlen(text)); }

// Writes the header line, a line holding 7 and then the rows. The 7 is the same value the scenario
// gives as newDataVer. The stream closes on return, so the file is complete before ZipAdd reads
// it.
void WriteTable(const std::string& host, const Table& table, long rows) {
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out << "ID|" << table.a << "|" << table.b << "\n7\n";
    // The ID is unique within a table, as its primary key needs, while the second column repeats.
    // Row 978 of T_PDA_DEPT starts with D978|C1, since 978 % 977 is 1.
    for (long i = 0; i < rows; ++i) out << table.name[6] << i << "|C" << (i % 977) << "|某市某区某路" << i << "号\n";
}

// The temporary stream is destroyed at the end of its statement, so the scenario is on disk before
// the peer starts.
bench::Peer StartPeer(const std::string& folder, const std::string& scenario) {
    std::ofstream(folder + "/scenario.json", std::ios::binary) << scenario;
    return bench::StartPeer(BENCH_BACKEND_PEER,
                            {"--port", "0", "--scenario", folder + "/scenario.json", "--idle", "300"});
}

// Code of the latest WM_MODULE_NOTIFY, set by Frame and returned by Run. Zero means that none has
// arrived.
UINT g_last = 0;
LRESULT CALLBACK Frame(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_MODULE_NOTIFY) {
        g_last = static_cast<UINT>(wParam);
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Clears the last code first, so one left by an earlier task can't pass for this task's result.
// After Execute it dispatches what is already queued for the frame and does not wait for more;
// with no notification the result is 0.
UINT Run(SystemTask& task, HWND frame) {
    g_last = 0;
    task.Execute(frame);
    MSG msg;
    while (PeekMessage(&msg, frame, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    return g_last;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come first: without TERMINAL_ROOT it replaces this process with a new run of the same
    // program, and main starts over.
    if (!bench::EnterScratchRoot(argv, "ZRPda/Modules")) return 1;
    long rows = argc > 1 ? atol(argv[1]) : 40000;
    // atol gives 0 for text that is not a number, so such an argument also falls back to the
    // default.
    if (rows <= 0) rows = 40000;
    oslayer::files::SetModulePath(L"\\ZRPda\\Bench.exe");
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);

    // The packages, written with the archive kit and served by the peer.
    const std::wstring staging = L"\\ZRPda\\staging";
    fs::create_directories(oslayer::files::HostPath(staging));
    // The zip calls take device paths, while the streams and std::filesystem need the path
    // HostPath returns.
    HZIP zip = CreateZip((staging + L"\\BaseDataUpdate.zip").c_str(), nullptr);
    for (const Table& table : kTables) {
        std::wstring name = W(table.name) + L".txt";
        WriteTable(oslayer::files::HostPath(staging + L"\\" + name), table, rows);
        ZipAdd(zip, name.c_str(), (staging + L"\\" + name).c_str());
    }
    CloseZip(zip);
    // The second package holds six one-line files. They add to the measured time but not to the
    // row count.
    HZIP china = CreateZip((staging + L"\\china.zip").c_str(), nullptr);
    for (const wchar_t* f : {L"System.lck", L"index.dst", L"province.dst", L"city.dst", L"county.dst", L"town.dst"}) {
        std::ofstream(oslayer::files::HostPath(staging + L"\\" + f)) << "20260101\n";
        ZipAdd(china, f, (staging + L"\\" + f).c_str());
    }
    CloseZip(china);

    std::string folder = oslayer::files::HostPath(staging);
    // The SYS_03 answer announces an upgrade and names both archives, and the files section maps
    // each URL path to its archive in the staging folder.
    std::string scenario =
        "{\"actions\": {\"SYS_03\": {\"retValue\": {\"reqUpgrade\": true, \"updType\": \"All\", \"newDataVer\": \"7\", "
        "\"updUrl\": \"{base}/BaseDataUpdate.zip\", \"baseDateUrl\": \"{base}/china.zip\"}}}, \"files\": "
        "{\"/BaseDataUpdate.zip\": {\"path\": \"BaseDataUpdate.zip\"}, \"/china.zip\": {\"path\": \"china.zip\"}}}";
    bench::Peer peer = StartPeer(folder, scenario);
    if (peer.port <= 0) return 1;
    // The port is known only once the peer runs, so the configuration is written here, after
    // StartPeer and before either task.
    std::ofstream(oslayer::files::HostPath(L"\\ZRPda\\McConfig.ini"), std::ios::binary)
        << "[SERVER_ADDRESS]\r\nQVSIP=127.0.0.1\r\nQVSPORT=" << peer.port << "\r\n";

    CModuleDA::InitDbConnect();
    CModuleDA::OpenDbConnect();
    { CSystemBaseDataDA schema; }
    theBiz.pUserInfo = new BaseUserInfo();
    theBiz.pUserInfo->userType = L"COURIER";
    theBiz.pUserInfo->userCode = L"200001";
    WNDCLASS wc{};
    wc.lpfnWndProc = &Frame;
    wc.lpszClassName = L"BenchFrame";
    RegisterClass(&wc);
    // The window has no WS_VISIBLE style and never shows. It exists so that the tasks have a
    // handle to notify.
    HWND frame = CreateWindowEx(0, L"BenchFrame", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);

    // This start spans both tasks, while importStart splits off the second, so the two partial
    // times add up to about the total.
    auto start = std::chrono::steady_clock::now();
    CZrBaseDataUpdateTask download;
    UINT first = Run(download, frame);
    double downloadSeconds = bench::Seconds(start);
    auto importStart = std::chrono::steady_clock::now();
    CZrBaseDataUpdateFileAnalysisTask analysis;
    // Runs even when the download gave another code; the check of both codes further down then
    // reports the failure.
    UINT second = Run(analysis, frame);
    double importSeconds = bench::Seconds(importStart);
    double total = bench::Seconds(start);
    // Stopped after the total is taken, so the peer's shutdown is not part of the measured time.
    bench::StopPeer(peer);
    CModuleDA::CloseDbConnect();

    // The floor: the same rows straight through ImportTableData.
    CDbLink db;
    db.SetDBPath(L"\\ZRPda\\Modules\\floor.db3");
    if (!db.OpenDatabase()) return 1;
    CModuleDA da;
    da.InitModuleDA(&db);
    // The tables are created before the floor's clock starts, so only the row import is timed.
    for (const Table& t : kTables) {
        da.Execute(L"CREATE TABLE " + W(t.name) + L" (ID NVARCHAR(64) PRIMARY KEY, " + W(t.a) + L" NVARCHAR(128), " +
                   W(t.b) + L" NVARCHAR(200))");
    }
    auto floorStart = std::chrono::steady_clock::now();
    long floorRows = 0;
    // Reads the text files still lying in staging, so the floor includes neither download nor
    // unpacking.
    for (const Table& table : kTables) {
        std::wstring name = W(table.name);
        floorRows += da.ImportTableData(name.c_str(), (staging + L"\\" + name + L".txt").c_str());
    }
    double floorSeconds = bench::Seconds(floorStart);
    db.CloseDatabase();

    // With the default of 40,000 rows and five tables this is 200,000. The floor is checked
    // against this count, the update by its two result codes.
    long all = rows * static_cast<long>(std::size(kTables));
    bool ok = first == TASK_BASEDATA_DOWNLOADED && second == TASK_BASEDATA_IMPORTED && floorRows == all;
    std::printf("tables: %zu x %ld rows (codes %u, %u)\n", std::size(kTables), rows, first, second);
    std::printf("exchange + download: %.3f s; unpack + import: %.3f s\n", downloadSeconds, importSeconds);
    std::printf("base-data update:   %.3f s total, %10.0f rows/s (%s)\n", total, all / total,
                ok ? "imported" : "FAILED");
    std::printf("ImportTableData:    %.3f s, %10.0f rows/s\n", floorSeconds, all / floorSeconds);
    std::printf("ratio (base-data update time / ImportTableData time): %.2f\n", total / floorSeconds);
    bench::RemoveScratchRoot();
    return ok ? 0 : 1;
}
