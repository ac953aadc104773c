// Bluetooth through the exports: the search listing, pairing BSP8: with a
// device by its address text, and dropping it again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZRDevice.h"
#include "oslayer/clock.h"
#include "oslayer/debug.h"
#include "oslayer/devices.h"
#include "oslayer/devicesim.h"
#include "oslayer/files.h"
#include "oslayer/kernel.h"

namespace sim = oslayer::devicesim;

namespace {

// An address is 48 bits, so its text is twelve hexadecimal digits. The scale's value fills only
// the last four of them, which shows that the listing pads with zeros: 0xABCD must come out as
// "00000000abcd".
constexpr ULONGLONG kPrinter = 0x0019A1B2C3D4ULL;
constexpr ULONGLONG kScale = 0x00000000ABCDULL;

// The radio's restarts wait seconds: a hundred times faster here.
struct FastClock {
    FastClock() { oslayer::clock::SetScale(0.01); }
    // Undone in the destructor, so a test that leaves early through an ASSERT does not pass its
    // fast clock on to the next one.
    ~FastClock() { oslayer::clock::SetScale(1.0); }
};

// The base is built first and destroyed last, so the clock is fast for as long as a test uses the
// radio.
struct Radio : FastClock {
    Radio() {
        sim::SetModulePower(L"BCP1:", true);
        sim::BtAdd({L"Printer A", kPrinter, "1234"});
        sim::BtAdd({L"Scale", kScale, "0000"});
    }
};

// The remote device BSP8: serves, 0 when there is no such port.
ULONGLONG PortPeer() {
    // Access 0 with full sharing asks only for a query handle, so the look at the port claims no
    // read or write access.
    HANDLE port = CreateFile(L"BSP8:", 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) return 0;
    BT_ADDR peer = 0;
    DWORD returned = 0;
    // The call's result is not checked: if it fails, peer keeps its 0 and the caller sees the same
    // answer as for a port that is not there.
    DeviceIoControl(port, IOCTL_BLUETOOTH_GET_PEER_DEVICE, nullptr, 0, &peer, sizeof peer, &returned, nullptr);
    CloseHandle(port);
    return peer;
}

// Unlike PortPeer, this asks for read and write access without sharing, as a program that uses the
// line would. The handle is closed at once, or it would stand in the way of the next open.
bool PortOpensForData() {
    HANDLE port = CreateFile(L"BSP8:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) return false;
    CloseHandle(port);
    return true;
}

// BTSearch expects room for 1024 wide characters. The fill character shows afterwards which places
// were written.
std::vector<wchar_t> Listing(wchar_t fill = L'#') { return std::vector<wchar_t>(1024, fill); }

}  // namespace

TEST(Bluetooth, AddressTexts) {
    Radio radio;
    struct Row {
        const wchar_t* address;
        int result;
    };
    const Row rows[] = {
        {L"0019A1B2C3D4", 0},
        {L"0019a1b2c3d4", 0},
        {L"0019A1B2C3D4 Printer A", 0},  // a blank may follow
        {L"0019A1B2C3G4", -1},           // G is no hexadecimal digit
        {L"0019A1B2C3D", -1},
        {L"0019A1B2C3D45", -1},
        {L"0019A1B2C3D4-", -1},
        {L"00:19:A1:B2:C3:D4", -1},
        {L"", -1},
        {nullptr, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address ? row.address : L"(null)");
        EXPECT_EQ(BTConnect(row.address, L"1234"), row.result);
        EXPECT_EQ(sim::BtPaired(kPrinter), row.result == 0);
        // Dropping the pairing after each row keeps a success from leaking into the next one,
        // where BtPaired must be false. It also shows that a disconnect after a refused address
        // still gives 0.
        EXPECT_EQ(BTDisconnect(), 0);
        EXPECT_FALSE(sim::BtPaired(kPrinter));
    }
    EXPECT_EQ(BTConnect(L"0019A1B2C3D4", nullptr), -1);
}

TEST(Bluetooth, ConnectBindsThePortAndPairs) {
    Radio radio;
    // Only lines traced from here on are searched at the end.
    oslayer::debug::ClearTrace();
    EXPECT_EQ(BTConnect(L"0019A1B2C3D4", L"1234"), 0);
    EXPECT_EQ(PortPeer(), kPrinter);
    EXPECT_TRUE(sim::BtPaired(kPrinter));
    EXPECT_TRUE(PortOpensForData());

    // The same device again: the port stays, the pairing is renewed.
    EXPECT_EQ(BTConnect(L"0019a1b2c3d4", L"1234"), 0);
    EXPECT_EQ(PortPeer(), kPrinter);

    // Another device takes the port over.
    EXPECT_EQ(BTConnect(L"00000000ABCD", L"0000"), 0);
    EXPECT_EQ(PortPeer(), kScale);
    EXPECT_TRUE(sim::BtPaired(kScale));

    for (const std::wstring& line : oslayer::debug::Trace()) {
        EXPECT_EQ(line.find(L"1234"), std::wstring::npos) << "the PIN is never traced";
        // The scale's address text also contains "0000", so this fails as well if a line carries
        // that address in full.
        EXPECT_EQ(line.find(L"0000"), std::wstring::npos);
    }
}

TEST(Bluetooth, AFailedPairingLeavesTheOldPortGone) {
    Radio radio;
    ASSERT_EQ(BTConnect(L"0019A1B2C3D4", L"1234"), 0);
    EXPECT_EQ(BTConnect(L"00000000ABCD", L"9999"), -1) << "wrong PIN";
    // Only the printer is ruled out here; the next check demands that the port does not open for
    // data, whatever peer it might still name.
    EXPECT_NE(PortPeer(), kPrinter);
    EXPECT_FALSE(PortOpensForData());
    EXPECT_FALSE(sim::BtPaired(kScale));
}

TEST(Bluetooth, DisconnectDropsThePortAndThePairing) {
    Radio radio;
    ASSERT_EQ(BTConnect(L"0019A1B2C3D4", L"1234"), 0);
    EXPECT_EQ(BTDisconnect(), 0);
    EXPECT_EQ(PortPeer(), 0u);
    EXPECT_FALSE(sim::BtPaired(kPrinter));
    // The call can be repeated: with no port and no pairing it still reports 0.
    EXPECT_EQ(BTDisconnect(), 0) << "nothing left to drop";
}

TEST(Bluetooth, TheRadioMustBeOn) {
    // Radio is not used because it would switch the module on. The device is in range and the PIN
    // is right, so power alone explains the -2, which differs from the -1 for a bad address or
    // PIN.
    FastClock fast;
    sim::BtAdd({L"Printer A", kPrinter, "1234"});
    EXPECT_EQ(BTConnect(L"0019A1B2C3D4", L"1234"), -2);
    std::vector<wchar_t> out = Listing();
    EXPECT_EQ(BTSearch(out.data()), -2);
    EXPECT_EQ(out[0], L'#') << "the text is not touched";

    EXPECT_EQ(BthPowerOn(), 1);
    EXPECT_TRUE(sim::ModulePower(L"BCP1:"));
    EXPECT_EQ(BthPowerOff(), 1);
    EXPECT_FALSE(sim::ModulePower(L"BCP1:"));
}

TEST(Bluetooth, SearchListsNamedDevicesOneLineEach) {
    Radio radio;
    sim::BtAdd({L"", 0x112233445566ULL, "1"});  // no name: not listed
    // This one has a name, but its last field is false and the expected text leaves it out, so two
    // of the four devices count.
    sim::BtAdd({L"Far", 0x665544332211ULL, "1", false});
    std::vector<wchar_t> out = Listing();
    EXPECT_EQ(BTSearch(out.data()), 2);
    EXPECT_STREQ(out.data(), L"(Printer A)0019a1b2c3d4\n(Scale)00000000abcd\n");
    EXPECT_TRUE(sim::ModulePower(L"BCP1:")) << "the radio was restarted, not left off";
}

TEST(Bluetooth, SearchWritesOnlyWholeLinesThatFit) {
    Radio radio;
    sim::BtRemove(kPrinter);
    sim::BtRemove(kScale);
    // Each line: "(" + 30 characters + ")" + 12 digits + "\n" = 45; 22 fit in 1023.
    for (ULONGLONG i = 0; i < 40; ++i) {
        std::wstring name(30, static_cast<wchar_t>(L'A' + i % 26));
        // The letters repeat after 26 devices, but the addresses all differ, so no two entries are
        // the same device.
        sim::BtAdd({name, 0x0000A0000000ULL + i, "1"});
    }
    std::vector<wchar_t> out = Listing();
    // 22 lines take 990 characters; a 23rd would need 1035, more than the 1023 left beside the
    // terminator. The result counts the lines written, not the 40 devices present.
    EXPECT_EQ(BTSearch(out.data()), 22);
    std::wstring text(out.data());
    EXPECT_EQ(text.size(), 22u * 45u);
    EXPECT_EQ(text.back(), L'\n');
    // Index 990 holds the terminator and 991 must be untouched, so neither part of a further line
    // nor padding was written.
    EXPECT_EQ(out[text.size() + 1], L'#');
}

TEST(Bluetooth, ANameCannotBreakTheListing) {
    Radio radio;
    // The scale's address is freed first, so that the oddly named device is the only one to hold
    // it.
    sim::BtRemove(kScale);
    sim::BtAdd({L"Evil\n(Fake)", kScale, "1"});
    std::vector<wchar_t> out = Listing();
    EXPECT_EQ(BTSearch(out.data()), 2);
    // A line break ends an entry, so the one inside the name must become a blank. Parentheses
    // stay, and the address is still the last twelve characters of its line.
    EXPECT_STREQ(out.data(), L"(Printer A)0019a1b2c3d4\n(Evil (Fake))00000000abcd\n");
}

TEST(Bluetooth, SearchThatCannotBeginGivesMinusOne) {
    Radio radio;
    // The module has power here, so the failure is told apart from the -2 of a radio that is off.
    sim::SetDriverState(L"BTSTACK", sim::DriverState::Failing);
    std::vector<wchar_t> out = Listing();
    EXPECT_EQ(BTSearch(out.data()), -1);
}

TEST(Bluetooth, SerialPortName) {
    EXPECT_EQ(GetBthCom(), 18);
    wchar_t name[6] = {};
    // "BSP8:" is five characters and needs a sixth place for its terminator.
    EXPECT_EQ(GetBthComName(name, 5), nullptr);
    EXPECT_EQ(GetBthComName(name, 6), name);
    EXPECT_STREQ(name, L"BSP8:");
    EXPECT_EQ(GetBthComName(nullptr, 6), nullptr);
}
