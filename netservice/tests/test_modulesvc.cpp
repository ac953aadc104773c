// CModuleSvc: the interface pointer it holds gains a reference for every
// holder and loses it when that holder lets go, copies and assignments too.
#include <gtest/gtest.h>

#include "CModuleSvc.h"

namespace {

class Counted : public IUnknown {
public:
    HRESULT QueryInterface(REFIID, void** out) override {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    ULONG refs = 1;  // the test's own
};

TEST(ModuleSvc, CopiesAndAssignmentsKeepTheCountExact) {
    Counted a, b;
    {
        CModuleSvc first(&a);
        EXPECT_EQ(a.refs, 2u);
        {
            CModuleSvc copy(first);
            EXPECT_EQ(copy.Get(), &a);
            EXPECT_EQ(a.refs, 3u);
        }
        EXPECT_EQ(a.refs, 2u);

        CModuleSvc other(&b);
        other = first;  // lets go of b, holds a
        EXPECT_EQ(other.Get(), &a);
        EXPECT_EQ(b.refs, 1u);
        EXPECT_EQ(a.refs, 3u);

        other = other;  // to itself: nothing changes, nothing is freed
        EXPECT_EQ(other.Get(), &a);
        EXPECT_EQ(a.refs, 3u);

        CModuleSvc empty;
        EXPECT_EQ(empty.Get(), nullptr);
        other = empty;
        EXPECT_EQ(other.Get(), nullptr);
        EXPECT_EQ(a.refs, 2u);
        CModuleSvc emptyCopy(empty);
        EXPECT_EQ(emptyCopy.Get(), nullptr);
        empty = first;
        EXPECT_EQ(a.refs, 3u);
    }
    EXPECT_EQ(a.refs, 1u);
    EXPECT_EQ(b.refs, 1u);
}

}  // namespace
