// Inside the archive kit: the handle objects and the safe-path helpers.
#pragma once

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "oslayer/zip.h"

namespace oslayer::zip {

// One item as the central directory lists it.
struct Item {
    std::string rawName;  // bytes as stored
    std::wstring name;    // decoded: UTF-8 when flagged, else GBK
    unz64_file_pos pos{};
    uLong flag = 0;
    uLong versionMadeBy = 0;
    uLong externalAttr = 0;
    uLong dosDate = 0;
    uLong crc = 0;
    ZPOS64_T compSize = 0;
    ZPOS64_T uncSize = 0;
};

struct Archive {
    bool writing = false;
    unzFile unz = nullptr;
    zipFile zip = nullptr;
    std::vector<Item> items;
    std::wstring baseDir = L"\\";
    std::string baseHost;  // host form of baseDir once made; empty until then
    std::string path;      // host path of the archive
    std::string tempPath;  // a created archive is written here until closed
    unsigned tempCounter = 0;
    std::vector<char> buffer;
    // Host folder -> its entries by case-folded name, so each folder is read
    // once per handle however many items land in it.
    std::unordered_map<std::string, std::unordered_map<std::wstring, std::string>> listings;
};

// The live handle for `hz`, or null when it is not one of ours.
Archive* Lookup(HZIP hz, bool writing);
HZIP Register(Archive* archive);
// Forgets the handle and hands the object back for closing.
Archive* Unregister(HZIP hz);

// Checks a name to extract below a folder and splits it into its
// components; false when it is absolute, carries a drive letter, holds ".."
// or characters no file name may hold.
bool SplitRelativeName(const std::wstring& name, std::vector<std::wstring>& parts, bool& isFolder);
// Creates the folders of the first `count` parts below the base folder (made
// when missing), matching existing names without regard to case and refusing
// links on the way. Gives the host path of the last folder.
ZRESULT MakeFolders(Archive& a, const std::vector<std::wstring>& parts, size_t count, std::string& hostDir);
// Host path for the file `name` in `hostDir` (existing spelling kept), and
// records it as present once written.
std::string ChildPath(Archive& a, const std::string& hostDir, const std::wstring& name);
void NoteChild(Archive& a, const std::string& hostDir, const std::wstring& name, const std::string& hostPath);

}  // namespace oslayer::zip
