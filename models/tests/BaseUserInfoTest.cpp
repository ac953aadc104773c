/*
 * Checks the default state, the two kinds of assignment, Clear and Init of the user record, and
 * the copying of DestInfo. A table of member pointers drives the text checks, so each test loops
 * over the same list instead of naming fields. FilledUser gives each text its own value, which
 * makes a swapped or forgotten field show up under its name.
 */
#include <gtest/gtest.h>

#include "BaseUserInfo.h"
#include "CZrMcConfig.h"

namespace {

using TextField = std::wstring BaseUserInfo::*;

// One row of the table: the name for failure messages, the member to read or write, and whether
// assignment from a pointer carries it over.
struct Field {
    const char* name;
    TextField member;
    bool copiedFromPointer;
};

// Has to list each std::wstring member of BaseUserInfo, since a text left out here is checked by
// none of the loops. The flag must agree with the assignments in operator=(const BaseUserInfo*).
const Field kTextFields[] = {
    {"userType", &BaseUserInfo::userType, true},
    {"userCode", &BaseUserInfo::userCode, true},
    {"userName", &BaseUserInfo::userName, true},
    {"sysText1", &BaseUserInfo::sysText1, true},
    {"sysText2", &BaseUserInfo::sysText2, true},
    {"deptName", &BaseUserInfo::deptName, true},
    {"deptCode", &BaseUserInfo::deptCode, true},
    {"sysText3", &BaseUserInfo::sysText3, true},
    {"userKind", &BaseUserInfo::userKind, true},
    {"sysText4", &BaseUserInfo::sysText4, true},
    {"pdaCode", &BaseUserInfo::pdaCode, true},
    {"pdaType", &BaseUserInfo::pdaType, true},
    {"cityName", &BaseUserInfo::cityName, true},
    {"areaCode", &BaseUserInfo::areaCode, true},
    {"deptCity", &BaseUserInfo::deptCity, true},
    {"pgmVer", &BaseUserInfo::pgmVer, true},
    {"pdaDataVer", &BaseUserInfo::pdaDataVer, true},
    {"sysText5", &BaseUserInfo::sysText5, true},
    {"sysText6", &BaseUserInfo::sysText6, true},
    {"sysText7", &BaseUserInfo::sysText7, false},
    {"sysText8", &BaseUserInfo::sysText8, false},
    {"departureFieldCode", &BaseUserInfo::departureFieldCode, true},
    {"courierSourceOrgCode", &BaseUserInfo::courierSourceOrgCode, true},
    {"sourceStationSaleDept", &BaseUserInfo::sourceStationSaleDept, false},
    {"stationSaleDeptEffRegion", &BaseUserInfo::stationSaleDeptEffRegion, false},
};

// A logged-in user with a distinct value in every field.
BaseUserInfo FilledUser()
{
    BaseUserInfo user;
    for (const Field& f : kTextFields) {
        // Widens the plain ASCII name character by character, so userCode gets "v-userCode". The
        // values are never empty, which the tests for cleared and uncopied fields rely on.
        user.*f.member = L"v-" + std::wstring(f.name, f.name + std::char_traits<char>::length(f.name));
    }
    user.sysInt1 = 3;
    user.logonSuc = 1;
    user.userCodes = {L"E1", L"E2"};
    user.longDestDepts[L"广州"] = DestInfo{L"020", 2};
    user.shortDestDepts[L"深圳"] = DestInfo{L"755", 1};
    return user;
}

}  // namespace

TEST(BaseUserInfo, DefaultIsEmptyAndLoggedOut)
{
    BaseUserInfo user;
    EXPECT_EQ(user.IfLogonSuc(), 0);
    for (const Field& f : kTextFields) {
        EXPECT_TRUE((user.*f.member).empty()) << f.name;
    }
    EXPECT_TRUE(user.userCodes.empty());
    EXPECT_TRUE(user.longDestDepts.empty());
}

TEST(BaseUserInfo, CopyKeepsEveryField)
{
    // Both implicit copies are meant here, the constructor and the assignment from an object.
    // Unlike the pointer form they carry sysInt1, the user list and the maps too.
    const BaseUserInfo source = FilledUser();
    const BaseUserInfo constructed(source);
    BaseUserInfo assigned;
    assigned = source;
    for (const BaseUserInfo* copy : std::initializer_list<const BaseUserInfo*>{&constructed, &assigned}) {
        for (const Field& f : kTextFields) {
            EXPECT_EQ(copy->*f.member, source.*f.member) << f.name;
        }
        EXPECT_EQ(copy->sysInt1, 3);
        EXPECT_EQ(copy->IfLogonSuc(), 1);
        EXPECT_EQ(copy->userCodes, source.userCodes);
        EXPECT_EQ(copy->longDestDepts.at(L"广州").deptCode, L"020");
        EXPECT_EQ(copy->shortDestDepts.at(L"深圳").deptType, 1);
    }
}

TEST(BaseUserInfo, AssignFromPointerCopiesOnlyTheLoginData)
{
    const BaseUserInfo source = FilledUser();
    BaseUserInfo target;
    // These values differ from the ones in FilledUser, so an unwanted copy would overwrite them
    // visibly.
    target.sysInt1 = 7;
    target.sysText7 = L"keep7";
    target.sourceStationSaleDept = L"keepS";
    target.userCodes = {L"old"};

    // The right side is an address, which selects the pointer overload. The result must be the
    // target's own address.
    EXPECT_EQ(target = &source, &target);

    for (const Field& f : kTextFields) {
        if (f.copiedFromPointer) {
            EXPECT_EQ(target.*f.member, source.*f.member) << f.name;
        } else {
            // The source holds "v-sysText7" while the target still holds "keep7" or, for fields
            // not set above, an empty text, so equality would mean the field was copied.
            EXPECT_NE(target.*f.member, source.*f.member) << f.name;
        }
    }
    EXPECT_EQ(target.IfLogonSuc(), 1);
    EXPECT_EQ(target.sysInt1, 7);
    EXPECT_EQ(target.sysText7, L"keep7");
    EXPECT_EQ(target.sourceStationSaleDept, L"keepS");
    EXPECT_EQ(target.userCodes, std::vector<std::wstring>{L"old"});
    // The source has one entry in each map, so empty maps prove that neither was copied.
    EXPECT_TRUE(target.longDestDepts.empty());
    EXPECT_TRUE(target.shortDestDepts.empty());
}

TEST(BaseUserInfo, AssignFromItselfOrNullChangesNothing)
{
    BaseUserInfo user = FilledUser();
    const BaseUserInfo before = user;
    // A typed pointer to the same object makes this the pointer overload's self check, not the
    // ordinary self-assignment.
    const BaseUserInfo* self = &user;
    EXPECT_EQ(user = self, &user);
    const BaseUserInfo* none = nullptr;
    EXPECT_EQ(user = none, &user);
    for (const Field& f : kTextFields) {
        EXPECT_EQ(user.*f.member, before.*f.member) << f.name;
    }
    EXPECT_EQ(user.userCodes, before.userCodes);
    EXPECT_EQ(user.longDestDepts.size(), 1u);
    EXPECT_EQ(user.IfLogonSuc(), 1);
}

TEST(BaseUserInfo, ClearLogsOutAndKeepsOnlySysInt1ThenInitSetsOnlyTheDeviceType)
{
    // Row 8 gets a different text from row 9, so an Init that read the neighbouring row would fail
    // below. ASSERT stops the test here if a value cannot be stored, since the later checks depend
    // on it.
    ASSERT_EQ(CZrMcConfig::SetStrValue(8, L"DEV-ID"), 1);
    ASSERT_EQ(CZrMcConfig::SetStrValue(9, L"MC3190"), 1);

    BaseUserInfo user = FilledUser();
    user.Clear();
    EXPECT_EQ(user.IfLogonSuc(), 0);
    EXPECT_EQ(user.sysInt1, 3);
    for (const Field& f : kTextFields) {
        EXPECT_TRUE((user.*f.member).empty()) << f.name;
    }
    EXPECT_TRUE(user.userCodes.empty());
    EXPECT_TRUE(user.longDestDepts.empty());
    EXPECT_TRUE(user.shortDestDepts.empty());

    // Runs on the cleared record, so a text other than pdaType that is no longer empty must have
    // been set by Init.
    user.Init();
    for (const Field& f : kTextFields) {
        EXPECT_EQ(user.*f.member, f.member == &BaseUserInfo::pdaType ? L"MC3190" : L"") << f.name;
    }
    EXPECT_EQ(user.IfLogonSuc(), 0);
}

TEST(DestInfo, DefaultTypeIsMinusOneAndCopiesKeepCodeAndType)
{
    EXPECT_EQ(DestInfo{}.deptType, -1);
    EXPECT_TRUE(DestInfo{}.deptCode.empty());
    // The braces fill the members in declaration order, code first and then type, so DestInfo has
    // to stay an aggregate.
    const DestInfo source{L"755WA", 2};
    const DestInfo constructed(source);
    DestInfo assigned;
    assigned = source;
    for (const DestInfo* copy : std::initializer_list<const DestInfo*>{&constructed, &assigned}) {
        EXPECT_EQ(copy->deptCode, L"755WA");
        EXPECT_EQ(copy->deptType, 2);
    }
}
