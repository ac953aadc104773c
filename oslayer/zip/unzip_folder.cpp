// The one extraction routine of every package (modules, base data, program).
#include <string>

#include "oslayer/zip.h"
#include "zip/zip_internal.h"

int UnzipToFolder(LPCWSTR archive, LPCWSTR folder, UnzipProgress callback, void* arg1, void* arg2,
                  std::vector<std::wstring>* names, LPCWSTR prefix) {
    if (!archive || !*archive) return 0;
    HZIP hz = ZipOpen(archive, "");
    if (!hz) return 0;
    if (folder && *folder) ZipSetBaseDir(hz, folder);
    ZIPENTRY count{};
    ZipGetItem(hz, -1, &count);
    int result = 1;
    for (int i = 0; i < count.index; ++i) {
        // The whole stored name: an entry's copy is cut at MAX_PATH.
        oslayer::zip::Archive* a = oslayer::zip::Lookup(hz, false);
        if (!a || (size_t)i >= a->items.size()) {
            result = 0;
            break;
        }
        const std::wstring& own = a->items[(size_t)i].name;
        std::wstring name = prefix ? std::wstring(prefix) + own : own;
        if (names) names->push_back(name);
        ZRESULT r = ZipExtractItem(hz, i, name.c_str());
        // An inflate error is a damaged item, never an extracted one.
        if (r != ZR_OK) {
            result = 0;
            break;
        }
        if (callback && callback(arg1, arg2, i, count.index) != 0) {
            result = 0;
            break;
        }
    }
    ZipClose(hz);
    return result;
}

int CheckZipArchive(LPCWSTR archive) {
    if (!archive || !*archive) return 0;
    HZIP hz = ZipOpen(archive, "");
    if (!hz) return 0;
    ZRESULT r = ZipCheckItems(hz);
    ZipClose(hz);
    return r == ZR_OK ? 1 : 0;
}
