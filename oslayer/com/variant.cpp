// VARIANT for the types the system passes: empty, I4, UI4, BSTR, dispatch.
#include "oslayer/com.h"

namespace {

// VariantClear and VariantCopy both refuse a tag outside this list, so a payload whose ownership
// rules are unknown is not freed or duplicated.
bool Supported(VARTYPE vt) {
    return vt == VT_EMPTY || vt == VT_I4 || vt == VT_UI4 || vt == VT_BSTR || vt == VT_DISPATCH;
}

}  // namespace

void VariantInit(VARIANT* v) {
    if (!v) return;
    v->vt = VT_EMPTY;
    v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
    v->bstrVal = nullptr;
}

HRESULT VariantClear(VARIANT* v) {
    if (!v) return E_INVALIDARG;
    if (!Supported(v->vt)) return DISP_E_BADVARTYPE;
    if (v->vt == VT_BSTR) SysFreeString(v->bstrVal);
    if (v->vt == VT_DISPATCH && v->pdispVal) v->pdispVal->Release();
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
    if (!dest || !src) return E_INVALIDARG;
    if (dest == src) return S_OK;
    if (!Supported(src->vt)) return DISP_E_BADVARTYPE;
    // The old value goes before the new one is built, so running out of memory below leaves dest
    // VT_EMPTY, not holding its former value.
    HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) return hr;
    VARIANT copy = *src;
    if (src->vt == VT_BSTR && src->bstrVal) {
        // Copying by length keeps embedded nulls that a copy up to the terminator would lose.
        copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
        if (!copy.bstrVal) return E_OUTOFMEMORY;
    }
    // Both variants then hold a reference of their own, which VariantClear releases once for each.
    if (src->vt == VT_DISPATCH && src->pdispVal) src->pdispVal->AddRef();
    *dest = copy;
    return S_OK;
}
