// String and bitmap resources, and LoadImage over bitmaps and icons.
#include <cwchar>
#include <fstream>
#include <iterator>
#include <vector>

#include "oslayer/files.h"
#include "oslayer/kernel.h"
#include "oslayer/resource.h"
#include "oslayer/user.h"
#include "window/dialog/icons.h"
#include "window/dialog/resource_table.h"

using namespace oslayer::resource;

namespace {

// Reads the whole file into bytes. Any failure to open it is reported as file not found; an empty
// file counts as success with no bytes.
bool ReadTerminalFile(LPCWSTR path, std::vector<unsigned char>& bytes) {
    std::ifstream in(oslayer::files::HostPath(path), std::ios::binary);
    if (!in) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// A copy of `source` scaled to cx x cy (nearest pixel); the source is deleted.
HBITMAP Scaled(HBITMAP source, int cx, int cy) {
    BITMAP bm{};
    if (!GetObject(source, sizeof(bm), &bm)) return source;
    // A size of zero or less keeps the bitmap's own size on that axis: a 32 x 16 source asked for
    // 64 x 0 becomes 64 x 16, and 0 x 0 returns the source untouched.
    if (cx <= 0) cx = bm.bmWidth;
    if (cy <= 0) cy = bm.bmHeight;
    if (cx == bm.bmWidth && cy == bm.bmHeight) return source;
    HBITMAP scaled = CreateBitmap(cx, cy, 1, 32, nullptr);
    // On failure the unscaled source is returned and not deleted, so the caller owns exactly one
    // bitmap whichever way this function ends.
    if (!scaled) return source;
    HDC src = CreateCompatibleDC(nullptr);
    HDC dst = CreateCompatibleDC(nullptr);
    HGDIOBJ oldSrc = SelectObject(src, source);
    HGDIOBJ oldDst = SelectObject(dst, scaled);
    StretchBlt(dst, 0, 0, cx, cy, src, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
    // Both bitmaps must leave their device contexts before the source is deleted and the copy is
    // given out, because GDI does not delete a bitmap that is still selected.
    SelectObject(src, oldSrc);
    SelectObject(dst, oldDst);
    DeleteDC(src);
    DeleteDC(dst);
    DeleteObject(source);
    return scaled;
}

}  // namespace

int LoadString(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax) {
    if (!buffer || bufferMax < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    LPCWSTR text = FindString(instance, id);
    if (!text) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        if (bufferMax > 0) buffer[0] = 0;
        return 0;
    }
    int length = static_cast<int>(std::wcslen(text));
    // With a size of 0, buffer is taken as the address of a pointer and receives the address of
    // the registered text itself. The caller must treat that text as read-only.
    if (bufferMax == 0) {
        *reinterpret_cast<LPCWSTR*>(buffer) = text;
        return length;
    }
    // Leaves room for the terminator: a text of 5 characters in a buffer of 4 is cut to 3 and a
    // null, and 3 is returned.
    int n = length < bufferMax - 1 ? length : bufferMax - 1;
    std::wmemcpy(buffer, text, static_cast<size_t>(n));
    buffer[n] = 0;
    return n;
}

HBITMAP LoadBitmap(HINSTANCE instance, LPCWSTR name) {
    Found found;
    if (!FindData(instance, name, RT_BITMAP, &found)) return nullptr;
    return oslayer::gdi::BitmapFromBmp(found.data, found.size);
}

HANDLE LoadImage(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // When loading from a file, found points into this vector, so it must stay alive until the
    // decoding calls below have returned.
    std::vector<unsigned char> file;
    Found found;
    if (flags & LR_LOADFROMFILE) {
        if (IS_INTRESOURCE(name) || !ReadTerminalFile(name, file)) return nullptr;
        found.data = file.data();
        found.size = file.size();
    }
    switch (type) {
    case IMAGE_BITMAP: {
        if (!(flags & LR_LOADFROMFILE) && !FindData(instance, name, RT_BITMAP, &found)) return nullptr;
        HBITMAP bitmap = oslayer::gdi::BitmapFromBmp(found.data, found.size);
        return bitmap ? Scaled(bitmap, cx, cy) : nullptr;
    }
    case IMAGE_ICON: {
        if (!instance && !(flags & LR_LOADFROMFILE)) return LoadIcon(nullptr, name);
        // The icon group is tried first, then a single icon under the same name. If both are
        // missing, the error left behind is the one from the second search.
        if (!(flags & LR_LOADFROMFILE) && !FindData(instance, name, RT_GROUP_ICON, &found) &&
            !FindData(instance, name, RT_ICON, &found))
            return nullptr;
        // Only an axis given as 0 takes the system icon size, and only when LR_DEFAULTSIZE is set;
        // otherwise the 0 is passed on to IconFromIco.
        if ((flags & LR_DEFAULTSIZE) && cx == 0) cx = GetSystemMetrics(SM_CXICON);
        if ((flags & LR_DEFAULTSIZE) && cy == 0) cy = GetSystemMetrics(SM_CYICON);
        return oslayer::dialog::IconFromIco(found.data, found.size, cx, cy, (flags & LR_SHARED) != 0);
    }
    case IMAGE_CURSOR:
        return LoadCursor(instance, name);
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}
