/*
 * Creates in-process COM modules on demand, keeps one per class for reuse and ends them in two
 * steps. Get searches the list first; otherwise Create asks COM, retrying once after the file has
 * registered itself, and the new module is listed before it receives the application. ShutDownAll
 * makes a last call on each module but leaves them listed, while ReleaseAll empties the list and
 * bars further creation, so the shutdown has to come first.
 */
#include "ModuleSet.h"

#include <cwctype>
#include <vector>

namespace {

constexpr ULONG kShutDownKey = 255;

// A file name of the module table: a path below the program folder, nothing else.
bool PlainRelativePath(const std::wstring& file) {
    // "Modules\Kestul.dll" passes; "\Kestul.dll" and "..\Kestul.dll" do not. An empty name fails
    // too, so a module without a known file is never self-registered.
    if (file.empty() || file.front() == L'\\' || file.find(L"..") != std::wstring::npos) return false;
    for (wchar_t c : file)
        if (!(std::iswalnum(c) || c == L'_' || c == L'-' || c == L'.' || c == L'\\')) return false;
    return true;
}

// "Modules\Kestul.dll" -> "Kestul".
std::wstring UnloadName(const std::wstring& file) {
    std::wstring name = file.substr(file.find_last_of(L'\\') == std::wstring::npos ? 0 : file.find_last_of(L'\\') + 1);
    size_t dot = name.find_last_of(L'.');
    return dot == std::wstring::npos ? name : name.substr(0, dot);
}

// The failures that registering the file may cure; Create returns other results unchanged.
bool NotInstalled(HRESULT hr) { return hr == REGDB_E_CLASSNOTREG || hr == CO_E_DLLNOTFOUND; }

}  // namespace

std::wstring ModuleSet::ProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    DWORD n = GetModuleFileName(nullptr, path, MAX_PATH);
    // A return of MAX_PATH means the path was cut off, so it counts as unknown and the folder
    // comes out empty.
    std::wstring folder(path, n < MAX_PATH ? n : 0);
    size_t slash = folder.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash);
}

bool ModuleSet::RegisterLibrary(const std::wstring& terminalPath) {
    HMODULE library = LoadLibrary(terminalPath.c_str());
    if (!library) return false;
    auto registerServer =
        reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void*>(GetProcAddress(library, "DllRegisterServer")));
    const bool ok = registerServer && SUCCEEDED(registerServer());
    FreeLibrary(library);
    return ok;
}

IZrModule* ModuleSet::Find(REFCLSID clsid) const {
    for (const Loaded& m : m_modules)
        if (m.clsid == clsid) return m.module.Get();
    return nullptr;
}

HRESULT ModuleSet::Create(const ModuleInfo& info, ComRef<IZrModule>& module) {
    HRESULT hr = CoCreateInstance(info.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IZrModule, module.OutVoid());
    if (!NotInstalled(hr) || !PlainRelativePath(info.file)) return hr;
    // Installed but not (or no longer rightly) registered: the file registers itself.
    const std::wstring path = ProgramFolder() + L"\\" + info.file;
    // Returning the first result keeps the "not installed" wording in the user's message.
    if (GetFileAttributes(path.c_str()) == INVALID_FILE_ATTRIBUTES || !RegisterLibrary(path)) return hr;
    return CoCreateInstance(info.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IZrModule, module.OutVoid());
}

IZrModule* ModuleSet::Get(const ModuleInfo& info, IDispatch* application, HWND boxOwner, bool tellUser,
                          HRESULT* result) {
    if (IZrModule* found = Find(info.clsid)) {
        if (result) *result = S_OK;
        return found;
    }
    ComRef<IZrModule> module;
    HRESULT hr = REGDB_E_CLASSNOTREG;  // a row whose class the dispatcher cannot name
    if (m_closed)
        hr = E_UNEXPECTED;
    else if (info.clsid != GUID_NULL)
        hr = Create(info, module);
    // A success without an object becomes a failure, so past this block `module` is never null.
    if (SUCCEEDED(hr) && !module) hr = E_NOINTERFACE;
    if (result) *result = hr;
    if (FAILED(hr)) {
        // Once the set is closed no box appears, even with `tellUser`.
        if (m_closed || !tellUser) return nullptr;
        const std::wstring text = (NotInstalled(hr) ? L"模块未安装：" : L"模块加载失败：") + info.name;
        MessageBox(boxOwner, text.c_str(), L"提示", MB_OK | MB_ICONWARNING);
        return nullptr;
    }
    // Kept before SetApplication, so a module asking for itself from there finds it.
    m_modules.push_back({info.clsid, module, UnloadName(info.file)});
    // The caller gets a borrowed pointer; the reference belongs to the list.
    IZrModule* created = module.Get();
    created->SetApplication(application);
    return created;
}

void ModuleSet::ShutDownAll() {
    // A copy with its own references, because a module may call back and change the list during
    // StartFunc. Modules created as A, B, C are called as C, B, A.
    std::vector<std::pair<ComRef<IZrModule>, std::wstring>> modules;
    for (auto it = m_modules.rbegin(); it != m_modules.rend(); ++it) modules.emplace_back(it->module, it->unloadName);
    for (auto& [module, name] : modules) {
        BSTR text = SysAllocString(name.c_str());
        VARIANT exchange;
        VariantInit(&exchange);
        // The result is ignored, so one failing module does not keep the rest from being told.
        module->StartFunc(kShutDownKey, 0, text, &exchange);
        VariantClear(&exchange);
        SysFreeString(text);
    }
}

void ModuleSet::ReleaseAll() {
    // Set before the first release, so a module calling back into Get receives E_UNEXPECTED
    // instead of creating another.
    m_closed = true;
    while (!m_modules.empty()) {
        // Out of the list first: a module going away may still call back.
        ComRef<IZrModule> module = std::move(m_modules.back().module);
        m_modules.pop_back();
        module.Reset();
    }
}
