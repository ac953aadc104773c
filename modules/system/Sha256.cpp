/*
 * Hashes a file in 64 KB pieces, so its size does not decide how much memory is needed.
 */
#include "Sha256.h"

#include <windows.h>

#include <oslayer/digest.h>

#include <cstdint>
#include <vector>

std::string Sha256OfFile(const std::wstring& terminalPath) {
    HANDLE file = CreateFile(terminalPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    oslayer::digest::Sha256 sha;
    std::vector<uint8_t> buffer(64 * 1024);
    DWORD read = 0;
    bool ok = true;
    // A successful read of 0 bytes is the end of the file; a failed read clears ok, so no digest
    // of a partly read file is returned.
    while ((ok = ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr) != FALSE) && read > 0)
        sha.Update(buffer.data(), read);
    CloseHandle(file);
    return ok ? oslayer::digest::ToHex(sha.Finish()) : std::string();
}
