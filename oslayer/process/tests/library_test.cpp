// Libraries under terminal names over dlopen.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "oslayer/files.h"
#include "oslayer/kernel.h"
#include "oslayer/process.h"
#include "testsupport/device_root.h"

namespace {

// A small host library that this program does not already hold: zlib.
std::string ZlibPath() {
    void* h = dlopen("libz.so.1", RTLD_NOW | RTLD_NOLOAD);
    bool loaded = h != nullptr;
    if (!h) h = dlopen("libz.so.1", RTLD_NOW);
    if (!h) return "";
    std::string path;
    if (void* sym = dlsym(h, "zlibVersion")) {
        Dl_info info{};
        if (dladdr(sym, &info) && info.dli_fname) path = info.dli_fname;
    }
    if (!loaded) dlclose(h);
    return path;
}

class Libraries : public testing::Test {
protected:
    void SetUp() override {
        zlib_ = ZlibPath();
        if (zlib_.empty()) GTEST_SKIP() << "zlib is not installed";
        std::filesystem::copy_file(zlib_, testsupport::DeviceRoot() + "/ZRPda/ZRDevice.dll",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    std::string zlib_;
};

TEST_F(Libraries, BareNameFoundInTheProgramFolderWithoutRegardToCase) {
    HMODULE h = LoadLibrary(L"zrdevice.DLL");
    ASSERT_NE(h, nullptr) << GetLastError();
    EXPECT_LE(reinterpret_cast<uintptr_t>(h), 0xFFFFFFFFu);
    using Version = const char* (*)();
    auto version = reinterpret_cast<Version>(reinterpret_cast<void*>(GetProcAddress(h, "zlibVersion")));
    ASSERT_NE(version, nullptr);
    EXPECT_NE(version()[0], 0);
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(h, L"zlibVersion")), reinterpret_cast<void*>(version));

    EXPECT_EQ(GetProcAddress(h, "NoSuchExport"), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PROC_NOT_FOUND);

    wchar_t name[MAX_PATH];
    ASSERT_GT(GetModuleFileName(h, name, MAX_PATH), 0u);
    EXPECT_STREQ(name, L"\\ZRPda\\ZRDevice.dll");
    EXPECT_EQ(GetModuleHandle(L"ZRDEVICE.dll"), h);
    EXPECT_EQ(GetModuleHandle(L"ZRDevice"), h);

    // Loading again counts up: the library stays until the last FreeLibrary.
    EXPECT_EQ(LoadLibrary(L"\\ZRPda\\ZRDevice.dll"), h);
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_EQ(GetModuleHandle(L"ZRDevice.dll"), h);
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_EQ(GetModuleHandle(L"ZRDevice.dll"), nullptr);
    EXPECT_FALSE(FreeLibrary(h));
}

TEST_F(Libraries, MissingLibraryAndTheExecutable) {
    EXPECT_EQ(LoadLibrary(L"NoSuch.dll"), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(LoadLibrary(L"\\ZRPda\\Modules\\NoSuch.dll"), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(GetModuleHandle(L"NoSuch.dll"), nullptr);
    // The executable's handle names the executable.
    HMODULE exe = GetModuleHandle(nullptr);
    ASSERT_NE(exe, nullptr);
    wchar_t a[MAX_PATH], b[MAX_PATH];
    GetModuleFileName(exe, a, MAX_PATH);
    GetModuleFileName(nullptr, b, MAX_PATH);
    EXPECT_STREQ(a, b);
}

TEST_F(Libraries, DeviceRootComesBeforeTheImage) {
    // An image folder of its own, with a ZRDevice.dll too.
    std::string image = testsupport::DeviceRoot() + "/image/ZRPda";
    std::filesystem::create_directories(image);
    std::filesystem::copy_file(zlib_, image + "/Other.dll");
    std::filesystem::copy_file(zlib_, image + "/ZRDevice.dll");
    setenv("TERMINAL_IMAGE", image.c_str(), 1);

    HMODULE h = LoadLibrary(L"ZRDevice.dll");
    ASSERT_NE(h, nullptr);
    wchar_t name[MAX_PATH];
    GetModuleFileName(h, name, MAX_PATH);
    EXPECT_STREQ(name, L"\\ZRPda\\ZRDevice.dll");
    FreeLibrary(h);

    // What the device root lacks comes from the image.
    HMODULE other = LoadLibrary(L"other.dll");
    ASSERT_NE(other, nullptr);
    GetModuleFileName(other, name, MAX_PATH);
    EXPECT_STREQ(name, L"\\image\\ZRPda\\Other.dll");  // lies under the device root in this test
    FreeLibrary(other);
}

}  // namespace

TEST_F(Libraries, CoreLibraryIsAlwaysTheLayer) {
    // A file planted under the core library's name is never loaded.
    std::filesystem::copy_file(zlib_, testsupport::DeviceRoot() + "/ZRPda/Coredll.dll",
                               std::filesystem::copy_options::overwrite_existing);
    HMODULE core = LoadLibrary(L"Coredll.dll");
    ASSERT_NE(core, nullptr);
    wchar_t path[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileName(core, path, MAX_PATH), 0u);
    EXPECT_EQ(std::wstring(path).find(L"Coredll"), std::wstring::npos) << path;
    FreeLibrary(core);
}
