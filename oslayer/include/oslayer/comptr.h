// COM smart pointers of the window-class library: CComPtr, CComQIPtr,
// CComBSTR and CComVariant. Every reference taken is released exactly once.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

#include "oslayer/com.h"
#include "oslayer/types.h"

// Ties COM references, BSTRs and VARIANTs to C++ object lifetime, so leaving a scope gives back
// what was held. Copying takes a new reference or allocates a new string, while moving and Detach
// hand over the existing one and leave the source empty. CComQIPtr builds on CComPtr and turns a
// foreign interface pointer into T through QueryInterface. Results from COM calls come in through
// operator& or Attach, neither of which adds a reference. The raw members are public, so code that
// writes to them directly must keep the ownership count itself.
template <class T>
class CComPtr {
public:
    T* p = nullptr;

    CComPtr() = default;
    CComPtr(T* other) : p(other) {  // NOLINT: implicit like the original
        if (p) p->AddRef();
    }
    CComPtr(const CComPtr& other) : p(other.p) {
        if (p) p->AddRef();
    }
    CComPtr(CComPtr&& other) noexcept : p(other.p) { other.p = nullptr; }
    ~CComPtr() { Release(); }

    CComPtr& operator=(T* other) {
        // The new object gains its reference before the old one loses its own, because releasing
        // the old object may destroy the last other owner of the new one. p already holds the new
        // value when Release runs, so code reached from that Release sees a consistent pointer.
        if (other != p) {
            if (other) other->AddRef();
            T* old = p;
            p = other;
            if (old) old->Release();
        }
        return *this;
    }
    CComPtr& operator=(const CComPtr& other) { return *this = other.p; }
    CComPtr& operator=(CComPtr&& other) noexcept {
        // std::addressof is required here: plain &other would call the overloaded operator& and
        // release the very pointer about to be moved. If both sides hold the same object, its two
        // references shrink to one, since old is released and other is emptied.
        if (this != std::addressof(other)) {
            T* old = p;
            p = other.p;
            other.p = nullptr;
            if (old) old->Release();
        }
        return *this;
    }

    // Lends the pointer without adding a reference; it stays valid only as long as some owner
    // keeps the object alive.
    operator T*() const { return p; }  // NOLINT
    T* operator->() const { return p; }
    T& operator*() const { return *p; }
    bool operator!() const { return p == nullptr; }
    bool operator==(T* other) const { return p == other; }
    bool operator!=(T* other) const { return p != other; }
    // For out parameters: the pointer must be empty (anything held is
    // released first so nothing leaks).
    T** operator&() {  // NOLINT
        Release();
        return &p;
    }

    void Release() {
        T* old = p;
        if (old) {
            // Cleared before the call, so that if the object's destruction leads back to this
            // pointer, a second Release finds it empty.
            p = nullptr;
            old->Release();
        }
    }
    // Takes over a reference without adding one.
    void Attach(T* other) {
        if (p == other) {
            // Two references to one object are now held as one: drop the extra.
            if (other) other->Release();
            return;
        }
        T* old = p;
        p = other;
        if (old) old->Release();
    }
    // The caller now owns the reference and must release it.
    T* Detach() {
        T* old = p;
        p = nullptr;
        return old;
    }
    // The caller receives a reference of its own. An empty pointer still gives S_OK, with null in
    // *out.
    HRESULT CopyTo(T** out) const {
        if (!out) return E_POINTER;
        *out = p;
        if (p) p->AddRef();
        return S_OK;
    }
    template <class Q>
    HRESULT QueryInterface(REFIID iid, Q** out) const {
        // iid must name the interface Q, because the cast hides any mismatch from the compiler. An
        // empty pointer gives E_POINTER, the same code as a null out.
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!p) return E_POINTER;
        return p->QueryInterface(iid, reinterpret_cast<void**>(out));
    }
    // There is no compiler-given IID of T: name it, unless T is IUnknown.
    HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL,
                             REFIID iid = IID_NULL) {
        Release();
        // Checked after the Release above, so this early return leaves the pointer empty too. For
        // T = IUnknown the default IID_NULL is replaced by IID_IUnknown below.
        if (iid == IID_NULL && !std::is_same_v<T, IUnknown>) return E_NOINTERFACE;
        return ::CoCreateInstance(clsid, outer, context, iid == IID_NULL ? IID_IUnknown : iid,
                                  reinterpret_cast<void**>(&p));
    }
    HRESULT CoCreateInstance(REFCLSID clsid, REFIID iid) { return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, iid); }
    bool IsEqualObject(IUnknown* other) const;
};

// Compares object identity rather than pointer values: two interfaces of one object can have
// different addresses, but COM requires every query for IID_IUnknown on it to return the same
// pointer.
template <class T>
bool CComPtr<T>::IsEqualObject(IUnknown* other) const {
    if (!p && !other) return true;
    if (!p || !other) return false;
    IUnknown* a = nullptr;
    IUnknown* b = nullptr;
    p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
    other->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
    // The test of a keeps two failed queries, both null, from counting as equal.
    const bool same = a && a == b;
    if (a) a->Release();
    if (b) b->Release();
    return same;
}

// A CComPtr that asks for *piid whenever it is given another interface.
template <class T, const IID* piid>
class CComQIPtr : public CComPtr<T> {
public:
    CComQIPtr() = default;
    CComQIPtr(T* other) : CComPtr<T>(other) {}  // NOLINT
    CComQIPtr(const CComQIPtr& other) : CComPtr<T>(other.p) {}
    CComQIPtr(CComQIPtr&& other) noexcept : CComPtr<T>(std::move(other)) {}
    // Keeps the reference QueryInterface added, so no AddRef follows. The constraint removes this
    // overload when T is IUnknown, where it would have the same signature as the T* constructor.
    CComQIPtr(IUnknown* other)  // NOLINT
        requires(!std::is_same_v<T, IUnknown>)
    {
        if (other) other->QueryInterface(*piid, reinterpret_cast<void**>(&this->p));
    }
    CComQIPtr& operator=(T* other) {
        CComPtr<T>::operator=(other);
        return *this;
    }
    CComQIPtr& operator=(const CComQIPtr& other) {
        CComPtr<T>::operator=(other.p);
        return *this;
    }
    CComQIPtr& operator=(CComQIPtr&& other) noexcept {
        CComPtr<T>::operator=(std::move(other));
        return *this;
    }
    CComQIPtr& operator=(IUnknown* other)
        requires(!std::is_same_v<T, IUnknown>)
    {
        T* found = nullptr;
        if (other) other->QueryInterface(*piid, reinterpret_cast<void**>(&found));
        // Attach adopts the reference from the query. If found is the pointer already held, the
        // count goes from 1 to 2 in the query and back to 1 in Attach. A null other empties this
        // pointer.
        this->Attach(found);
        return *this;
    }
};

// Owns one BSTR (null stands for the empty text).
class CComBSTR {
public:
    BSTR m_str = nullptr;

    CComBSTR() = default;
    CComBSTR(LPCOLESTR text) : m_str(text ? SysAllocString(text) : nullptr) {}  // NOLINT
    // A negative length becomes 0; converted to unsigned, -1 would otherwise ask for 4294967295
    // characters.
    CComBSTR(int length, LPCOLESTR text) : m_str(SysAllocStringLen(text, length > 0 ? length : 0)) {}
    CComBSTR(const CComBSTR& other) : m_str(other.Copy()) {}
    CComBSTR(CComBSTR&& other) noexcept : m_str(other.m_str) { other.m_str = nullptr; }
    ~CComBSTR() { Empty(); }
    CComBSTR& operator=(const CComBSTR& other) {
        if (this != std::addressof(other)) {
            BSTR copy = other.Copy();
            Empty();
            m_str = copy;
        }
        return *this;
    }
    CComBSTR& operator=(CComBSTR&& other) noexcept {
        // As in CComPtr, plain &other would call the overloaded operator&, here freeing the string
        // to be moved.
        if (this != std::addressof(other)) {
            Empty();
            m_str = other.m_str;
            other.m_str = nullptr;
        }
        return *this;
    }
    CComBSTR& operator=(LPCOLESTR text) {
        if (text != m_str) {
            // Copied before the old string is freed, since text may point into it, for instance at
            // m_str + 2.
            BSTR copy = text ? SysAllocString(text) : nullptr;
            Empty();
            m_str = copy;
        }
        return *this;
    }

    unsigned int Length() const { return m_str ? SysStringLen(m_str) : 0u; }
    operator BSTR() const { return m_str; }  // NOLINT
    // Tests for a null pointer, not for length: an allocated string of zero characters is not
    // null.
    bool operator!() const { return m_str == nullptr; }
    // For out parameters: anything held is freed first.
    BSTR* operator&() {  // NOLINT
        Empty();
        return &m_str;
    }
    // Copies by stored length, so null characters inside the text survive.
    BSTR Copy() const { return m_str ? SysAllocStringLen(m_str, SysStringLen(m_str)) : nullptr; }
    HRESULT CopyTo(BSTR* out) const {
        if (!out) return E_POINTER;
        *out = Copy();
        // A null copy is a failure only if there was a string to copy; a null m_str gives S_OK and
        // null.
        return (*out || !m_str) ? S_OK : E_OUTOFMEMORY;
    }
    BSTR Detach() {
        BSTR old = m_str;
        m_str = nullptr;
        return old;
    }
    void Attach(BSTR text) {
        // Attaching the string already held must do nothing, as Empty would free it and leave
        // m_str dangling.
        if (text == m_str) return;
        Empty();
        m_str = text;
    }
    void Empty() {
        if (m_str) {
            SysFreeString(m_str);
            m_str = nullptr;
        }
    }
    HRESULT Append(LPCOLESTR text, int length);
    HRESULT Append(LPCOLESTR text);
    HRESULT Append(const CComBSTR& other) { return Append(other.m_str, static_cast<int>(other.Length())); }
    HRESULT Append(wchar_t ch) { return Append(&ch, 1); }
    CComBSTR& operator+=(LPCOLESTR text) {
        Append(text);
        return *this;
    }
    CComBSTR& operator+=(const CComBSTR& other) {
        Append(other);
        return *this;
    }
    bool operator==(LPCOLESTR text) const;
    bool operator!=(LPCOLESTR text) const { return !(*this == text); }
};

// A VARIANT that clears itself.
class CComVariant : public VARIANT {
public:
    CComVariant() { VariantInit(this); }
    CComVariant(long value) {  // NOLINT
        VariantInit(this);
        vt = VT_I4;
        lVal = static_cast<LONG>(value);
    }
    CComVariant(int value) {  // NOLINT
        VariantInit(this);
        vt = VT_I4;
        lVal = value;
    }
    CComVariant(ULONG value) {  // NOLINT
        VariantInit(this);
        vt = VT_UI4;
        ulVal = value;
    }
    CComVariant(LPCOLESTR text) {  // NOLINT
        VariantInit(this);
        vt = VT_BSTR;
        bstrVal = SysAllocString(text);
    }
    CComVariant(IDispatch* dispatch) {  // NOLINT
        VariantInit(this);
        vt = VT_DISPATCH;
        pdispVal = dispatch;
        // Balances the release that VariantClear performs for VT_DISPATCH.
        if (dispatch) dispatch->AddRef();
    }
    CComVariant(const VARIANT& other) {  // NOLINT
        // VariantCopy clears its destination first, so vt must be valid by then; leftover bytes
        // could look like a BSTR to free.
        VariantInit(this);
        VariantCopy(this, &other);
    }
    CComVariant(const CComVariant& other) : VARIANT() {
        VariantInit(this);
        VariantCopy(this, &other);
    }
    ~CComVariant() { Clear(); }
    CComVariant& operator=(const CComVariant& other) {
        // Self-assignment is skipped because clearing the destination would destroy the source
        // before it is copied.
        if (this != std::addressof(other)) VariantCopy(this, &other);
        return *this;
    }
    CComVariant& operator=(const VARIANT& other) {
        if (this != std::addressof(other)) VariantCopy(this, &other);
        return *this;
    }
    CComVariant& operator=(long value) {
        // Must precede the change of vt: once the type reads VT_I4, a BSTR or dispatch pointer
        // held before could no longer be recognised and freed.
        Clear();
        vt = VT_I4;
        lVal = static_cast<LONG>(value);
        return *this;
    }
    CComVariant& operator=(LPCOLESTR text) {
        Clear();
        vt = VT_BSTR;
        bstrVal = SysAllocString(text);
        return *this;
    }
    HRESULT Clear() { return VariantClear(this); }
    HRESULT Copy(const VARIANT* src) { return VariantCopy(this, src); }
    // Hands the value over to `dest` (cleared first) and leaves this empty.
    HRESULT Detach(VARIANT* dest);
};
