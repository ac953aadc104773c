/*
 * Hands out a file's lines from one fixed buffer. Next copies bytes from m_pos up to m_end and
 * calls Fill for the next chunk only when that range is used up; before a successful Open it just
 * gives false.
 */
#include "LineReader.h"

#include <cstring>

#include "oslayer/files.h"
#include "oslayer/kernel.h"

namespace dblink {

LineReader::~LineReader() {
    if (m_file && m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
}

bool LineReader::Open(const wchar_t* path) {
    if (!path) return false;
    m_file = CreateFile(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_file == INVALID_HANDLE_VALUE) {
        m_file = nullptr;
        return false;
    }
    DWORD high = 0;
    DWORD low = GetFileSize(m_file, &high);
    m_size = (static_cast<unsigned long long>(high) << 32) | low;
    return true;
}

bool LineReader::Fill() {
    if (m_eof || !m_file) return false;
    DWORD got = 0;
    // A failed read ends the file just as zero bytes do, and m_eof keeps later calls from reading
    // again.
    if (!ReadFile(m_file, m_buffer, static_cast<DWORD>(kChunk), &got, nullptr) || got == 0) {
        m_eof = true;
        return false;
    }
    m_pos = 0;
    m_end = got;
    return true;
}

bool LineReader::Next(std::string& line, size_t& bytes) {
    line.clear();
    bytes = 0;
    for (;;) {
        // A last line without "\n" still counts: "a\nb" gives "a" with 2 bytes, "b" with 1, then
        // false.
        if (m_pos == m_end && !Fill()) return bytes > 0;
        const char* start = m_buffer + m_pos;
        const void* nl = std::memchr(start, '\n', m_end - m_pos);
        size_t n = nl ? static_cast<const char*>(nl) - start : m_end - m_pos;
        line.append(start, n);
        bytes += n;
        m_pos += n;
        if (nl) {
            ++m_pos;
            ++bytes;
            return true;
        }
    }
}

}  // namespace dblink
