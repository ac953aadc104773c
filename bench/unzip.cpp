// UnzipToFolder of a 20 MB package of 2,000 items beside `unzip -q` of the
// same file in the same run (best of three each, into fresh folders).
// Usage: bench_unzip. Runs in a scratch device root unless TERMINAL_ROOT is
// set; needs the unzip tool on the PATH.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "common/BenchSupport.h"
#include "oslayer/files.h"
#include "oslayer/zip.h"

namespace {

namespace fs = std::filesystem;

// Wraps a path in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and opens it again, so it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace

int main(int, char** argv) {
    if (!bench::EnterScratchRoot(argv, "ZRPda")) return 1;
    const int items = 2000;
    const std::string root = oslayer::files::HostPath(L"\\Bench");
    fs::create_directories(root + "/src");

    // Items like program files: part incompressible, part repetitive.
    std::mt19937 rng(7);
    // The generator's fixed seed gives the same item bytes in every run.
    HZIP hz = CreateZip(L"\\Bench\\pkg.zip", nullptr);
    if (!hz) return 1;
    for (int i = 0; i < items; ++i) {
        std::string data(10 * 1024, '\0');
        for (auto& c : data) c = (char)(rng() & 0xFF);
        // The 150 lines add 3,340 bytes to the 10,240 random ones. Over 2,000 items the random
        // part alone is about 20 MB, and it hardly shrinks, which sets the size of the package.
        for (int k = 0; k < 150; ++k) data += "module table entry " + std::to_string(k) + "\n";
        // Spreads the items over 20 folders of 100 each; item 45 becomes dir5/item45.dll.
        std::string rel = "dir" + std::to_string(i % 20) + "/item" + std::to_string(i) + ".dll";
        fs::create_directories(fs::path(root + "/src/" + rel).parent_path());
        std::ofstream(root + "/src/" + rel, std::ios::binary) << data;
        std::wstring wrel(rel.begin(), rel.end());
        std::wstring src = L"\\Bench\\src\\" + wrel;
        if (ZipAdd(hz, wrel.c_str(), src.c_str()) != ZR_OK) return 1;
    }
    // The archive is closed before its size is taken and before anything unpacks it.
    if (CloseZip(hz) != ZR_OK) return 1;
    const std::string pkg = root + "/pkg.zip";
    double mb = (double)fs::file_size(pkg) / (1024.0 * 1024.0);

    double ours = 1e9, tool = 1e9;
    bool ok = true;
    for (int round = 0; round < 3; ++round) {
        std::error_code ec;
        // Clearing happens outside both clocks. The error code keeps the first round from throwing
        // when the folders don't exist yet.
        fs::remove_all(root + "/ours", ec);
        fs::remove_all(root + "/tool", ec);
        auto start = std::chrono::steady_clock::now();
        // The call stands left of the && so that it runs even after an earlier failure.
        ok = UnzipToFolder(L"\\Bench\\pkg.zip", L"\\Bench\\ours") == 1 && ok;
        ours = std::min(ours, bench::Seconds(start));
        start = std::chrono::steady_clock::now();
        // This time includes starting a shell and the tool itself.
        ok = std::system(("unzip -q -o " + Quote(pkg) + " -d " + Quote(root + "/tool")).c_str()) == 0 && ok;
        tool = std::min(tool, bench::Seconds(start));
    }
    // Counts the files of the last round in our folder only; the tool is judged by its exit
    // status.
    size_t extracted = 0;
    for (auto& e : fs::recursive_directory_iterator(root + "/ours"))
        if (e.is_regular_file()) ++extracted;

    std::printf("package: %.1f MB, %d items (%zu extracted)\n", mb, items, extracted);
    std::printf("UnzipToFolder: %.3f s\n", ours);
    std::printf("unzip -q:      %.3f s\n", tool);
    std::printf("ratio (UnzipToFolder time / unzip time): %.2f\n", ours / tool);

    bench::RemoveScratchRoot();
    return ok && extracted == (size_t)items ? 0 : 1;
}
