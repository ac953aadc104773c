// Base-data import of a 200,000-row table file through
// CModuleDA::ImportTableData, beside the sqlite3 command-line tool's .import
// of the same rows into the same schema, in the same run.
// Usage: bench_import_rows [rows]. Runs in a scratch device root unless
// TERMINAL_ROOT is set; needs the sqlite3 tool on the PATH.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/BenchSupport.h"
#include "CDbLink.h"
#include "CModuleDA.h"
#include "oslayer/files.h"

namespace {

constexpr const char* kSchema =
    "CREATE TABLE T_PDA_DEPT (ID nvarchar(20) PRIMARY KEY, DEPTNAME nvarchar(60), DEPTSTANDCODE nvarchar(20), "
    "CITYCODE nvarchar(20), ADDRESS nvarchar(120), ACTIVE nvarchar(2))";

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

long Count(const std::string& db) {
    FILE* pipe = popen(("sqlite3 " + Quote(db) + " 'SELECT COUNT(*) FROM T_PDA_DEPT;'").c_str(), "r");
    if (!pipe) return -1;
    long n = -1;
    if (std::fscanf(pipe, "%ld", &n) != 1) n = -1;
    pclose(pipe);
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    if (!bench::EnterScratchRoot(argv, "ZRPda/Modules")) return 1;
    long rows = argc > 1 ? atol(argv[1]) : 200000;
    if (rows <= 0) rows = 200000;
    oslayer::files::SetModulePath(L"\\ZRPda\\Bench.exe");

    // The data file: header, a second line the import skips, the rows.
    const std::wstring dataFile = L"\\ZRPda\\Modules\\T_PDA_DEPT.txt";
    const std::string hostData = oslayer::files::HostPath(dataFile);
    {
        std::ofstream out(hostData, std::ios::binary | std::ios::trunc);
        out << "id|deptname|deptId|citycode|address|active\n20240101\n";
        for (long i = 0; i < rows; ++i) {
            out << "D" << i << "|营业部" << i << "|S" << (i % 977) << "|C" << (i % 331) << "|某市某区某路" << i
                << "号|Y\n";
        }
    }

    CDbLink db;
    db.SetDBPath(L"\\ZRPda\\Modules\\ZRBaseDataDB.db3");
    if (!db.OpenDatabase()) return 1;
    CModuleDA da;
    da.InitModuleDA(&db);
    std::wstring schema(kSchema, kSchema + std::char_traits<char>::length(kSchema));
    if (!da.Execute(schema)) return 1;

    auto start = std::chrono::steady_clock::now();
    int imported = da.ImportTableData(L"T_PDA_DEPT", dataFile.c_str());
    double importSeconds = bench::Seconds(start);
    db.CloseDatabase();

    // The same rows through the command-line tool, into the same schema.
    const std::string cliDb = oslayer::files::HostPath(L"\\ZRPda\\Modules\\cli.db3");
    std::string create = "sqlite3 " + Quote(cliDb) + " " + Quote(std::string(kSchema) + ";");
    if (std::system(create.c_str()) != 0) return 1;
    std::string import = "sqlite3 " + Quote(cliDb) + " '.mode list' '.separator |' " +
                         Quote(".import --skip 2 " + hostData + " T_PDA_DEPT");
    start = std::chrono::steady_clock::now();
    int rc = std::system(import.c_str());
    double cliSeconds = bench::Seconds(start);

    long cliRows = Count(cliDb);
    long ourRows = Count(oslayer::files::HostPath(L"\\ZRPda\\Modules\\ZRBaseDataDB.db3"));
    std::printf("rows: %ld\n", rows);
    std::printf("ImportTableData:  %10.0f rows/s (%.3f s, %d imported, %ld in the table)\n", rows / importSeconds,
                importSeconds, imported, ourRows);
    std::printf("sqlite3 .import:  %10.0f rows/s (%.3f s, %ld in the table)\n", rows / cliSeconds, cliSeconds,
                cliRows);
    std::printf("ratio (ImportTableData time / sqlite3 time): %.2f (target at most 1.5)\n", importSeconds / cliSeconds);

    bench::RemoveScratchRoot();
    return rc == 0 && imported == rows && ourRows == rows && cliRows == rows ? 0 : 1;
}
