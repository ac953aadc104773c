// A thousand logon-sized web actions against the back-end peer on loopback
// through CModuleSvcBase::DoWebMethod (envelope, engine, watchdog, decoding),
// beside a plain libcurl loop posting the same envelope to the same server in
// the same run. Usage: bench_web_actions [requests]. Runs in a scratch device
// root unless TERMINAL_ROOT is set; needs python3 on the PATH.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "common/BenchSupport.h"
#include "CDazovari.h"
#include "CModuleSvcBase.h"
#include "SafeJsonWriter.h"
#include "oslayer/files.h"
#include "oslayer/text.h"

namespace {

namespace fs = std::filesystem;

// The answer of a logon: department, user, privileges and colleagues, in
// the nested envelope the peer wraps around it.
std::string Scenario(bool keepAlive) {
    // The lists are built in loops to give the answer a realistic size: users 865010 to 865029 and
    // privileges P0 to P11. The comma goes before each item except the first, as JSON allows none
    // at the end.
    std::string users, privileges;
    for (int i = 0; i < 20; ++i) {
        if (i) users += ",";
        users += "{\"empCode\": \"8650" + std::to_string(10 + i) + "\", \"empName\": \"员工" + std::to_string(i) +
                 "\"}";
    }
    for (int i = 0; i < 12; ++i) {
        if (i) privileges += ",";
        privileges += "{\"privilegeCode\": \"P" + std::to_string(i) + "\", \"privilegeName\": \"权限" +
                      std::to_string(i) + "\", \"remark\": \"\", \"privilegeIndex\": " + std::to_string(i) + "}";
    }
    // Only the keepAlive entry differs between the two modes, so both are measured on the same
    // answer.
    return std::string(keepAlive ? "{\"keepAlive\": true, " : "{") + "\"idleSeconds\": 120, \"actions\": {\"SYS_01\": {\"errCode\": \"0\", \"errMsg\": \"登录成功\", "
           "\"retValue\": {\"currTime\": \"2014-03-01 08:09:10\", \"dataVer\": \"20140301\", \"pgmVer\": "
           "\"2.1.0.3\", \"reqDataUpgrade\": false, \"deptEntity\": {\"id\": \"1001\", \"deptCode\": \"W0101\", "
           "\"deptName\": \"深圳宝安营业部\", \"deptProvince\": \"广东\", \"deptCity\": \"深圳\", \"deptCounty\": "
           "\"宝安\", \"deptAttribute\": \"1\", \"deptNo\": \"0101\", \"isAirAssembly\": \"N\", \"isCarAssembly\": "
           "\"Y\", \"isOutAssembly\": \"N\", \"isOutStorage\": \"N\", \"isTransfer\": \"Y\", \"isArrived\": \"Y\"}, "
           "\"bigDept\": {\"id\": \"10\", \"deptCode\": \"W01\", \"deptAttribute\": \"2\"}, \"userEntity\": "
           "{\"id\": \"77\", \"empCode\": \"865089\", \"userName\": \"张三\", \"operFlag\": \"1\", \"userType\": "
           "\"2\", \"sCarrier\": \"N\", \"isClearer\": \"N\", \"isAdmin\": \"N\"}, \"users\": [" +
           users + "], \"userPrivilege\": [" + privileges + "]}}}}";
}

// The scenario file is closed at the end of its statement, before the peer starts. The recording
// goes into the same folder.
bench::Peer StartPeer(const std::string& folder, bool keepAlive) {
    std::string scenario = folder + "/scenario.json";
    std::ofstream(scenario, std::ios::binary) << Scenario(keepAlive);
    return bench::StartPeer(BENCH_BACKEND_PEER, {"--port", "0", "--scenario", scenario, "--record",
                                                 folder + "/record.jsonl", "--idle", "120"});
}

// Makes the base class members the benchmark needs callable from outside and exposes the status
// left by the last action.
class BenchSvc : public CModuleSvcBase {
public:
    using CModuleSvcBase::DoWebMethod;
    using CModuleSvcBase::J;
    int RetStatus() const { return m_nRetStatus; }
};

// Write callback for libcurl, which may call it several times per answer, so it appends. It has to
// return the full byte count, because libcurl aborts the transfer on a different one.
size_t Collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// One run against a peer that closes or keeps its connections.
int RunMode(long requests, bool keepAlive) {
    // Each mode has its own folder, so scenario and recording of the two runs don't mix.
    std::string folder = oslayer::files::HostPath(keepAlive ? L"\\ZRPda\\peer-kept" : L"\\ZRPda\\peer");
    fs::create_directories(folder);
    bench::Peer peer = StartPeer(folder, keepAlive);
    if (peer.port <= 0) {
        std::fprintf(stderr, "the back-end peer did not start\n");
        return 1;
    }
    const std::string hostPort = "127.0.0.1:" + std::to_string(peer.port);

    BaseUserInfo user;
    user.userCode = L"865089";
    user.pdaCode = L"PDA-0001";
    user.deptCode = L"W0101";
    user.pgmVer = L"2.1.0.3";
    user.pdaType = L"X3";
    user.userType = L"2";
    user.pdaDataVer = L"20140301";
    // The shared pointer now refers to a local of this function, so it must be cleared before the
    // function returns.
    CModuleSvcBase::m_pBaseUserInfo = &user;

    WebActInfo act;
    act.operType = L"SYS_01";
    act.urlPath = L"jvt-pda-itf/pdahttpservice";
    act.host = oslayer::text::ToWide(hostPort, CP_ACP);
    act.connectTimeout = act.receiveTimeout = act.sendTimeout = 30;

    CNetService net;
    BenchSvc svc;
    svc.InitModuleSvc(&net);
    char* digest = CDazovari::GetBase64AndMD5("zrpda1234");
    Json::Value body(Json::objectValue);
    body["userType"] = svc.J(L"2");
    // A null digest becomes an empty password instead of reaching the JSON value as a null
    // pointer. The value copies the text, which is why the digest can be deleted below.
    body["password"] = digest ? digest : "";
    body["truckCode"] = svc.J(L"粤B12345");
    body["pdaDataVer"] = svc.J(user.pdaDataVer);
    body["pdaSimIMSI"] = "460001234567890";
    body["isNewOrOld"] = "1";
    delete[] digest;

    // The same envelope for the plain loop.
    std::string head;
    // Head and body come from the same act and body that DoWebMethod receives. The text is built
    // once here, outside the timed loops.
    svc.MakeJsonHead(head, act);
    SafeJsonWriter writer(true);
    writer.MakeAll(body, head, "jsonStr=");
    const std::string envelope = writer.GetOutput();
    const std::string url = "http://" + hostPort + "/jvt-pda-itf/pdahttpservice";

    curl_global_init(CURL_GLOBAL_DEFAULT);
    // One handle serves all plain requests, so libcurl can reuse the connection when the peer
    // keeps it open.
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
    headers = curl_slist_append(headers, "DeviceID: Config_deviceID");
    headers = curl_slist_append(headers, "Accept: text/*");
    std::string answer;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // libcurl keeps only the pointer to this text, so envelope has to outlive the last request.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, envelope.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(envelope.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    // Turns off any proxy set in the environment, so the requests go straight to loopback.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    // Succeeds only with a finished transfer, status 200 and a non-empty answer. Clearing first
    // leaves just the latest answer, whose size is printed at the end.
    auto plainOnce = [&] {
        answer.clear();
        long status = 0;
        bool ok = curl_easy_perform(curl) == CURLE_OK;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        return ok && status == 200 && !answer.empty();
    };
    // Needs both a successful call and a return status of 1, so an error reported inside a
    // delivered answer counts as a failure.
    auto engineOnce = [&] {
        return svc.DoWebMethod(act, body) == CModuleSvcBase::WEB_SUCCESS && svc.RetStatus() == 1;
    };

    long failures = 0;
    // The warm-up is not timed, but its failures count towards the result.
    for (int i = 0; i < 20; ++i) failures += !plainOnce() + !engineOnce();  // warm-up

    // Blocks of each in turn, so a change of the machine's load during the
    // run falls on both alike.
    constexpr long kBlocks = 10;
    double plainSeconds = 0, engineSeconds = 0;
    for (long block = 0; block < kBlocks; ++block) {
        // The first blocks take the remainder: 1,003 requests give three blocks of 101 and seven
        // of 100.
        long count = requests / kBlocks + (block < requests % kBlocks ? 1 : 0);
        auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < count; ++i) failures += !plainOnce();
        plainSeconds += bench::Seconds(start);
        start = std::chrono::steady_clock::now();
        for (long i = 0; i < count; ++i) failures += !engineOnce();
        engineSeconds += bench::Seconds(start);
    }

    // libcurl doesn't copy the header list, so it is freed only after the last request.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    bench::StopPeer(peer);

    std::printf("peer %s connections\n", keepAlive ? "keeping" : "closing");
    std::printf("requests: %ld each, envelope %zu bytes, answer %zu bytes\n", requests, envelope.size(),
                answer.size());
    std::printf("DoWebMethod:   %8.0f requests/s (%.3f s)\n", requests / engineSeconds, engineSeconds);
    std::printf("plain libcurl: %8.0f requests/s (%.3f s)\n", requests / plainSeconds, plainSeconds);
    // Both sides made the same number of requests, so the ratio of the rates is the inverse ratio
    // of the times. A value of 0.50 means DoWebMethod reached half the plain rate.
    std::printf("ratio (DoWebMethod rate / libcurl rate): %.2f\n", plainSeconds / engineSeconds);
    std::printf("failures: %ld\n", failures);

    // user goes out of scope on return, and the next run sets its own.
    CModuleSvcBase::m_pBaseUserInfo = nullptr;
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (!bench::EnterScratchRoot(argv, "ZRPda/Modules")) return 1;
    long requests = argc > 1 ? atol(argv[1]) : 1000;
    if (requests <= 0) requests = 1000;
    oslayer::files::SetModulePath(L"\\ZRPda\\Bench.exe");

    int rc = RunMode(requests, false);
    // The second mode runs even if the first one failed, and a failure in either sets the exit
    // code.
    rc |= RunMode(requests, true);
    bench::RemoveScratchRoot();
    return rc;
}
