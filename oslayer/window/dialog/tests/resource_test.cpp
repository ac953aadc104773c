// Conformance: resources a module registers when it loads (strings,
// messages, bitmaps, icons, WAVE data) found by its module handle, and
// FormatMessage with its inserts.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "oslayer/devices.h"
#include "oslayer/kernel.h"
#include "oslayer/process.h"
#include "oslayer/resource.h"
#include "oslayer/user.h"

namespace {

using oslayer::resource::DataEntry;
using oslayer::resource::MessageEntry;
using oslayer::resource::StringEntry;

// Id 130 is left out, as the LoadString test uses it for a missing string. The text of 131 is
// itself a FormatMessage format, used further down.
constexpr StringEntry kStrings[] = {
    {100, L"SharedUI"}, {128, L"TovrikPDA系统"}, {129, L"错误"}, {131, L"进行 %1!d!%%"}, {57345, L"就绪"},
};

// Little-endian helpers for building BMP / ICO / WAVE bytes.
void Put16(std::vector<unsigned char>& b, unsigned v) {
    // Low byte first: 0x1234 is stored as 34 12.
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}
void Put32(std::vector<unsigned char>& b, unsigned v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
// Writes a BITMAPINFOHEADER: its own size of 40, width, height, one plane and the bit depth make
// 16 bytes, and six zero fields add 24. Zero there means uncompressed and no palette count; a
// positive height means that the rows run bottom-up.
void PutInfoHeader(std::vector<unsigned char>& b, int width, int height, int bpp) {
    Put32(b, 40);
    Put32(b, static_cast<unsigned>(width));
    Put32(b, static_cast<unsigned>(height));
    Put16(b, 1);
    Put16(b, static_cast<unsigned>(bpp));
    for (int i = 0; i < 6; ++i) Put32(b, 0);
}
// A 24-bit pixel is stored blue, green, red, while a COLORREF has red in its lowest byte.
void PutBgr(std::vector<unsigned char>& b, COLORREF c) {
    b.push_back(GetBValue(c));
    b.push_back(GetGValue(c));
    b.push_back(GetRValue(c));
}

// Four different colours, so that a flipped or mirrored picture shows up in a single pixel.
constexpr COLORREF kTopLeft = RGB(255, 0, 0), kTopRight = RGB(0, 255, 0), kBottomLeft = RGB(0, 0, 255),
                   kBottomRight = RGB(255, 255, 0);

// A 2 x 2 24-bit bitmap resource (no file header), rows bottom-up.
std::vector<unsigned char> BitmapBytes() {
    std::vector<unsigned char> b;
    PutInfoHeader(b, 2, 2, 24);
    PutBgr(b, kBottomLeft);
    PutBgr(b, kBottomRight);
    // Rows are padded to a multiple of 4 bytes: two pixels take 6, and these two make it 8.
    Put16(b, 0);
    PutBgr(b, kTopLeft);
    PutBgr(b, kTopRight);
    Put16(b, 0);
    return b;
}

// A 2 x 2 icon whose top-left pixel is transparent.
std::vector<unsigned char> IconBytes() {
    std::vector<unsigned char> image;
    // The height counts the colour rows and the mask rows together, so a 2 x 2 icon says 4 here.
    PutInfoHeader(image, 2, 4, 24);
    PutBgr(image, kBottomLeft);
    PutBgr(image, kBottomRight);
    Put16(image, 0);
    // The transparent pixel is black, because the mask keeps what is beneath it and the colour is
    // then combined with that: zero changes nothing.
    PutBgr(image, RGB(0, 0, 0));
    PutBgr(image, kTopRight);
    Put16(image, 0);
    Put32(image, 0x00000000u);  // AND mask, bottom row: opaque
    // Put32 writes the lowest byte first, so 0x80 lands in the first byte of the row, and the top
    // bit of that byte is the leftmost pixel.
    Put32(image, 0x00000080u);  // top row: the first pixel transparent
    std::vector<unsigned char> b;
    // The icon directory takes 6 bytes: a reserved 0, type 1 for icons and a count of one. The
    // entry after it gives the real size, 2 by 2, not the doubled height of the image header.
    Put16(b, 0);
    Put16(b, 1);
    Put16(b, 1);
    b.push_back(2);
    b.push_back(2);
    b.push_back(0);
    b.push_back(0);
    Put16(b, 1);
    Put16(b, 24);
    Put32(b, static_cast<unsigned>(image.size()));
    // Offset of the image: 6 bytes of directory and 16 of the single entry.
    Put32(b, 22);
    b.insert(b.end(), image.begin(), image.end());
    return b;
}

// Built on first use and kept until the program ends, so the pointers put into data entries stay
// valid after the test that registered them.
const std::vector<unsigned char>& Bitmap() {
    static const std::vector<unsigned char> bytes = BitmapBytes();
    return bytes;
}
const std::vector<unsigned char>& Icon() {
    static const std::vector<unsigned char> bytes = IconBytes();
    return bytes;
}
const unsigned char kWave[] = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                               16, 0, 0, 0, 1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0,
                               'd', 'a', 't', 'a', 2, 0, 0, 0, 0x80, 0x80};

// Registered by this program as a library registers its tables while it loads.
const oslayer::resource::ModuleResources kResources(&kResources, kStrings);

// A 4 x 4 drawing surface for pixel checks. The destructor puts the old bitmap back first, since a
// bitmap should not be deleted while a DC has it selected.
struct Memory {
    Memory() : dc(CreateCompatibleDC(nullptr)), bitmap(CreateBitmap(4, 4, 1, 32, nullptr)) {
        old = SelectObject(dc, bitmap);
    }
    ~Memory() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
};

// Passes its variable arguments on as the va_list that FormatMessage expects. A count of 0 becomes
// "<failed>", so a refused format differs from the texts the tests expect.
std::wstring Format(DWORD flags, LPCVOID source, DWORD id, ...) {
    wchar_t buffer[128];
    va_list args;
    va_start(args, id);
    DWORD n = FormatMessage(flags, source, id, 0, buffer, 128, &args);
    va_end(args);
    return n ? std::wstring(buffer, n) : L"<failed>";
}

}  // namespace

TEST(ResourceTable, LoadStringFromTheTablesRegisteredAtLoad) {
    HINSTANCE self = GetModuleHandle(nullptr);
    wchar_t buffer[32];
    // The count is in characters without the terminator: nine letters and two Chinese characters.
    EXPECT_EQ(LoadString(self, 128, buffer, 32), 11);
    EXPECT_STREQ(buffer, L"TovrikPDA系统");
    // Truncated to the buffer, always terminated.
    EXPECT_EQ(LoadString(self, 128, buffer, 5), 4);
    EXPECT_STREQ(buffer, L"Tovr");
    // A size of 0 hands out the read-only text itself.
    LPCWSTR text = nullptr;
    // With size 0 the buffer argument is the address of a pointer that receives the text. The
    // length is the return value, and the check below uses it instead of looking for a terminator.
    EXPECT_EQ(LoadString(self, 57345, reinterpret_cast<LPWSTR>(&text), 0), 2);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::wstring(text, 2), L"就绪");
    // Missing ids and other modules give nothing.
    EXPECT_EQ(LoadString(self, 130, buffer, 32), 0);
    // A missing id also empties the buffer, which still held "Tovr" from the call before.
    EXPECT_STREQ(buffer, L"");
    EXPECT_EQ(LoadString(reinterpret_cast<HINSTANCE>(0x7777), 128, buffer, 32), 0);
}

TEST(ResourceTable, ALibraryLinkedInDirectlyHasAModuleHandleForItsResources) {
    // The layer itself is such a library of this program.
    HMODULE layer = oslayer::resource::ModuleOfAddress(reinterpret_cast<const void*>(&LoadString));
    ASSERT_NE(layer, nullptr);
    EXPECT_NE(layer, GetModuleHandle(nullptr));
    EXPECT_EQ(GetModuleHandle(L"liboslayer.so"), layer);
    // An address is mapped to the module that contains it: a function of the layer gives the
    // layer, an object of this program gives the program.
    EXPECT_EQ(oslayer::resource::ModuleOfAddress(&kResources), GetModuleHandle(nullptr));
    EXPECT_EQ(kResources.Module(), GetModuleHandle(nullptr));

    const DataEntry data[] = {{RT_WAVE, MAKEINTRESOURCE(103), kWave, sizeof(kWave)}};
    // Registered for the layer alone, so the same lookup through the program's handle must fail:
    // each module has its own resources.
    oslayer::resource::AddData(layer, data, 1);
    EXPECT_NE(FindResource(GetModuleHandle(L"liboslayer.so"), MAKEINTRESOURCE(103), RT_WAVE), nullptr);
    EXPECT_EQ(FindResource(GetModuleHandle(nullptr), MAKEINTRESOURCE(103), RT_WAVE), nullptr);
}

TEST(ResourceTable, WaveBytesAreFoundByNumberAndTypeName) {
    HMODULE self = GetModuleHandle(nullptr);
    const DataEntry data[] = {{RT_WAVE, MAKEINTRESOURCE(104), kWave, sizeof(kWave)},
                              {RT_BITMAP, MAKEINTRESOURCE(133), Bitmap().data(), Bitmap().size()},
                              {RT_RCDATA, L"Config", "abc", 3}};
    oslayer::resource::AddData(self, data, std::size(data));

    // RT_WAVE and the type text "WAVE" name the same type, so the entry registered with one is
    // found by the other.
    HRSRC found = FindResource(self, MAKEINTRESOURCE(104), L"WAVE");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(SizeofResource(self, found), sizeof(kWave));
    HGLOBAL loaded = LoadResource(self, found);
    ASSERT_NE(loaded, nullptr);
    const void* bytes = LockResource(loaded);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::memcmp(bytes, kWave, sizeof(kWave)), 0);

    // Type and name texts ignore case; "#104" is the number.
    EXPECT_EQ(FindResource(self, L"#104", L"wave"), found);
    EXPECT_NE(FindResource(self, L"config", RT_RCDATA), nullptr);

    EXPECT_EQ(FindResource(self, MAKEINTRESOURCE(105), L"WAVE"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    // The error tells the two misses apart: above, the type exists but not the number; here the
    // module has no entry of the type at all. The tests share one module's registrations, and the
    // icon test further down adds its entries later.
    EXPECT_EQ(FindResource(self, MAKEINTRESOURCE(104), RT_ICON), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));

    // A later registration of the same resource wins; removing the module's
    // registrations forgets them (the string table too).
    const unsigned char other[] = {'R', 'I', 'F', 'F'};
    const DataEntry newer[] = {{RT_WAVE, MAKEINTRESOURCE(104), other, sizeof(other)}};
    oslayer::resource::AddData(self, newer, 1);
    EXPECT_EQ(SizeofResource(self, FindResource(self, MAKEINTRESOURCE(104), RT_WAVE)), sizeof(other));
    oslayer::resource::RemoveModule(self);
    EXPECT_EQ(FindResource(self, MAKEINTRESOURCE(104), RT_WAVE), nullptr);
    // The handle found before the removal is refused from now on, giving null and size 0.
    EXPECT_EQ(LoadResource(self, found), nullptr);
    EXPECT_EQ(SizeofResource(self, found), 0u);
    wchar_t buffer[8];
    EXPECT_EQ(LoadString(self, 100, buffer, 8), 0);
    // Puts the strings back for the tests that follow, which still load id 131 from this module.
    oslayer::resource::AddStrings(self, kStrings, std::size(kStrings));
}

TEST(ResourceTable, LoadBitmapAndLoadImageKeepTheRowsTheRightWayUp) {
    HMODULE self = GetModuleHandle(nullptr);
    const DataEntry data[] = {{RT_BITMAP, MAKEINTRESOURCE(133), Bitmap().data(), Bitmap().size()}};
    oslayer::resource::AddData(self, data, 1);
    HBITMAP bitmap = LoadBitmap(self, MAKEINTRESOURCE(133));
    ASSERT_NE(bitmap, nullptr);
    BITMAP bm{};
    ASSERT_TRUE(GetObject(bitmap, sizeof(bm), &bm));
    EXPECT_EQ(bm.bmWidth, 2);
    EXPECT_EQ(bm.bmHeight, 2);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // Red at the top left proves the row order; with the rows the wrong way up this pixel would be
    // blue.
    EXPECT_EQ(GetPixel(dc, 0, 0), kTopLeft);
    EXPECT_EQ(GetPixel(dc, 1, 1), kBottomRight);
    SelectObject(dc, old);
    DeleteObject(bitmap);

    // At 4 x 4 each source pixel covers a 2 x 2 block, so (3, 0) falls into the top right one.
    auto scaled = static_cast<HBITMAP>(LoadImage(self, MAKEINTRESOURCE(133), IMAGE_BITMAP, 4, 4, 0));
    ASSERT_NE(scaled, nullptr);
    ASSERT_TRUE(GetObject(scaled, sizeof(bm), &bm));
    EXPECT_EQ(bm.bmWidth, 4);
    old = SelectObject(dc, scaled);
    EXPECT_EQ(GetPixel(dc, 3, 0), kTopRight);
    SelectObject(dc, old);
    DeleteObject(scaled);
    DeleteDC(dc);
    EXPECT_EQ(LoadBitmap(self, MAKEINTRESOURCE(134)), nullptr);
}

TEST(ResourceTable, IconsDrawThroughTheirMask) {
    HMODULE self = GetModuleHandle(nullptr);
    // The entry carries the directory and the image in one block, as IconBytes lays them out.
    const DataEntry data[] = {{RT_GROUP_ICON, MAKEINTRESOURCE(128), Icon().data(), Icon().size()}};
    oslayer::resource::AddData(self, data, 1);
    HICON icon = LoadIcon(self, MAKEINTRESOURCE(128));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(LoadIcon(self, MAKEINTRESOURCE(128)), icon);  // shared

    Memory m;
    RECT all{0, 0, 4, 4};
    HBRUSH gray = CreateSolidBrush(RGB(128, 128, 128));
    FillRect(m.dc, &all, gray);
    // Sizes of 0 without DI_DEFAULTSIZE mean the icon's own size, so it covers x and y from 1 to
    // 2. Its transparent top left pixel falls on (1, 1), where the gray must remain.
    ASSERT_TRUE(DrawIconEx(m.dc, 1, 1, icon, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(GetPixel(m.dc, 1, 1), RGB(128, 128, 128));  // transparent
    EXPECT_EQ(GetPixel(m.dc, 2, 1), kTopRight);
    EXPECT_EQ(GetPixel(m.dc, 1, 2), kBottomLeft);
    EXPECT_EQ(GetPixel(m.dc, 0, 0), RGB(128, 128, 128));  // outside

    // The system icons of message boxes keep their corners transparent.
    HICON info = LoadIcon(nullptr, IDI_INFORMATION);
    ASSERT_NE(info, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP big = CreateBitmap(40, 40, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, big);
    RECT bigRect{0, 0, 40, 40};
    FillRect(dc, &bigRect, gray);
    ASSERT_TRUE(DrawIcon(dc, 0, 0, info));
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(128, 128, 128));
    EXPECT_NE(GetPixel(dc, 16, 4), RGB(128, 128, 128));
    SelectObject(dc, old);
    DeleteObject(big);
    DeleteDC(dc);
    DeleteObject(gray);

    EXPECT_EQ(LoadIcon(self, MAKEINTRESOURCE(129)), nullptr);
    // Too short for any icon header. Id 129 gave null above because it was not registered; now it
    // is registered, and loading must still fail cleanly.
    const unsigned char junk[] = {1, 2, 3};
    const DataEntry bad[] = {{RT_ICON, MAKEINTRESOURCE(129), junk, sizeof(junk)}};
    oslayer::resource::AddData(self, bad, 1);
    EXPECT_EQ(LoadIcon(self, MAKEINTRESOURCE(129)), nullptr);
}

TEST(FormatMessageInserts, NumberedInsertsWithPrintfFormats) {
    struct Case {
        const wchar_t* format;
        std::wstring expected;
    };
    // %1 is the number, %2 the text; either order in the text.
    const Case cases[] = {
        {L"进行 %1!d!%%", L"进行 42%"},
        {L"%2 : %1!d!", L"网络 : 42"},
        {L"%1!04x!|%2!s!|%1!d!", L"002a|网络|42"},
        {L"a%nb", L"a\r\nb"},
        {L"end%0 ignored", L"end"},
        {L"%. %! % x", L". !  x"},
    };
    // All cases get the same two arguments. For example %1!04x! turns 42 into 002a, %n becomes a
    // line break and %0 ends the text. In the last case "% " yields a blank, which follows the
    // blank already there, hence two before the x.
    for (const Case& c : cases) EXPECT_EQ(Format(FORMAT_MESSAGE_FROM_STRING, c.format, 0, 42, L"网络"), c.expected);

    // The insert stays as written, yet %% still becomes a single percent sign.
    EXPECT_EQ(Format(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS, L"进行 %1!d!%%", 0), L"进行 %1!d!%");

    // With FORMAT_MESSAGE_ARGUMENT_ARRAY the arguments are pointer-sized elements, numbers and
    // text pointers alike: %1 is the 7 and %2 the text.
    DWORD_PTR array[] = {7, reinterpret_cast<DWORD_PTR>(L"x")};
    wchar_t buffer[32];
    EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, L"%2=%1!u!", 0, 0, buffer, 32,
                            reinterpret_cast<va_list*>(array)),
              3u);
    EXPECT_STREQ(buffer, L"x=7");
}

TEST(FormatMessageInserts, BuffersModuleTablesAndFailures) {
    HMODULE self = GetModuleHandle(nullptr);
    // The string of a module's string table as the format.
    LPCWSTR progress = nullptr;
    ASSERT_GT(LoadString(self, 131, reinterpret_cast<LPWSTR>(&progress), 0), 0);
    std::wstring format(progress, wcslen(progress));
    EXPECT_EQ(Format(FORMAT_MESSAGE_FROM_STRING, format.c_str(), 0, 100), L"进行 100%");

    static const MessageEntry messages[] = {{11034, L"修复数据库 %1!d! 次"}};
    oslayer::resource::AddMessages(self, messages, 1);
    EXPECT_EQ(Format(FORMAT_MESSAGE_FROM_HMODULE, self, 11034, 2), L"修复数据库 2 次");
    wchar_t buffer[4];
    EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_HMODULE, self, 11035, 0, buffer, 4, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));

    // Too small a buffer fails; an allocated one is the caller's to free.
    EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_STRING, L"12345", 0, 0, buffer, 4, nullptr), 0u);
    // Five characters and the terminator need room for 6, and the buffer has 4.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    LPWSTR allocated = nullptr;
    // Here the buffer argument is the address of the pointer to fill, and the size is a minimum,
    // so 0 will do.
    EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER, L"12345", 0, 0,
                            reinterpret_cast<LPWSTR>(&allocated), 0, nullptr),
              5u);
    ASSERT_NE(allocated, nullptr);
    EXPECT_STREQ(allocated, L"12345");
    LocalFree(allocated);

    // Inserts without arguments, or a width from the arguments, are refused.
    EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_STRING, L"%1", 0, 0, buffer, 4, nullptr), 0u);
    // The star would take the width from the arguments, and the whole call fails instead of
    // printing part of the text.
    EXPECT_EQ(Format(FORMAT_MESSAGE_FROM_STRING, L"%1!*d!", 0, 3, 4), L"<failed>");

    // A width joins the text's lines and breaks at blanks.
    EXPECT_EQ(Format(FORMAT_MESSAGE_FROM_STRING | 8, L"one two\nthree", 0), L"one two\r\nthree");
    // The mask sets no width: line breaks in the text turn into blanks and only %n starts a new
    // line. With the width of 8 above, "one two" takes 7, so "three" moves to the next line.
    EXPECT_EQ(Format(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_MAX_WIDTH_MASK, L"a\r\nb%nc", 0), L"a b\r\nc");
}
