// File and folder helpers of the system module. Paths are terminal paths; a
// folder path may or may not end in "\".
#pragma once

#include <string>
#include <vector>

// True when a search for the path finds anything.
bool FileExists(const std::wstring& path);
// Everything inside the folder, at any depth; the folder stays. Failures skipped.
void DeleteFolder(const std::wstring& folder);
// An empty path is true and touches nothing; else the folder and its contents.
bool RemoveFolder(const std::wstring& folder);
// Appends the names of the files directly inside the folder: 1 some, 0 none,
// -1 the folder cannot be searched.
int ListFiles(const std::wstring& folder, std::vector<std::wstring>& names);
// Each file directly inside source to target (which must exist), replaced.
bool CopyFolderFiles(const std::wstring& source, const std::wstring& target);
// folder + "\" (when missing) + name
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name);
