// The registry's write path: registering TarnIf's classes in a fresh device
// root, and 1,000 values through RegSetValueEx (closing the key makes them
// durable) beside the same values written to one file with one fsync, in the
// same run. Usage: bench_registry_write [values]
// Runs in a scratch device root unless TERMINAL_ROOT is set.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <windows.h>

#include "common/BenchSupport.h"

int main(int argc, char** argv) {
    if (!bench::EnterScratchRoot(argv, "ZRPda")) return 1;
    long values = argc > 1 ? atol(argv[1]) : 1000;
    if (values <= 0) values = 1000;
    int failures = 0;

    // The type library's registration, as the launcher's first start does it.
    HMODULE tarnIf = LoadLibrary(L"\\ZRPda\\TarnIf.dll");
    FARPROC found = tarnIf ? GetProcAddress(tarnIf, "DllRegisterServer") : nullptr;
    auto registerServer = reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void*>(found));
    double registerSeconds = 0;
    if (registerServer) {
        auto start = std::chrono::steady_clock::now();
        if (registerServer() != S_OK) ++failures;
        registerSeconds = bench::Seconds(start);
    } else {
        std::fprintf(stderr, "TarnIf.dll or its DllRegisterServer not found\n");
        ++failures;
    }

    HKEY key = nullptr;
    std::string plain;
    auto start = std::chrono::steady_clock::now();
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"Software\\Bench", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                       nullptr) != ERROR_SUCCESS)
        return 1;
    for (long i = 0; i < values; ++i) {
        std::wstring name = L"Value" + std::to_wstring(i);
        std::wstring data = L"Text of value " + std::to_wstring(i);
        if (RegSetValueEx(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                          (DWORD)((data.size() + 1) * sizeof(wchar_t))) != ERROR_SUCCESS)
            ++failures;
    }
    if (RegCloseKey(key) != ERROR_SUCCESS) ++failures;
    double registrySeconds = bench::Seconds(start);

    // The same names and texts, one line each, in one file with one fsync.
    std::string file = std::string(getenv("TERMINAL_ROOT")) + "/plain-values.txt";
    start = std::chrono::steady_clock::now();
    for (long i = 0; i < values; ++i)
        plain += "Value" + std::to_string(i) + " = Text of value " + std::to_string(i) + "\n";
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, plain.data(), plain.size()) != (ssize_t)plain.size() || fsync(fd) != 0) ++failures;
    if (fd >= 0) close(fd);
    double plainSeconds = bench::Seconds(start);

    std::printf("DllRegisterServer of TarnIf: %.1f ms\n", registerSeconds * 1000);
    std::printf("%ld values through RegSetValueEx: %.1f ms\n", values, registrySeconds * 1000);
    std::printf("the same values to one file, one fsync: %.2f ms\n", plainSeconds * 1000);
    std::printf("ratio (RegSetValueEx time / one-file time): %.1f\n", registrySeconds / plainSeconds);
    std::printf("failures: %d\n", failures);

    bench::RemoveScratchRoot();
    return failures == 0 ? 0 : 1;
}
