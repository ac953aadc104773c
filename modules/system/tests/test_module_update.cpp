/*
 * Runs the module update against a peer server that answers queries and builds zip archives on
 * request. The path is manifest, query, download, install: the role's manifest tells the query
 * which versions are present, the offered archive lands at kPackage, and the install step unpacks
 * it into kModules. Results are judged by the posted notices or returned codes and by the files
 * left on disk. An install removes the Download folder even when it fails, so a package has to be
 * fetched again before each further install.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "CHttpDownFile.h"
#include "CZrMcConfig.h"
#include "CZrUpdateHandleModulesTask.h"
#include "CZrUpdateModulesTask.h"
#include "SystemConfig.h"
#include "SystemState.h"
#include "SystemTasks.h"
#include "SystemTestSupport.h"
#include "ZrMessageDef.h"

using systest::Exists;
using systest::ReadFile;
using systest::Scenario;
using systest::WriteFile;

namespace {

const std::wstring kModules = L"\\ZRPda\\Modules";
const std::wstring kPackage = L"\\ZRPda\\Modules\\Download\\Modules.zip";

// Describes one archive entry for the peer. Tests add further keys to the returned object, such as
// symlink, encoding, utf8 or method, before it goes into Zip.
Json::Value Entry(const std::string& name, const std::string& text) {
    Json::Value e(Json::objectValue);
    e["name"] = name;
    e["text"] = text;
    return e;
}

class ModuleUpdate : public systest::PeerTest {
protected:
    // The peer builds the archive; it arrives the way a package does.
    void Fetch(const Json::Value& zip) {
        Json::Value s = Scenario("driver");
        // Assigning an empty object first drops whatever the driver scenario held for this
        // package, so that only the zip description below decides what is served.
        s["files"]["/modules/Modules.zip"] = Json::Value(Json::objectValue);
        s["files"]["/modules/Modules.zip"]["zip"] = zip;
        StartPeer(s);
        // The folder is made anew on each call, because the install before it took the folder away
        // together with its package.
        std::filesystem::create_directories(systest::Host(kModules + L"\\Download"));
        CHttpDownFile d;
        // A failed ASSERT in a helper leaves only the helper. The calling test runs on and would
        // then fail at its install check.
        ASSERT_EQ(d.StartDownloadSync(systest::W(peer->Url("/modules/Modules.zip")), kPackage), 0);
    }
    Json::Value Zip(std::initializer_list<Json::Value> entries) {
        Json::Value z(Json::objectValue);
        z["entries"] = Json::Value(Json::arrayValue);
        for (const Json::Value& e : entries) z["entries"].append(e);
        return z;
    }
    // One file in the top folder and one nested, so that replacing and restoring can be checked on
    // both levels.
    void InstalledBefore() {
        WriteFile(kModules + L"\\A.dll", "old A");
        WriteFile(kModules + L"\\sub\\C.dll", "old C");
    }
};

// Writes the binary manifest: one byte with the number of modules, then for each module two filler
// fields and its name, each behind a one-byte length, and the version in four bytes. Lengths count
// bytes, not characters, and neither a length nor the number of modules may exceed 255.
std::string Manifest(std::initializer_list<std::pair<std::string, uint32_t>> modules) {
    std::string out(1, static_cast<char>(modules.size()));
    for (const auto& [name, version] : modules) {
        for (const std::string& field : {std::string("{CLSID}"), std::string("模块")}) {
            out += static_cast<char>(field.size());
            out += field;
        }
        out += static_cast<char>(name.size());
        out += name;
        // The lowest byte goes first: 0x02010A00 is written as 00 0A 01 02 and must be read back
        // as 2.1.10.0.
        for (int i = 0; i < 4; ++i) out += static_cast<char>((version >> (8 * i)) & 0xFF);
    }
    return out;
}

}  // namespace

TEST_F(ModuleUpdate, ManifestVersionsAreListedHighestByteFirst) {
    WriteFile(L"\\ZRPda\\Role02", Manifest({{"Load.dll", 0x01000003}, {"Scan.dll", 0x02010A00}}));
    auto modules = CZrUpdateModulesTask::ReadRoleManifest(L"\\ZRPda\\Role02");
    EXPECT_EQ(modules, (std::map<std::string, std::string>{{"Load.dll", "1.0.0.3"}, {"Scan.dll", "2.1.10.0"}}));
    // A count of zero is a valid manifest without modules.
    WriteFile(L"\\ZRPda\\Role03", std::string(1, '\0'));
    EXPECT_TRUE(CZrUpdateModulesTask::ReadRoleManifest(L"\\ZRPda\\Role03").empty());
    // A short record ends the list with what was read.
    std::string cut = Manifest({{"Load.dll", 0x01000003}, {"Scan.dll", 7}});
    // Dropping two bytes cuts the last version in half, so Scan.dll is left out and only Load.dll
    // counts.
    WriteFile(L"\\ZRPda\\Role04", cut.substr(0, cut.size() - 2));
    EXPECT_EQ(CZrUpdateModulesTask::ReadRoleManifest(L"\\ZRPda\\Role04").size(), 1u);
    // This file was never written; a missing manifest reads as an empty list, not as an error.
    EXPECT_TRUE(CZrUpdateModulesTask::ReadRoleManifest(L"\\ZRPda\\Role09").empty());
}

TEST_F(ModuleUpdate, OfferedPackageIsDownloadedFromTheSlashedAddressAndInstalled) {
    StartPeer(Scenario("driver"));
    // Belongs to role 2, the role number in the login record below. Its single module must turn up
    // in the query as 1.0.0.1.
    WriteFile(L"\\ZRPda\\Role02", Manifest({{"Demo.dll", 0x01000001}}));
    InstalledBefore();
    SystemState::SetLoginRecord(LoginRecord{L"DRIVER", L"100002", L"", L"P", 2, L""});
    CZrUpdateModulesTask task;
    task.Execute(frame->Handle());
    systest::Notice n = frame->Only();
    EXPECT_EQ(n.wParam, TASK_MODULES_DOWNLOADED);
    EXPECT_EQ(n.lParam, MODULES_DOWNLOADED);
    std::vector<Json::Value> queries = Requests("SYS_05");
    ASSERT_EQ(queries.size(), 1u);
    // Text ends its output with a newline, so this is the empty list: the peer found no problem
    // with the members of the query.
    EXPECT_EQ(systest::Text(queries[0]["memberProblems"]), "[]\n");
    EXPECT_EQ(systest::Text(queries[0]["data"]["moduleVerEntity"]), "[{\"moduleName\":\"Demo.dll\",\"pgmVer\":\"1.0.0.1\"}]\n");
    CZrMcConfig config = SystemMcConfig();
    std::wstring url = config.GetModuleStrValue(SYS_MODULES_URL);
    EXPECT_EQ(url.find(L'\\'), std::wstring::npos);
    EXPECT_NE(url.find(L"/modules/Modules.zip"), std::wstring::npos);
    EXPECT_STREQ(config.GetModuleStrValue(SYS_MODULES_DOWNLOAD_FILE), kPackage.c_str());

    // Works on what the download task left behind, so the two cannot change places.
    CZrUpdateHandleModulesTask install;
    install.Execute(frame->Handle());
    std::vector<systest::Notice> codes = frame->Codes();
    // The frame still holds the notice of the download, which makes the install's notice the
    // second one.
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_EQ(codes[1].wParam, TASK_MODULES_INSTALLED);
    EXPECT_EQ(codes[1].lParam, MODULES_INSTALLED);
    EXPECT_EQ(ReadFile(kModules + L"\\Demo.dll"), "new demo module");
    // A module installed earlier survives the update, while both working folders are gone
    // afterwards.
    EXPECT_EQ(ReadFile(kModules + L"\\A.dll"), "old A");
    EXPECT_FALSE(Exists(kModules + L"\\Download"));
    EXPECT_FALSE(Exists(kModules + L"\\BackUp"));
    std::string log = systest::LogText();
    EXPECT_NE(log.find("/modules/Modules.zip sha256="), std::string::npos);
}

TEST_F(ModuleUpdate, NothingNewAndFailedQuery) {
    StartPeer(Scenario("tally"));
    CZrUpdateModulesTask task;
    task.Execute(frame->Handle());
    EXPECT_EQ(frame->Only().lParam, MODULES_NOTHING_NEW);
    peer->Stop();
    // A fresh frame holds no notices, so Only() sees just the run that follows.
    frame = std::make_unique<systest::NoticeFrame>();
    task.Execute(frame->Handle());
    EXPECT_EQ(frame->Only().lParam, MODULES_QUERY_FAILED);
    EXPECT_FALSE(SystemState::GetModuleMessage().empty());

    // Offered, but the package is not there: the downloader's code.
    Json::Value gone = Scenario("driver");
    // The reply still offers the package, but its address now leads nowhere.
    gone["files"].removeMember("/modules/Modules.zip");
    StartPeer(gone);
    frame = std::make_unique<systest::NoticeFrame>();
    CZrUpdateModulesTask offered;
    offered.Execute(frame->Handle());
    // The HTTP status itself is passed on as the result, not one of the MODULES_ codes.
    EXPECT_EQ(frame->Only().lParam, 404);
    EXPECT_EQ(ReadFile(kPackage), "");
}

// Each package starts with a harmless A.dll. If entries were written to the module folder one by
// one, "new A" would show up before the bad entry was met, so the old text proves that the package
// was refused as a whole.
TEST_F(ModuleUpdate, HostileOrBrokenPackagesTouchNothing) {
    struct Case {
        const char* what;
        Json::Value zip;
    };
    Json::Value slip = Zip({Entry("A.dll", "new A"), Entry("../../evil.txt", "x")});
    Json::Value absolute = Zip({Entry("A.dll", "new A"), Entry("/evil.txt", "x")});
    Json::Value drive = Zip({Entry("A.dll", "new A"), Entry("C:/evil.txt", "x")});
    Json::Value link = Zip({Entry("A.dll", "new A")});
    Json::Value l(Json::objectValue);
    l["name"] = "lnk";
    l["symlink"] = "../../..";
    link["entries"].append(l);
    Json::Value crc = Zip({Entry("A.dll", "new A"), Entry("B.dll", std::string(4000, 'b'))});
    // The entries themselves are fine here; these keys, like truncate below, ask the peer to
    // damage the archive it builds from them.
    crc["corruptEntry"] = 1;
    crc["corruptAt"] = 3;
    Json::Value truncated = Zip({Entry("A.dll", "new A"), Entry("B.dll", std::string(4000, 'b'))});
    truncated["truncate"] = 60;
    const Case cases[] = {{"zip-slip", slip}, {"absolute", absolute}, {"drive letter", drive},
                          {"link", link},     {"bad CRC", crc},       {"truncated", truncated}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstalledBefore();
        Fetch(c.zip);
        EXPECT_EQ(CZrUpdateHandleModulesTask::Install(kPackage), MODULES_NOT_UNPACKED);
        EXPECT_EQ(ReadFile(kModules + L"\\A.dll"), "old A");
        EXPECT_FALSE(Exists(kModules + L"\\B.dll"));
        // Two places are checked because "../../evil.txt" ends in \evil.txt when resolved from
        // \ZRPda\Modules, but in \ZRPda\evil.txt when resolved from the Download folder below it.
        EXPECT_FALSE(Exists(L"\\evil.txt"));
        EXPECT_FALSE(Exists(L"\\ZRPda\\evil.txt"));
        EXPECT_FALSE(Exists(kModules + L"\\Download"));
    }
    // The last round removed the package with its folder, so a missing archive gives the same code
    // as a broken one.
    EXPECT_EQ(CZrUpdateHandleModulesTask::Install(kPackage), MODULES_NOT_UNPACKED);
}

TEST_F(ModuleUpdate, FailedCopyPutsEveryReplacedFileBack) {
    InstalledBefore();
    // A folder where the package brings a file: that replacement fails after
    // the files of the top folder were replaced.
    std::filesystem::create_directories(systest::Host(kModules + L"\\sub\\Z.dll\\inside"));
    Fetch(Zip({Entry("A.dll", "new A"), Entry("sub/C.dll", "new C"), Entry("N.dll", "added"), Entry("sub/Z.dll", "z")}));
    EXPECT_EQ(CZrUpdateHandleModulesTask::Install(kPackage), MODULES_RESTORED);
    EXPECT_EQ(ReadFile(kModules + L"\\A.dll"), "old A");
    EXPECT_EQ(ReadFile(kModules + L"\\sub\\C.dll"), "old C");
    // N.dll had no earlier version, so putting things back means that it must not exist at all.
    EXPECT_FALSE(Exists(kModules + L"\\N.dll"));
    EXPECT_FALSE(Exists(kModules + L"\\Download"));

    // The same package over a sound folder replaces the nested file too.
    std::filesystem::remove_all(systest::Host(kModules + L"\\sub\\Z.dll"));
    Fetch(Zip({Entry("A.dll", "new A"), Entry("sub/C.dll", "new C")}));
    EXPECT_EQ(CZrUpdateHandleModulesTask::Install(kPackage), MODULES_INSTALLED);
    EXPECT_EQ(ReadFile(kModules + L"\\sub\\C.dll"), "new C");
    EXPECT_FALSE(Exists(kModules + L"\\BackUp"));
}

// Entry names may be encoded as GBK or as UTF-8, and both must end up under the same readable
// paths. The GBK entry also lies in a folder that does not exist yet.
TEST_F(ModuleUpdate, ChineseItemNamesInEitherEncoding) {
    Json::Value gbk = Entry("模块/说明.txt", "gbk name");
    gbk["encoding"] = "gbk";
    Json::Value utf8 = Entry("数据.dll", "utf-8 name");
    utf8["utf8"] = true;
    Json::Value stored = Entry("plain.dll", std::string(3000, 's'));
    // A stored entry holds its bytes uncompressed, so this covers unpacking without inflating.
    stored["method"] = "stored";
    Fetch(Zip({gbk, utf8, stored}));
    EXPECT_EQ(CZrUpdateHandleModulesTask::Install(kPackage), MODULES_INSTALLED);
    EXPECT_EQ(ReadFile(kModules + L"\\模块\\说明.txt"), "gbk name");
    EXPECT_EQ(ReadFile(kModules + L"\\数据.dll"), "utf-8 name");
    EXPECT_EQ(ReadFile(kModules + L"\\plain.dll"), std::string(3000, 's'));
}
