// The module manifest files as the system module reads them: a count byte,
// then per module three texts behind length bytes and a 4-byte version.
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "MenuDispTest.h"

namespace menuroute_test {
namespace {

struct ModuleBytes {
    const char* clsid;
    const char* name;   // GBK
    const char* file;
};
// The position in this table is the module number that the helpers and tests use, so the rows must
// keep their order: row 15 is Kestul.dll, the single module of ExpectedOf({15}). The names are
// spelled as raw bytes because they are compared with the file's bytes without any conversion.
const ModuleBytes kModules[] = {
    {"{0EE19DAF-D17A-46E3-8102-F7794196E2AF}", "\xC6\xBD\xCC\xA8", "Platform.dll"},
    {"{B5093252-5131-474F-B8A4-1ED2EDBE7BE1}", "\xB2\xCB\xB5\xA5", "MenuRoute.dll"},
    {"{5EC95952-1742-47B7-93E9-AAB57DCD74F3}", "\xB9\xAB\xB9\xB2\xC4\xA3\xBF\xE9", "SharedUI.dll"},
    {"{A188E731-66E1-4FE1-8ABC-57F32E292BEB}", "\xCF\xB5\xCD\xB3\xC4\xA3\xBF\xE9", "System.dll"},
    {"{237F9408-8F3A-4E00-AC1C-51C4C9540B2D}", "\xB2\xE2\xCA\xD4\xC4\xA3\xBF\xE9", "Vexmo.dll"},
    {"{C1CD0FEF-B546-41E0-9D82-91ECB38283DF}", "\xCF\xB5\xCD\xB3\xC9\xE8\xD6\xC3", "Harlit.dll"},
    {"{5264F541-041F-43C4-B069-BBF232C92B3D}", "\xD7\xB0\xB3\xB5\xC4\xA3\xBF\xE9", "Brinwe.dll"},
    {"{53783755-A3D3-4B3A-BFFF-F8408FCBD34F}", "\xD0\xB6\xB3\xB5\xC4\xA3\xBF\xE9", "Custam.dll"},
    {"{4B04B317-E5F3-4B87-9E85-6DFE32458D90}", "\xC7\xE5\xB2\xD6\xC4\xA3\xBF\xE9", "Dovrel.dll"},
    {"{F11E6AF0-4989-48ED-9787-20F9691A7C9A}", "\xBD\xD3\xBB\xF5\xC4\xA3\xBF\xE9", "Ennoth.dll"},
    {"{3C19BC76-281D-4872-8CA0-2772835EB530}", "\xCB\xCD\xBB\xF5\xC4\xA3\xBF\xE9", "Fastow.dll"},
    {"{02AA95D6-D758-4CF2-B863-4780780791F3}", "\xD7\xDB\xBA\xCF\xC4\xA3\xBF\xE9", "Gorvik.dll"},
    {"{821D60EA-524B-43FF-97ED-164AF27BE063}", "\xBF\xEC\xB5\xDD\xBD\xD3\xBB\xF5\xC4\xA3\xBF\xE9", "Hulmar.dll"},
    {"{6A3AEF06-7B34-4A2C-BEB5-D295C34D477B}", "\xB0\xFC\xD7\xB0\xC4\xA3\xBF\xE9", "Istrel.dll"},
    {"{64421397-CE9C-4091-9896-F7E3EFCAA0E2}", "\xBF\xEC\xB5\xDD\xCB\xCD\xBB\xF5\xC4\xA3\xBF\xE9", "Jorvan.dll"},
    {"{82D76ABC-2B51-49B6-ABA1-9D2B09FA5002}", "\xB7\xD6\xBC\xF0\xC4\xA3\xBF\xE9", "Kestul.dll"},
    {"{CC6FF11D-17C4-4AB4-BA5E-BBE634D96D1B}", "\xD7\xCA\xB2\xFA\xC5\xCC\xB5\xE3\xC4\xA3\xBF\xE9", "Lumbry.dll"},
    {"{27FB99FD-E25E-4319-9CEB-83C2C4AF3622}", "\xBF\xEC\xB5\xDD\xD7\xB0\xB3\xB5\xC4\xA3\xBF\xE9", "Morvex.dll"},
};

// version has no initial value, so whoever builds a Record must set it, as Parse and Expected do.
// The defaulted comparison covers all four fields and lets EXPECT_EQ compare whole vectors, order
// included.
struct Record {
    std::string clsid, name, file;
    uint32_t version;
    bool operator==(const Record&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Record's namespace. The
// name goes through PrintToString because its bytes are not ASCII, and std::dec undoes std::hex,
// which would otherwise stick to the stream.
void PrintTo(const Record& r, std::ostream* os) {
    *os << "{" << r.clsid << ", " << ::testing::PrintToString(r.name) << ", " << r.file << ", 0x" << std::hex
        << r.version << std::dec << "}";
}

// Reads like the system module: stops at the count; a cut file is a failure here.
std::vector<Record> Parse(const std::string& bytes) {
    std::vector<Record> out;
    size_t at = 0;
    // Only this lambda moves the position, so its bounds check covers each read. GoogleTest
    // reports the uncaught exception as a failure of the running test.
    auto take = [&](size_t n) {
        if (at + n > bytes.size()) throw std::runtime_error("manifest cut at " + std::to_string(at));
        std::string piece = bytes.substr(at, n);
        at += n;
        return piece;
    };
    // The length byte goes through unsigned char, since with a signed char a length above 127
    // would turn into a huge size_t. Length 0 gives an empty text.
    auto text = [&] { return take(static_cast<unsigned char>(take(1)[0])); };
    size_t count = static_cast<unsigned char>(take(1)[0]);
    for (size_t i = 0; i < count; ++i) {
        Record r;
        // These reads must stay separate statements in file order, because each one moves the
        // position for the next.
        r.clsid = text();
        r.name = text();
        r.file = text();
        std::string v = take(4);
        r.version = 0;
        // The version is stored low byte first, so the loop starts at the last byte: 03 00 00 01
        // becomes 0x01000003.
        for (int b = 3; b >= 0; --b) r.version = r.version << 8 | static_cast<unsigned char>(v[size_t(b)]);
        out.push_back(r);
    }
    // Leftover bytes mean that the count is too small or that an older, longer file was not cut
    // off.
    if (at != bytes.size()) throw std::runtime_error("bytes after the last record");
    return out;
}

// Version 0 is what a manifest carries when no installed version was read, so a test sets versions
// only for the modules it installs.
Record Expected(size_t module, uint32_t version = 0) {
    return {kModules[module].clsid, kModules[module].name, kModules[module].file, version};
}

std::vector<Record> ExpectedOf(std::initializer_list<size_t> modules) {
    std::vector<Record> out;
    for (size_t m : modules) out.push_back(Expected(m));
    return out;
}

// Role 4 gives \ZRPda\Role04. Even a ten-digit role makes 21 characters and the terminator, which
// fits the buffer.
std::wstring RolePath(ULONG role) {
    wchar_t path[32];
    swprintf(path, 32, L"\\ZRPda\\Role%02u", static_cast<unsigned>(role));
    return path;
}

std::string Hex(const std::string& bytes) {
    std::string out;
    char two[3];
    // Looping over unsigned char keeps bytes from 0x80 up at two digits; a sign-extended value
    // would print as eight and be cut to fit.
    for (unsigned char c : bytes) {
        std::snprintf(two, sizeof(two), "%02x", c);
        out += two;
    }
    return out;
}

// Names of the entries in a folder of the device root.
std::vector<std::string> Listing(const std::wstring& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(testsupport::HostFile(folder)))
        names.push_back(e.path().filename().string());
    // The directory iterator has no defined order. This sort puts capitals before small letters,
    // so commondllmsg comes after Role05.
    std::sort(names.begin(), names.end());
    return names;
}

using MenuRouteManifest = MenuDispTest;

TEST_F(MenuRouteManifest, CommonManifestListsEveryModule) {
    InstallCopy("General.dll", L"\\ZRPda\\System.dll");
    InstallCopy("General.dll", L"\\ZRPda\\Modules\\Kestul.dll");
    ASSERT_EQ(Open(0), S_OK);
    std::vector<Record> expected;
    for (size_t m = 0; m < std::size(kModules); ++m) expected.push_back(Expected(m));
    // Read for rows 0 to 4 only; the platform, the dispatcher and the common
    // module may come from the build's image.
    std::vector<Record> got = Parse(ReadManifestFile(L"\\ZRPda\\commondllmsg"));
    // Must be an ASSERT, because the next lines index got by module number.
    ASSERT_EQ(got.size(), expected.size());
    // Copying the versions read makes these three rows match on version whatever the build put
    // there, while their texts are still compared.
    for (size_t m : {0u, 1u, 2u}) expected[m].version = got[m].version;
    expected[3].version = kGeneralVersion;
    EXPECT_EQ(got, expected);

    // A business module carries what the role's manifest read before.
    ASSERT_EQ(Open(4), S_OK);
    ASSERT_EQ(Open(0), S_OK);
    expected[15].version = kGeneralVersion;
    EXPECT_EQ(Parse(ReadManifestFile(L"\\ZRPda\\commondllmsg")), expected);
}

TEST_F(MenuRouteManifest, EveryRoleListsItsBusinessModulesOnce) {
    // Indexed by role - 1. Each list has the role's modules in the order its menu first names
    // them, without repeats and without modules 1 and 3: the driver's rows in test_menu_tree.cpp
    // meet 9, 10, 11 and then 6.
    const std::vector<Record> expected[] = {
        ExpectedOf({6, 7, 8, 13, 11, 10}),
        ExpectedOf({9, 10, 11, 6}),
        ExpectedOf({12, 17, 14, 11}),
        ExpectedOf({15}),
        ExpectedOf({16}),
        ExpectedOf({6, 7, 11, 8, 15}),
    };
    for (ULONG role = 1; role <= 6; ++role) {
        ASSERT_EQ(Open(role), S_OK);
        EXPECT_EQ(Parse(ReadManifestFile(RolePath(role))), expected[role - 1]) << "role " << role;
    }
    // Reopening a role rewrites the same file.
    ASSERT_EQ(Open(2), S_OK);
    EXPECT_EQ(Parse(ReadManifestFile(RolePath(2))), expected[1]);
}

TEST_F(MenuRouteManifest, SortingRoleBytes) {
    InstallCopy("MenuRoute.dll", L"\\ZRPda\\Modules\\Kestul.dll");
    ASSERT_EQ(Open(4), S_OK);
    // Spelled out in full so the layout is pinned without Parse: one record, a CLSID of 0x26 = 38
    // characters, a name of 8 bytes, a file name of 10, then version 0x01000003 low byte first.
    EXPECT_EQ(Hex(ReadManifestFile(L"\\ZRPda\\Role04")),
              "01"
              "26" "7b38324437364142432d324235312d343942362d414241312d3944324230394641353030327d"
              "08" "b7d6bcf0c4a3bfe9"
              "0a" "4b657374756c2e646c6c"
              "03000001");
}

TEST_F(MenuRouteManifest, InstalledVersionsGoIntoTheRoleManifest) {
    InstallCopy("General.dll", L"\\ZRPda\\Modules\\Ennoth.dll");
    InstallCopy("MenuRoute.dll", L"\\ZRPda\\Modules\\Brinwe.dll");
    ASSERT_EQ(Open(2), S_OK);
    std::vector<Record> expected = ExpectedOf({9, 10, 11, 6});
    // These indexes are places in the role's list, not module numbers: place 0 is module 9,
    // Ennoth.dll, and place 3 is module 6, Brinwe.dll.
    expected[0].version = kGeneralVersion;
    expected[3].version = kMenuRouteVersion;
    EXPECT_EQ(Parse(ReadManifestFile(RolePath(2))), expected);
}

TEST_F(MenuRouteManifest, AManifestReplacesTheWholeFile) {
    // The new manifest takes 64 bytes, so a write over the old 300 without cutting the file would
    // leave a tail, and Parse would throw.
    testsupport::WriteHostFile(testsupport::HostFile(RolePath(4)), std::string(300, 'x'));
    ASSERT_EQ(Open(4), S_OK);
    EXPECT_EQ(Parse(ReadManifestFile(RolePath(4))), ExpectedOf({15}));
    EXPECT_EQ(Listing(L"\\ZRPda"), (std::vector<std::string>{"Modules", "Role04"}));
}

TEST_F(MenuRouteManifest, AFileThatCannotBeReplacedStaysAsItWas) {
    const std::string previous = "previous manifest";
    testsupport::WriteHostFile(testsupport::HostFile(RolePath(4)), previous);
    // The old content is written first and the file made read-only afterwards. Role05 is blocked
    // in another way, by a folder of that name.
    ASSERT_TRUE(SetFileAttributes(L"\\ZRPda\\Role04", FILE_ATTRIBUTE_READONLY));
    testsupport::WriteHostFile(testsupport::HostFile(L"\\ZRPda\\commondllmsg"), previous);
    ASSERT_TRUE(SetFileAttributes(L"\\ZRPda\\commondllmsg", FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(CreateDirectory(L"\\ZRPda\\Role05", nullptr));

    // A manifest that cannot be written does not make the call fail.
    EXPECT_EQ(Open(0), S_OK);
    EXPECT_EQ(Open(4), S_OK);
    EXPECT_EQ(Open(5), S_OK);
    EXPECT_EQ(ReadManifestFile(RolePath(4)), previous);
    EXPECT_EQ(ReadManifestFile(L"\\ZRPda\\commondllmsg"), previous);
    EXPECT_TRUE(std::filesystem::is_directory(testsupport::HostFile(RolePath(5))));
    // Nothing is left behind, and the calls went on as usual.
    EXPECT_EQ(Listing(L"\\ZRPda"), (std::vector<std::string>{"Modules", "Role04", "Role05", "commondllmsg"}));
    // Role 5 was opened last, so its first item, key 53, shows that the root moved although Role05
    // was not written.
    LONG key = 0;
    ASSERT_EQ(disp->GetMenu(-1, 0, &key, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(key, 53);
    // GetModule answers only after Open(0), so this shows that the module count was set although
    // commondllmsg stayed as it was.
    ASSERT_EQ(disp->GetModule(15, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), S_OK);
}

}  // namespace
}  // namespace menuroute_test
