#include <gtest/gtest.h>

#include <filesystem>

#include "CHttpDownFile.h"
#include "SystemTestSupport.h"

using systest::ReadFile;
using systest::WriteFile;

namespace {

class ModuleDownload : public systest::PeerTest {
protected:
    const std::wstring local = L"\\ZRPda\\Modules\\Download\\Modules.zip";
    std::string Expected(int size) {
        std::string out(size, '\0');
        for (int i = 0; i < size; ++i) out[i] = static_cast<char>((i * 31 + (i >> 8)) & 0xFF);
        return out;
    }
    void Serve(const Json::Value& plan) {
        Json::Value s(Json::objectValue);
        s["files"]["/m/Modules.zip"] = plan;
        StartPeer(s);
    }
    Json::Value Sized(int size) {
        Json::Value p(Json::objectValue);
        p["size"] = size;
        return p;
    }
    std::wstring Url() { return systest::W(peer->Url("/m/Modules.zip")); }
    void SetUp() override {
        systest::PeerTest::SetUp();
        std::filesystem::create_directories(systest::Host(L"\\ZRPda\\Modules\\Download"));
    }
    int Run(int attempts = 6) {
        CHttpDownFile d;
        d.SetAttempts(attempts);
        return d.StartDownloadSync(Url(), local);
    }
    std::vector<std::string> Ranges() {
        std::vector<std::string> out;
        for (const Json::Value& r : AllRecords()) out.push_back(r["range"].isString() ? r["range"].asString() : "-");
        return out;
    }
};

}  // namespace

TEST_F(ModuleDownload, FreshThenCompleteThenResumed) {
    Serve(Sized(3000));
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(ReadFile(local) == Expected(3000));
    // Again into the complete file: a range past its end, nothing written.
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(ReadFile(local) == Expected(3000));
    // A partial file from the same address continues.
    WriteFile(local, Expected(1000));
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(ReadFile(local) == Expected(3000));
    EXPECT_EQ(Ranges(), (std::vector<std::string>{"-", "bytes=3000-", "bytes=1000-"}));
}

TEST_F(ModuleDownload, ResumeOnlyFromTheSameAddressAndOnlyWithARange) {
    Serve(Sized(3000));
    // Bytes of another address are not continued.
    WriteFile(local, "garbage from elsewhere");
    WriteFile(local + L".url", "http://elsewhere/x.zip");
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(ReadFile(local) == Expected(3000));
    // A server that ignores the range sends the whole file: it starts over.
    Json::Value whole = Sized(3000);
    whole["ignoreRange"] = true;
    Serve(whole);
    WriteFile(local, Expected(1000));
    WriteFile(local + L".url", systest::U8(Url()));
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(ReadFile(local) == Expected(3000));
    EXPECT_EQ(Ranges(), (std::vector<std::string>{"bytes=1000-"}));
}

TEST_F(ModuleDownload, ErrorPagesAreNeverWritten) {
    Json::Value missing(Json::objectValue);
    Json::Value s(Json::objectValue);
    s["files"] = Json::Value(Json::objectValue);
    StartPeer(s);
    EXPECT_EQ(Run(2), 404);
    EXPECT_EQ(ReadFile(local), "");
    EXPECT_EQ(AllRecords().size(), 2u);

    // A body cut short is continued by the next attempt.
    Json::Value cut = Sized(5000);
    Json::Value plans(Json::arrayValue);
    Json::Value first = cut;
    first["dropAfter"] = 2040;
    plans.append(first);
    plans.append(cut);
    s["files"]["/m/Modules.zip"] = plans;
    StartPeer(s);
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(ReadFile(local) == Expected(5000));
    EXPECT_EQ(Ranges(), (std::vector<std::string>{"-", "bytes=2040-"}));
}

TEST_F(ModuleDownload, BadAddressAndServerDown) {
    Serve(Sized(10));
    CHttpDownFile ftp;
    EXPECT_EQ(ftp.StartDownloadSync(L"ftp://127.0.0.1/Modules.zip", local), -2);
    EXPECT_FALSE(systest::Exists(local));
    peer->Stop();
    DWORD start = GetTickCount();
    EXPECT_EQ(Run(6), 12029);
    // Six attempts, each followed by the 5 s pause (virtual time).
    EXPECT_GE(GetTickCount() - start, 30000u);
}
