/*
 * Builds the engine's connection texts and creates its COM objects. A text is made only from a
 * path and password that cannot end their quoted values.
 */
#include "SqlCeEngine.h"

#include "oslayer/text.h"

namespace dblink {

bool IsSafePassword(const std::wstring& password) { return password.find_first_of(L"';") == std::wstring::npos; }

bool BuildConnectionText(const wchar_t* format, const std::wstring& path, const std::wstring& password,
                         std::wstring& out) {
    out.clear();
    // The values are quoted with ' inside the text; neither may close it.
    if (path.find(L'\'') != std::wstring::npos || !IsSafePassword(password)) return false;
    std::wstring text = oslayer::text::Format(format, path.c_str(), password.c_str());
    // The terminator counts too: 255 characters fit, 256 are refused, and `out` is still empty
    // then.
    if (text.size() + 1 > kConnectionTextChars) return false;
    out = std::move(text);
    return true;
}

HRESULT CreateEngineObjects(ISSCEEngine** engine, ISSCEError** errors) {
    HRESULT hr = S_OK;
    if (engine) {
        *engine = nullptr;
        hr = CoCreateInstance(CLSID_SSCEEngine, nullptr, CLSCTX_INPROC_SERVER, IID_ISSCEEngine,
                              reinterpret_cast<void**>(engine));
        // A success code without an object becomes E_FAIL, so a caller that tests only the HRESULT
        // never uses a null engine.
        if (FAILED(hr) || !*engine) return FAILED(hr) ? hr : E_FAIL;
    }
    if (errors) {
        *errors = nullptr;
        hr = CoCreateInstance(CLSID_SSCEError, nullptr, CLSCTX_INPROC_SERVER, IID_ISSCEError,
                              reinterpret_cast<void**>(errors));
    }
    return hr;
}

}  // namespace dblink
