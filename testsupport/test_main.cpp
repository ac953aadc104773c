// Test entry: a fresh device root per test process, removed afterwards.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace testsupport {
void SetDeviceRootForMain(const std::string& root);
}

int main(int argc, char** argv) {
    char tmpl[] = "/tmp/terminal-root-XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (!made) return 99;
    std::string root = made;
    std::filesystem::create_directories(root + "/ZRPda/Modules");
    std::filesystem::create_directories(root + "/Windows");
    setenv("TERMINAL_ROOT", root.c_str(), 1);
    // The child processes a test starts find the image's programs here.
    setenv("TERMINAL_IMAGE", TERMINAL_PROGRAM_DIR_HOST, 0);
    testsupport::SetDeviceRootForMain(root);
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    if (!getenv("TERMINAL_KEEP_ROOT")) {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    return rc;
}
