// Barcodes by SDK code: GS k for the one-dimensional symbols behind their
// setting block, the GS ( k family for the two-dimensional ones.
#include <cstring>
#include <string>
#include <vector>

#include "CVLSDK.h"
#include "CvlTrace.h"

namespace cvl {
namespace {

// Below80 accepts each 7-bit byte, control characters included; the other sets list their
// characters one by one.
enum class Charset { Digits, Codabar, Code39, Below80 };

// One row holds what OneDimensional needs to check the data and build the command, so a new symbol
// of this kind needs a row and no new branch.
struct OneD {
    int code;
    int form;  // the byte after GS k
    int minLength, maxLength;
    // Interleaved 2 of 5 encodes digits in pairs, so an odd count cannot be printed.
    bool evenLength;
    Charset charset;
    // A non-zero block must be at least 4 + maxLength, because the resize in OneDimensional would
    // otherwise cut off data: 4 + 13 fits 24, and 4 + 255 fits 264.
    size_t block;  // bytes written; 0: exactly the command
    const char* word;
    const char* logName;
};

// Codes 103 and 105 give the same symbol, as do 104 and 106. The two lengths of the UPC and JAN
// rows are the data without and with its check digit. maxLength must stay within 255, as the
// length travels in one byte.
constexpr OneD kOneD[] = {
    {101, 0x41, 11, 12, false, Charset::Digits, 24, "UPCA", "bPrintUPCA"},
    {102, 0x42, 11, 12, false, Charset::Digits, 24, "UPCE", "bPrintUPCE"},
    {103, 0x44, 7, 8, false, Charset::Digits, 24, "JAN8", "bPrintJAN8"},
    {105, 0x44, 7, 8, false, Charset::Digits, 24, "JAN8", "bPrintJAN8"},
    {104, 0x43, 12, 13, false, Charset::Digits, 24, "JAN13", "bPrintJAN13"},
    {106, 0x43, 12, 13, false, Charset::Digits, 24, "JAN13", "bPrintJAN13"},
    {107, 0x46, 1, 255, true, Charset::Digits, 264, "ITF", "bPrintITF"},
    {108, 0x47, 1, 255, false, Charset::Codabar, 264, "CODABAR", "bPrintCODABAR"},
    {109, 0x45, 1, 255, false, Charset::Code39, 264, "CODE39", "bPrintCODE39"},
    {110, 0x48, 1, 255, false, Charset::Below80, 264, "CODE93", "bPrintCODE93"},
    {111, 0x49, 2, 255, false, Charset::Below80, 0, "CODE128", "bPrintCODE128"},
};

struct TwoD {
    int code;
    const char* word;
    const char* logName;
};

// Codes that share a word are told apart in TwoDimensional, which picks the QR model or the
// MaxiCode mode from the code itself.
constexpr TwoD kTwoD[] = {
    {200, "PDF417", "bPDF417"},     {202, "QRCODE", "bQRCODE"},     {203, "QRCODE", "bQRCODE"},
    {204, "DATAMATRIX", "bDATAMATRIX"}, {205, "MAXICODE", "bMAXICODE"}, {206, "MAXICODE", "bMAXICODE"},
    {207, "MAXICODE", "bMAXICODE"},
};

bool Allowed(Charset set, unsigned char c) {
    switch (set) {
        case Charset::Digits: return c >= '0' && c <= '9';
        case Charset::Codabar: return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'D') || strchr("$+-./:", c);
        case Charset::Code39:
            // strchr also matches the terminating zero of its string, so the test for 0 keeps a
            // NUL byte from passing. Lower-case letters are refused.
            return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c != 0 && strchr(" $%+-./", c));
        case Charset::Below80: return c < 0x80;
    }
    return false;
}

// Keeps the low byte of each value. push_back also stores zero bytes, which a C string literal
// would end at.
std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s.push_back(static_cast<char>(b & 0xFF));
    return s;
}

// pL and pH count the bytes from cn onwards, low byte first. The caller appends the parameters: a
// length of 3 covers cn, fn and one parameter byte.
std::string GsK(int pL, int pH, int cn, int fn) { return B({0x1D, 0x28, 0x6B, pL, pH, cn, fn}); }

}  // namespace

// Sends text position, text font, height and module width as one 14-byte block. The values are not
// range-checked here and only their low byte goes out, so a height of 300 would be sent as 44.
int CVLSDK::bBarcodeSetting(int textPosition, int height, int moduleWidth) {
    std::string c = B({0x00, 0x00, 0x1D, 0x48, textPosition, 0x1D, 0x66, 0x01, 0x1D, 0x68, height, 0x1D, 0x77,
                       moduleWidth});
    int taken = Write(c);
    if (taken != static_cast<int>(c.size())) {
        Log("bBarcodeSetting : Write fail. len = %d", taken);
        return kWriteIncomplete;
    }
    return kOk;
}

// The alignment is set before the code is looked up, so it may already have changed when
// kBarcodeNotSupported comes back.
int CVLSDK::cPrintBarcode(const std::string& data, int code, int height, int moduleWidth, int alignment,
                          int textPosition) {
    LogStateLine("cPrintBarcode");
    cSetAlignment(alignment);
    for (const OneD& d : kOneD)
        if (d.code == code) {
            Log("cPrintBarcode : Print %s.", d.word);
            return OneDimensional(data, code, height, moduleWidth, textPosition);
        }
    for (const TwoD& d : kTwoD)
        if (d.code == code) {
            Log("cPrintBarcode : Print %s.", d.word);
            return TwoDimensional(data, code, moduleWidth);
        }
    Log("cPrintBarcode : Not supported.");
    return kBarcodeNotSupported;
}

// The code must be in kOneD, since d is used without a null test; cPrintBarcode calls this only
// after finding the row. Length and characters are checked before anything is written, so bad data
// leaves the printer untouched.
int CVLSDK::OneDimensional(const std::string& data, int code, int height, int moduleWidth, int textPosition) {
    const OneD* d = nullptr;
    for (const OneD& row : kOneD)
        if (row.code == code) d = &row;
    const int n = static_cast<int>(data.size());
    if (n < d->minLength || n > d->maxLength || (d->evenLength && n % 2)) {
        Log("%s : wrong data length.", d->logName);
        return kBadBarcodeData;
    }
    // Reading each char as unsigned keeps bytes from 0x80 up positive, so the range tests refuse
    // them. The log line is the same for each character set.
    for (unsigned char c : data)
        if (!Allowed(d->charset, c)) {
            Log("%s : data is not digit.", d->logName);
            return kBadBarcodeData;
        }
    // A failed setting block is only logged, and the barcode itself is still sent.
    if (bBarcodeSetting(textPosition, height, moduleWidth) != kOk) Log("%s : bBarcodeSetting fail.", d->logName);
    std::string c = B({0x1D, 0x6B, d->form, n}) + data;
    // Pads with zeros up to the fixed block: 12 JAN13 digits make 4 + 12 = 16 bytes, followed by 8
    // zeros. CODE128 has block 0 and goes out at its exact size.
    if (d->block) c.resize(d->block, '\0');
    int taken = Write(c);
    if (taken != static_cast<int>(c.size())) {
        Log("%s : Write fail. len = %d", d->logName, taken);
        return kWriteIncomplete;
    }
    return kOk;
}

int CVLSDK::TwoDimensional(const std::string& data, int code, int moduleWidth) {
    const TwoD* d = nullptr;
    for (const TwoD& row : kTwoD)
        if (row.code == code) d = &row;
    // The 3 extra bytes are cn, fn and the 0x30 in front of the data. With 300 data bytes stored
    // is 303, sent as 0x2F, 0x01; above 65532 data bytes the two length bytes would overflow.
    const size_t stored = data.size() + 3;
    if (stored > 0xFFFF) {
        Log("%s : wrong data length.", d->logName);
        return kBadBarcodeData;
    }
    // The name goes into the log, so a failed write shows which step it was.
    struct Step {
        const char* name;
        std::string bytes;
    };
    std::vector<Step> steps;
    int cn = 0;
    if (code == 200) {
        cn = 0x30;
        // 0 asks for the full printer width, and nothing is sent if that width is already set.
        cSetPrintingWidth(0);
        steps = {{"pPDF417_Column", GsK(3, 0, cn, 0x41) + B({0})},
                 {"pPDF417_Row", GsK(3, 0, cn, 0x42) + B({0})},
                 {"pPDF417_Width", GsK(3, 0, cn, 0x43) + B({moduleWidth < 3 ? 2 : 3})},
                 {"pPDF417_Height", GsK(3, 0, cn, 0x44) + B({3})}};
    } else if (code == 202 || code == 203) {
        cn = 0x31;
        // Limits the size to 0 to 8, so 12 becomes 8 and a negative value becomes 0.
        int size = moduleWidth < 0 ? 0 : moduleWidth > 8 ? 8 : moduleWidth;
        // The model is sent as a character code: '1' for code 203 and '2' for code 202. The
        // trailing 0 is a second parameter, which is why the length is 4 here.
        steps = {{"pQRCODE_Model", GsK(4, 0, cn, 0x41) + B({code == 203 ? '1' : '2', 0})},
                 {"pQRCODE_Size", GsK(3, 0, cn, 0x43) + B({size})}};
    } else if (code == 204) {
        cn = 0x33;
        steps = {{"pDATAMATRIX_Size", GsK(3, 0, cn, 0x43) + B({moduleWidth > 2 ? 3 : 2})}};
    } else {
        cn = 0x32;
        cSetPrintingWidth(0);
        // The mode goes out as a character: 205 gives '2', 206 gives '3' and 207 gives '4'.
        steps = {{"pMAXICODE_Mode", GsK(3, 0, cn, 0x41) + B({code == 205 ? '2' : code == 206 ? '3' : '4'})}};
    }
    // The data is stored in the printer before the print step is queued; the print command carries
    // no data of its own.
    steps.push_back({"pBuff", GsK(static_cast<int>(stored & 0xFF), static_cast<int>(stored >> 8), cn, 0x50) +
                                  B({0x30}) + data});
    const char* print = cn == 0x30 ? "pPDF417_Print" : cn == 0x31 ? "pQRCODE_Print" : cn == 0x32 ? "pMAXICODE_Print"
                                                                                                : "pDATAMATRIX_Print";
    steps.push_back({print, GsK(3, 0, cn, 0x51) + B({0x30})});
    // Steps go out in order and stop at the first short write. Settings sent before the failure
    // remain in the printer.
    for (const Step& s : steps) {
        int taken = Write(s.bytes);
        if (taken != static_cast<int>(s.bytes.size())) {
            Log("%s : %s write fail. len = %d", d->logName, s.name, taken);
            return kWriteIncomplete;
        }
    }
    return kOk;
}

}  // namespace cvl
