#include <gtest/gtest.h>

#include <oslayer/zip.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "CDataUploadView.h"
#include "CDbLink.h"
#include "CModuleDA.h"
#include "CZrDataUpLoadTask.h"
#include "CZrMcConfig.h"
#include "GlobalBiz.h"
#include "ModuleViews.h"
#include "SystemState.h"
#include "ViewTestSupport.h"
#include "ZrMessageDef.h"
#include "testsupport/backend_peer.h"
#include "testsupport/device_root.h"

using viewtest::ViewTest;

namespace {

const std::string kPlainLog = "2013-05-07 08:00:00 INFO  [登录] ok\r\n";

// A daily log as the logger scrambles it: magic, 16-byte key, text.
std::string ScrambledLog(const std::string& text) {
    std::string key = "k3y";
    key.resize(16, '\0');
    std::string body = text;
    XorLogText(reinterpret_cast<unsigned char*>(body.data()), body.size(),
               reinterpret_cast<const unsigned char*>(key.data()), 3);
    return std::string("TarnLog") + key + body;
}

std::wstring Program() {
    wchar_t module[128] = {};
    GetModuleFileName(nullptr, module, 127);
    std::wstring p = module;
    return p.substr(0, p.rfind(L'.') == std::wstring::npos || p.rfind(L'.') < p.rfind(L'\\') ? p.size() : p.rfind(L'.'));
}

void UploadServer(int port) {
    const std::string ini = "[PDALOG_UPLOAD]\r\nUP_SERVERINDEX=1\r\nUP_ADDRESSSPARE=127.0.0.1\r\nUP_PORTSPARE=" +
                            std::to_string(port) + "\r\n";
    systest::WriteFile(systest::AppPath() + L"\\McConfig.ini", ini);
    CZrMcConfig::EndMcConfig();
    CZrMcConfig::InitMcConfig();
    CZrMcConfig::SetStrValue(8, L"D01");
}

// The items of an archive the peer stored, with their bytes.
std::map<std::string, std::string> Archive(const std::string& hostPath) {
    std::map<std::string, std::string> items;
    const std::wstring copy = L"\\ZRPda\\got.zip";
    std::filesystem::copy_file(hostPath, testsupport::HostFile(copy), std::filesystem::copy_options::overwrite_existing);
    const std::wstring folder = L"\\ZRPda\\got";
    std::vector<std::wstring> names;
    EXPECT_EQ(UnzipToFolder(copy.c_str(), folder.c_str(), nullptr, nullptr, nullptr, &names), 1);
    for (const std::wstring& name : names)
        items[systest::U8(name)] = systest::ReadFile(folder + L"\\" + name);
    return items;
}

std::string StoredFile(const testsupport::BackendPeer& peer) {
    for (const auto& e : std::filesystem::directory_iterator(peer.StoreFolder())) return e.path().string();
    return {};
}

}  // namespace

TEST(DataUpload, ArchiveNameCarriesJobDeviceDateAndParts) {
    SYSTEMTIME day{};
    day.wYear = 2013;
    day.wMonth = 5;
    day.wDay = 7;
    const std::wstring scratch = CZrDataUpLoadTask::ScratchFolder();
    EXPECT_EQ(scratch, systest::AppPath() + L"\\uploaddata");
    EXPECT_EQ(CZrDataUpLoadTask::ArchiveName(L"4721", L"D01", day, 3), scratch + L"\\4721_D01_20130507_Log_Business.zip");
    EXPECT_EQ(CZrDataUpLoadTask::ArchiveName(L"47", L"D01", day, 4), scratch + L"\\47_D01_20130507_BaseData.zip");
    // A typed job number never leads the archive out of the scratch folder.
    EXPECT_EQ(CZrDataUpLoadTask::ArchiveName(L"..\\..\\Windows\\x", L"a/../b", day, 1),
              scratch + L"\\Windowsx_ab_20130507_Log.zip");
}

TEST(DataUpload, ScrambledLogsComeBackAsPlainTextAndOthersStay) {
    const std::wstring scrambled = L"\\ZRPda\\a_Log.zrlg";
    const std::wstring foreign = L"\\ZRPda\\b_Log.zrlg";
    systest::WriteFile(scrambled, ScrambledLog(kPlainLog));
    systest::WriteFile(foreign, "XYplain text");
    EXPECT_TRUE(CZrDataUpLoadTask::Descramble(scrambled));
    EXPECT_EQ(systest::ReadFile(scrambled), kPlainLog);
    EXPECT_FALSE(CZrDataUpLoadTask::Descramble(foreign));
    EXPECT_EQ(systest::ReadFile(foreign), "XYplain text");
    // Magic's first bytes but no whole header: left alone.
    systest::WriteFile(foreign, "Ta");
    EXPECT_FALSE(CZrDataUpLoadTask::Descramble(foreign));
    EXPECT_EQ(systest::ReadFile(foreign), "Ta");
}

TEST_F(ViewTest, UploadPacksPlainLogsAndDatabaseCopiesAndPostsThem) {
    testsupport::BackendPeer peer;
    UploadServer(peer.Port());
    OpenDatabases();
    const std::wstring program = Program();
    systest::WriteFile(program + L"_20130507_Log.zrlg", ScrambledLog(kPlainLog));
    systest::WriteFile(program + L"_20130506_Log.txt", "old plain log\r\n");
    systest::WriteFile(program + L"_20130505_Log.bak", "not a log");

    SystemState::SetUploadUserCode(L"4721");
    SystemState::SetUploadReason(L"扫描失败");
    SystemState::SetUploadFlags(1 | 2 | 4);
    EXPECT_EQ(CZrDataUpLoadTask().Execute(m_frame), 1);
    std::vector<systest::Notice> codes = FrameCodes();
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back().wParam, TASK_UPLOAD_RESULT);
    EXPECT_EQ(codes.back().lParam, 1);
    // The scratch folder is gone and the databases are open again.
    EXPECT_FALSE(systest::Exists(systest::AppPath() + L"\\uploaddata"));
    EXPECT_TRUE(CModuleDA::m_BusinessDB && CModuleDA::m_BusinessDB->IsOpen());

    const std::vector<std::string> records = peer.Records();
    ASSERT_EQ(records.size(), 1u);
    const std::string& r = records[0];
    EXPECT_NE(r.find("\"path\": \"/qxm/qxmCode/uploadDeviceLog.action\""), std::string::npos);
    EXPECT_NE(r.find("\"userCode\": \"4721\""), std::string::npos);
    EXPECT_NE(r.find("\"resaon\": \"扫描失败\""), std::string::npos);
    EXPECT_NE(r.find("\"deviceCode\": \"D01\""), std::string::npos);
    EXPECT_NE(r.find("_D01_"), std::string::npos);
    EXPECT_NE(r.find("_Log_Business_BaseData.zip"), std::string::npos);

    const auto items = Archive(StoredFile(peer));
    const std::string base = systest::U8(program.substr(program.rfind(L'\\') + 1));
    ASSERT_TRUE(items.count(base + "_20130507_Log.zrlg"));
    EXPECT_EQ(items.at(base + "_20130507_Log.zrlg"), kPlainLog);
    EXPECT_EQ(items.at(base + "_20130506_Log.txt"), "old plain log\r\n");
    EXPECT_FALSE(items.count(base + "_20130505_Log.bak"));
    EXPECT_TRUE(items.count("ZRBusinessDB.sdf"));
    EXPECT_TRUE(items.count("ZRBaseDataDB.db3"));
}

TEST_F(ViewTest, UploadAnswersDecideTheResult) {
    testsupport::BackendPeer peer(R"({"uploads": {"/qxm/qxmCode/uploadDeviceLog.action": [
        {"body": "{\"success\":true}"}, {"body": "{\"success\":false}"},
        {"status": 500, "body": "<html>error</html>"}]}})");
    UploadServer(peer.Port());
    systest::WriteFile(Program() + L"_20130507_Log.txt", "log\r\n");
    SystemState::SetUploadUserCode(L"1");
    SystemState::SetUploadFlags(1);
    struct Case {
        LPARAM result;
        const wchar_t* message;
    } cases[] = {{1, nullptr}, {0, L"success:false"}, {0, L"response failed..."}};
    for (const Case& c : cases) {
        SystemState::SetModuleMessage(L"");
        CZrDataUpLoadTask().Execute(m_frame);
        const auto codes = FrameCodes();
        ASSERT_FALSE(codes.empty());
        EXPECT_EQ(codes.back().wParam, TASK_UPLOAD_RESULT);
        EXPECT_EQ(codes.back().lParam, c.result);
        if (c.message) {
            EXPECT_EQ(SystemState::GetModuleMessage(), c.message);
        }
    }
    // No server: a failed result with the reason.
    peer.Stop();
    CZrDataUpLoadTask().Execute(m_frame);
    const auto codes = FrameCodes();
    EXPECT_EQ(codes.back().wParam, TASK_UPLOAD_RESULT);
    EXPECT_EQ(codes.back().lParam, 0);
    EXPECT_NE(SystemState::GetModuleMessage(), L"");
}

TEST_F(ViewTest, NothingToGatherEndsSilently) {
    // No database files to copy, and no logs asked for.
    SystemState::SetUploadUserCode(L"1");
    SystemState::SetUploadFlags(2 | 4);
    const size_t before = FrameCodes().size();
    CZrDataUpLoadTask().Execute(m_frame);
    EXPECT_EQ(FrameCodes().size(), before);
    EXPECT_FALSE(systest::Exists(systest::AppPath() + L"\\uploaddata"));
}

TEST_F(ViewTest, UploadViewChecksItsInputAndAsksForLargeDatabases) {
    ShowModuleView(211);
    CDataUploadView* view = GetView<CDataUploadView>();
    HWND v = view->m_hWnd;
    EXPECT_EQ(Text(v, 1015), L"日志");
    EXPECT_EQ(IsDlgButtonChecked(v, 1015), BST_CHECKED);
    EXPECT_EQ(Text(v, 1066), L"业务数据库");
    Screenshot("upload_view");

    Type(v, 204, L"");
    Boxes();
    EXPECT_FALSE(view->StartUpload());
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"请填写工号"});
    Type(v, 204, L"4721");
    CheckDlgButton(v, 1015, BST_UNCHECKED);
    EXPECT_FALSE(view->StartUpload());
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"请选择需上传的文件"});

    // A 3 MB database asks when ticked; No leaves it clear.
    systest::WriteFile(systest::AppPath() + L"\\Modules\\ZRBusinessDB.sdf", std::string(3 * 1024 * 1024, 'x'));
    systest::WriteFile(systest::AppPath() + L"\\Modules\\ZRBaseDataDB.db3", std::string(3 * 1024 * 1024, 'y'));
    view->Refresh();
    EXPECT_EQ(Text(v, 1066), L"业务数据库(大小:3.0Mb)");
    Type(v, 204, L"4721");
    Answer({IDNO});
    CheckDlgButton(v, 1066, BST_CHECKED);
    Click(v, 1066);
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"上传数据库,可能要等待比较长的时间,是否继续?"});
    EXPECT_EQ(IsDlgButtonChecked(v, 1066), BST_UNCHECKED);
    // Two of them together ask once more at the upload.
    Answer({IDYES, IDYES, IDNO});
    CheckDlgButton(v, 1066, BST_CHECKED);
    Click(v, 1066);
    CheckDlgButton(v, 1016, BST_CHECKED);
    Click(v, 1016);
    Boxes();
    EXPECT_FALSE(view->StartUpload());
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"上传的数据包括数据库,可能要等待比较长的时间,是否继续?"});

    // Results.
    SystemState::SetModuleMessage(L"数据包压缩失败");
    Notify(TASK_UPLOAD_PACK_FAILED, 0);
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"数据包压缩失败"});
    Notify(TASK_UPLOAD_RESULT, 1);
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"上传成功"});
    EXPECT_EQ(docks().back().title, LoginTitle());
}
