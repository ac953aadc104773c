// Reads a file of bytes line by line ("\n" ends a line and is not part of
// it) through one fixed buffer.
#pragma once

#include <string>

#include "oslayer/types.h"

namespace dblink {

class LineReader {
public:
    LineReader() = default;
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;
    ~LineReader();

    bool Open(const wchar_t* path);
    unsigned long long Size() const { return m_size; }
    // False at the end of the file. `bytes` counts what the line took,
    // its "\n" included.
    bool Next(std::string& line, size_t& bytes);

private:
    bool Fill();

    HANDLE m_file = nullptr;
    unsigned long long m_size = 0;
    static constexpr size_t kChunk = 1 << 16;
    char m_buffer[kChunk];
    size_t m_pos = 0;
    size_t m_end = 0;
    bool m_eof = false;
};

}  // namespace dblink
