// Every test case runs in a fresh temporary device root.
#pragma once

#include <string>

namespace testsupport {
// Host folder of this test's device root (TERMINAL_ROOT).
const std::string& DeviceRoot();
// Host path of a terminal path under the device root ("\ZRPda\McConfig.ini").
std::string HostFile(const std::wstring& terminalPath);
std::string ReadHostFile(const std::string& hostPath);
void WriteHostFile(const std::string& hostPath, const std::string& bytes);
// Folder of the built terminal image (programs and libraries).
std::string ImageProgramDir();
// Host path of a file of the source tree ("general/tests/zrlg_restore.py"),
// whatever folder the test runs in.
std::string SourceFile(const std::string& relative);
}  // namespace testsupport
