// BSTRs and VARIANTs as callers pass them between libraries.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "oslayer/com.h"

namespace {

// Pins down the memory rules callers and libraries share: where a BSTR keeps its length, who owns
// what a VARIANT holds, and how the task allocator treats zero sizes and null. The tests share no
// state, so their order does not matter. Counted lives on the test's stack and exposes its count,
// which shows how many references VariantCopy and VariantClear take and give back.
TEST(Bstr, LengthPrefixedAndTerminated) {
    BSTR s = SysAllocString(L"提示 text");
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(7u, SysStringLen(s));
    EXPECT_EQ(7u * sizeof(wchar_t), SysStringByteLen(s));
    uint32_t prefix;
    std::memcpy(&prefix, reinterpret_cast<char*>(s) - 4, 4);
    EXPECT_EQ(7u * sizeof(wchar_t), prefix);
    EXPECT_EQ(L'\0', s[7]);
    SysFreeString(s);
}

TEST(Bstr, EmbeddedZerosNullAndEmpty) {
    const wchar_t data[] = {L'a', L'\0', L'b'};
    BSTR s = SysAllocStringLen(data, 3);
    // The length comes from the prefix, so the zero in the middle does not cut the string to 1.
    EXPECT_EQ(3u, SysStringLen(s));
    EXPECT_EQ(L'b', s[2]);
    SysFreeString(s);

    BSTR zeroed = SysAllocStringLen(nullptr, 4);
    EXPECT_EQ(4u, SysStringLen(zeroed));
    // Comparing five characters covers the four zeroed ones and the terminator after them.
    EXPECT_EQ(0, std::wmemcmp(zeroed, L"\0\0\0\0", 5));
    SysFreeString(zeroed);

    EXPECT_EQ(nullptr, SysAllocString(nullptr));
    EXPECT_EQ(0u, SysStringLen(nullptr));
    SysFreeString(nullptr);
    BSTR empty = SysAllocString(L"");
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0u, SysStringLen(empty));
    SysFreeString(empty);
}

// A dispatch object that only counts references.
class Counted : public IDispatch {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return DISP_E_MEMBERNOTFOUND;
    }
    // Starts at 1 for the test's own hold. Release never deletes, because the object is not on the
    // heap.
    ULONG refs = 1;
};

TEST(Variant, CopyAndClearOwnTheirContents) {
    VARIANT a, b;
    VariantInit(&a);
    VariantInit(&b);
    EXPECT_EQ(VT_EMPTY, a.vt);

    a.vt = VT_BSTR;
    a.bstrVal = SysAllocString(L"zq-free text");
    ASSERT_EQ(S_OK, VariantCopy(&b, &a));
    EXPECT_EQ(VT_BSTR, b.vt);
    EXPECT_NE(a.bstrVal, b.bstrVal);
    EXPECT_STREQ(a.bstrVal, b.bstrVal);

    Counted object;
    VARIANT d;
    VariantInit(&d);
    d.vt = VT_DISPATCH;
    d.pdispVal = &object;
    // VariantClear on d will release a reference, so d needs one of its own.
    object.AddRef();
    // Copying over a BSTR frees it and takes a reference on the object.
    ASSERT_EQ(S_OK, VariantCopy(&b, &d));
    // One for the test, one for d and one for the copy in b.
    EXPECT_EQ(3u, object.refs);
    EXPECT_EQ(S_OK, VariantClear(&b));
    EXPECT_EQ(VT_EMPTY, b.vt);
    EXPECT_EQ(2u, object.refs);
    EXPECT_EQ(S_OK, VariantClear(&d));
    EXPECT_EQ(1u, object.refs);
    EXPECT_EQ(S_OK, VariantClear(&a));

    VARIANT i;
    VariantInit(&i);
    i.vt = VT_I4;
    i.lVal = -5;
    VARIANT u;
    VariantInit(&u);
    ASSERT_EQ(S_OK, VariantCopy(&u, &i));
    EXPECT_EQ(-5, u.lVal);
    // An integer owns nothing, so the type can be changed in place without a clear.
    u.vt = VT_UI4;
    u.ulVal = 0xFFFFFFFFu;
    EXPECT_EQ(S_OK, VariantCopy(&i, &u));
    EXPECT_EQ(0xFFFFFFFFu, i.ulVal);
}

TEST(Variant, UnknownTypesAreRefused) {
    VARIANT v;
    VariantInit(&v);
    v.vt = 0x400C;
    EXPECT_EQ(DISP_E_BADVARTYPE, VariantClear(&v));
    // A refused clear leaves the type as it was instead of marking the variant empty.
    EXPECT_EQ(0x400C, v.vt);
    VARIANT w;
    VariantInit(&w);
    EXPECT_EQ(DISP_E_BADVARTYPE, VariantCopy(&w, &v));
    EXPECT_EQ(VT_EMPTY, w.vt);
}

TEST(TaskMemory, AllocatesAndFrees) {
    void* p = CoTaskMemAlloc(0);
    EXPECT_NE(nullptr, p);
    // The block may move, so the old pointer is replaced at once.
    p = CoTaskMemRealloc(p, 64);
    ASSERT_NE(nullptr, p);
    std::memset(p, 1, 64);
    CoTaskMemFree(p);
    CoTaskMemFree(nullptr);
}

}  // namespace
