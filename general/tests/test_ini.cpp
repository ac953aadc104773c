// CIniWR against files on the test's device root.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "CIniWR.h"
#include "oslayer/text.h"
#include "testsupport/device_root.h"

namespace {

// A device path, as CIniWR takes it. The fixture maps it to a real file on the host through
// HostFile.
const wchar_t* const kFile = L"\\ZRPda\\Test.ini";

// Put and Bytes go straight to the host file without CIniWR, so what a test writes or checks is
// the exact bytes and does not depend on the class being tested.
class IniTest : public ::testing::Test {
protected:
    std::string Host() const { return testsupport::HostFile(kFile); }
    void Put(const std::string& bytes) const { testsupport::WriteHostFile(Host(), bytes); }
    std::string Bytes() const { return testsupport::ReadHostFile(Host()); }
    // The default "dflt" occurs in no test file as a value, so getting it back means the key was
    // not found or had no value. The buffer holds 255 characters plus terminator; longer values
    // need a direct call.
    std::wstring Get(const wchar_t* section, const wchar_t* key, const wchar_t* def = L"dflt") {
        wchar_t buffer[256];
        ini.GetPrivateProfileString(section, key, def, buffer, 256, kFile);
        return buffer;
    }
    // Turns wide text into GBK bytes, both to state expected file contents and to print names in
    // failure messages.
    static std::string Gbk(const std::wstring& text) { return oslayer::text::FromWide(text, CP_GBK); }

    CIniWR ini;
};

TEST_F(IniTest, ReadsValuesByTheFormatRules) {
    // Places near misses before the real entries: a commented key, a key outside any section, a
    // doubled key, a longer key ahead of its prefix and a section that appears twice. A loose
    // search would stop at the wrong line.
    Put("; A=comment\r\n"
        "A=outside any section\r\n"
        "[Soft_Info]\r\n"
        "Quoted  =  \"a b\"  \r\n"
        "Open=\"a\r\n"
        "Empty=\r\n"
        "Blank=   \r\n"
        "  Spaced Key  = plain \r\n"
        ";A=commented out\r\n"
        "A=first\r\n"
        "A=second\r\n"
        "[Keys]\r\n"
        "KEYX=1\r\n"
        "KEY=2\r\n"
        "[Soft_Info]\r\n"
        "Later=not reached\r\n");
    // Section and key names match in any letter case. Blanks around key and value are dropped,
    // then the quotes, even a lone opening one. Blanks inside quotes stay, an empty value counts
    // as missing, and of two equal keys the first wins.
    struct Case {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* expected;
    } cases[] = {
        {L"SOFT_INFO", L"Quoted", L"a b"},
        {L"soft_info", L"quoted", L"a b"},
        {L"SOFT_INFO", L"Open", L"a"},
        {L"SOFT_INFO", L"Empty", L"dflt"},
        {L"SOFT_INFO", L"Blank", L"dflt"},
        {L"SOFT_INFO", L"Spaced Key", L"plain"},
        {L"SOFT_INFO", L"A", L"first"},
        {L"SOFT_INFO", L"Later", L"dflt"},  // only the first section of a name counts
        {L"Keys", L"KEY", L"2"},            // the whole name must match, not a prefix
        {L"Keys", L"KE", L"dflt"},
        {L"Keys", L"KEYX", L"1"},
        {L"Missing", L"A", L"dflt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Get(c.section, c.key), c.expected) << "[" << Gbk(c.section) << "] " << Gbk(c.key);
    }
    // A null default acts as an empty text.
    EXPECT_EQ(Get(L"Keys", L"KE", nullptr), L"");
}

TEST_F(IniTest, BufferSizeAndNullArguments) {
    Put("[S]\r\nK=value\r\n");
    wchar_t buffer[8] = {L'x', L'x', L'x', 0};
    // The size counts characters including the terminator, so size 1 leaves room for nothing else.
    // With size 4 both "value" and the default "default" are cut to three characters, and the
    // result is the count copied.
    EXPECT_EQ(ini.GetPrivateProfileString(L"S", L"K", L"d", buffer, 1, kFile), 0u);
    EXPECT_STREQ(buffer, L"");
    EXPECT_EQ(ini.GetPrivateProfileString(L"S", L"none", L"d", buffer, 1, kFile), 0u);
    EXPECT_STREQ(buffer, L"");
    EXPECT_EQ(ini.GetPrivateProfileString(L"S", L"K", L"d", buffer, 4, kFile), 3u);
    EXPECT_STREQ(buffer, L"val");
    EXPECT_EQ(ini.GetPrivateProfileString(L"S", L"none", L"default", buffer, 4, kFile), 3u);
    EXPECT_STREQ(buffer, L"def");

    // The old content serves as a marker: a call refused for a null name, a null file or size 0
    // must return 0 and leave the buffer untouched.
    wcscpy(buffer, L"keep");
    EXPECT_EQ(ini.GetPrivateProfileString(nullptr, L"K", L"d", buffer, 8, kFile), 0u);
    EXPECT_EQ(ini.GetPrivateProfileString(L"S", nullptr, L"d", buffer, 8, kFile), 0u);
    EXPECT_EQ(ini.GetPrivateProfileString(L"S", L"K", L"d", buffer, 8, nullptr), 0u);
    EXPECT_EQ(ini.GetPrivateProfileString(L"S", L"K", L"d", buffer, 0, kFile), 0u);
    EXPECT_STREQ(buffer, L"keep");
    EXPECT_EQ(ini.GetPrivateProfileString(L"S", L"K", L"d", nullptr, 8, kFile), 0u);
}

TEST_F(IniTest, IntegersReadLikeWtol) {
    // Digits are read up to the first other character, so "12abc" gives 12 and "abc" gives 0. The
    // default 9 is used only where the key is missing or empty.
    Put("[N]\r\nTrail=12abc\r\nNeg=-7\r\nWord=abc\r\nEmpty=\r\nPlus= +5 \r\n");
    EXPECT_EQ(ini.GetPrivateProfileInt(L"N", L"Trail", 9, kFile), 12u);
    // The return type is unsigned, so a negative value has to be cast back before comparing.
    EXPECT_EQ((int)ini.GetPrivateProfileInt(L"N", L"Neg", 9, kFile), -7);
    EXPECT_EQ(ini.GetPrivateProfileInt(L"N", L"Word", 9, kFile), 0u);
    EXPECT_EQ(ini.GetPrivateProfileInt(L"N", L"Empty", 9, kFile), 9u);
    EXPECT_EQ(ini.GetPrivateProfileInt(L"N", L"Missing", 9, kFile), 9u);
    EXPECT_EQ(ini.GetPrivateProfileInt(L"N", L"Plus", 9, kFile), 5u);
    // A null section or file name gives 0 and not the default, unlike a key that is merely
    // missing.
    EXPECT_EQ(ini.GetPrivateProfileInt(nullptr, L"Trail", 9, kFile), 0u);
    EXPECT_EQ(ini.GetPrivateProfileInt(L"N", L"Trail", 9, nullptr), 0u);
}

TEST_F(IniTest, AnyLineEndReadsTheSameAndWritesCrLf) {
    // A zero byte ends a line too, so a damaged file keeps what follows it.
    for (const std::string& e : {std::string("\n"), std::string("\r"), std::string("\r\n"), std::string(1, '\0')}) {
        // The last line has no line end, so reading Z checks that the end of the file closes a
        // line as well.
        Put("[A]" + e + "X=1" + e + "[B]" + e + "Y=2" + e + "Z=3");
        EXPECT_EQ(Get(L"A", L"X"), L"1");
        EXPECT_EQ(Get(L"B", L"Y"), L"2");
        EXPECT_EQ(Get(L"B", L"Z"), L"3");
        ASSERT_TRUE(ini.WritePrivateProfileString(L"B", L"Y", L"9", kFile));
        // Changing one value rewrites the whole file: each line, including the unterminated last
        // one, now ends in CR LF.
        EXPECT_EQ(Bytes(), "[A]\r\nX=1\r\n[B]\r\nY=9\r\nZ=3\r\n");
    }
}

TEST_F(IniTest, WritingCreatesAMissingFile) {
    // If the file were already there, the test would not show that writing creates it.
    ASSERT_FALSE(std::filesystem::exists(Host()));
    EXPECT_TRUE(ini.WritePrivateProfileString(L"SOFT_INFO", L"UpdateState", L"1", kFile));
    EXPECT_EQ(Bytes(), "[SOFT_INFO]\r\nUpdateState=1\r\n");
    // The second write has to replace the line instead of adding another, and the number is stored
    // as signed text.
    EXPECT_TRUE(ini.WritePrivateProfileInt(L"SOFT_INFO", L"UpdateState", -3, kFile));
    EXPECT_EQ(Bytes(), "[SOFT_INFO]\r\nUpdateState=-3\r\n");
    // No temporary file stays behind.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(Host()).parent_path())) {
        if (e.is_regular_file()) names.push_back(e.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"Test.ini"});
}

TEST_F(IniTest, WriteReplacesTheExactKeyAndAddsWhereItBelongs) {
    // The writes below build on one another, so each expected text contains the results of the
    // steps before it.
    Put("top=1\r\n[A]\r\nKEYX=1\r\nKEY=2\r\n\r\n; note\r\n[B]\r\nb=1\r\n");
    // "a" and "key" find [A] and KEY in spite of their case, and KEYX is passed over. The
    // rewritten line takes the caller's spelling of the key, while the section line keeps its own.
    EXPECT_TRUE(ini.WritePrivateProfileString(L"a", L"key", L"3", kFile));
    EXPECT_EQ(Bytes(), "top=1\r\n[A]\r\nKEYX=1\r\nkey=3\r\n\r\n; note\r\n[B]\r\nb=1\r\n");
    // A new key goes at the very end of its section, after the blank line and the note and right
    // before [B].
    EXPECT_TRUE(ini.WritePrivateProfileString(L"A", L"NEW", L"n", kFile));
    EXPECT_EQ(Bytes(), "top=1\r\n[A]\r\nKEYX=1\r\nkey=3\r\n\r\n; note\r\nNEW=n\r\n[B]\r\nb=1\r\n");
    // A section that does not exist is added at the end of the file together with its key.
    EXPECT_TRUE(ini.WritePrivateProfileString(L"C", L"c", L"x y", kFile));
    EXPECT_EQ(Bytes(), "top=1\r\n[A]\r\nKEYX=1\r\nkey=3\r\n\r\n; note\r\nNEW=n\r\n[B]\r\nb=1\r\n[C]\r\nc=x y\r\n");
    EXPECT_EQ(Get(L"C", L"c"), L"x y");
}

TEST_F(IniTest, AddressKeyIsNotTakenForItsLongerSibling) {
    // UP_ADDRESS is a prefix of the key in the file. Matching by prefix would return the spare
    // host on reading and overwrite it on writing.
    Put("[PDALOG_UPLOAD]\r\nUP_ADDRESSSPARE=spare.host\r\n");
    EXPECT_EQ(Get(L"PDALOG_UPLOAD", L"UP_ADDRESS"), L"dflt");
    EXPECT_TRUE(ini.WritePrivateProfileString(L"PDALOG_UPLOAD", L"UP_ADDRESS", L"main.host", kFile));
    EXPECT_EQ(Get(L"PDALOG_UPLOAD", L"UP_ADDRESS"), L"main.host");
    EXPECT_EQ(Get(L"PDALOG_UPLOAD", L"UP_ADDRESSSPARE"), L"spare.host");
}

TEST_F(IniTest, NullValueRemovesOneKeyNullKeyTheSection) {
    // A null value removes just the first matching line of the first [A]. The second K there and
    // the later [A] section stay.
    Put("[A]\r\nK=1\r\nK=2\r\n[B]\r\nK=3\r\n[A]\r\nK=4\r\n");
    EXPECT_TRUE(ini.WritePrivateProfileString(L"A", L"K", nullptr, kFile));
    EXPECT_EQ(Bytes(), "[A]\r\nK=2\r\n[B]\r\nK=3\r\n[A]\r\nK=4\r\n");

    // A null key removes the section line and its key lines only. Blank lines, comments and lines
    // without "=" are kept and end up before [B].
    Put("[A]\r\nK=1\r\n\r\n; kept\r\nJ=2\r\nnot a key\r\n[B]\r\nK=3\r\n");
    EXPECT_TRUE(ini.WritePrivateProfileString(L"A", nullptr, nullptr, kFile));
    EXPECT_EQ(Bytes(), "\r\n; kept\r\nnot a key\r\n[B]\r\nK=3\r\n");
}

TEST_F(IniTest, LineBreaksAndMalformedNamesAreRefused) {
    const std::string before = "[SOFT_INFO]\r\nUrl=http://a\r\n";
    Put(before);
    // Each row would change the file's structure if written as given: a line break starts a new
    // line, "]" ends a section name early, "=" ends a key early and a leading "[" makes the key
    // look like a section. Blank keys and null sections are refused too.
    struct Case {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* value;
    } cases[] = {
        {L"SOFT_INFO", L"Url", L"x\r\nExcutePath=\\evil.exe"},
        {L"SOFT_INFO", L"Url", L"x\nExcutePath=\\evil.exe"},
        {L"SOFT_INFO", L"Url", L"x\r[SOFT_INFO]"},
        {L"SOFT_INFO", L"Url\nExcutePath", L"x"},
        {L"SOFT_INFO]\r\n[X", L"Url", L"x"},
        {L"SOFT]INFO", L"Url", L"x"},
        {L"SOFT_INFO", L"ExcutePath=\\evil.exe;", L"x"},
        {L"SOFT_INFO", L"[SOFT_INFO", L"x"},
        {L"SOFT_INFO", L"   ", L"x"},
        {nullptr, L"Url", L"x"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(ini.WritePrivateProfileString(c.section, c.key, c.value, kFile)) << Gbk(c.key);
    }
    EXPECT_FALSE(ini.WritePrivateProfileString(L"SOFT_INFO", L"Url", L"x", nullptr));
    // A refused write must leave each byte as it was, not only the key that was named.
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(Get(L"SOFT_INFO", L"ExcutePath"), L"dflt");
}

TEST_F(IniTest, UnreadableFileIsNeverReplaced) {
    // A file that is there but cannot be read (here: a link to a folder).
    std::filesystem::path host = Host();
    std::filesystem::create_directories(host.parent_path() / "folder");
    // The path exists but cannot be opened as a file, which is a different case from a missing
    // file that may be created.
    std::filesystem::create_directory_symlink(host.parent_path() / "folder", host);
    EXPECT_EQ(Get(L"A", L"K"), L"dflt");
    // A write merges its change into the old text. When that text cannot be read, going on would
    // replace it with a single key, so the write must fail.
    EXPECT_FALSE(ini.WritePrivateProfileString(L"A", L"K", L"v", kFile));
    EXPECT_FALSE(ini.WritePrivateProfileInt(L"A", L"K", 1, kFile));
    // Moving a new file over the path would have replaced the link, so its survival shows that
    // nothing was moved there.
    EXPECT_TRUE(std::filesystem::is_symlink(host));
    EXPECT_FALSE(std::filesystem::exists(host.string() + ".tmp"));
}

TEST_F(IniTest, Utf16FileIsReadAndRewrittenInGbk) {
    std::u16string text = u"[USER]\r\nName=张三\r\nCity=深圳\r\n";
    // FF FE is the byte order mark of little-endian UTF-16, so the loop stores the low byte of
    // each unit first: "U" becomes 55 00.
    std::string bytes = "\xFF\xFE";
    for (char16_t u : text) {
        bytes.push_back((char)(u & 0xFF));
        bytes.push_back((char)(u >> 8));
    }
    Put(bytes);
    EXPECT_EQ(Get(L"USER", L"Name"), L"张三");
    EXPECT_TRUE(ini.WritePrivateProfileString(L"USER", L"City", L"北京", kFile));
    // One write converts the whole file: the mark is gone and the untouched Name line is in GBK as
    // well. The read that follows therefore takes the GBK path.
    EXPECT_EQ(Bytes(), Gbk(L"[USER]\r\nName=张三\r\nCity=北京\r\n"));
    EXPECT_EQ(Get(L"USER", L"Name"), L"张三");
}

TEST_F(IniTest, GbkTextAndLongLinesRoundTrip) {
    // Makes a value of 5001 characters whose last one takes two bytes in GBK, so a line cut at a
    // fixed length or counted in bytes would show.
    std::wstring longValue(5000, L'v');
    longValue += L"尾";
    EXPECT_TRUE(ini.WritePrivateProfileString(L"部门", L"名称", L"中文", kFile));
    EXPECT_TRUE(ini.WritePrivateProfileString(L"部门", L"Long", longValue.c_str(), kFile));
    std::string bytes = Bytes();
    // The first two lines are 19 bytes: 8 for the section (two brackets, two characters of two
    // bytes, CR LF) and 11 for the key line.
    EXPECT_EQ(bytes.substr(0, 19), "[\xB2\xBF\xC3\xC5]\r\n\xC3\xFB\xB3\xC6=\xD6\xD0\xCE\xC4\r\n");
    EXPECT_EQ(Get(L"部门", L"名称"), L"中文");
    std::vector<wchar_t> buffer(6000);
    EXPECT_EQ(ini.GetPrivateProfileString(L"部门", L"Long", L"", buffer.data(), 6000, kFile), 5001u);
    EXPECT_EQ(std::wstring(buffer.data()), longValue);
}

TEST_F(IniTest, BareNameMeansTheWindowsFolder) {
    // A file name without a folder is looked up in \Windows, for writing and for reading.
    EXPECT_TRUE(ini.WritePrivateProfileString(L"S", L"K", L"w", L"Bare.ini"));
    EXPECT_EQ(testsupport::ReadHostFile(testsupport::HostFile(L"\\Windows\\Bare.ini")), "[S]\r\nK=w\r\n");
    wchar_t buffer[8];
    ini.GetPrivateProfileString(L"S", L"K", L"", buffer, 8, L"Bare.ini");
    EXPECT_STREQ(buffer, L"w");
}

TEST_F(IniTest, TwoThreadsWritingTheSameFileLoseNothing) {
    constexpr int kKeys = 40;
    auto writer = [this](const wchar_t* prefix) {
        // Each thread has its own CIniWR, so the reading, changing and writing back must be
        // guarded across objects. Otherwise one thread could write back a text that lacks the key
        // the other has just added.
        CIniWR own;
        for (int i = 0; i < kKeys; ++i) {
            std::wstring key = prefix + std::to_wstring(i);
            EXPECT_TRUE(own.WritePrivateProfileString(L"S", key.c_str(), std::to_wstring(i * 3).c_str(), kFile));
        }
    };
    std::thread a(writer, L"A"), b(writer, L"B");
    // Both threads must be finished before the keys are counted, or keys not yet written would
    // look lost.
    a.join();
    b.join();
    for (const wchar_t* prefix : {L"A", L"B"}) {
        for (int i = 0; i < kKeys; ++i) {
            std::wstring key = prefix + std::to_wstring(i);
            // The default -1 turns into the largest unsigned value, which no i * 3 reaches. A
            // default of 0 would hide the loss of key 0, whose value is 0.
            EXPECT_EQ(ini.GetPrivateProfileInt(L"S", key.c_str(), -1, kFile), (unsigned)(i * 3)) << Gbk(key);
        }
    }
}

}  // namespace
