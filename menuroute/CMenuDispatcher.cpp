/*
 * Answers questions about menus and modules from fixed tables plus a small run-time state for each
 * module. OpenRole has to come first: role 0 sets the module count, without which the module
 * queries fail, and roles 1 to 6 link the menu tree and set the root that key -1 stands for. Both
 * ways also read installed versions from the module files and write a manifest. A version once
 * read is kept across roles until it is cleared. The queries reset their answer before any check,
 * so a failed one leaves the defaults.
 */
#include "CMenuDispatcher.h"

#include "ModuleFiles.h"
#include "ModuleManifest.h"
#include "ModuleVersion.h"

namespace menuroute {
namespace {

constexpr ULONG kMaxRole = 6;

bool IsBusinessModule(LONG module) { return module >= kFirstBusinessModule && module <= kLastBusinessModule; }

// Role 3 gives \Role03 under the folder.
std::wstring RoleManifestPath(const std::wstring& folder, ULONG role) {
    wchar_t name[16];
    _snwprintf(name, 16, L"\\Role%02d", int(role));
    return folder + name;
}

}  // namespace

// 0x300 clears the versions of role 3, as does 0x305, since the low byte is dropped. 7 to 255
// shift down to 0 and, like 0x700, do nothing.
void CMenuDispatcher::OpenRole(ULONG role) {
    if (role == 0)
        OpenCommon();
    else if (role <= kMaxRole)
        OpenMenu(role);
    else if (ULONG cleared = role >> 8; cleared >= 1 && cleared <= kMaxRole)
        ClearVersions(cleared);
}

void CMenuDispatcher::OpenCommon() {
    size_t count = 0;
    // Rows are addressed by module number elsewhere, so each row before the -1 end mark must carry
    // its own position as index. One that does not ends the call before any state is changed.
    for (; count < kModuleTableRows && kModuleTable[count].index != -1; ++count)
        if (kModuleTable[count].index != LONG(count)) return;

    std::wstring folder = LauncherFolder();
    std::vector<LONG> modules;
    for (auto& state : m_modules) state.written = 0;
    for (size_t i = 0; i < count; ++i) {
        LONG module = LONG(i);
        if (module >= kFirstShellModule && module <= kLastShellModule) ReadVersionIfNone(module, folder);
        m_modules[i].written = 1;
        modules.push_back(module);
    }
    WriteModules(folder + L"/commondllmsg", modules);
    // Queries refuse modules at or past this count, so until role 0 has been opened GetModule
    // fails and menu items show no update flags.
    m_moduleCount = ULONG(count);
}

void CMenuDispatcher::OpenMenu(ULONG role) {
    if (!m_tree.Link()) return;
    m_root = m_tree.RootOf(role);
    std::wstring folder = LauncherFolder();
    std::vector<LONG> modules = SelectRoleModules(role);
    for (LONG module : modules) ReadVersionIfNone(module, folder);
    WriteModules(RoleManifestPath(folder, role), modules);
}

// Sets the versions back to 0, the mark for not read, so the next opening of the role reads the
// files again. Without this, a file replaced during the run would keep its old version here.
void CMenuDispatcher::ClearVersions(ULONG role) {
    if (!m_tree.Link()) return;
    for (size_t row = 0; row < m_tree.RowCount(); ++row) {
        const MenuRow& menu = m_tree.Row(LONG(row));
        if (menu.role == role && IsBusinessModule(menu.module)) m_modules[size_t(menu.module)].installedVersion = 0;
    }
}

std::vector<LONG> CMenuDispatcher::SelectRoleModules(ULONG role) {
    for (auto& state : m_modules) state.written = 0;
    std::vector<LONG> modules;
    for (size_t row = 0; row < m_tree.RowCount(); ++row) {
        const MenuRow& menu = m_tree.Row(LONG(row));
        if (menu.role != role || !IsBusinessModule(menu.module)) continue;
        ModuleState& state = m_modules[size_t(menu.module)];
        if (state.written) continue;
        state.written = 1;
        modules.push_back(menu.module);
    }
    return modules;
}

void CMenuDispatcher::WriteModules(const std::wstring& path, const std::vector<LONG>& modules) {
    std::vector<ManifestRecord> records;
    m_updateFound = false;
    for (LONG module : modules) {
        const ModuleRow& row = kModuleTable[module];
        ModuleState& state = m_modules[size_t(module)];
        state.mandatory = 0;
        // A module with no version, 0, counts as below any build version above 0.
        if (state.installedVersion < row.buildVersion) m_updateFound = true;
        records.push_back({row.clsid, row.name, row.file, state.installedVersion});
    }
    // A manifest that cannot be written is skipped; the call still succeeds.
    WriteManifest(path, ManifestBytes(records));
}

void CMenuDispatcher::ReadVersionIfNone(LONG module, const std::wstring& folder) {
    ModuleState& state = m_modules[size_t(module)];
    if (state.installedVersion == 0 && kModuleTable[module].file)
        state.installedVersion = ReadInstalledVersion(folder + L"\\" + kModuleTable[module].file);
}

const ModuleRow* CMenuDispatcher::ReadableModule(LONG index) const {
    if (index < 0 || ULONG(index) >= m_moduleCount) return nullptr;
    const ModuleRow& row = kModuleTable[index];
    return row.name ? &row : nullptr;
}

// Does no range check: callers go through ReadableModule first.
ULONG CMenuDispatcher::HasUpdate(LONG index) const {
    return kModuleTable[index].buildVersion > m_modules[size_t(index)].installedVersion ? 1 : 0;
}

HRESULT CMenuDispatcher::GetModule(ULONG index, ModuleAnswer& out) const {
    out = {};
    if (index >= m_moduleCount) return E_FAIL;
    const ModuleRow* row = ReadableModule(LONG(index));
    if (!row) return E_FAIL;
    out.clsid = row->clsid;
    out.name = row->name;
    out.buildVersion = row->buildVersion;
    out.installedVersion = m_modules[index].installedVersion;
    out.hasUpdate = HasUpdate(LONG(index));
    out.mandatory = m_modules[index].mandatory;
    return S_OK;
}

HRESULT CMenuDispatcher::GetMenu(LONG parentKey, ULONG itemIndex, MenuAnswer& out) const {
    out = {};
    LONG parent = parentKey == -1 ? m_root : parentKey;
    if (!m_tree.IsRow(parent)) return E_INVALIDARG;
    LONG row = m_tree.Child(parent, itemIndex);
    if (row == kNoRow) return E_FAIL;
    const MenuRow& menu = m_tree.Row(row);
    out.key = row;
    out.text = menu.text;
    // An item whose module cannot be read is still returned, with both flags left at 0.
    if (ReadableModule(menu.module)) {
        out.hasUpdate = HasUpdate(menu.module);
        out.mandatory = m_modules[size_t(menu.module)].mandatory;
    }
    return S_OK;
}

HRESULT CMenuDispatcher::GetMenuInfo(LONG key, MenuInfoAnswer& out) const {
    out = {};
    LONG row = key == -1 ? m_root : key;
    if (!m_tree.IsRow(row)) return E_INVALIDARG;
    const MenuRow& menu = m_tree.Row(row);
    // A negative module number goes out as a large one: -1 becomes 0xFFFFFFFF.
    out.moduleIndex = ULONG(LONG(menu.module));
    if (const ModuleRow* module = ReadableModule(menu.module)) {
        out.clsid = module->clsid;
        out.moduleName = module->name;
        out.hasUpdate = HasUpdate(menu.module);
        out.mandatory = m_modules[size_t(menu.module)].mandatory;
    }
    out.text = menu.text;
    out.subTitle = menu.subTitle ? menu.subTitle : menu.text;
    out.funcKey = menu.funcKey;
    out.param = menu.param;
    return S_OK;
}

HRESULT CMenuDispatcher::GetModuleFile(ULONG module, ULONG fileIndex, ModuleFileAnswer& out) const {
    out = {};
    if (module >= m_moduleCount) return E_FAIL;
    // File 0 is the module's own file from the module table, so it needs no row in kModuleFiles;
    // other indexes are looked up there.
    if (fileIndex == 0) {
        out.name = kModuleTable[module].file;
        out.isPrivate = 1;
        out.hasMore = module < kModulesWithMoreFiles ? 1 : 0;
        return S_OK;
    }
    for (const ModuleFileRow& file : kModuleFiles) {
        if (file.module != module || file.fileIndex != fileIndex) continue;
        out.name = file.name;
        out.isPrivate = file.isPrivate;
        out.hasMore = file.hasMore;
        return S_OK;
    }
    return E_FAIL;
}

}  // namespace menuroute
