/*
 * Unpacks a downloaded module package, copies its files into the Modules folder and undoes the
 * copy when one file fails. Execute takes the package path from the module configuration and posts
 * the result of Install, which runs the steps in order. Installation records which files it
 * replaced and which it added; Restore relies on those two lists and on the backup folder, so the
 * backup must not be removed before Restore has run.
 */
#include "CZrUpdateHandleModulesTask.h"

#include <vector>

#include "CDazovari.h"
#include "FolderUtils.h"
#include "ModuleUpdateConfig.h"
#include "Sha256.h"
#include "SystemConfig.h"
#include "SystemLog.h"
#include "SystemTasks.h"
#include "ZrMessageDef.h"
#include "oslayer/zip.h"

namespace {

constexpr const wchar_t* kModule = L"模块更新";

// Unzip lies inside Download, so removing Download takes the unpacked tree with it.
struct Paths {
    std::wstring modules, download, unpack, backup;
    Paths() {
        modules = std::wstring(CDazovari::GetAppPath()) + L"\\Modules";
        download = modules + L"\\Download";
        unpack = download + L"\\Unzip";
        backup = modules + L"\\BackUp";
    }
};

bool IsFolder(const std::wstring& path) {
    DWORD a = GetFileAttributes(path.c_str());
    // The invalid value has all bits set and would pass the directory test, so a missing path must
    // be ruled out first.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Every file below `folder`, as paths relative to it.
void ListTree(const std::wstring& folder, const std::wstring& prefix, std::vector<std::wstring>& out) {
    WIN32_FIND_DATA data{};
    HANDLE find = FindFirstFile(JoinPath(folder, L"*.*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    std::vector<std::wstring> folders;
    do {
        std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            folders.push_back(name);
        } else {
            out.push_back(prefix + name);
        }
    } while (FindNextFile(find, &data));
    FindClose(find);
    // Subfolders are visited after the find handle is closed, so only one is open at a time
    // however deep the tree is. With prefix "a\" and folder "b", a file x.dll is listed as
    // "a\b\x.dll".
    for (const std::wstring& name : folders) ListTree(JoinPath(folder, name), prefix + name + L"\\", out);
}

// Creates the folders of a relative file path below root.
bool MakeParents(const std::wstring& root, const std::wstring& relative) {
    if (!IsFolder(root) && !CreateDirectory(root.c_str(), nullptr)) return false;
    size_t at = 0;
    // CreateDirectory makes one level at a time, so the folders are made from the outside in. For
    // "a\b\c.dll" these are "a" and "a\b"; the part after the last backslash is the file name and
    // is not created.
    while ((at = relative.find(L'\\', at)) != std::wstring::npos) {
        std::wstring dir = root + L"\\" + relative.substr(0, at);
        if (!IsFolder(dir) && !CreateDirectory(dir.c_str(), nullptr)) return false;
        ++at;
    }
    return true;
}

// Copies next to the target and renames over it, so a reader sees the old
// file or the new one, never half of one.
bool ReplaceFile(const std::wstring& source, const std::wstring& target) {
    // The temporary file stands in the target's own folder, which keeps the rename on one volume;
    // the flag used below does not permit a move to another.
    std::wstring temp = target + L".new";
    if (!CopyFile(source.c_str(), temp.c_str(), FALSE)) return false;
    if (MoveFileEx(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    DeleteFile(temp.c_str());
    return false;
}

class Installation {
public:
    explicit Installation(const Paths& paths) : m_paths(paths) {}

    // Copies the unpacked tree over the modules folder (subfolders included).
    bool CopyTree() {
        std::vector<std::wstring> files;
        ListTree(m_paths.unpack, L"", files);
        for (const std::wstring& rel : files) {
            if (!CopyOne(rel)) {
                systemlog::Info(kModule, L"%s: %u", rel.c_str(), static_cast<unsigned>(GetLastError()));
                return false;
            }
        }
        return true;
    }

    bool CopyOne(const std::wstring& rel) {
        std::wstring target = m_paths.modules + L"\\" + rel;
        if (!MakeParents(m_paths.modules, rel) || IsFolder(target)) return false;
        if (GetFileAttributes(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
            // A file enters m_replaced only after its backup was copied. If the backup fails, the
            // target has not been touched and Restore has nothing to do for it.
            if (!MakeParents(m_paths.backup, rel) ||
                !CopyFile(target.c_str(), (m_paths.backup + L"\\" + rel).c_str(), FALSE))
                return false;
            m_replaced.push_back(rel);
        } else {
            // Listed before the file is written, so Restore also covers a copy that fails now;
            // deleting a file that never came to exist simply fails.
            m_added.push_back(rel);
        }
        return ReplaceFile(m_paths.unpack + L"\\" + rel, target);
    }

    // Results are ignored so that one file that cannot be put back does not stop the others.
    // Replaced files return from the backup, added ones are deleted, and folders made for them
    // stay.
    void Restore() {
        for (auto it = m_replaced.rbegin(); it != m_replaced.rend(); ++it)
            ReplaceFile(m_paths.backup + L"\\" + *it, m_paths.modules + L"\\" + *it);
        for (const std::wstring& rel : m_added) DeleteFile((m_paths.modules + L"\\" + rel).c_str());
    }

private:
    // A reference, so the Paths object must outlive the Installation.
    const Paths& m_paths;
    std::vector<std::wstring> m_replaced;
    std::vector<std::wstring> m_added;
};

bool Cleanup(const Paths& paths) {
    // The && keeps the backup in place when the download folder could not be removed.
    bool ok = RemoveFolder(paths.download) && RemoveFolder(paths.backup);
    if (!ok) systemlog::Info(kModule, L"清理失败，请手动删除更新包");
    return ok;
}

void CleanupAfterFailure(const Paths& paths) {
    if (RemoveFolder(paths.download)) RemoveFolder(paths.backup);
}

}  // namespace

int CZrUpdateHandleModulesTask::Install(const std::wstring& package) {
    Paths paths;
    systemlog::Info(kModule, L"开始解压");
    // The address as the update task stored it in this process.
    CZrMcConfig config = SystemMcConfig();
    systemlog::Info(kModule, L"模块包 %s sha256=%s", config.GetModuleStrValue(SYS_MODULES_URL),
                    CDazovari::CToWString(Sha256OfFile(package)).c_str());
    // Nothing is unpacked or replaced before the whole archive proved sound.
    bool unpacked = FileExists(package) && CheckZipArchive(package.c_str()) == 1;
    if (unpacked) {
        // Files left from an earlier unpacking would be listed by ListTree and installed along
        // with the new ones.
        RemoveFolder(paths.unpack);
        unpacked = UnzipToFolder(package.c_str(), paths.unpack.c_str()) == 1;
    }
    if (!unpacked) {
        systemlog::Info(kModule, L"解压失败");
        CleanupAfterFailure(paths);
        return MODULES_NOT_UNPACKED;
    }
    systemlog::Info(kModule, L"解压成功");
    systemlog::Info(kModule, L"开始拷贝");
    RemoveFolder(paths.backup);
    Installation install(paths);
    if (!install.CopyTree()) {
        systemlog::Info(kModule, L"拷贝失败，从备份恢复");
        install.Restore();
        CleanupAfterFailure(paths);
        return MODULES_RESTORED;
    }
    systemlog::Info(kModule, L"拷贝成功");
    systemlog::Info(kModule, L"开始清理");
    // A failed clean-up is logged but does not change the result, since the new modules are
    // already in place.
    Cleanup(paths);
    return MODULES_INSTALLED;
}

int CZrUpdateHandleModulesTask::Execute(HWND window) {
    int r = Install(ModuleUpdateConfig::GetValue(ModuleUpdateConfig::MODULES_DOWNLOAD_FILE));
    Post(window, TASK_MODULES_INSTALLED, r);
    if (r == MODULES_INSTALLED) systemlog::Debug(L"CZrUpdateHandleModulesTask::Execute", L"模块更新结束");
    return 1;
}
