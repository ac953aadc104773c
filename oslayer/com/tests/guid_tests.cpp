// GUID text in the registry's form.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "oslayer/com.h"

namespace {

// Checks the conversion between GUIDs and their braced text, their comparison and the creation of
// new ones. One sample value serves as the expected result of parsing, the input of formatting and
// the base for a near miss. Its hex letters make differences in case visible.
DEFINE_GUID(kSample, 0xA9D3060D, 0x3526, 0x4538, 0xB1, 0x3A, 0x19, 0x13, 0x56, 0x8D, 0xAA, 0x0D);

TEST(Guid, FormatsUpperCaseWithBraces) {
    wchar_t text[39];
    EXPECT_EQ(39, StringFromGUID2(kSample, text, 39));
    EXPECT_STREQ(L"{A9D3060D-3526-4538-B13A-1913568DAA0D}", text);
    // The text needs 38 characters plus the terminator. A buffer one short yields 0 instead of a
    // truncated GUID.
    EXPECT_EQ(0, StringFromGUID2(kSample, text, 38));

    LPOLESTR allocated = nullptr;
    ASSERT_EQ(S_OK, StringFromCLSID(kSample, &allocated));
    EXPECT_STREQ(L"{A9D3060D-3526-4538-B13A-1913568DAA0D}", allocated);
    // StringFromCLSID allocates the text as task memory, which the caller has to free.
    CoTaskMemFree(allocated);
}

TEST(Guid, ParsesEitherCaseAndRefusesOtherForms) {
    CLSID clsid{};
    ASSERT_EQ(S_OK, CLSIDFromString(L"{a9d3060d-3526-4538-b13a-1913568daa0d}", &clsid));
    EXPECT_TRUE(IsEqualCLSID(kSample, clsid));
    IID iid{};
    ASSERT_EQ(S_OK, IIDFromString(L"{A9D3060D-3526-4538-B13A-1913568DAA0D}", &iid));
    EXPECT_TRUE(iid == kSample);

    const wchar_t* bad[] = {
        L"A9D3060D-3526-4538-B13A-1913568DAA0D",    // no braces
        L"{A9D3060D-3526-4538-B13A-1913568DAA0}",   // short
        L"{A9D3060D-3526-4538-B13A-1913568DAA0D}x", // trailing text
        L"{A9D3060D+3526-4538-B13A-1913568DAA0D}",  // separator
        L"{G9D3060D-3526-4538-B13A-1913568DAA0D}",  // not hex
        L"",
    };
    for (const wchar_t* text : bad) {
        CLSID out = kSample;
        // The length is printed on failure to tell which of the texts was wrong.
        EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromString(text, &out)) << std::wstring(text).size();
        // The same bad text gives a different code from each parser, so the two cannot share one
        // expected value.
        EXPECT_EQ(E_INVALIDARG, IIDFromString(text, &out));
    }
    EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromString(nullptr, &clsid));
}

TEST(Guid, ComparesAllSixteenBytes) {
    GUID other = kSample;
    EXPECT_TRUE(IsEqualGUID(kSample, other));
    // Flips the lowest bit of the last byte, 0x0D to 0x0C, so a comparison that stops early would
    // miss it.
    other.Data4[7] ^= 1;
    EXPECT_FALSE(IsEqualGUID(kSample, other));
    EXPECT_TRUE(kSample != other);
    EXPECT_FALSE(IsEqualGUID(GUID_NULL, kSample));
}

TEST(Guid, NewGuidsAreRandomVersionFour) {
    std::set<std::wstring> seen;
    for (int i = 0; i < 100; ++i) {
        GUID g{};
        ASSERT_EQ(S_OK, CoCreateGuid(&g));
        // The top four bits of Data3 hold the version, 4. The top two bits of Data4[0], checked
        // next, must be binary 10 for the standard variant.
        EXPECT_EQ(0x4000, g.Data3 & 0xF000);
        EXPECT_EQ(0x80, g.Data4[0] & 0xC0);
        wchar_t text[39];
        StringFromGUID2(g, text, 39);
        seen.insert(text);
    }
    // A set drops duplicates, so a size of 100 means no value was repeated.
    EXPECT_EQ(100u, seen.size());
}

}  // namespace
