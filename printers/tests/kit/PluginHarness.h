// What the plug-in tests share: a plug-in loaded the way a business module
// loads it (dlopen with RTLD_LOCAL, functions bound by name), a serial port
// whose other end the test holds, and the printer emulators of testpeers/.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "PrinterPlugin.h"

namespace printertest {

// "1C 4C 70 10 00" -> the bytes; also takes 'text' pieces: "1C 4C 74 'AB' 00".
std::string Bytes(const std::string& text);
// The bytes as "1C 4C 70 ...", for readable failures.
std::string Hex(const std::string& bytes);

class Plugin {
public:
    explicit Plugin(const std::string& file);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    void* Symbol(const char* name) const;
    template <class F>
    F Fn(const char* name) const {
        return reinterpret_cast<F>(Symbol(name));
    }

private:
    void* handle_ = nullptr;
};

// The contract's functions of one plug-in, bound by name.
struct Contract {
    explicit Contract(const Plugin& p)
        : Init(p.Fn<prn_Init_t>("prn_Init")),
          DeInit(p.Fn<prn_DeInit_t>("prn_DeInit")),
          PageSetup(p.Fn<prn_PageSetup_t>("prn_PageSetup")),
          PageClear(p.Fn<prn_PageClear_t>("prn_PageClear")),
          PageGetCanvas(p.Fn<prn_PageGetCanvas_t>("prn_PageGetCanvas")),
          DrawText(p.Fn<prn_DrawText_t>("prn_DrawText")),
          DrawLine(p.Fn<prn_DrawLine_t>("prn_DrawLine")),
          DrawBarcode(p.Fn<prn_DrawBarcode_t>("prn_DrawBarcode")),
          PagePrint(p.Fn<prn_PagePrint_t>("prn_PagePrint")),
          PrinterStatus(p.Fn<prn_PrinterStatus_t>("prn_PrinterStatus")) {}
    prn_Init_t Init;
    prn_DeInit_t DeInit;
    prn_PageSetup_t PageSetup;
    prn_PageClear_t PageClear;
    prn_PageGetCanvas_t PageGetCanvas;
    prn_DrawText_t DrawText;
    prn_DrawLine_t DrawLine;
    prn_DrawBarcode_t DrawBarcode;
    prn_PagePrint_t PagePrint;
    prn_PrinterStatus_t PrinterStatus;
};

// A port with an in-memory line: the test reads what the plug-in wrote and
// puts the printer's answers on the line.
class PipePort {
public:
    explicit PipePort(const wchar_t* name = L"BSP1:");
    ~PipePort();
    HANDLE handle() const { return handle_; }
    std::string Take();
    void Answer(const std::string& bytes);
    bool StillUsable();

private:
    std::wstring name_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// A printer emulator of testpeers/printers on a pty, attached to a port of
// the terminal. Finish() ends the session and gives the emulator's verdict.
class Emulator {
public:
    // With openPort false the pty is only attached to "BTC1:", for a caller
    // that opens the port itself.
    Emulator(const std::string& language, const std::string& name, const std::vector<std::string>& args = {},
             bool openPort = true);
    ~Emulator();
    HANDLE port() const { return port_; }
    // With "--tcp" among the arguments: the loopback port it listens on.
    int tcpPort() const { return tcpPort_; }
    // Closes the port, lets the emulator render, returns its exit code.
    int Finish();
    const std::string& Report() const { return report_; }
    std::string PngPath() const { return base_ + ".png"; }
    std::string ListingPath() const { return base_ + ".txt"; }

private:
    int pid_ = -1;
    int toPeer_ = -1;
    int fromPeer_ = -1;
    int tcpPort_ = 0;
    HANDLE port_ = INVALID_HANDLE_VALUE;
    std::string base_;
    std::string report_;
};

// Runs an emulator over captured bytes (--decode); its exit code, 0 when
// every command had its shape. The PNG and listing go to OutputDir()/name.*.
int Decode(const std::string& language, const std::string& name, const std::string& bytes,
           const std::vector<std::string>& args = {});

// The symbols zbarimg reads from a PNG, one "TYPE:data" each.
std::vector<std::string> ReadBarcodes(const std::string& png);

// Folder for the PNGs and listings a person looks at.
std::string OutputDir();

}  // namespace printertest
