// The updater's configuration cache and the communication log's ring.
#include <gtest/gtest.h>

#include <filesystem>

#include "CIniWR.h"
#include "CommLog.h"
#include "UpdaterConfig.h"
#include "testsupport/device_root.h"

namespace {

using updater::UpdaterConfig;

// The file is filled before the first read, because each key is cached for the life of the
// process.
TEST(UpdaterConfig, ReadsOnceKeepsStateInRangeAndCutsLongTexts) {
    CIniWR ini;
    ini.WritePrivateProfileString(L"SOFT_INFO", L"UpdateState", L"13", L"\\ZRPda\\McConfig.ini");
    ini.WritePrivateProfileString(L"SOFT_INFO", L"Url", L"http://a/b.zip", L"\\ZRPda\\McConfig.ini");
    // 13 is one above the maximum of 12, so the default 0 is returned.
    EXPECT_EQ(UpdaterConfig::GetInt(UpdaterConfig::kUpdateState), 0);
    EXPECT_EQ(UpdaterConfig::GetStr(UpdaterConfig::kUrl), L"http://a/b.zip");
    // Later changes of the file are not seen: the value is cached.
    ini.WritePrivateProfileString(L"SOFT_INFO", L"Url", L"http://c/d.zip", L"\\ZRPda\\McConfig.ini");
    EXPECT_EQ(UpdaterConfig::GetStr(UpdaterConfig::kUrl), L"http://a/b.zip");
    EXPECT_EQ(UpdaterConfig::SetInt(UpdaterConfig::kUpdateState, 3), 1);
    EXPECT_EQ(UpdaterConfig::GetInt(UpdaterConfig::kUpdateState), 3);
    // Read through a separate object, which shows that the value reached the file and not just the
    // cache.
    EXPECT_EQ(ini.GetPrivateProfileInt(L"SOFT_INFO", L"UpdateState", 0, L"\\ZRPda\\McConfig.ini"), 3u);
    std::wstring longText(400, L'x');
    EXPECT_EQ(UpdaterConfig::SetStr(UpdaterConfig::kNewVer, longText), 1);
    // 400 characters are cut to 255, the 256 of the buffer less the terminator.
    EXPECT_EQ(UpdaterConfig::GetStr(UpdaterConfig::kNewVer).size(), 255u);
}

// The header holds the offset at which the next entry begins, and the end marker stands at that
// offset.
TEST(CommLog, StartsWithItsHeaderAndWrapsPastTheLimit) {
    auto& log = updater::CommLog::Instance();
    const std::string path = testsupport::HostFile(L"\\ZRPda\\Log\\COMMUMIC.txt");
    std::string text = testsupport::ReadHostFile(path);
    ASSERT_GE(text.size(), 35u);
    // A number right-aligned in 32 characters, followed by a space and a line break: 35 bytes, so
    // an empty log points to 35.
    EXPECT_EQ(text.substr(0, 32), std::string(30, ' ') + "35");
    EXPECT_EQ(text.substr(32, 3), " \r\n");

    log.Write(L"下载开始");
    text = testsupport::ReadHostFile(path);
    size_t end = text.find("**End**");
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(std::stoul(text.substr(0, 32)), end);
    // The Chinese text is stored in GBK: two bytes per character.
    EXPECT_NE(text.find("\xCF\xC2\xD4\xD8\xBF\xAA\xCA\xBC"), std::string::npos);
    // The entry starts at 35 and the year takes four characters, so the first dash is at 39.
    EXPECT_EQ(text[35 + 4], '-');  // "YYYY-MM-DD hh:mm:ss: " prefix

    const std::wstring line(200, L'a');
    while (testsupport::ReadHostFile(path).size() <= updater::CommLog::kLimit) log.Write(line);
    // The file is now past the limit, so this entry has to start again behind the header.
    log.Write(L"after the wrap");
    text = testsupport::ReadHostFile(path);
    size_t at = text.find("after the wrap");
    ASSERT_NE(at, std::string::npos);
    // The time prefix takes 21 characters, which puts the text at 35 + 21 = 56, below the bound of
    // 75.
    EXPECT_LT(at, 35u + 40u) << "the next cycle begins after the header";
    // Finds the first marker in the file, so the header must point to the one written after the
    // wrap, even if older text follows it.
    EXPECT_EQ(std::stoul(text.substr(0, 32)), text.find("**End**"));
}

}  // namespace
