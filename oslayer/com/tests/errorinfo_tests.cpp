// Per-thread error info, error records and the COM error exception.
#include <gtest/gtest.h>

#include <thread>

#include "oslayer/com.h"

namespace {

// Exercises the error object attached to each thread, its lifetime across COM initialization, and
// the exception that carries it. MakeError builds an object through the creating interface and
// returns it with a single reference, the base for the counts checked later. AddRef and Release
// serve as probes here: their return values show who still holds the object, so each probing
// AddRef needs its own Release. Tests that set the thread's error object also take it back or
// clear it, because other tests may run on the same thread.
IErrorInfo* MakeError(const wchar_t* description, const wchar_t* source = L"test") {
    ICreateErrorInfo* create = nullptr;
    EXPECT_EQ(S_OK, CreateErrorInfo(&create));
    create->SetDescription(const_cast<LPOLESTR>(description));
    create->SetSource(const_cast<LPOLESTR>(source));
    IErrorInfo* info = nullptr;
    EXPECT_EQ(S_OK, create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)));
    create->Release();
    return info;
}

// The caller owns the BSTR it receives, so it is freed once copied. A null description reads as an
// empty string.
std::wstring DescriptionOf(IErrorInfo* info) {
    BSTR text = nullptr;
    info->GetDescription(&text);
    std::wstring s(text ? text : L"");
    SysFreeString(text);
    return s;
}

TEST(ErrorInfo, HandedOverOnceAndPerThread) {
    IErrorInfo* info = MakeError(L"first");
    ASSERT_EQ(S_OK, SetErrorInfo(0, info));
    EXPECT_EQ(3u, info->AddRef());  // ours, the thread's, this one
    info->Release();
    // The error is still pending on the main thread here, so an empty answer shows that the slot
    // is per thread and not merely drained.
    std::thread other([] {
        IErrorInfo* none = nullptr;
        EXPECT_EQ(S_FALSE, GetErrorInfo(0, &none));
        EXPECT_EQ(nullptr, none);
    });
    other.join();
    IErrorInfo* got = nullptr;
    ASSERT_EQ(S_OK, GetErrorInfo(0, &got));
    EXPECT_EQ(info, got);
    // The first fetch moved the thread's reference to the caller and emptied the slot. This one
    // finds nothing and also nulls the pointer, so the reference that got held is released through
    // info below, leaving 1.
    EXPECT_EQ(S_FALSE, GetErrorInfo(0, &got));
    EXPECT_EQ(nullptr, got);
    EXPECT_EQ(1u, info->Release());

    // Setting another one releases the first; NULL clears.
    SetErrorInfo(0, info);
    IErrorInfo* second = MakeError(L"second");
    SetErrorInfo(0, second);
    // Replacing the object took the thread's reference to the first one away: 1 is left and the
    // probe makes 2.
    EXPECT_EQ(2u, info->AddRef());
    info->Release();
    SetErrorInfo(0, nullptr);
    // Clearing released the thread's reference, so this was the last one and the count reaches 0.
    EXPECT_EQ(0u, second->Release());
    EXPECT_EQ(0u, info->Release());
}

TEST(ErrorInfo, TheLastCoUninitializeDropsIt) {
    // S_OK rather than S_FALSE also confirms that the thread entered the test uninitialized, which
    // the nesting below depends on.
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    ASSERT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    IErrorInfo* info = MakeError(L"kept");
    SetErrorInfo(0, info);
    CoUninitialize();
    // One initialization is still open, so the thread keeps its reference: ours, the thread's and
    // the probe make 3.
    EXPECT_EQ(3u, info->AddRef());
    info->Release();
    CoUninitialize();
    // The count of initializations has reached zero and the thread's reference is gone, leaving
    // ours and the probe.
    EXPECT_EQ(2u, info->AddRef());
    EXPECT_EQ(1u, info->Release());
    EXPECT_EQ(0u, info->Release());
}

TEST(ErrorInfo, SimpleErrorObjectKeepsItsFields) {
    ICreateErrorInfo* create = nullptr;
    ASSERT_EQ(S_OK, CreateErrorInfo(&create));
    GUID guid = IID_IDispatch;
    create->SetGUID(guid);
    create->SetHelpContext(7);
    create->SetHelpFile(const_cast<LPOLESTR>(L"help"));
    create->SetDescription(const_cast<LPOLESTR>(L"数据库打开失败"));
    IErrorInfo* info = nullptr;
    ASSERT_EQ(S_OK, create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)));
    GUID got{};
    info->GetGUID(&got);
    EXPECT_TRUE(IsEqualGUID(guid, got));
    DWORD context = 0;
    info->GetHelpContext(&context);
    EXPECT_EQ(7u, context);
    EXPECT_EQ(L"数据库打开失败", DescriptionOf(info));
    // Both interfaces share one count, so releasing the first leaves 1 for the second.
    EXPECT_EQ(1u, create->Release());
    EXPECT_EQ(0u, info->Release());
}

TEST(ComError, CarriesTheErrorObject) {
    IErrorInfo* info = MakeError(L"The password is not valid.", L"provider");
    {
        // With true the exception adds its own reference, and ours stays valid after the block.
        _com_error e(DB_E_BADRECORDNUM, info, true);
        EXPECT_EQ(DB_E_BADRECORDNUM, e.Error());
        EXPECT_EQ(L"The password is not valid.", e.Description());
        EXPECT_EQ(L"provider", e.Source());
        _com_error copy = e;
        EXPECT_EQ(4u, info->AddRef());  // ours, e, copy, this one
        info->Release();
        // The accessor returns an added reference, which the caller has to release.
        IErrorInfo* handed = copy.ErrorInfo();
        EXPECT_EQ(info, handed);
        handed->Release();
        _com_error plain(E_FAIL);
        plain = copy;
        EXPECT_EQ(L"The password is not valid.", plain.Description());
    }
    // All three exceptions have been destroyed, so only our reference and the probe are counted.
    EXPECT_EQ(2u, info->AddRef());
    info->Release();

    _com_error bare(E_NOINTERFACE);
    EXPECT_EQ(L"", bare.Description());
    EXPECT_EQ(nullptr, bare.ErrorInfo());
    EXPECT_STREQ(L"No such interface supported", bare.ErrorMessage());
    // A code without a known text is shown as eight upper-case hex digits.
    EXPECT_STREQ(L"Unknown error 0x8004D013", _com_error(static_cast<HRESULT>(0x8004D013)).ErrorMessage());
    // Taking over the caller's reference.
    _com_error owning(E_FAIL, info);
    // The constructor added no reference this time, so the destructor of owning releases the last
    // one and the test must not release info again.
    EXPECT_EQ(L"The password is not valid.", owning.Description());
}

// Lives on the stack, so the counts are fixed numbers and Release deletes nothing. It answers the
// support question with whatever the test chose.
class Supports : public ISupportErrorInfo {
public:
    explicit Supports(HRESULT answer) : m_answer(answer) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_ISupportErrorInfo) {
            *ppv = this;
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT InterfaceSupportsErrorInfo(REFIID) override { return m_answer; }

private:
    HRESULT m_answer;
};

TEST(ComError, IssueTakesTheThreadsErrorInfoWhenSupported) {
    Supports yes(S_OK), no(S_FALSE);
    IErrorInfo* again = MakeError(L"from the provider");
    SetErrorInfo(0, again);
    // The thread is now the only owner, so the exception can get the description only from there.
    again->Release();
    try {
        _com_issue_errorex(E_FAIL, &yes, IID_IUnknown);
        FAIL();
    } catch (const _com_error& e) {
        EXPECT_EQ(E_FAIL, e.Error());
        EXPECT_EQ(L"from the provider", e.Description());
    }
    IErrorInfo* left = nullptr;
    // Raising the exception took the error object out of the thread's slot.
    EXPECT_EQ(S_FALSE, GetErrorInfo(0, &left));

    IErrorInfo* kept = MakeError(L"stays");
    SetErrorInfo(0, kept);
    kept->Release();
    try {
        _com_issue_errorex(E_FAIL, &no, IID_IUnknown);
        FAIL();
    } catch (const _com_error& e) {
        // An object that denies support may have left an unrelated error in place, so its text
        // must not appear in the exception.
        EXPECT_EQ(L"", e.Description());
    }
    // Shows that the pending error was left untouched, and also removes it so that it does not
    // leak into later tests.
    EXPECT_EQ(S_OK, GetErrorInfo(0, &left));
    left->Release();
    EXPECT_THROW(_com_issue_error(E_OUTOFMEMORY), _com_error);
}

}  // namespace
