// Lines per second through CLogger::Write, beside a plain buffered write of
// the same bytes in the same run. Usage: bench_log_write [lines]
// Runs in a scratch device root unless TERMINAL_ROOT is set.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/BenchSupport.h"
#include "CLogger.h"
#include "oslayer/files.h"

namespace {

namespace fs = std::filesystem;

// The records of the log file as written (still scrambled), one per line.
std::vector<std::string> Records(const std::string& hostFile) {
    std::ifstream in(hostFile, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    std::string bytes = all.str();
    std::vector<std::string> records;
    // The records begin after 23 leading bytes, and a shorter file has none.
    if (bytes.size() < 23) return records;
    unsigned char k = 0;
    // The key is the XOR of bytes 7 to 22, stopping early at a zero byte.
    for (size_t i = 7; i < 23 && bytes[i]; ++i) k ^= (unsigned char)bytes[i];
    // Line ends are searched in scrambled form, so nothing has to be decoded. With a key of 0x21,
    // CR (0x0D) appears as 0x2C and LF (0x0A) as 0x2B.
    const char cr = (char)('\r' ^ k), lf = (char)('\n' ^ k);
    size_t start = 23;
    for (size_t i = 23; i + 1 < bytes.size(); ++i) {
        if (bytes[i] == cr && bytes[i + 1] == lf) {
            // The record keeps its line end, so the plain write later puts out the same bytes.
            // Bytes after the last line end are dropped.
            records.push_back(bytes.substr(start, i + 2 - start));
            start = i + 2;
            // Together with the loop's own step this passes both bytes of the pair.
            ++i;
        }
    }
    return records;
}

}  // namespace

int main(int argc, char** argv) {
    if (!bench::EnterScratchRoot(argv, "ZRPda")) return 1;
    long lines = argc > 1 ? atol(argv[1]) : 200000;
    if (lines <= 0) lines = 200000;
    oslayer::files::SetModulePath(L"\\ZRPda\\Bench.exe");

    CLogger::GetLogFile()->Close();
    auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < lines; ++i) {
        CLogger::GetLogFile()->Write(L"INFO ", L"CZrBench", L"line %ld of the benchmark, waybill %s", i,
                                     L"1234567890");
    }
    double logSeconds = bench::Seconds(start);
    // Closed after the clock is read but before the file is read back.
    CLogger::GetLogFile()->Close();

    std::string logFile;
    for (const auto& e : fs::directory_iterator(oslayer::files::HostPath(L"\\ZRPda"))) {
        if (e.path().extension() == ".zrlg") logFile = e.path().string();
    }
    std::vector<std::string> records = Records(logFile);
    std::string plainFile = logFile + ".plain";
    start = std::chrono::steady_clock::now();
    {
        // The inner block destroys the stream before the clock is read, so flushing its buffer
        // counts as part of the write.
        std::ofstream out(plainFile, std::ios::binary | std::ios::trunc);
        for (const std::string& r : records) out.write(r.data(), (std::streamsize)r.size());
    }
    double plainSeconds = bench::Seconds(start);

    size_t bytes = 0;
    for (const std::string& r : records) bytes += r.size();
    // Both rates use the number of records found, so their ratio is just logSeconds /
    // plainSeconds.
    double logRate = (double)records.size() / logSeconds;
    double plainRate = (double)records.size() / plainSeconds;
    std::printf("lines: %zu (%zu bytes)\n", records.size(), bytes);
    std::printf("CLogger::Write:  %12.0f lines/s\n", logRate);
    std::printf("buffered write:  %12.0f lines/s\n", plainRate);
    std::printf("ratio (buffered / CLogger): %.1f\n", plainRate / logRate);

    bench::RemoveScratchRoot();
    // A lost or extra record makes the run fail, whatever the speed.
    return records.size() == (size_t)lines ? 0 : 1;
}
