// The built-in receipt printer: a page collects its texts and bitmaps; a
// print saves it as <root>/.oslayer/printer/page-NNNN.txt (the texts from
// top to bottom, UTF-8) and page-NNNN.png. Paper-out and cover-open states
// live in a file beside the pages and are settable from terminalctl.
#include "oslayer/printer.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "oslayer/automation.h"
#include "oslayer/files.h"
#include "oslayer/gdi.h"
#include "oslayer/payment.h"
#include "oslayer/text.h"

namespace {

namespace fs = std::filesystem;

// One thing drawn on the page, either text or a bitmap as isBitmap tells. Prn_DrawText and
// Prn_DrawBitmap only queue these, and nothing is painted until Prn_PagePrint.
struct Item {
    int y = 0, x = 0;
    std::wstring text;  // empty for a bitmap
    int size = 24;
    std::wstring font;
    bool isBitmap = false;
    // Only the handle is held and it is first used at print time, so the caller must keep the
    // bitmap alive until Prn_PagePrint has run. Clearing the items does not delete it.
    HBITMAP bitmap = nullptr;  // may be null: the space stays blank
    int width = 0, height = 0, srcX = 0, srcY = 0, srcWidth = 0, srcHeight = 0;
    COLORREF transparent = 0;
};

// The single page being built. The mutex guards every other field. setUp is the gate for drawing
// and printing: Prn_PageSetup raises it, and a finished print or a paper check lowers it, so each
// page needs its own setup. Paper and cover states are not cached here but read from the state
// file at each question.
struct Printer {
    std::mutex mutex;
    int width = 0, height = 0;
    bool setUp = false;
    std::vector<Item> items;
};

Printer& P() {
    static Printer printer;
    return printer;
}

std::string StatePath() { return oslayer::payment::PrinterFolder() + "/state"; }

// "paper out", "cover open": one state a line.
bool ReadState(const char* word) {
    // A missing file simply yields no lines, so a printer nobody has touched has paper in and the
    // cover closed.
    std::ifstream in(StatePath());
    std::string line;
    while (std::getline(in, line))
        if (line == word) return true;
    return false;
}

// Rewrites the list without the word, then appends it if the state is on, so a state never appears
// twice and the other one survives. With "cover open" stored, turning "paper out" on gives both
// lines, and turning it off again leaves "cover open" alone.
void WriteState(const char* word, bool on) {
    std::vector<std::string> lines;
    {
        std::ifstream in(StatePath());
        std::string line;
        while (std::getline(in, line))
            if (!line.empty() && line != word) lines.push_back(line);
    }
    if (on) lines.push_back(word);
    fs::create_directories(oslayer::payment::PrinterFolder());
    std::string tmp = StatePath() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        for (const auto& l : lines) out << l << "\n";
    }
    // The rename swaps the whole file in at once, so a reader in another process sees either the
    // old list or the new one. The stream has to be closed first, which the inner block ensures.
    fs::rename(tmp, StatePath());
}

// The next free page number of the folder.
int NextPageNumber() {
    int highest = 0;
    std::error_code ec;
    // With the error code form, a folder that does not exist yet gives an empty loop and page
    // number 1.
    for (const auto& entry : fs::directory_iterator(oslayer::payment::PrinterFolder(), ec)) {
        std::string name = entry.path().filename().string();
        int n = 0;
        // sscanf returns 1 as soon as the number is read, whatever the ending, so page-0007.png or
        // a leftover page-0007.tmp also counts and the next page is 8. A number whose text file
        // never appeared is therefore not used again.
        if (sscanf(name.c_str(), "page-%d.txt", &n) == 1) highest = std::max(highest, n);
    }
    return highest + 1;
}

// Paints the items in the order given onto a white bitmap of the page size and hands it to the gdi
// helper. It reads the size from the printer, so the caller must hold the mutex. If the drawing
// context or bitmap cannot be made it returns without writing a picture.
void SavePng(const Printer& p, const std::vector<Item>& items, const std::string& path) {
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return;
    HBITMAP page = CreateCompatibleBitmap(dc, p.width, p.height);
    if (!page) {
        DeleteDC(dc);
        return;
    }
    HGDIOBJ oldPage = SelectObject(dc, page);
    RECT all{0, 0, p.width, p.height};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &all, white);
    DeleteObject(white);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    for (const Item& item : items) {
        if (item.isBitmap) {
            // A null bitmap paints nothing here, yet it still gets its "[bitmap WxH]" line in the
            // text form.
            if (!item.bitmap) continue;
            HDC src = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(src, item.bitmap);
            // The source rectangle is stretched to the item's width and height, and pixels of the
            // transparent colour leave the page as it was.
            TransparentBlt(dc, item.x, item.y, item.width, item.height, src, item.srcX, item.srcY, item.srcWidth,
                           item.srcHeight, item.transparent);
            SelectObject(src, old);
            DeleteDC(src);
            continue;
        }
        LOGFONT lf{};
        // A negative height asks GDI for the character height without the internal leading, so
        // size is the nominal font size in pixels.
        lf.lfHeight = -item.size;
        // lf starts zeroed and at most LF_FACESIZE - 1 characters are copied, so an overlong font
        // name is cut and still terminated.
        wcsncpy(lf.lfFaceName, item.font.c_str(), LF_FACESIZE - 1);
        HFONT font = CreateFontIndirect(&lf);
        HGDIOBJ old = SelectObject(dc, font);
        // The y of a text is its lower edge, while GDI draws from the top: y 100 with size 24
        // starts at 76.
        ExtTextOut(dc, item.x, item.y - item.size, 0, nullptr, item.text.c_str(),
                   static_cast<UINT>(item.text.size()), nullptr);
        SelectObject(dc, old);
        DeleteObject(font);
    }
    // A bitmap cannot be deleted while it is selected into a context, so the old one goes back
    // before the page is saved and freed.
    SelectObject(dc, oldPage);
    oslayer::gdi::SavePng(page, path);
    DeleteObject(page);
    DeleteDC(dc);
}

// Each form must match in word count and spelling, and everything else falls through to the usage
// failure. The setters answer with an empty reply, and only status adds a line.
oslayer::automation::Reply PrinterCommand(const std::vector<std::string>& args) {
    using oslayer::automation::Fail;
    oslayer::automation::Reply reply;
    if (args.size() == 1 && args[0] == "status") {
        reply.lines.push_back(std::string("paper=") + (oslayer::payment::PrinterPaperOut() ? "out" : "in") +
                              " cover=" + (oslayer::payment::PrinterCoverOpen() ? "open" : "closed") +
                              " pages=" + std::to_string(oslayer::payment::PrintedPages().size()));
        return reply;
    }
    if (args.size() == 2 && args[0] == "paper" && (args[1] == "out" || args[1] == "in")) {
        oslayer::payment::SetPrinterPaperOut(args[1] == "out");
        return reply;
    }
    if (args.size() == 2 && args[0] == "cover" && (args[1] == "open" || args[1] == "closed")) {
        oslayer::payment::SetPrinterCoverOpen(args[1] == "open");
        return reply;
    }
    return Fail("usage: printer paper out|in | cover open|closed | status");
}

// terminalctl's printer command, in whichever process serves the socket.
const bool kRegistered = [] {
    // The lambda runs while globals are initialised, so the command is registered without any
    // explicit call. The bool exists only to carry that side effect.
    oslayer::automation::RegisterCommand("printer", "printer paper out|in | cover open|closed | status",
                                         PrinterCommand);
    return true;
}();

}  // namespace

int Prn_Open() { return 0; }

// Starts a new page and drops whatever was queued for the last one. A refused size returns before
// anything changes, so an earlier page stays as it was.
int Prn_PageSetup(int width, int height) {
    if (width <= 0 || height <= 0 || width > 576 || height > 16384) return PRN_ERR_FORMAT;
    Printer& p = P();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.width = width;
    p.height = height;
    p.setUp = true;
    p.items.clear();
    return 0;
}

// Empties the page but keeps its size and setUp, so drawing can go on without another setup.
int Prn_PageClear() {
    Printer& p = P();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.items.clear();
    return 0;
}

// The six trailing numbers are accepted and ignored. A null font becomes an empty face name, which
// leaves the choice to GDI, and a size of zero or less becomes 24.
int Prn_DrawText(const wchar_t* text, int x, int y, const wchar_t* font, int size, int, int, int, int, int, int) {
    if (!text) return PRN_ERR_FORMAT;
    Printer& p = P();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (!p.setUp) return PRN_ERR_FORMAT;
    Item item;
    item.x = x;
    item.y = y;
    item.text = text;
    item.font = font ? font : L"";
    item.size = size > 0 ? size : 24;
    p.items.push_back(std::move(item));
    return 0;
}

int Prn_DrawBitmap(HBITMAP bitmap, int x, int y, int width, int height, int srcX, int srcY, int srcWidth,
                   int srcHeight, COLORREF transparent) {
    Printer& p = P();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (!p.setUp || width <= 0 || height <= 0) return PRN_ERR_FORMAT;
    Item item;
    item.x = x;
    item.y = y;
    item.isBitmap = true;
    item.bitmap = bitmap;
    item.width = width;
    item.height = height;
    item.srcX = srcX;
    item.srcY = srcY;
    item.srcWidth = srcWidth;
    item.srcHeight = srcHeight;
    item.transparent = transparent;
    p.items.push_back(item);
    return 0;
}

// A refusal for cover or paper returns before the page is touched, so the same items can be
// printed again once the state is put right. After a successful print the page is gone and
// Prn_PageSetup must come first again.
int Prn_PagePrint(int) {
    Printer& p = P();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (!p.setUp) return PRN_ERR_FORMAT;
    if (oslayer::payment::PrinterCoverOpen()) return PRN_ERR_FAULT;
    if (oslayer::payment::PrinterPaperOut()) return PRN_ERR_NO_PAPER;
    std::vector<Item> items = p.items;
    // Orders by y, then x, and items at the same point keep their drawing order. Both output forms
    // use this order, so overlapping items are painted by position rather than by call order. Two
    // texts at the same y still take a line each in the text form.
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    std::ostringstream text;
    for (const Item& item : items) {
        if (item.isBitmap)
            text << "[bitmap " << item.width << "x" << item.height << "]\n";
        else
            text << oslayer::text::FromWide(item.text, CP_UTF8) << "\n";
    }
    std::error_code ec;
    fs::create_directories(oslayer::payment::PrinterFolder(), ec);
    char name[32];
    snprintf(name, sizeof name, "page-%04d", NextPageNumber());
    std::string base = oslayer::payment::PrinterFolder() + "/" + name;
    SavePng(p, items, base + ".png");
    {
        // The text form last: a page is listed once it is complete.
        std::ofstream out(base + ".tmp", std::ios::binary | std::ios::trunc);
        out << text.str();
    }
    fs::rename(base + ".tmp", base + ".txt", ec);
    p.setUp = false;
    p.items.clear();
    return 0;
}

// Paper check of the sale and void: an empty 380 x 1 page; nonzero when the
// printer reports paper out.
int Prn_CheckPaper() {
    Prn_Open();
    // This replaces any page under construction, so the check has to come before the real page is
    // set up, not between drawing and printing.
    int r = Prn_PageSetup(380, 1);
    if (r == 0) {
        Prn_PageClear();
        Printer& p = P();
        // Taken only now because Prn_PageSetup and Prn_PageClear lock the same mutex themselves,
        // and it is not recursive.
        std::lock_guard<std::mutex> lock(p.mutex);
        // An empty page feeds nothing: it is not kept.
        if (oslayer::payment::PrinterCoverOpen()) r = PRN_ERR_FAULT;
        else if (oslayer::payment::PrinterPaperOut()) r = PRN_ERR_NO_PAPER;
        p.setUp = false;
    }
    Prn_Close();
    // Only paper out becomes 1. An open cover is looked at first and comes out as 0, even with the
    // paper out as well.
    return r == PRN_ERR_NO_PAPER ? 1 : 0;
}

namespace oslayer::payment {

std::string PrinterFolder() { return oslayer::files::DeviceRoot() + "/.oslayer/printer"; }

void SetPrinterPaperOut(bool out) { WriteState("paper out", out); }
void SetPrinterCoverOpen(bool open) { WriteState("cover open", open); }
bool PrinterPaperOut() { return ReadState("paper out"); }
bool PrinterCoverOpen() { return ReadState("cover open"); }

// Returns full paths in name order, which the four-digit padding makes print order up to page
// 9999. A missing folder gives an empty list.
std::vector<std::string> PrintedPages() {
    std::vector<std::string> pages;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(PrinterFolder(), ec)) {
        std::string name = entry.path().filename().string();
        int n = 0;
        // The suffix test is needed because sscanf alone would also accept the .png and .tmp files
        // of a page.
        if (sscanf(name.c_str(), "page-%d.txt", &n) == 1 && name.size() > 4 && name.substr(name.size() - 4) == ".txt")
            pages.push_back(entry.path().string());
    }
    std::sort(pages.begin(), pages.end());
    return pages;
}

}  // namespace oslayer::payment
