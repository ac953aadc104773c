/*
 * Keeps the process-wide device root and gives tests whole-file access on the host.
 * SetDeviceRootForMain has to run before a test builds paths from DeviceRoot, which hands out a
 * reference to that same string.
 */
#include "testsupport/device_root.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "oslayer/files.h"

namespace testsupport {
namespace {
std::string g_root;
}

void SetDeviceRootForMain(const std::string& root) { g_root = root; }

const std::string& DeviceRoot() { return g_root; }

std::string SourceFile(const std::string& relative) { return std::string(TERMINAL_SOURCE_DIR) + "/" + relative; }

std::string HostFile(const std::wstring& terminalPath) { return oslayer::files::HostPath(terminalPath); }

std::string ReadHostFile(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + hostPath);
    std::ostringstream s;
    // An empty file inserts nothing and sets the fail bit on s, but str() still returns an empty
    // string.
    s << in.rdbuf();
    return s.str();
}

void WriteHostFile(const std::string& hostPath, const std::string& bytes) {
    // ofstream does not create folders, so missing parents are made first.
    std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path());
    std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + hostPath);
    out << bytes;
}

std::string ImageProgramDir() { return TERMINAL_PROGRAM_DIR_HOST; }
}  // namespace testsupport
