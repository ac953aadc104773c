// Version records of the deliverables, read from the files without loading them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "oslayer/files.h"
#include "oslayer/kernel.h"
#include "oslayer/version.h"
#include "testsupport/device_root.h"

namespace {

// A block as callers keep it: DWORD-aligned memory.
struct Block {
    // DWORD elements give the alignment that VerQueryValue insists on; a vector of bytes would not
    // promise it.
    std::vector<DWORD> words;
    void* data() { return words.data(); }
};

// Reads the block of `path`, failing the test if there is none.
Block ReadBlock(const wchar_t* path) {
    Block block;
    // A value other than 0, so that the check below shows GetFileVersionInfoSize stores 0.
    DWORD handle = 77;
    DWORD size = GetFileVersionInfoSize(path, &handle);
    EXPECT_GT(size, 0u) << "last error " << GetLastError();
    EXPECT_EQ(handle, 0u);
    // Rounds up to whole DWORDs, so 5 bytes would take 2. The fill is not zero, so a byte the
    // layer fails to write can't pass as a proper zero. EXPECT is used throughout because gtest's
    // ASSERT can't be used in a function that returns a value.
    block.words.assign((size + 3) / 4, 0xCDCDCDCDu);
    EXPECT_TRUE(GetFileVersionInfo(path, handle, size, block.data()));
    return block;
}

// Returns the fixed part of the block, or nullptr if the query fails. The pointer leads into the
// block's memory, so it is good only while the block lives.
const VS_FIXEDFILEINFO* Fixed(Block& block) {
    void* value = nullptr;
    UINT len = 0;
    if (!VerQueryValue(block.data(), L"\\", &value, &len)) return nullptr;
    EXPECT_EQ(len, sizeof(VS_FIXEDFILEINFO));
    return static_cast<const VS_FIXEDFILEINFO*>(value);
}

// The text of a string value; "<none>" when the lookup fails. The length
// VerQueryValue reports counts the NUL.
std::wstring Text(Block& block, const std::wstring& subBlock) {
    void* value = nullptr;
    UINT len = 0;
    if (!VerQueryValue(block.data(), subBlock.c_str(), &value, &len)) return L"<none>";
    std::wstring text(static_cast<const wchar_t*>(value));
    EXPECT_EQ(len, text.size() + 1) << subBlock;
    return text;
}

std::wstring String(Block& block, const wchar_t* name) {
    return Text(block, std::wstring(L"\\StringFileInfo\\080404b0\\") + name);
}

// Looks through the files mapped into this process. The slash before the name keeps out files
// whose names merely end in it.
bool MapsMention(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("/" + name) != std::string::npos) return true;
    return false;
}

// Gives the host path of a built deliverable and names the missing file in the failure, so an
// unbuilt image is not taken for a fault in the reader.
std::string ImageFile(const char* name) {
    std::string path = testsupport::ImageProgramDir() + "/" + name;
    EXPECT_TRUE(std::filesystem::exists(path)) << path << " is missing: build the deliverable first";
    return path;
}

TEST(VersionInfo, DeliverableOfTheImageCarriesItsRecord) {
    // Called for its check alone; the block is then read through the terminal path.
    ImageFile("General.dll");
    // The test's device root has no General.dll: the build's image serves it.
    Block block = ReadBlock(L"\\ZRPda\\General.dll");

    const VS_FIXEDFILEINFO* fixed = Fixed(block);
    ASSERT_NE(fixed, nullptr);
    // The signature Windows defines for VS_FIXEDFILEINFO.
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwStrucVersion, VS_FFI_STRUCVERSION);
    // General sets no VERSION in the build: the default 1.0.0.1.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);
    EXPECT_EQ(fixed->dwFileType, VFT_DLL);

    void* value = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValue(block.data(), L"\\VarFileInfo\\Translation", &value, &len));
    // Translation is binary, so its length counts bytes: two WORDs, language and then code page.
    // For strings the length counts characters.
    ASSERT_EQ(len, 4u);
    const WORD* translation = static_cast<const WORD*>(value);
    EXPECT_EQ(translation[0], 0x0804);
    EXPECT_EQ(translation[1], 0x04B0);

    EXPECT_EQ(String(block, L"FileVersion"), L"1.0.0.1");
    EXPECT_EQ(String(block, L"ProductVersion"), L"1.0.0.1");
    EXPECT_EQ(String(block, L"OriginalFilename"), L"General.dll");
    EXPECT_EQ(String(block, L"InternalName"), L"General");
    // These texts are not fixed here; they only have to be present.
    for (const wchar_t* name : {L"FileDescription", L"ProductName", L"CompanyName", L"LegalCopyright"})
        EXPECT_NE(String(block, name), L"<none>") << name;

    // Stands at the end so that it covers all the reads and lookups above.
    EXPECT_FALSE(MapsMention("General.dll")) << "reading the record loaded the library";
}

// The record tells the name the file was built under. Copying it to Kestul.dll must not change
// that.
TEST(VersionInfo, CopyUnderAnotherNameKeepsItsRecord) {
    std::string to = testsupport::HostFile(L"\\ZRPda\\Modules\\Kestul.dll");
    std::filesystem::create_directories(std::filesystem::path(to).parent_path());
    std::filesystem::copy_file(ImageFile("General.dll"), to);
    Block block = ReadBlock(L"\\zrpda\\MODULES\\kestul.DLL");
    EXPECT_EQ(String(block, L"OriginalFilename"), L"General.dll");

    // A bare name is looked for in the program folder.
    Block bare = ReadBlock(L"General.dll");
    EXPECT_EQ(String(bare, L"InternalName"), L"General");

    // A block copied elsewhere answers alike.
    Block copy = block;
    EXPECT_EQ(String(copy, L"FileVersion"), L"1.0.0.1");
}

TEST(VersionInfo, LookupIgnoresCaseAndFindsNothingElse) {
    Block block = ReadBlock(L"\\ZRPda\\General.dll");
    // Case is ignored, but names must match in full: one character more or less is not found, nor
    // is a node without a value of its own. "0804+4b0" is eight characters long and would get
    // through a lenient number parser that accepts a sign.
    struct Case {
        const wchar_t* subBlock;
        const wchar_t* text;  // nullptr: no such value
    } cases[] = {
        {L"\\StringFileInfo\\080404b0\\FileVersion", L"1.0.0.1"},
        {L"\\StringFileInfo\\080404B0\\FileVersion", L"1.0.0.1"},
        {L"\\stringfileinfo\\080404B0\\FILEVERSION", L"1.0.0.1"},
        {L"\\StringFileInfo\\080404b0\\OriginalFilename", L"General.dll"},
        {L"\\StringFileInfo\\040904b0\\FileVersion", nullptr},  // another language
        {L"\\StringFileInfo\\080404b\\FileVersion", nullptr},
        {L"\\StringFileInfo\\080404b0x\\FileVersion", nullptr},
        {L"\\StringFileInfo\\0804+4b0\\FileVersion", nullptr},
        {L"\\StringFileInfo\\080404b0\\NoSuchName", nullptr},
        {L"\\StringFileInfo\\080404b0\\FileVersionX", nullptr},
        {L"\\StringFileInfo\\080404b0\\FileVersio", nullptr},
        {L"\\StringFileInfo\\080404b0\\FileVersion\\", nullptr},
        {L"\\StringFileInfo\\080404b0", nullptr},
        {L"\\StringFileInfo", nullptr},
        {L"\\VarFileInfo", nullptr},
        {L"\\VarFileInfo\\Translation\\0", nullptr},
    };
    for (const Case& c : cases) {
        // Starts as a non-null pointer, so the failing rows show that VerQueryValue resets it to
        // null.
        void* value = reinterpret_cast<void*>(1);
        UINT len = 9;
        SetLastError(0);
        BOOL found = VerQueryValue(block.data(), c.subBlock, &value, &len);
        if (c.text) {
            ASSERT_TRUE(found) << c.subBlock;
            EXPECT_STREQ(static_cast<const wchar_t*>(value), c.text) << c.subBlock;
        } else {
            EXPECT_FALSE(found) << c.subBlock;
            EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_TYPE_NOT_FOUND) << c.subBlock;
            EXPECT_EQ(value, nullptr) << c.subBlock;
        }
    }
    void* value = nullptr;
    // The length pointer may be null, unlike the value pointer, which the next test shows to be
    // required.
    ASSERT_TRUE(VerQueryValue(block.data(), L"\\VARFILEINFO\\translation", &value, nullptr));
    EXPECT_EQ(static_cast<const WORD*>(value)[0], 0x0804);
}

TEST(VersionInfo, BadArgumentsAndBuffers) {
    DWORD size = GetFileVersionInfoSize(L"\\ZRPda\\General.dll", nullptr);
    ASSERT_GT(size, 0u);
    std::vector<DWORD> small(size / 4, 0xCDCDCDCDu);
    SetLastError(0);
    // One byte short is refused as a whole: the fill pattern must be intact afterwards, so nothing
    // is written before the size is checked.
    EXPECT_FALSE(GetFileVersionInfo(L"\\ZRPda\\General.dll", 0, size - 1, small.data()));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    for (DWORD w : small) ASSERT_EQ(w, 0xCDCDCDCDu) << "a cut block was written";
    SetLastError(0);
    EXPECT_FALSE(GetFileVersionInfo(L"\\ZRPda\\General.dll", 0, size, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    SetLastError(0);
    EXPECT_EQ(GetFileVersionInfoSize(nullptr, nullptr), 0u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);

    // Memory that is no version block, or a misaligned one, is refused.
    std::vector<DWORD> zeros(64, 0);
    void* value = nullptr;
    UINT len = 0;
    SetLastError(0);
    EXPECT_FALSE(VerQueryValue(zeros.data(), L"\\", &value, &len));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
    SetLastError(0);
    // The same zero bytes, one byte further on, give another error: the alignment is checked
    // before the content is looked at.
    EXPECT_FALSE(VerQueryValue(reinterpret_cast<char*>(zeros.data()) + 1, L"\\", &value, &len));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(VerQueryValue(nullptr, L"\\", &value, &len));
    EXPECT_FALSE(VerQueryValue(zeros.data(), nullptr, &value, &len));
    EXPECT_FALSE(VerQueryValue(zeros.data(), L"\\", nullptr, &len));
}

// --- Files made by hand: a small ELF64 with a record section. ---

std::string Record(const std::vector<std::pair<std::string, std::string>>& fields) {
    // Builds a record: an eight-byte magic, then name NUL value NUL for each field, then one more
    // NUL. The length 8 keeps the magic's own NUL, which a plain C string would lose.
    std::string r("TRMVER1\0", 8);
    for (const auto& [name, value] : fields) r += name + '\0' + value + '\0';
    // The last NUL stands where the next name would start: an empty name ends the record.
    return r + '\0';
}

// The fields are chosen for the cases below: version parts of several digits, an .exe name in a
// file called .dll, text outside ASCII, an empty value, and no ProductVersion.
const std::string kRecord = Record({{"FileVersion", "2.10.300.4"},
                                    {"OriginalFilename", "Tool.exe"},
                                    {"FileDescription", "\xE6\xB5\x8B\xE8\xAF\x95"},  // 测试 in UTF-8
                                    {"CompanyName", ""}});

// Keeps the offsets of its parts beside the bytes, so a test can build a good file and then
// overwrite single fields.
struct Elf {
    std::string bytes;
    size_t sectionHeaders = 0;  // offset of the table: null, .shstrtab, .terminal_version
    size_t names = 0;
    size_t contents = 0;

    // Writes the low byte first, as a little-endian ELF needs: 0xFF00 in two bytes becomes 00 FF.
    // It overwrites and does not extend, so the range must already exist.
    void Put(size_t at, uint64_t value, int size) {
        for (int i = 0; i < size; ++i) bytes[at + size_t(i)] = char(value >> (8 * i));
    }
    // Field of section header `index` at byte `field`.
    void PutSection(int index, size_t field, uint64_t value, int size) {
        // A section header in ELF64 is 64 bytes long.
        Put(sectionHeaders + size_t(index) * 64 + field, value, size);
    }
};

// Lays out header, name table, record and three section headers in turn. For kRecord the names
// start at 64 and take 29 bytes, the record's 94 bytes start at 93 and end at 187, and the headers
// start at 192, which makes 384 bytes.
Elf MakeElf(const std::string& record, const std::string& sectionName = ".terminal_version") {
    Elf e;
    // The explicit 11 keeps the NULs at both ends. It is also the offset at which the second
    // section's name starts.
    const std::string names = std::string("\0.shstrtab\0", 11) + sectionName + '\0';
    e.bytes.assign(64, '\0');
    e.names = e.bytes.size();
    e.bytes += names;
    e.contents = e.bytes.size();
    e.bytes += record;
    // Rounds up to a multiple of 8 for the section headers; 187 becomes 192.
    e.bytes.resize((e.bytes.size() + 7) / 8 * 8, '\0');
    e.sectionHeaders = e.bytes.size();
    e.bytes.resize(e.sectionHeaders + 3 * 64, '\0');

    // The magic, then 2 for 64-bit, 1 for little-endian and 1 for the version. The literal is
    // split because "\x7fE" would be read as one longer hex number.
    std::memcpy(e.bytes.data(), "\x7f" "ELF\x02\x01\x01", 7);
    e.Put(16, 3, 2);                  // ET_DYN
    e.Put(18, 62, 2);                 // x86-64
    e.Put(20, 1, 4);
    e.Put(40, e.sectionHeaders, 8);   // e_shoff
    e.Put(52, 64, 2);                 // e_ehsize
    e.Put(58, 64, 2);                 // e_shentsize
    e.Put(60, 3, 2);                  // e_shnum
    e.Put(62, 1, 2);                  // e_shstrndx
    e.PutSection(1, 0, 1, 4);         // ".shstrtab"
    e.PutSection(1, 4, 3, 4);         // SHT_STRTAB
    e.PutSection(1, 24, e.names, 8);
    e.PutSection(1, 32, names.size(), 8);
    e.PutSection(2, 0, 11, 4);        // the record's section
    e.PutSection(2, 4, 1, 4);         // SHT_PROGBITS
    e.PutSection(2, 24, e.contents, 8);
    // The exact length of the record, without the padding that follows it in the file.
    e.PutSection(2, 32, record.size(), 8);
    return e;
}

const wchar_t kMadePath[] = L"\\Windows\\Made.dll";

// The tests below write to the same path, each file replacing the one before. The block must
// therefore be read anew after each call.
void Install(const std::string& bytes) { testsupport::WriteHostFile(testsupport::HostFile(kMadePath), bytes); }

TEST(VersionInfo, RecordOfAFileMadeByHand) {
    Install(MakeElf(kRecord).bytes);
    Block block = ReadBlock(kMadePath);
    const VS_FIXEDFILEINFO* fixed = Fixed(block);
    ASSERT_NE(fixed, nullptr);
    // 2.10 packs to 2 << 16 | 10; below, 300 is 0x012C and shares its DWORD with 4.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x0002000Au);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x012C0004u);
    // No ProductVersion in the record: the file's version stands in.
    EXPECT_EQ(fixed->dwProductVersionMS, 0x0002000Au);
    EXPECT_EQ(fixed->dwFileType, VFT_APP);  // from OriginalFilename, not the name it has now
    EXPECT_EQ(String(block, L"FileVersion"), L"2.10.300.4");
    EXPECT_EQ(String(block, L"FileDescription"), L"测试");
    // An empty value is found and empty; a name the record lacks is not found at all.
    EXPECT_EQ(String(block, L"CompanyName"), L"");
    EXPECT_EQ(String(block, L"ProductName"), L"<none>");
}

// Parsing is all or nothing: "1.x" gives 0, not 1.0. The rows try five parts, empty parts, a part
// over 16 bits (65536), a letter, a space and a sign. The text itself is still returned unchanged.
TEST(VersionInfo, VersionTextsThatAreNoNumbersLeaveTheFixedVersionZero) {
    for (const char* text : {"", "1.2.3.4.5", "1..2", "1.2.", "65536.0.0.1", "1.x", " 1.0", "-1.0"}) {
        Install(MakeElf(Record({{"FileVersion", text}})).bytes);
        Block block = ReadBlock(kMadePath);
        const VS_FIXEDFILEINFO* fixed = Fixed(block);
        ASSERT_NE(fixed, nullptr);
        EXPECT_EQ(fixed->dwFileVersionMS, 0u) << text;
        EXPECT_EQ(fixed->dwFileVersionLS, 0u) << text;
        EXPECT_EQ(String(block, L"FileVersion"), std::wstring(text, text + std::strlen(text))) << text;
    }
    // Fewer than four parts are allowed and the rest count as 0. 65535 is the largest value a part
    // can hold.
    Install(MakeElf(Record({{"FileVersion", "7.65535"}})).bytes);
    Block block = ReadBlock(kMadePath);
    EXPECT_EQ(Fixed(block)->dwFileVersionMS, 0x0007FFFFu);
    EXPECT_EQ(Fixed(block)->dwFileVersionLS, 0u);
}

TEST(VersionInfo, ExtendedSectionNumbering) {
    // Section count and name-table index kept in section 0, as for files with very many sections.
    Elf e = MakeElf(kRecord);
    // A count of 0 sends the reader to the size field of section 0 (byte 32), and 0xFFFF as
    // name-table index to its link field (byte 40). They hold the true values 3 and 1.
    e.Put(60, 0, 2);
    e.Put(62, 0xFFFF, 2);
    e.PutSection(0, 32, 3, 8);
    e.PutSection(0, 40, 1, 4);
    Install(e.bytes);
    Block block = ReadBlock(kMadePath);
    EXPECT_EQ(String(block, L"FileVersion"), L"2.10.300.4");
}

// Both entry points must refuse the file with the same error, since a caller may call either one
// first.
void ExpectNoRecord(const wchar_t* path, DWORD error, const std::string& what) {
    SetLastError(0);
    DWORD handle = 5;
    EXPECT_EQ(GetFileVersionInfoSize(path, &handle), 0u) << what;
    EXPECT_EQ(GetLastError(), error) << what;
    // 1024 DWORDs are the 4096 bytes passed below, plenty for a small record, so a failure is not
    // about room.
    std::vector<DWORD> data(1024, 0);
    SetLastError(0);
    EXPECT_FALSE(GetFileVersionInfo(path, 0, 4096, data.data())) << what;
    EXPECT_EQ(GetLastError(), error) << what;
}

TEST(VersionInfo, FilesWithoutARecord) {
    ExpectNoRecord(L"\\ZRPda\\NoSuch.dll", ERROR_FILE_NOT_FOUND, "missing file");
    // A missing folder is reported as a missing file here, unlike CreateFile, which gives
    // ERROR_PATH_NOT_FOUND.
    ExpectNoRecord(L"\\NoSuchFolder\\NoSuch.dll", ERROR_FILE_NOT_FOUND, "missing folder");
    ExpectNoRecord(L"", ERROR_FILE_NOT_FOUND, "empty path");
    std::filesystem::create_directories(testsupport::HostFile(L"\\Windows\\Folder.dll"));
    ExpectNoRecord(L"\\Windows\\Folder.dll", ERROR_ACCESS_DENIED, "folder");

    const std::string general = testsupport::ReadHostFile(ImageFile("General.dll"));
    // Cut files must be refused even if one byte is gone. The last row holds a good record under
    // another section name: the section is found by name, not by searching for the magic.
    const std::pair<std::string, std::string> files[] = {
        {"plain text", "FileVersion=1.0.0.1\r\n"},
        {"empty", ""},
        {"ELF magic only", "\x7f" "ELF"},
        {"General.dll, header only", general.substr(0, 64)},
        {"General.dll, first half", general.substr(0, general.size() / 2)},
        {"General.dll, last byte cut", general.substr(0, general.size() - 1)},
        {"no record section", MakeElf(kRecord, ".rodata").bytes},
    };
    for (const auto& [what, bytes] : files) {
        Install(bytes);
        ExpectNoRecord(kMadePath, ERROR_RESOURCE_TYPE_NOT_FOUND, what);
    }
}

// Each row spoils one thing in a good file. The reader must notice it before using the value and
// report a file without a record, not a different error.
TEST(VersionInfo, MalformedFilesAreFilesWithoutARecord) {
    // 16 below 2^64, so sums with it wrap round: a table of 3 * 64 = 192 bytes at this offset
    // would seem to end at 176, inside the file.
    const uint64_t huge = 0xFFFFFFFFFFFFFFF0u;
    // Some numbers: the name table is cut to 21 of its 29 bytes, inside the second name. A record
    // size of 20 is the magic (8) and "FileVersion" with its NUL (12), so it stops where the value
    // starts. Size minus 1 drops just the closing NUL. Section type 8 occupies no bytes in the
    // file.
    struct Case {
        const char* what;
        std::function<void(Elf&)> spoil;
    } cases[] = {
        {"32-bit class", [](Elf& e) { e.bytes[4] = 1; }},
        {"big-endian", [](Elf& e) { e.bytes[5] = 2; }},
        {"table past the end", [](Elf& e) { e.Put(40, e.bytes.size() - 64, 8); }},
        {"table offset wraps", [&](Elf& e) { e.Put(40, huge, 8); }},
        {"no table", [](Elf& e) { e.Put(40, 0, 8); }},
        {"entries too small", [](Elf& e) { e.Put(58, 40, 2); }},
        {"entries too large for the file", [](Elf& e) { e.Put(58, 0xFFFF, 2); }},
        {"more sections than the file holds", [](Elf& e) { e.Put(60, 0xFF00, 2); }},
        {"name table out of range", [](Elf& e) { e.Put(62, 3, 2); }},
        {"name table is section 0", [](Elf& e) { e.Put(62, 0, 2); }},
        {"name table not a string table", [](Elf& e) { e.PutSection(1, 4, 1, 4); }},
        {"name table past the end", [](Elf& e) { e.PutSection(1, 24, e.bytes.size(), 8); }},
        {"name table size wraps", [&](Elf& e) { e.PutSection(1, 32, huge, 8); }},
        {"name offset past the table", [](Elf& e) { e.PutSection(2, 0, 0xFFFFFFF0u, 4); }},
        {"name cut by the table's end", [](Elf& e) { e.PutSection(1, 32, 11 + 10, 8); }},
        {"record section without bits", [](Elf& e) { e.PutSection(2, 4, 8, 4); }},
        {"record past the end", [](Elf& e) { e.PutSection(2, 24, e.bytes.size() - 4, 8); }},
        {"record size wraps", [&](Elf& e) { e.PutSection(2, 32, huge, 8); }},
        {"record absurdly large", [](Elf& e) { e.PutSection(2, 32, 1u << 30, 8); }},
        {"extended count absurd", [&](Elf& e) { e.Put(60, 0, 2); e.PutSection(0, 32, huge, 8); }},
        {"extended name index absurd", [](Elf& e) { e.Put(62, 0xFFFF, 2); e.PutSection(0, 40, 0xFFFFFFu, 4); }},
        {"record magic wrong", [](Elf& e) { e.bytes[e.contents] = 'X'; }},
        {"record cut before its end", [](Elf& e) { e.PutSection(2, 32, kRecord.size() - 1, 8); }},
        {"record cut in a value", [](Elf& e) { e.PutSection(2, 32, 20, 8); }},
        {"record with bad UTF-8", [](Elf& e) { e.bytes[e.contents + kRecord.find("\xE6")] = '\xFF'; }},
        {"record name with a backslash", [](Elf& e) { e.bytes[e.contents + 8] = '\\'; }},
        {"record name with a control", [](Elf& e) { e.bytes[e.contents + 9] = '\x01'; }},
    };
    for (const Case& c : cases) {
        // A fresh file for each row, so that one row's damage does not carry over into the next.
        Elf e = MakeElf(kRecord);
        c.spoil(e);
        Install(e.bytes);
        ExpectNoRecord(kMadePath, ERROR_RESOURCE_TYPE_NOT_FOUND, c.what);
    }
}

TEST(VersionInfo, BytesAfterTheRecordAreIgnored) {
    // The linker may pad the section.
    Install(MakeElf(kRecord + std::string(13, '\0') + "junk").bytes);
    Block block = ReadBlock(kMadePath);
    EXPECT_EQ(String(block, L"FileVersion"), L"2.10.300.4");
}

}  // namespace
