// Every forwarding wrapper, once across the table: with no device library it
// gives its fallback without touching the caller's buffers; with a device
// library that lacks one export only that wrapper falls back, and every
// other one reaches its own export with its arguments unchanged.
#include <gtest/gtest.h>

#include <climits>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include <windows.h>

#include "CZrBluetooth.h"
#include "CZrCommon.h"
#include "CZrGPS.h"
#include "CZrNetControl.h"
#include "CZrPDAEquipment.h"
#include "CZrScanner.h"
#include "CZrScreen.h"
#include "CZrWiFi.h"
#include "HardwareTestSupport.h"

namespace {

// Checks the forwarding wrappers by running one table of calls under two conditions: no device
// library, and a fake library that lacks one export. A row holds the call itself as a callable
// returning int, next to the result, recorded call text and buffer state expected of it, so a
// single loop can judge functions of quite different signatures. Each test first decides which
// library is present, then walks the table, resetting the shared buffers before each call.
// GetSimIMSI has tests of its own, because it returns a different code for a missing library than
// for a missing export.
constexpr int kNoResult = INT_MIN;  // the wrapper returns nothing
// Differs from all the fallbacks in the table (0, -1, -90 and kNoResult), so a result of 7 can
// only mean that the call got through to the fake library.
constexpr int kFakeAnswer = 7;       // what every export of the stand-in returns
// Two rows share this export, CZrNetControl::GetWlanSignalStrength and
// CZrWiFi::ZrGetWlanSignalStrength, and both must fall back to -90 when it is missing.
constexpr const char* kMissingExport = "GetWlanSignalStrength";
// Kept as a std::wstring so that comparing it with a buffer compares the text; two plain wchar_t
// pointers would compare addresses.
const std::wstring kUntouched = L"untouched";

// Three caller buffers: `out`, and two more for GetGpsCoord.
struct Buffers {
    // The arrays start out uninitialized, so Reset has to run before Untouched is asked or a
    // wrapper is called.
    wchar_t out[1024];
    wchar_t second[256];
    wchar_t third[256];
    // Writes the nine letters and the terminator at the start of each buffer and leaves the rest
    // as it was. That is enough, since Untouched reads no further than the terminator.
    void Reset() {
        for (wchar_t* b : {out, second, third}) wcscpy(b, kUntouched.c_str());
    }
    // True only if all three buffers still hold the text; a change to one of them makes it false.
    // For a wrapper that takes just `out`, the other two stay as Reset left them.
    bool Untouched() const { return kUntouched == out && kUntouched == second && kUntouched == third; }
};

// One wrapper and what is expected of it. The wrapper name only labels failures, while exportName
// decides in the second test whether the fallback is due. Several wrappers may name the same
// export, as the CZrWiFi rows do with those of CZrNetControl.
struct Row {
    const char* wrapper;
    const char* exportName;
    // The result when the export can't be reached. It is kNoResult for wrappers that return
    // nothing, and the second test also uses that value to recognise them.
    int fallback;
    // Input arguments appear in the text, so a swapped or altered argument shows: BTConnect must
    // leave "BTConnect(0019A1B2C3D4,1234)". Output buffers don't appear, so the row of BTSearch
    // reads "BTSearch()".
    const wchar_t* fakeCall;  // the stand-in's record of the call
    // Whether the fake export changes at least one buffer. Taking a buffer is not enough: CloseGPS
    // is handed `out` and still has false here.
    bool writesBuffers;
    // Results of the wrappers are converted to int here, so all rows can be compared in the same
    // way.
    std::function<int(Buffers&)> call;
};

// Adapts a call without a result to the table. The returned function makes the call and then
// answers kNoResult, which makes the result check pass in both tests; what such a row really
// proves comes from the recorded call and the buffers.
template <class F>
std::function<int(Buffers&)> Void(F f) {
    // f is captured by copy because the returned function is kept in the table long after this
    // parameter is gone.
    return [f](Buffers& b) {
        f(b);
        return kNoResult;
    };
}

// Built on the first call and shared by both tests afterwards. The rows are constant and their
// callables hold no state, so one test can't influence the other through the table.
const std::vector<Row>& Table() {
    // Read a row as wrapper, export, fallback, recorded call, buffers written, call. BTConnect,
    // for instance, must give -1 with no library; with the fake one it must give 7, leave its two
    // arguments in the record and keep the buffers as they were. A new wrapper needs only a new
    // row, with an argument that can be recognised in the record.
    static const std::vector<Row> rows = {
        {"CZrBluetooth::BthPowerOn", "BthPowerOn", 0, L"BthPowerOn()", false, [](Buffers&) { return CZrBluetooth::BthPowerOn(); }},
        {"CZrBluetooth::BthPowerOff", "BthPowerOff", 0, L"BthPowerOff()", false, [](Buffers&) { return CZrBluetooth::BthPowerOff(); }},
        {"CZrBluetooth::GetBthCom", "GetBthCom", -1, L"GetBthCom()", false, [](Buffers&) { return CZrBluetooth::GetBthCom(); }},
        {"CZrBluetooth::BTSearch", "BTSearch", -1, L"BTSearch()", true, [](Buffers& b) { return CZrBluetooth::BTSearch(b.out); }},
        {"CZrBluetooth::BTConnect", "BTConnect", -1, L"BTConnect(0019A1B2C3D4,1234)", false,
         [](Buffers&) { return CZrBluetooth::BTConnect(L"0019A1B2C3D4", L"1234"); }},
        {"CZrBluetooth::BTDisconnect", "BTDisconnect", -1, L"BTDisconnect()", false, [](Buffers&) { return CZrBluetooth::BTDisconnect(); }},

        {"CZrCommon::InputMethods", "InputMethods", 0, L"InputMethods(1)", false, [](Buffers&) { return CZrCommon::InputMethods(1); }},
        {"CZrCommon::SwitchInputMethods", "SwitchInputMethods", 0, L"SwitchInputMethods(0)", false,
         [](Buffers&) { return CZrCommon::SwitchInputMethods(0); }},
        {"CZrCommon::HideInputMethods", "HideInputMethods", 0, L"HideInputMethods()", false, [](Buffers&) { return CZrCommon::HideInputMethods(); }},
        {"CZrCommon::GetPowerleavings", "GetPowerleavings", 0, L"GetPowerleavings()", false,
         [](Buffers&) {
             // A local of the type the wrapper wants. It lies outside Buffers, so what the call
             // stores in it is not checked; only the result and the recorded call are.
             unsigned short percent = 0;
             return CZrCommon::GetPowerleavings(&percent);
         }},
        {"CZrCommon::SetSystemVolume", "SetSystemVolume", 0, L"SetSystemVolume(3)", false, [](Buffers&) { return CZrCommon::SetSystemVolume(3); }},
        {"CZrCommon::SetSystemBacklight", "SetSystemBacklight", 0, L"SetSystemBacklight(5)", false,
         [](Buffers&) { return CZrCommon::SetSystemBacklight(5); }},

        {"CZrGPS::OpenGPS", "OpenGPS", 0, L"OpenGPS()", true, [](Buffers& b) { return CZrGPS::OpenGPS(b.out); }},
        {"CZrGPS::CloseGPS", "CloseGPS", 0, L"CloseGPS()", false, [](Buffers& b) { return CZrGPS::CloseGPS(b.out); }},
        {"CZrGPS::GetGpsCoord", "GetGpsCoord", 0, L"GetGpsCoord()", true,
         [](Buffers& b) { return CZrGPS::GetGpsCoord(b.out, b.second, b.third); }},
        {"CZrGPS::IsGpsAlive", "IsGpsAlive", 0, L"IsGpsAlive()", false, [](Buffers&) { return CZrGPS::IsGpsAlive(); }},

        {"CZrNetControl::GetWlanPowerStatus", "GetWlanPowerStatus", 0, L"GetWlanPowerStatus()", false,
         [](Buffers&) { return CZrNetControl::GetWlanPowerStatus(); }},
        {"CZrNetControl::EnableWlan", "EnableWlan", 0, L"EnableWlan()", false, [](Buffers&) { return CZrNetControl::EnableWlan(); }},
        {"CZrNetControl::DisableWlan", "DisableWlan", 0, L"DisableWlan()", false, [](Buffers&) { return CZrNetControl::DisableWlan(); }},
        {"CZrNetControl::ConnectWlan", "ConnectWlan", 0, L"ConnectWlan()", false, [](Buffers&) { return CZrNetControl::ConnectWlan(); }},
        {"CZrNetControl::GetWlanSignalStrength", "GetWlanSignalStrength", -90, L"GetWlanSignalStrength()", false,
         [](Buffers&) { return CZrNetControl::GetWlanSignalStrength(); }},
        {"CZrNetControl::CheckNetworkStat", "CheckNetworkStat", 0, L"CheckNetworkStat()", false,
         [](Buffers&) { return CZrNetControl::CheckNetworkStat(); }},
        {"CZrNetControl::GetGsmPowerStatus", "GetGsmPowerStatus", 0, L"GetGsmPowerStatus()", false,
         [](Buffers&) { return CZrNetControl::GetGsmPowerStatus(); }},
        {"CZrNetControl::EnableGsmModule", "EnableGsmModule", 0, L"EnableGsmModule()", false,
         [](Buffers&) { return CZrNetControl::EnableGsmModule(); }},
        {"CZrNetControl::DisableGsmModule", "DisableGsmModule", 0, L"DisableGsmModule()", false,
         [](Buffers&) { return CZrNetControl::DisableGsmModule(); }},
        {"CZrNetControl::ConnectGprs", "ConnectGprs", 0, L"ConnectGprs(GPRS)", false, [](Buffers&) { return CZrNetControl::ConnectGprs(L"GPRS"); }},
        {"CZrNetControl::GetGprsStatus", "GetGprsStatus", 0, L"GetGprsStatus(GPRS)", false,
         [](Buffers&) { return CZrNetControl::GetGprsStatus(L"GPRS"); }},
        {"CZrNetControl::DisConnectGprs", "DisConnectGprs", kNoResult, L"DisConnectGprs(GPRS)", false,
         Void([](Buffers&) { CZrNetControl::DisConnectGprs(L"GPRS"); })},
        {"CZrNetControl::GetGsmSignalStrength", "GetGsmSignalStrength", -1, L"GetGsmSignalStrength()", false,
         [](Buffers&) { return CZrNetControl::GetGsmSignalStrength(); }},
        {"CZrNetControl::GetAvailableNetworkType", "GetAvailableNetworkType", -1, L"GetAvailableNetworkType()", false,
         [](Buffers&) { return CZrNetControl::GetAvailableNetworkType(); }},
        {"CZrNetControl::SetNetworkType", "SetNetworkType", 0, L"SetNetworkType(2)", false, [](Buffers&) { return CZrNetControl::SetNetworkType(2); }},
        {"CZrNetControl::OpenNetwork", "OpenNetwork", 0, L"OpenNetwork()", false, [](Buffers&) { return CZrNetControl::OpenNetwork(); }},
        {"CZrNetControl::CloseNetwork", "CloseNetwork", 0, L"CloseNetwork()", false, [](Buffers&) { return CZrNetControl::CloseNetwork(); }},
        {"CZrNetControl::IsNetworkAlive", "IsNetworkAlive", 0, L"IsNetworkAlive()", false, [](Buffers&) { return CZrNetControl::IsNetworkAlive(); }},
        {"CZrNetControl::GetSignStrength", "GetSignStrength", -1, L"GetSignStrength()", false,
         [](Buffers&) { return CZrNetControl::GetSignStrength(); }},
        {"CZrNetControl::SetTargetIP", "SetTargetIP", 0, L"SetTargetIP(127.0.0.1)", false,
         [](Buffers&) { return CZrNetControl::SetTargetIP(L"127.0.0.1"); }},

        {"CZrWiFi::ZrGetWlanPowerStatus", "GetWlanPowerStatus", 0, L"GetWlanPowerStatus()", false,
         [](Buffers&) { return CZrWiFi::ZrGetWlanPowerStatus(); }},
        {"CZrWiFi::ZrEnableWlan", "EnableWlan", 0, L"EnableWlan()", false, [](Buffers&) { return CZrWiFi::ZrEnableWlan(); }},
        {"CZrWiFi::ZrDisableWlan", "DisableWlan", 0, L"DisableWlan()", false, [](Buffers&) { return CZrWiFi::ZrDisableWlan(); }},
        {"CZrWiFi::ZrConnectWlan", "ConnectWlan", 0, L"ConnectWlan()", false, [](Buffers&) { return CZrWiFi::ZrConnectWlan(); }},
        {"CZrWiFi::ZrGetWlanSignalStrength", "GetWlanSignalStrength", -90, L"GetWlanSignalStrength()", false,
         [](Buffers&) { return CZrWiFi::ZrGetWlanSignalStrength(); }},
        {"CZrWiFi::ZrCheckNetworkStat", "CheckNetworkStat", 0, L"CheckNetworkStat()", false,
         [](Buffers&) { return CZrWiFi::ZrCheckNetworkStat(); }},

        {"CZrPDAEquipment::GetDeviceID", "GetDeviceID", kNoResult, L"GetDeviceID()", true,
         Void([](Buffers& b) { CZrPDAEquipment::GetDeviceID(b.out); })},
        {"CZrPDAEquipment::GetDeviceType", "GetDeviceType", kNoResult, L"GetDeviceType()", true,
         Void([](Buffers& b) { CZrPDAEquipment::GetDeviceType(b.out); })},
        {"CZrPDAEquipment::GetCapVKey", "GetCapVKey", 0, L"GetCapVKey()", false,
         [](Buffers&) {
             // Local to the row, so the test judges the result and the recorded call but not the
             // key code.
             int key = 0;
             return CZrPDAEquipment::GetCapVKey(key);
         }},
        {"CZrPDAEquipment::GetCapStatus", "GetCapStatus", -1, L"GetCapStatus()", false,
         [](Buffers&) { return CZrPDAEquipment::GetCapStatus(); }},
        {"CZrPDAEquipment::SetCapStatus", "SetCapStatus", 0, L"SetCapStatus(2)", false,
         [](Buffers&) { return CZrPDAEquipment::SetCapStatus(2); }},

        {"CZrScanner::StartEngine", "StartEngine", 0, L"StartEngine()", false, [](Buffers&) { return CZrScanner::StartEngine(); }},
        {"CZrScanner::StartScan", "StartScan", 0, L"StartScan()", false, [](Buffers&) { return CZrScanner::StartScan(); }},
        {"CZrScanner::GetBarcode", "GetBarcode", 0, L"GetBarcode()", true, [](Buffers& b) { return CZrScanner::GetBarcode(b.out); }},
        {"CZrScanner::StopScan", "StopScan", 0, L"StopScan()", false, [](Buffers&) { return CZrScanner::StopScan(); }},
        {"CZrScanner::StopEngine", "StopEngine", kNoResult, L"StopEngine()", false, Void([](Buffers&) { CZrScanner::StopEngine(); })},
        {"CZrScanner::GetScannerVKey", "GetScannerVKey", -1, L"GetScannerVKey()", false,
         [](Buffers&) {
             // As with the other key query, the value written here is dropped after the call.
             unsigned long key = 0;
             return CZrScanner::GetScannerVKey(&key);
         }},

        {"CZrScreen::StartScreenLock", "StartScreenLock", 0, L"StartScreenLock(30)", false,
         [](Buffers&) { return CZrScreen::StartScreenLock(30); }},
        {"CZrScreen::StopScreenLock", "StopScreenLock", kNoResult, L"StopScreenLock()", false,
         Void([](Buffers&) { CZrScreen::StopScreenLock(); })},
    };
    return rows;
}

// Goes through the table with no library to load and expects the fallback from each row, for
// example -90 from both signal strength wrappers and -1 from GetBthCom. It then makes the library
// appear and checks that the next call finds it.
TEST(WrapperTable, WithoutTheDeviceLibraryEveryWrapperFallsBack) {
    // Has to come before the first wrapper call, as the whole loop depends on no library being
    // found.
    hwtest::HideImageDevice();
    // BthPowerOn reports its failure in a message box, and this answers it in place of a user.
    oslayer::dialog::SetAutoAnswer({IDOK});
    Buffers b;
    for (const Row& row : Table()) {
        SCOPED_TRACE(row.wrapper);
        b.Reset();
        EXPECT_EQ(row.call(b), row.fallback);
        // A wrapper that cleared the caller's buffer before finding out that there is no library
        // would fail here.
        EXPECT_TRUE(b.Untouched());
    }
    // Asked after the loop, so it also shows that none of the calls above left a library loaded.
    EXPECT_EQ(CHardware::GetDllHinstance(), nullptr);

    // Only the radio's power-on tells the user.
    std::vector<oslayer::dialog::BoxRecord> boxes = oslayer::dialog::BoxLog();
    // An assertion rather than an expectation, because boxes[0] is read next and must exist. The
    // exact count also shows that the other wrappers failed silently.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"BthPowerOn得到地址失败");
    EXPECT_EQ(boxes[0].caption, L"蓝牙错误");

    // No back-off: the next call loads the library that has appeared since.
    hwtest::PlaceFakeDevice();
    // The earlier failures must not be remembered: the same process now gets 7 from StartScan,
    // where the table run got 0.
    EXPECT_EQ(CZrScanner::StartScan(), kFakeAnswer);
    EXPECT_NE(CHardware::GetDllHinstance(), nullptr);
}

// Runs the table against the fake library. Rows whose export is missing must fall back without any
// export being called in their place, and the remaining rows must return the answer and leave the
// expected record.
TEST(WrapperTable, WithOneExportMissingOnlyItsWrappersFallBack) {
    hwtest::PlaceFakeDevice();
    oslayer::dialog::SetAutoAnswer({IDOK});
    // Establishes that the library is loaded before the loop starts. A fallback seen below then
    // comes from the missing export and not from a missing library.
    ASSERT_NE(CHardware::GetDllHinstance(), nullptr);
    Buffers b;
    for (const Row& row : Table()) {
        SCOPED_TRACE(row.wrapper);
        b.Reset();
        // Clears the record of the previous row. Without it, a wrapper that called nothing would
        // still show the last call, and the check for an empty record would have no meaning.
        hwtest::FakeReset();
        int result = row.call(b);
        // Converted to std::string to compare the characters; the two const char pointers need not
        // be equal for equal text.
        if (std::string(row.exportName) == kMissingExport) {
            EXPECT_EQ(result, row.fallback);
            // An empty record shows that the wrapper did not turn to some other export when its
            // own was absent.
            EXPECT_EQ(hwtest::FakeLastCall(), L"");
            // The checks below describe a call that arrived, so they don't apply to this row.
            continue;
        }
        // StopEngine and the other wrappers without a result give kNoResult even when the call
        // succeeds; the record on the next line is what tells success from fallback for them.
        EXPECT_EQ(result, row.fallback == kNoResult ? kNoResult : kFakeAnswer);
        EXPECT_EQ(hwtest::FakeLastCall(), row.fakeCall);
        // Works in both directions: rows marked true must have changed a buffer, and rows marked
        // false must have left all three alone. For GetGpsCoord one changed buffer out of three is
        // enough.
        EXPECT_EQ(b.Untouched(), !row.writesBuffers);
    }
    // With the library loaded, BthPowerOn has no failure to report, so the answer prepared above
    // is never used.
    EXPECT_TRUE(oslayer::dialog::BoxLog().empty());
}

// A missing library gives -2 and leaves the buffer alone; a library with the export gives 1 and
// the number. The third case, a library without the export, needs another library and is covered
// by the next test.
TEST(WrapperTable, SimImsiTellsAMissingLibraryFromAMissingExport) {
    // One buffer serves both halves, so the text from the start must survive the failed call
    // before the successful one replaces it.
    wchar_t imsi[32] = L"untouched";
    {
        hwtest::HideImageDevice();
        EXPECT_EQ(CZrPDAEquipment::GetSimIMSI(imsi), -2);
        EXPECT_STREQ(imsi, L"untouched");
    }
    // Placed only after the failed call, so the second call also shows that the first failure
    // doesn't stick.
    hwtest::PlaceFakeDevice();
    EXPECT_EQ(CZrPDAEquipment::GetSimIMSI(imsi), 1);
    EXPECT_STREQ(imsi, L"460001234567890");
}

// Uses the device library from the build instead of the fake one. The -1 means that the library
// was loaded but lacks the export; a library that could not be loaded would give -2.
TEST(WrapperTable, TheShippedDeviceLibraryHasNoSimImsi) {
    // Skipping leaves the test here, so a build without this library doesn't report the -2 as a
    // failure.
    if (!hwtest::RealDeviceBuilt()) GTEST_SKIP() << "ZRDevice.dll not built";
    wchar_t imsi[32] = L"untouched";
    EXPECT_EQ(CZrPDAEquipment::GetSimIMSI(imsi), -1);
    EXPECT_STREQ(imsi, L"untouched");
}

}  // namespace
