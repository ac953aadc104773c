// CVL's two trace files in the process's current folder (the root on the
// terminal): the debug log, one line per event, and the dump of every block
// handed to the port. Each is opened and closed per write.
#pragma once

#include <string_view>

namespace cvl {

// printf-style; the line is dropped when the file cannot be opened.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void DumpWrite(std::string_view block);

}  // namespace cvl
