/*
 * Builds the same label twice in step, once plain and once turned, so that the choice can wait
 * until printing. Setup writes both headers, the drawing methods add matching commands to each
 * page, and Close ends them; Clear then empties both for the next label. Turned commands put the
 * converted y first and x second.
 */
#include "CpclPages.h"

namespace cobaltprint {
namespace {

std::string N(int v) { return std::to_string(v); }
// Every CPCL piece but the page headers goes out with its terminating zero.
std::string Z(const std::string& piece) { return piece + '\0'; }

struct FontChoice {
    int upTo;
    int font;
    int height;
    bool magnified;
};
// Rows must stay in rising order of upTo, because FontFor takes the first that reaches the size:
// 45 passes 20 and 39 and gets font 24, height 48, magnified.
constexpr FontChoice kFonts[] = {
    {20, 24, 24, false}, {39, 56, 32, false}, {69, 24, 48, true}, {89, 56, 64, true}, {129, 57, 72, true},
};
constexpr FontChoice kLargest = {0, 24, 24, false};

FontChoice FontFor(int fontsize) {
    for (const FontChoice& f : kFonts)
        if (fontsize <= f.upTo) return f;
    return kLargest;
}

}  // namespace

// An empty name marks a type without a CPCL barcode, and Barcode then adds nothing.
std::string BarcodeName(int type) {
    if (type >= 0 && type <= 3) return "39";
    if (type == 4 || type == 5) return "93";
    if (type == 6 || type == 7) return "CODABAR";
    if (type >= 8 && type <= 12) return "128";
    if (type == 13 || type == 14) return "UPCA";
    if (type == 15) return "EAN8";
    if (type == 16) return "EAN13";
    return "";
}

void CpclPages::Append(const std::string& plain, const std::string& turned) {
    // A piece goes to both pages or to neither, so one full buffer cannot leave the two with
    // different content.
    if (!plain_.Fits(plain) || !turned_.Fits(turned)) return;
    plain_.Append(plain);
    turned_.Append(turned);
}

void CpclPages::Setup(int width, int height) {
    height_ = height;
    width_ = width;
    // Width and height trade places on the turned page: a 576 by 400 form is headed with 400 on
    // the plain page, and with 576 plus PAGE-WIDTH 400 on the turned one.
    Append("! 0 200 200 " + N(height) + " " + "1 " + "\nPREFEED 0\r\n",
           "! 0 200 200 " + N(width) + " " + "1 " + "\r\n" + "PAGE-WIDTH " + N(height) + " " + "\r\n" +
               "PREFEED 0\r\n" + "GAP-SENSE\r\n");
}

void CpclPages::Line(int linewidth, int x0, int y0, int x1, int y1) {
    Append(Z("L  " + N(x0) + " " + N(y0) + " " + N(x1) + " " + N(y1) + " " + N(linewidth) + " " + "\n"),
           Z("L " + N(Across(y0)) + " " + N(x0) + " " + N(Across(y1)) + " " + N(x1) + " " + N(linewidth) + " " +
             "\r\n"));
}

void CpclPages::Text(int x, int y, const std::string& text, int fontsize, int rotate, int bold, int underline,
                     int reverse) {
    const FontChoice f = FontFor(fontsize);
    std::string both = Z(underline == 1 ? "UNDERLINE ON\r\n" : "UNDERLINE OFF\r\n");
    if (f.magnified) both += Z("SETMAG 2 2\r\n");
    both += Z(bold == 1 ? "SETBOLD 1\r\n" : "SETBOLD 0\r\n");
    const char* command = rotate == 1 ? "VT " : rotate == 2 ? "T180 " : rotate == 3 ? "T270 " : "T ";
    std::string plain = both + Z(command + N(f.font) + " " + "0" + " " + N(x) + " " + N(y) + " " + text + "\r\n");
    std::string turned =
        both + Z("T270 " + N(f.font) + " " + "0" + " " + N(Across(y)) + " " + N(x) + " " + text + "\r\n");
    // Resets the magnification, so that a large text does not enlarge the next one.
    plain += Z("SETMAG 0 0\r\n");
    turned += Z("SETMAG 0 0\r\n");
    const int n = static_cast<int>(text.size());
    if (reverse == 1 && n > 0) {
        // Half the font height is taken as the width of one byte: 5 bytes at size 30 use height 32
        // and give 80.
        const int w = n * (f.height / 2);
        plain += Z("INVERSE-LINE " + N(x) + " " + N(y) + " " + N(x + w) + " " + N(y) + " " + N(w) + "\r\n");
        turned += Z("INVERSE-LINE " + N(Across(y) - f.height) + " " + N(x) + " " + N(Across(y)) + " " + N(x) + " " +
                    N(w) + "\r\n");
    }
    Append(plain, turned);
}

bool CpclPages::Barcode(int x, int y, const std::string& data, int type, int rotate, int linewidth, int height) {
    const std::string name = BarcodeName(type);
    if (name.empty()) return false;
    const std::string shape = name + " " + N(linewidth) + "  1 " + N(height) + " ";
    Append(Z((rotate == 90 ? "VBARCODE " : "BARCODE ") + shape + N(x) + " " + N(y) + " " + data + "\r\n"),
           Z("VBARCODE1 " + shape + N(Across(y)) + " " + N(x) + " " + data + "\r\n"));
    return true;
}

void CpclPages::Close() {
    const std::string end = Z("FORM\r\nPRINT\r\n");
    // Each page is closed on its own, without the shared fit test of Append.
    plain_.AppendClosing(end);
    turned_.AppendClosing(end);
}

// Bypasses the pairing, so the buffers can differ in length afterwards; this is one reason Append
// tests both.
void CpclPages::PlainOnly(const std::string& bytes) { plain_.Append(bytes); }

void CpclPages::Clear() {
    plain_.Clear();
    turned_.Clear();
}

}  // namespace cobaltprint
