// COM smart pointers of the window-class library: every reference taken is
// given back exactly once.
#include <gtest/gtest.h>

#include <utility>

#include "oslayer/winlib.h"

namespace {

// A counting object stands on the stack while smart pointers take, copy, move and drop references
// to it, and its count is read after each step. Because the count starts at zero and reaching zero
// deletes nothing, it equals what the pointers hold and can still be read after the last one is
// gone. The last test applies the same ownership checks to strings and variants, where a variant
// holds the object through its IDispatch side.
DEFINE_GUID(IID_ITestThing, 0x4d1c2b3a, 0x1111, 0x2222, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa);

struct ITestThing : IUnknown {
    virtual int Value() = 0;
};

// Counts references; also answers IDispatch so variants can hold it.
class Thing : public ITestThing, public IDispatch {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        // Thing has two IUnknown bases, one through each interface. IUnknown is always answered
        // with the ITestThing one, because COM compares objects by that address.
        if (iid == IID_IUnknown || iid == IID_ITestThing) {
            *out = static_cast<ITestThing*>(this);
        } else if (iid == IID_IDispatch) {
            *out = static_cast<IDispatch*>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        // A successful answer carries a reference for the caller; the failing branch has returned
        // before this with a null pointer and no reference.
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++refs); }
    // Nothing is deleted at zero, and a release too many shows as a negative count.
    ULONG Release() override { return static_cast<ULONG>(--refs); }
    int Value() override { return 7; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    int refs = 0;
};

// Fills an out parameter the COM way (one reference for the caller).
HRESULT GiveOut(Thing& thing, ITestThing** out) {
    *out = &thing;
    // The store above overwrites the old pointer without releasing it, so whoever passes the
    // address must have let go of it first.
    thing.AddRef();
    return S_OK;
}

}  // namespace

TEST(WinlibComPtr, ReferenceCountsAreExact) {
    Thing a;
    Thing b;
    {
        CComPtr<ITestThing> p(&a);
        EXPECT_EQ(a.refs, 1);
        CComPtr<ITestThing> copy(p);
        EXPECT_EQ(a.refs, 2);
        CComPtr<ITestThing> moved(std::move(copy));
        // Moving hands the reference over: the count stays 2 and the source is left null, so its
        // destructor releases nothing.
        EXPECT_EQ(a.refs, 2);
        EXPECT_EQ(copy.p, nullptr);
        moved = &b;  // releases a, takes b
        EXPECT_EQ(a.refs, 1);
        EXPECT_EQ(b.refs, 1);
        moved = moved;  // NOLINT: self-assignment keeps the one reference
        EXPECT_EQ(b.refs, 1);
        p = moved;
        // p was the last holder of a, which drops from 1 to 0, while b is now held by both moved
        // and p.
        EXPECT_EQ(a.refs, 0);
        EXPECT_EQ(b.refs, 2);
        EXPECT_EQ(p->Value(), 7);

        // An out parameter through operator& releases what was held first.
        EXPECT_EQ(GiveOut(a, &p), S_OK);
        EXPECT_EQ(a.refs, 1);
        EXPECT_EQ(b.refs, 1);

        // Detach gives up the pointer without releasing and Attach takes it without adding, so the
        // count is 1 throughout.
        ITestThing* raw = p.Detach();
        EXPECT_EQ(p.p, nullptr);
        EXPECT_EQ(a.refs, 1);
        p.Attach(raw);
        EXPECT_EQ(a.refs, 1);
        ITestThing* copied = nullptr;
        EXPECT_EQ(p.CopyTo(&copied), S_OK);
        EXPECT_EQ(a.refs, 2);
        // CopyTo added a reference for a raw pointer, which no destructor gives back.
        copied->Release();

        CComPtr<IDispatch> dispatch;
        EXPECT_EQ(p.QueryInterface(IID_IDispatch, &dispatch), S_OK);
        EXPECT_EQ(a.refs, 2);
        // The two pointers hold different addresses within one object, so comparing them directly
        // would not do; their IUnknown identities have to match. The count of 2 checked below
        // shows that the comparison kept no reference.
        EXPECT_TRUE(p.IsEqualObject(dispatch));
        CComPtr<IDispatch> none;
        EXPECT_EQ(p.QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
        EXPECT_EQ(none.p, nullptr);
        EXPECT_EQ(a.refs, 2);
    }
    EXPECT_EQ(a.refs, 0);
    EXPECT_EQ(b.refs, 0);
    // Without the interface's id there is nothing to ask for.
    CComPtr<ITestThing> created;
    EXPECT_EQ(created.CoCreateInstance(GUID_NULL), E_NOINTERFACE);
    EXPECT_EQ(created.p, nullptr);
}

TEST(WinlibComPtr, QueryingPointerAsksForItsInterface) {
    Thing a;
    {
        // A direct cast from Thing to IUnknown would be ambiguous, so it goes through one of the
        // two interfaces.
        IUnknown* unknown = static_cast<ITestThing*>(&a);
        CComQIPtr<IDispatch, &IID_IDispatch> dispatch(unknown);
        ASSERT_NE(dispatch.p, nullptr);
        EXPECT_EQ(a.refs, 1);
        CComQIPtr<ITestThing, &IID_ITestThing> thing;
        // This IUnknown belongs to the IDispatch side, so the ITestThing pointer has to come from
        // QueryInterface and not from a cast.
        thing = static_cast<IUnknown*>(static_cast<IDispatch*>(&a));
        EXPECT_EQ(a.refs, 2);
        EXPECT_EQ(thing->Value(), 7);
        thing = static_cast<IUnknown*>(nullptr);
        // Assigning null releases the old pointer, leaving the reference held by dispatch.
        EXPECT_EQ(a.refs, 1);
    }
    EXPECT_EQ(a.refs, 0);
}

TEST(WinlibComPtr, BstrAndVariantOwnWhatTheyHold) {
    CComBSTR s(L"条码");
    EXPECT_EQ(s.Length(), 2u);
    CComBSTR copy(s);
    EXPECT_NE(copy.m_str, s.m_str);
    EXPECT_TRUE(copy == L"条码");
    copy.Append(L"123");
    EXPECT_TRUE(copy == L"条码123");
    EXPECT_TRUE(s == L"条码");
    // Freeing the old text before copying would leave nothing to copy from.
    copy = copy;  // NOLINT
    EXPECT_TRUE(copy == L"条码123");

    BSTR out = nullptr;
    EXPECT_EQ(s.CopyTo(&out), S_OK);
    CComBSTR taken;
    taken.Attach(out);
    EXPECT_TRUE(taken == L"条码");
    BSTR detached = taken.Detach();
    EXPECT_EQ(taken.m_str, nullptr);
    // After Detach the wrapper no longer owns the text, so it is freed by hand.
    SysFreeString(detached);
    // operator& frees the old text before it is overwritten.
    BSTR* slot = &s;
    EXPECT_EQ(*slot, nullptr);
    *slot = SysAllocString(L"新");
    // slot is the address of the member itself, so the new text belongs to s, which will free it.
    EXPECT_TRUE(s == L"新");
    CComBSTR empty;
    EXPECT_EQ(empty.Length(), 0u);
    EXPECT_TRUE(empty == L"");
    EXPECT_TRUE(empty == nullptr);

    Thing a;
    {
        CComVariant v(static_cast<IDispatch*>(&a));
        EXPECT_EQ(v.vt, VT_DISPATCH);
        EXPECT_EQ(a.refs, 1);
        CComVariant copyOf(v);
        EXPECT_EQ(a.refs, 2);
        copyOf = L"文本";
        EXPECT_EQ(a.refs, 1);
        EXPECT_EQ(copyOf.vt, VT_BSTR);
        EXPECT_EQ(std::wstring(copyOf.bstrVal), L"文本");
        VARIANT target;
        // A plain VARIANT starts with an indeterminate type; it must be a valid empty one before
        // anything may clear it.
        VariantInit(&target);
        EXPECT_EQ(v.Detach(&target), S_OK);
        EXPECT_EQ(v.vt, VT_EMPTY);
        // Detach moves the reference into target: the count stays 1 until VariantClear brings it
        // to 0.
        EXPECT_EQ(a.refs, 1);
        VariantClear(&target);
        EXPECT_EQ(a.refs, 0);
        CComVariant n(42L);
        EXPECT_EQ(n.vt, VT_I4);
        EXPECT_EQ(n.lVal, 42);
        CComVariant u(static_cast<ULONG>(7));
        EXPECT_EQ(u.vt, VT_UI4);
    }
    EXPECT_EQ(a.refs, 0);
}
