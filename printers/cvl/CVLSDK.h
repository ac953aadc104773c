// CVL's printer device object: the port, what is known about the printer,
// the ESC/POS command layer, barcodes and images, and the magnetic-stripe
// reader. One object per process, used from the caller's thread (and by the
// reader's thread while a card read is armed).
#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <string_view>
#include <thread>

namespace cvl {

// Result codes.
constexpr int kOk = 0;
constexpr int kPortNotOpened = -101;
constexpr int kNotIdentified = -105;
constexpr int kWrongMode = -107;
constexpr int kBadValue = -108;
constexpr int kNoBuffer = -109;
constexpr int kWriteIncomplete = -300;
constexpr int kNoAnswer = -301;
constexpr int kImageNotLoaded = -400;
constexpr int kBadBarcodeData = -500;
constexpr int kBarcodeNotSupported = -501;
constexpr int kReaderNotArmed = -602;
constexpr int kNoCardData = -603;

// State bits.
constexpr int kPaperEnd = 0x01;
// State bits are separate powers of two, so cCheckPrinter can report several at once: cover open
// together with paper end gives 0x03.
constexpr int kCoverOpen = 0x02;
// cCheckPrinter logs this bit when it finds it set and then clears the whole state word, so the
// bit does not survive a printer check.
constexpr int kReaderArmed = 0x08;
constexpr int kPrintHeadWarning = 0x10;
constexpr int kArmingFailed = 0x20;
// The value state_ starts with. It counts as a non-zero state, so commands log a status line until
// something replaces it.
constexpr int kNotOpened = 0x40;

constexpr int kTrackBytes = 120;
// Equal to three times kTrackBytes, 3 x 120 = 360.
constexpr int kFullTrackBytes = 360;
constexpr int kEncryptedBytes = 286;

class CVLSDK {
public:
    CVLSDK();
    ~CVLSDK();
    // A copy would hold the same raw port, event and socket handles as the original, and the
    // std::thread member cannot be copied at all.
    CVLSDK(const CVLSDK&) = delete;
    CVLSDK& operator=(const CVLSDK&) = delete;

    // ---- Transport and identification
    int Write(std::string_view block);
    // Callers in the command layer compare the result with n and treat any other value as a
    // missing answer.
    int Read(void* buffer, int n, bool singleAttempt);
    // The reader thread's reads: only what has arrived, so that a port set
    // to wait for whole blocks never holds the thread past its stop flag.
    int ReaderRead(void* buffer, int n, bool singleAttempt) { return Read(buffer, n, singleAttempt, true); }
    int tovrikPrinterOpen(HANDLE port);
    int OpenCheck();
    int ModelCheck();
    int VersionCheck();
    int PortCheckAndSave(const std::string& port);
    int cPrinterOpen(const std::string& port, int baudFlag, int timeout);
    int OpenPort();
    int OpenEthernetPort();
    int ClosePort();
    int CloseDevice();
    // Drops the handle without closing it. The port name, model and remembered attributes stay as
    // they were, so whoever owns the handle still has to close it.
    void ForgetPort() { port_ = nullptr; }

    int model() const { return model_; }
    int firmware() const { return firmware_; }
    int timeout() const { return timeout_; }
    int portKind() const { return portKind_; }
    int baudRate() const { return baudRate_; }
    int networkPort() const { return networkPort_; }
    const std::string& portName() const { return portName_; }
    const std::string& networkAddress() const { return address_; }

    // ---- Command layer
    int cInitializePrinter();
    // The commands ending in P, cPageLineFeed and cDrawLine depend on this call: they return
    // kWrongMode until page mode has been switched on.
    int cSelectPageMode(bool on);
    int cSelectLabelMode(bool on);
    int cLineFeed(int n);
    int cPageLineFeed(int n);
    int cSetGBFontType(int n);
    int cSetFontType(int flags);
    int cSetReverseMode(int v);
    int cSetUpsideDown(int v);
    int cSetLeftMargin(int n);
    int cSetUnderLine(int v);
    int cSetEmphasizedMode(int v);
    int cSetAlignment(int a);
    int cSetCharSize(int v);
    int cSetCharSet(int n);
    int cSetICharSet(int n);
    int cSetAbsoluteHorizontal(int x);
    int cSetPrintingWidth(int w);
    int cDirectIO(std::string_view block, void* answer, int* size);
    int cAutoCalibrationL();
    int cNextPositionL();
    int cCancelP();
    int tovrikPrintDataP();
    int cPrintDataP();
    int cSelectPrintDirectionP(int d);
    int cSetAbsoluteVerticalP(int y);
    int cSetRelativeVerticalP(int n);
    int cSetPrintAreaP(int x, int y, int w, int h);
    int cPageLotationP(int r);
    int cDrawLine(int width, int x0, int y0, int x1, int y1);
    // Returns the remembered state without asking the printer; call cCheckPrinter first for a
    // fresh value.
    int cGetState() const { return state_; }
    int cCheckPrinter();
    int cCheckPower();
    int cPrintText(const std::string& ansiText);
    int tovrikPrintText(const std::string& ansiText, int size);
    // The low byte of the last value that cSetCharSet wrote in full, or 0 before that.
    int GetCharSet() const { return charSet_; }
    int GetICharSet() const { return iCharSet_; }
    // The figure from the last successful cCheckPower; a failed check leaves the earlier one in
    // place.
    int GetPower() const { return power_; }

    // ---- Barcodes and images
    int cPrintBarcode(const std::string& data, int code, int height, int moduleWidth, int alignment, int textPosition);
    int bBarcodeSetting(int textPosition, int height, int moduleWidth);
    int cPrintBitmap(const std::wstring& imageFile, int width, int alignment, int mode);

    // ---- Magnetic-stripe reader
    int MSRSettingCheck();
    int ChkSentinel();
    int GetSentinelCode(int track);
    int cMSRReadReady();
    int cMsrReadCancel();
    int cMSRReadTrack(char* track1, char* track2, char* track3);
    int cMSRReadTrackL(char* track1, int* length1, char* track2, int* length2, char* track3, int* length3);
    int cMSRReadTrackL(wchar_t* track1, int* length1, wchar_t* track2, int* length2, wchar_t* track3, int* length3);
    int cMSRReadFullTrack(char* buffer, int size);
    char readerSetting() const { return readerSetting_; }
    int sentinelMode() const { return sentinelMode_; }

private:
    friend struct CommandRunner;
    // Printable width in dots, derived from model_.
    int PrinterWidth() const;
    void LogStateLine(const char* name) const;
    // needs is a bit mask of the modes that must be on. upperFail changes nothing but the capital
    // letter in the log line for a failed write.
    int Simple(const char* name, std::string_view bytes, int needs, bool upperFail = false);
    // remembered is a reference to one of the attribute members below. It is compared with value
    // before the write and updated after it.
    int Cached(const char* name, int& remembered, int value, std::string_view bytes);
    int OneDimensional(const std::string& data, int code, int height, int moduleWidth, int textPosition);
    int TwoDimensional(const std::string& data, int code, int moduleWidth);
    // The public Read and ReaderRead differ in arrivedOnly, which ReaderRead passes as true.
    int Read(void* buffer, int n, bool singleAttempt, bool arrivedOnly);
    int NetworkRead(char* out, int n, int attempts);
    int CollectUntilZero(const char* name, std::string& answer, size_t most, DWORD ms, const char* okLine,
                         const char* timeLine);
    std::string SecuritySequence();

    void ReaderThread();
    bool NormalTrackRead();
    bool EncryptedTrackRead();
    bool MultiSentinelTrackRead();
    void SplitTracks(const std::string& frame, int trackSet);
    void StopReader();
    void ClearTracks();

    // Port and printer.
    int openResult_ = 0;
    bool notify_ = false;
    int notifyMessage_ = 1027;
    std::string portName_;
    std::string address_;
    int portKind_ = 1;
    int baudRate_ = 115200;
    int networkPort_ = 0;
    int timeout_ = 1000;
    HANDLE port_ = nullptr;
    int socket_ = -1;
    bool ownPort_ = false;
    // The starting value 201 falls in the lowest width class, so PrinterWidth gives 384 dots until
    // another model is stored.
    int model_ = 201;
    int firmware_ = 0;
    // The host's own record of the mode, not an answer from the printer. cSelectPageMode changes
    // it after a complete write, and Simple tests it before sending page commands.
    bool pageMode_ = false;
    bool labelMode_ = false;
    int alignment_ = -1;
    // From here to charSize_, -1 means that nothing has been written yet. The setters compare
    // against normalised values of 0 or more, so the first call for each attribute does reach the
    // printer.
    int fontType_ = -1;
    int gbFontType_ = -1;
    int emphasis_ = -1;
    int underline_ = -1;
    int reverse_ = -1;
    int charSize_ = -1;
    // Holds the width in dots after a request of 0 has been replaced by the full printer width, so
    // 0 itself is not stored here.
    int printingWidth_ = -1;
    // Atomic because the caller's thread and the reader's thread may both touch it; a plain int
    // would be a data race.
    std::atomic<int> state_{kNotOpened};
    int power_ = 0;
    int charSet_ = 0;
    int iCharSet_ = 0;

    // Reader.
    char readerSetting_ = 0;
    int sentinelMode_ = 0;
    std::string startSentinel_[3];
    std::string endSentinel_[3];
    std::string track_[3];
    bool trackFlag_[3] = {};
    std::wstring trackCopy_[3];
    std::string fullTrack_;
    bool fullTrackFlag_ = false;
    std::string encrypted_;
    std::string encryptedCopy_;
    bool encryptedFlag_ = false;
    HANDLE dataEvent_ = nullptr;
    // A std::thread that is still joinable when it is destroyed ends the process, so the thread
    // has to be joined before this object goes away.
    std::thread reader_;
    // Starts true because no read is armed yet. It is atomic so that one thread can set it while
    // the other polls it.
    std::atomic<bool> stop_{true};
};

}  // namespace cvl
