// The Bluetooth stack as the device library uses it: an inquiry over the
// name space, pairing by PIN, and a serial port bound to one device.
#include <cstring>
#include <vector>

#include "devices/tests/device_test_util.h"

using namespace devtest;

namespace {

// A 48-bit address held in the low bits of an integer. The parsing test below uses the same value
// in its text forms.
constexpr BT_ADDR kPrinter = 0x0019A1B2C3D4ULL;
constexpr BT_ADDR kScale = 0x00025BFF0001ULL;

struct Found {
    std::wstring name;
    BT_ADDR address;
};

// The inquiry loop of the device library, with its fixed result buffer.
std::vector<Found> Inquire(int* error = nullptr) {
    WSAQUERYSET restrictions{};
    restrictions.dwSize = sizeof restrictions;
    restrictions.dwNameSpace = NS_BTH;
    HANDLE lookup = nullptr;
    // A failed begin yields no lookup to end, so the error is passed on and the list stays empty.
    if (WSALookupServiceBegin(&restrictions, LUP_CONTAINERS, &lookup) != 0) {
        if (error) *error = WSAGetLastError();
        return {};
    }
    std::vector<Found> found;
    // The bytes are read as a WSAQUERYSET holding pointers, so the buffer needs that structure's
    // alignment.
    alignas(8) BYTE buffer[2048];
    for (;;) {
        // The length is both input and output, so it is set back to the full buffer size before
        // each call.
        DWORD length = sizeof buffer;
        auto* results = reinterpret_cast<WSAQUERYSET*>(buffer);
        // Any failure ends the loop. The caller tells a normal end, WSA_E_NO_MORE, from a real
        // fault by the error code.
        if (WSALookupServiceNext(lookup, LUP_RETURN_NAME | LUP_RETURN_ADDR, &length, results) != 0) break;
        auto* address = reinterpret_cast<SOCKADDR_BTH*>(results->lpcsaBuffer->RemoteAddr.lpSockaddr);
        // The name is copied into a string here, because the next pass reuses the buffer it points
        // into.
        found.push_back({results->lpszServiceInstanceName, address->btAddr});
    }
    // Read before the lookup is ended, since that call could change the last error.
    if (error) *error = WSAGetLastError();
    WSALookupServiceEnd(lookup);
    return found;
}

// Describes a client port to the given device: flocal 0 and channel 1, with the rest zero.
PORTEMUPortParams ClientPort(BT_ADDR device) {
    PORTEMUPortParams p{};
    p.channel = 1;
    p.flocal = 0;
    p.device = device;
    return p;
}

int Pair(BT_ADDR address, const std::string& pin) {
    // The PIN is copied because the call takes a pointer to non-const bytes. Its length counts the
    // characters without a terminator.
    std::vector<unsigned char> bytes(pin.begin(), pin.end());
    return BthPairRequest(&address, static_cast<int>(bytes.size()), bytes.data());
}

}  // namespace

TEST(DeviceBluetooth, AnInquiryNeedsTheRadioAndListsTheDevicesInRange) {
    sim::BtAdd({L"Printer QL", kPrinter, "1234"});
    sim::BtAdd({L"", kScale, ""});
    // The last argument puts the device out of range, so the inquiry must find two of the three
    // added here.
    sim::BtAdd({L"Far away", 0x001122334455ULL, "0000", false});
    int error = 0;
    // The radio is still off, so the inquiry fails at its start instead of returning an empty
    // result.
    EXPECT_TRUE(Inquire(&error).empty());
    EXPECT_EQ(error, WSAENETDOWN);

    sim::SetModulePower(L"BCP1:", true);
    std::vector<Found> found = Inquire(&error);
    EXPECT_EQ(error, WSA_E_NO_MORE);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, L"Printer QL");
    EXPECT_EQ(found[0].address, kPrinter);
    EXPECT_EQ(found[1].name, L"") << "a device without a name is found with an empty one";
    EXPECT_EQ(found[1].address, kScale);
}

TEST(DeviceBluetooth, AResultThatDoesNotFitAsksForMoreRoom) {
    sim::SetModulePower(L"BCP1:", true);
    sim::BtAdd({L"Printer QL", kPrinter, "1234"});
    WSAQUERYSET restrictions{};
    restrictions.dwSize = sizeof restrictions;
    restrictions.dwNameSpace = NS_BTH;
    HANDLE lookup = nullptr;
    ASSERT_EQ(WSALookupServiceBegin(&restrictions, LUP_CONTAINERS, &lookup), 0);
    // Room for the bare structure only, with none for the name and address that go behind it.
    alignas(8) BYTE small[sizeof(WSAQUERYSET)];
    DWORD length = sizeof small;
    EXPECT_EQ(WSALookupServiceNext(lookup, LUP_RETURN_NAME | LUP_RETURN_ADDR, &length,
                                   reinterpret_cast<WSAQUERYSET*>(small)),
              SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    // The failed call has raised the length to the size it needs.
    EXPECT_GT(length, sizeof small);
    std::vector<BYTE> enough(length + 16);
    // The buffer has 16 spare bytes, but only the reported length is offered, so that figure has
    // to be enough by itself. Success also shows the failed call did not use up the only device.
    DWORD room = length;
    EXPECT_EQ(WSALookupServiceNext(lookup, LUP_RETURN_NAME | LUP_RETURN_ADDR, &room,
                                   reinterpret_cast<WSAQUERYSET*>(enough.data())),
              0);
    EXPECT_EQ(WSALookupServiceEnd(lookup), 0);
    // The first end removed the lookup, so its handle no longer works.
    EXPECT_EQ(WSALookupServiceEnd(lookup), SOCKET_ERROR);

    // A name space other than NS_BTH is refused at the start.
    restrictions.dwNameSpace = 12;
    EXPECT_EQ(WSALookupServiceBegin(&restrictions, LUP_CONTAINERS, &lookup), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
}

TEST(DeviceBluetooth, PairingTakesTheDevicesPinAndRevokingForgetsIt) {
    sim::BtAdd({L"Printer QL", kPrinter, "1234"});
    sim::BtAdd({L"Far away", 0x001122334455ULL, "0000", false});
    // The PIN is right here, so the radio alone is the cause of the failure.
    EXPECT_EQ(Pair(kPrinter, "1234"), (int)ERROR_SERVICE_NOT_ACTIVE) << "radio off";
    sim::SetModulePower(L"BCP1:", true);
    struct Row {
        BT_ADDR address;
        const char* pin;
        int result;
    };
    // The rows try a wrong PIN, a device out of range with its right PIN, an unknown address and
    // then a good pairing. The good one comes last because the checks below need the printer
    // paired.
    for (Row row : {Row{kPrinter, "0000", (int)ERROR_NOT_AUTHENTICATED}, Row{0x001122334455ULL, "0000", (int)ERROR_DEVICE_NOT_CONNECTED},
                    Row{0x0000DEADBEEFULL, "1234", (int)ERROR_DEVICE_NOT_CONNECTED}, Row{kPrinter, "1234", 0}}) {
        EXPECT_EQ(Pair(row.address, row.pin), row.result) << row.pin;
    }
    EXPECT_TRUE(sim::BtPaired(kPrinter));
    BT_ADDR printer = kPrinter;
    EXPECT_EQ(BthRevokeLinkKey(&printer), 0);
    // Revoking the PIN succeeds even though the link key is already gone, while revoking the link
    // key a second time reports that it was not found.
    EXPECT_EQ(BthRevokePIN(&printer), 0);
    EXPECT_FALSE(sim::BtPaired(kPrinter));
    EXPECT_EQ(BthRevokeLinkKey(&printer), (int)ERROR_NOT_FOUND);
    // An empty PIN is refused as a bad parameter, not as a failed authentication.
    EXPECT_EQ(BthPairRequest(&printer, 0, nullptr), (int)ERROR_INVALID_PARAMETER);
}

TEST(DeviceBluetooth, ASerialPortCarriesDataToItsPairedDevice) {
    sim::SetModulePower(L"BCP1:", true);
    sim::BtAdd({L"Printer QL", kPrinter, "1234"});
    PORTEMUPortParams params = ClientPort(kPrinter);
    HANDLE device = RegisterDevice(L"BSP", 8, L"btd.dll", reinterpret_cast<DWORD_PTR>(&params));
    ASSERT_NE(device, nullptr);
    // The same name can't be registered twice while the first port exists.
    EXPECT_EQ(RegisterDevice(L"BSP", 8, L"btd.dll", reinterpret_cast<DWORD_PTR>(&params)), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_DEVICE_IN_USE);

    DEVMGR_DEVICE_INFORMATION info{};
    info.dwSize = sizeof info;
    HANDLE search = FindFirstDevice(DeviceSearchByLegacyName, L"BSP8:", &info);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    // The search reports the same value RegisterDevice returned, so either one can be used to
    // deregister the port.
    EXPECT_EQ(info.hDevice, device);
    FindClose(search);

    // The port names its peer without connecting.
    {
        // Access 0 opens no session and skips the link check, so this works although the printer
        // is not paired yet.
        Handle query(OpenDriver(L"BSP8:", 0));
        ASSERT_TRUE(query.valid());
        BT_ADDR peer = 0;
        DWORD returned = 0;
        ASSERT_TRUE(DeviceIoControl(query, IOCTL_BLUETOOTH_GET_PEER_DEVICE, nullptr, 0, &peer, sizeof peer, &returned, nullptr));
        EXPECT_EQ(peer, kPrinter);
    }
    // The default access is read and write, which does check the link and so meets the missing
    // pairing.
    EXPECT_EQ(OpenDriver(L"BSP8:"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_AUTHENTICATED) << "not paired yet";
    ASSERT_EQ(Pair(kPrinter, "1234"), 0);
    {
        Handle port(OpenDriver(L"BSP8:"));
        ASSERT_TRUE(port.valid());
        EXPECT_TRUE(Write(port, "! 0 200 200 1\r\n"));
        EXPECT_EQ(sim::SerialPeerReceived(L"BSP8:"), "! 0 200 200 1\r\n");
        // Adding the same address again, now out of range, cuts the link under a port that is
        // already open. The next write has to notice it.
        sim::BtAdd({L"Printer QL", kPrinter, "1234", false});
        EXPECT_FALSE(Write(port, "x"));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_DEVICE_NOT_CONNECTED) << "out of range";
    }

    EXPECT_TRUE(DeactivateDevice(device));
    // Opened with access 0 so that the link can't be the cause: the driver itself is gone.
    EXPECT_EQ(OpenDriver(L"BSP8:", 0), INVALID_HANDLE_VALUE);
    // The id was already deregistered through DeactivateDevice, which does the same work.
    EXPECT_FALSE(DeregisterDevice(device));
    // The name is free for a port to another device.
    PORTEMUPortParams other = ClientPort(kScale);
    EXPECT_NE(RegisterDevice(L"BSP", 8, L"btd.dll", reinterpret_cast<DWORD_PTR>(&other)), nullptr);
    // BSP8 was just taken again, so this call already fails on the name. The next one uses the
    // free index 7, where the unknown library is what fails, and only there is the error code
    // checked.
    EXPECT_EQ(RegisterDevice(L"BSP", 8, L"nothere.dll", reinterpret_cast<DWORD_PTR>(&other)), nullptr);
    EXPECT_EQ(RegisterDevice(L"BSP", 7, L"other.dll", reinterpret_cast<DWORD_PTR>(&other)), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}

TEST(DeviceBluetooth, AddressesParseAsTwelveHexDigits) {
    struct Row {
        const wchar_t* text;
        bool ok;
        ULONGLONG address;
    };
    // Colons and lower case are accepted. A letter beyond F, ten digits and thirteen digits are
    // all refused.
    for (Row row : {Row{L"0019A1B2C3D4", true, kPrinter}, Row{L"00:19:a1:b2:c3:d4", true, kPrinter},
                    Row{L"0019A1B2C3G4", false, 0}, Row{L"0019A1B2C3", false, 0}, Row{L"0019A1B2C3D4E", false, 0}}) {
        ULONGLONG address = 0;
        // The text is narrowed character by character for the failure message, which works because
        // it is plain ASCII.
        EXPECT_EQ(sim::ParseBtAddress(row.text, address), row.ok) << std::string(row.text, row.text + wcslen(row.text));
        if (row.ok) {
            EXPECT_EQ(address, row.address);
        }
    }
}
