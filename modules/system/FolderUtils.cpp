/*
 * Wraps the Win32 find, copy and delete calls around one pattern: JoinPath builds the search or
 * entry path, FindFirstFile opens a search, and a search that opened is closed with FindClose.
 * RemoveFolder relies on DeleteFolder to empty the tree first, and CopyFolderFiles takes its names
 * from ListFiles.
 */
#include "FolderUtils.h"

#include <windows.h>

namespace {

bool EndsWithSlash(const std::wstring& path) { return !path.empty() && (path.back() == L'\\' || path.back() == L'/'); }

// Without this test DeleteFolder would recurse into the folder itself through "." and climb to its
// parent through "..".
bool IsDots(const wchar_t* name) { return wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0; }

}  // namespace

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
    if (folder.empty()) return L"\\" + name;
    return EndsWithSlash(folder) ? folder + name : folder + L"\\" + name;
}

bool FileExists(const std::wstring& path) {
    WIN32_FIND_DATA data{};
    HANDLE find = FindFirstFile(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    return true;
}

void DeleteFolder(const std::wstring& folder) {
    WIN32_FIND_DATA data{};
    HANDLE find = FindFirstFile(JoinPath(folder, L"*.*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        if (IsDots(data.cFileName)) continue;
        std::wstring path = JoinPath(folder, data.cFileName);
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // RemoveDirectory takes only an empty directory, so the contents go first.
            DeleteFolder(path);
            RemoveDirectory(path.c_str());
        } else {
            DeleteFile(path.c_str());
        }
    } while (FindNextFile(find, &data));
    FindClose(find);
}

bool RemoveFolder(const std::wstring& folder) {
    // Must come before DeleteFolder: JoinPath turns an empty folder into "\*.*", a search of the
    // root.
    if (folder.empty()) return true;
    DeleteFolder(folder);
    // Trailing separators are dropped, but a lone one is kept: "\Temp\\" becomes "\Temp".
    std::wstring path = folder;
    while (path.size() > 1 && EndsWithSlash(path)) path.pop_back();
    return RemoveDirectory(path.c_str()) != FALSE;
}

int ListFiles(const std::wstring& folder, std::vector<std::wstring>& names) {
    WIN32_FIND_DATA data{};
    HANDLE find = FindFirstFile(JoinPath(folder, L"*.*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return -1;
    int result = 0;
    do {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        names.push_back(data.cFileName);
        result = 1;
    } while (FindNextFile(find, &data));
    FindClose(find);
    return result;
}

bool CopyFolderFiles(const std::wstring& source, const std::wstring& target) {
    std::vector<std::wstring> names;
    ListFiles(source, names);
    // The first failed copy ends the loop; files already copied stay in the target.
    for (const std::wstring& name : names) {
        if (!CopyFile(JoinPath(source, name).c_str(), JoinPath(target, name).c_str(), FALSE)) return false;
    }
    return true;
}
