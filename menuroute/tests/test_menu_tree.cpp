// Each role's menu tree walked the way the platform walks it, against the
// menus as the terminal shows them; and the edges of GetMenu/GetMenuInfo.
#include <tuple>

#include "MenuDispTest.h"

namespace menuroute_test {
namespace {

// One menu entry as a depth-first walk from the role's root meets it.
struct Entry {
    ULONG role;
    int depth;       // 0 the root, 1 main menu, 2 sub-menu
    LONG key;
    std::wstring text;
    std::wstring title;   // the sub-title, or the text for an entry without one
    ULONG module;
    ULONG funcKey;

    // A field added to Entry must be added on both sides here and in PrintTo, or a difference in
    // it would pass unseen or fail without showing why.
    bool operator==(const Entry& o) const {
        return std::tie(role, depth, key, text, title, module, funcKey) ==
               std::tie(o.role, o.depth, o.key, o.text, o.title, o.module, o.funcKey);
    }
};

// The wide strings go through PrintToString because a narrow std::ostream has no output operator
// for std::wstring.
void PrintTo(const Entry& e, std::ostream* os) {
    *os << "{role " << e.role << ", depth " << e.depth << ", key " << e.key << ", module " << e.module << ", func "
        << e.funcKey << ", text " << ::testing::PrintToString(e.text) << ", title "
        << ::testing::PrintToString(e.title) << "}";
}

// Keys run on without a gap from 0 to 66 across all roles, and the tests rely on that. An entry's
// parent is the nearest row above it with a depth one smaller: 16 to 23 belong to 15, and 24 is
// the next item of root 14. Row order matters too, since a walk is compared with this table entry
// by entry. The title is the entry's own sub-title where it has one and otherwise repeats the
// text, as in row 8.
const Entry kMenus[] = {
    {1, 0, 0, L"理货员主菜单", L"理货员主菜单", 1, 0},
    {1, 1, 1, L"装车", L"装车菜单", 6, 1},
    {1, 1, 2, L"卸车", L"卸车菜单", 7, 1},
    {1, 1, 3, L"清仓", L"清仓菜单", 8, 1},
    {1, 1, 4, L"包装", L"包装菜单", 13, 1},
    {1, 1, 5, L"货物登记", L"货物登记菜单", 11, 1},
    {1, 1, 6, L"出入库管理", L"出入库管理菜单", 11, 9},
    {1, 1, 7, L"封签检查", L"封签检查菜单", 11, 2},
    {1, 1, 8, L"出发到达", L"出发到达", 11, 4},
    {1, 1, 9, L"客户自提", L"客户自提", 10, 6},
    {1, 1, 10, L"托盘扫描", L"托盘扫描", 11, 5},
    {1, 1, 11, L"异常货上报", L"异常货上报", 11, 10},
    {1, 1, 12, L"快递入库交接", L"快递入库交接菜单", 7, 2},
    {1, 1, 13, L"注销", L"注销", 3, 2},
    {2, 0, 14, L"驾驶员主菜单", L"驾驶员主菜单", 1, 0},
    {2, 1, 15, L"接货", L"接货菜单", 9, 0},
    {2, 2, 16, L"待处理订单", L"待处理订单", 9, 1},
    {2, 2, 17, L"无订单接货", L"无订单接货", 9, 3},
    {2, 2, 18, L"完成接货", L"完成接货", 9, 4},
    {2, 2, 19, L"已接货订单", L"已接货订单", 9, 5},
    {2, 2, 20, L"已退回订单", L"已退回订单", 9, 6},
    {2, 2, 21, L"重打标签", L"重打标签", 9, 7},
    {2, 2, 22, L"未开单录入", L"未开单录入", 9, 8},
    {2, 2, 23, L"返回", L"返回", 1, 2},
    {2, 1, 24, L"送货", L"送货菜单", 10, 0},
    {2, 2, 25, L"查看未派送任务", L"查看未派送任务", 10, 1},
    {2, 2, 26, L"正常签收", L"正常签收", 10, 3},
    {2, 2, 27, L"异常签收", L"异常签收", 10, 4},
    {2, 2, 28, L"查看已派送任务", L"查看已派送任务", 10, 2},
    {2, 2, 29, L"返回", L"返回", 1, 2},
    {2, 1, 30, L"地址采集", L"地址采集", 10, 7},
    {2, 1, 31, L"收派件统计", L"司机统计", 11, 6},
    {2, 1, 32, L"综合查询", L"司机综合查询", 11, 7},
    {2, 1, 33, L"二程接驳", L"二程接驳菜单", 6, 3},
    {2, 1, 34, L"注销", L"注销", 3, 2},
    {3, 0, 35, L"快递主菜单", L"快递主菜单", 1, 0},
    {3, 1, 36, L"有订单揽件", L"快递接货菜单", 12, 1},
    {3, 1, 37, L"无订单揽件", L"快递接货菜单", 12, 2},
    {3, 1, 38, L"装车建包", L"快递装车菜单", 17, 1},
    {3, 1, 39, L"揽件管理", L"快递接货菜单", 12, 3},
    {3, 1, 40, L"派件", L"快递派送菜单", 14, 1},
    {3, 1, 41, L"解绑封签", L"解绑封签菜单", 17, 0},
    {3, 2, 42, L"绑定封签", L"绑定封签", 17, 2},
    {3, 2, 43, L"校验封签", L"校验封签", 17, 3},
    {3, 2, 44, L"返回", L"返回", 1, 2},
    {3, 1, 45, L"出发到达确认", L"出发到达确认", 17, 4},
    {3, 1, 46, L"收派统计", L"快递综合菜单", 11, 6},
    {3, 1, 47, L"综合查询", L"快递综合查询", 11, 8},
    {3, 1, 48, L"注销", L"注销", 3, 2},
    {4, 0, 49, L"分拣主菜单", L"分拣主菜单", 1, 0},
    {4, 1, 50, L"分拣", L"分拣扫描", 15, 1},
    {4, 1, 51, L"注销", L"注销", 3, 2},
    {5, 0, 52, L"盘点员主菜单", L"盘点员主菜单", 1, 0},
    {5, 1, 53, L"资产盘点", L"资产盘点", 16, 2},
    {5, 1, 54, L"服务器设置", L"服务器设置", 16, 6},
    {5, 1, 55, L"注销", L"注销", 3, 2},
    {6, 0, 56, L"快递理货员主菜单", L"快递理货员主菜单", 1, 0},
    {6, 1, 57, L"装车", L"装车菜单", 6, 1},
    {6, 1, 58, L"卸车", L"卸车菜单", 7, 1},
    {6, 1, 59, L"出发到达", L"出发到达菜单", 11, 4},
    {6, 1, 60, L"清仓", L"清仓菜单", 8, 1},
    {6, 1, 61, L"出入库管理", L"出入库管理菜单", 11, 9},
    {6, 1, 62, L"托盘扫描", L"托盘扫描菜单", 11, 5},
    {6, 1, 63, L"上分拣扫描", L"上分拣扫描", 15, 3},
    {6, 1, 64, L"异常货上报", L"异常货上报", 11, 10},
    {6, 1, 65, L"快递入库交接", L"快递入库交接菜单", 7, 2},
    {6, 1, 66, L"注销", L"注销", 3, 2},
};

class MenuRouteTree : public MenuDispTest {
protected:
    // GetMenuInfo of a key, checking what every row must give.
    Entry Info(ULONG role, int depth, LONG key) {
        // The numbers start at 99 so that an output the call never writes shows up. 99 is also no
        // valid module, so a module left unset ends in the failure branch below and not in an
        // index past kModuleTexts. The checks here are EXPECTs because an ASSERT cannot be used in
        // a function that returns a value.
        ULONG module = 99, funcKey = 99, param = 99, hasUpdate = 99, mandatory = 99;
        CLSID clsid{};
        BSTR moduleName = nullptr, text = nullptr, title = nullptr, paramText = SysAllocString(L"stale");
        // The call must overwrite the pointer with null without freeing the old string, so the
        // test keeps its own copy of the pointer and frees it afterwards.
        BSTR stale = paramText;
        EXPECT_EQ(disp->GetMenuInfo(key, &module, &clsid, &moduleName, &text, &title, &funcKey, &param, &paramText,
                                    &hasUpdate, &mandatory),
                  S_OK)
            << key;
        SysFreeString(stale);
        EXPECT_EQ(paramText, nullptr) << key;
        EXPECT_EQ(param, 0u) << key;
        EXPECT_EQ(mandatory, 0u) << key;
        // The range check comes before the lookups, since the module number is itself a result
        // under test.
        if (module < std::size(kModuleTexts)) {
            EXPECT_EQ(GuidText(clsid), kModuleTexts[module].clsid) << key;
            EXPECT_EQ(TakeText(moduleName), kModuleTexts[module].name) << key;
        } else {
            ADD_FAILURE() << "module " << module << " of key " << key;
            // On this path moduleName is not handed to TakeText, so it is freed here.
            SysFreeString(moduleName);
        }
        // hasUpdate is left out of the entry, because it depends on which files are installed and
        // not on the menu.
        return Entry{role, depth, key, TakeText(text), TakeText(title), module, funcKey};
    }

    void WalkChildren(ULONG role, LONG parent, int depth, std::vector<Entry>& out) {
        // The number of children is not asked for; the loop counts up until GetMenu answers
        // E_FAIL, which must also leave the text null.
        for (ULONG i = 0;; ++i) {
            LONG key = -7;
            BSTR text = nullptr;
            ULONG hasUpdate = 99, mandatory = 99;
            HRESULT hr = disp->GetMenu(parent, i, &key, &text, &hasUpdate, &mandatory);
            if (hr == E_FAIL) {
                EXPECT_EQ(text, nullptr);
                break;
            }
            // Any other result leaves this level at once, so an unexpected error cannot keep the
            // loop running. The callers further up still go on with their own siblings.
            ASSERT_EQ(hr, S_OK) << parent << "/" << i;
            // Each entry is read twice, by GetMenu and by GetMenuInfo under the key just returned,
            // and the two texts must agree.
            Entry e = Info(role, depth, key);
            EXPECT_EQ(TakeText(text), e.text) << key;
            EXPECT_EQ(mandatory, 0u);
            out.push_back(e);
            // Entries at depths 1 and 2 are asked for children, entries at depth 3 are not. The
            // table ends at depth 2, so a deeper entry would be recorded and fail the comparison,
            // while a menu leading back to itself cannot recurse forever.
            if (depth < 3) WalkChildren(role, key, depth + 1, out);
        }
    }

    std::vector<Entry> Walk(ULONG role) {
        std::vector<Entry> out;
        EXPECT_EQ(Open(role), S_OK);
        // -1 stands for the root of the role opened last. The entry comes back with key -1, so the
        // real key is then taken from the table, 14 for role 2, and the second Info call must give
        // the same entry under it.
        Entry root = Info(role, 0, -1);
        // The root answers under its own key as well.
        for (const Entry& e : kMenus)
            if (e.role == role && e.depth == 0) root.key = e.key;
        EXPECT_EQ(Info(role, 0, root.key), root);
        out.push_back(root);
        WalkChildren(role, -1, 1, out);
        return out;
    }
};

TEST_F(MenuRouteTree, EveryRoleWalksToItsMenus) {
    // Info compares CLSIDs and module names, which stay empty until Open(0) has run.
    ASSERT_EQ(Open(0), S_OK);
    // All roles are walked on one object, so each Open must also move the root away from the role
    // before.
    for (ULONG role = 1; role <= 6; ++role) {
        std::vector<Entry> expected;
        for (const Entry& e : kMenus)
            if (e.role == role) expected.push_back(e);
        EXPECT_EQ(Walk(role), expected) << "role " << role;
    }
}

TEST_F(MenuRouteTree, NoMenuBeforeARoleIsOpened) {
    LONG key = 5;
    BSTR text = nullptr;
    ULONG hasUpdate = 9, mandatory = 9;
    EXPECT_EQ(disp->GetMenu(-1, 0, &key, &text, &hasUpdate, &mandatory), E_INVALIDARG);
    EXPECT_EQ(text, nullptr);
    // Key 0 is a real row, yet it is refused as well until a role is open.
    EXPECT_EQ(disp->GetMenu(0, 0, &key, &text, &hasUpdate, &mandatory), E_INVALIDARG);
    ULONG module = 0;
    EXPECT_EQ(disp->GetMenuInfo(-1, &module, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr),
              E_INVALIDARG);
    // The common manifest alone opens no menu.
    ASSERT_EQ(Open(0), S_OK);
    EXPECT_EQ(disp->GetMenu(-1, 0, &key, &text, &hasUpdate, &mandatory), E_INVALIDARG);
}

TEST_F(MenuRouteTree, ItemIndexCountsChildrenNotRows) {
    // Role 2 has its root at row 14, so parents -1 and 14 must give the same children.
    ASSERT_EQ(Open(2), S_OK);
    struct Case {
        LONG parent;
        ULONG index;
        HRESULT hr;
        LONG key;
        const wchar_t* text;
    };
    // E_FAIL means that the parent is a menu row but has no child at this index; E_INVALIDARG
    // means that the parent is no menu row. For {-1, 1} the search starts behind row 14, counts
    // row 15 as index 0, passes the deeper rows 16 to 23 and reaches 24 as index 1. {0, 13} must
    // stop at row 14, the next role's root, and not run on into its items.
    const Case cases[] = {
        {-1, 0, S_OK, 15, L"接货"},
        {-1, 1, S_OK, 24, L"送货"},   // past the seven items under 接货
        {-1, 6, S_OK, 34, L"注销"},
        {-1, 7, E_FAIL, -1, nullptr},
        {14, 1, S_OK, 24, L"送货"},
        {15, 0, S_OK, 16, L"待处理订单"},
        {15, 7, S_OK, 23, L"返回"},
        {15, 8, E_FAIL, -1, nullptr},
        {24, 4, S_OK, 29, L"返回"},
        {24, 5, E_FAIL, -1, nullptr},
        {16, 0, E_FAIL, -1, nullptr},     // an entry without a sub-menu
        {0, 12, S_OK, 13, L"注销"},       // another role's rows stay reachable by key
        {0, 13, E_FAIL, -1, nullptr},
        {66, 0, E_FAIL, -1, nullptr},     // the last row
        {67, 0, E_INVALIDARG, -1, nullptr},   // the end row is not a menu row
        {-2, 0, E_INVALIDARG, -1, nullptr},
        {1000, 0, E_INVALIDARG, -1, nullptr},
    };
    for (const Case& c : cases) {
        LONG key = -9;
        BSTR text = nullptr;
        ULONG hasUpdate = 9, mandatory = 9;
        EXPECT_EQ(disp->GetMenu(c.parent, c.index, &key, &text, &hasUpdate, &mandatory), c.hr)
            << c.parent << "/" << c.index;
        // The key is compared only on success; the -1 in the failing cases is a filler and sets no
        // rule for what the call leaves in key.
        if (c.hr == S_OK) {
            EXPECT_EQ(key, c.key) << c.parent << "/" << c.index;
        }
        EXPECT_EQ(TakeText(text), c.text ? c.text : L"") << c.parent << "/" << c.index;
    }
}

TEST_F(MenuRouteTree, InfoOfAnEntryWithoutSubTitle) {
    ASSERT_EQ(Open(0), S_OK);
    ASSERT_EQ(Open(1), S_OK);
    ULONG module = 0, funcKey = 0, param = 9, hasUpdate = 9, mandatory = 9;
    CLSID clsid{};
    BSTR moduleName = nullptr, text = nullptr, title = nullptr, paramText = nullptr;
    ASSERT_EQ(disp->GetMenuInfo(8, &module, &clsid, &moduleName, &text, &title, &funcKey, &param, &paramText,
                                &hasUpdate, &mandatory),
              S_OK);
    // Row 8 has no sub-title of its own, so its text must come back as the title too.
    EXPECT_EQ(module, 11u);
    EXPECT_EQ(GuidText(clsid), L"{02AA95D6-D758-4CF2-B863-4780780791F3}");
    EXPECT_EQ(TakeText(moduleName), L"综合模块");
    EXPECT_EQ(TakeText(text), L"出发到达");
    EXPECT_EQ(TakeText(title), L"出发到达");
    EXPECT_EQ(funcKey, 4u);
    EXPECT_EQ(param, 0u);
    EXPECT_EQ(paramText, nullptr);
    EXPECT_EQ(hasUpdate, 1u);   // Gorvik.dll is not installed
    EXPECT_EQ(mandatory, 0u);

    // Outputs the caller does not want may be null. Key 66 belongs to role 6 while role 1 is open,
    // so the lookup does not depend on the current role.
    EXPECT_EQ(disp->GetMenuInfo(66, &module, &clsid, nullptr, nullptr, nullptr, &funcKey, nullptr, nullptr, nullptr,
                                nullptr),
              S_OK);
    EXPECT_EQ(module, 3u);
    EXPECT_EQ(funcKey, 2u);
    EXPECT_EQ(disp->GetMenuInfo(67, &module, &clsid, nullptr, nullptr, nullptr, &funcKey, nullptr, nullptr, nullptr,
                                nullptr),
              E_INVALIDARG);
}

TEST_F(MenuRouteTree, ModulesUnknownUntilTheCommonManifest) {
    // Without OpenRole(0) the module count is 0: the menu still answers,
    // without its module's CLSID and name.
    ASSERT_EQ(Open(1), S_OK);
    ULONG module = 0, funcKey = 0, hasUpdate = 9, mandatory = 9;
    // Starting from a real CLSID and a non-null name shows that the call clears both, and does not
    // just leave them alone.
    CLSID clsid = CLSID_ZrMenuDisp;
    BSTR moduleName = SysAllocString(L"x"), text = nullptr, title = nullptr;
    BSTR given = moduleName;
    ASSERT_EQ(disp->GetMenuInfo(8, &module, &clsid, &moduleName, &text, &title, &funcKey, nullptr, nullptr,
                                &hasUpdate, &mandatory),
              S_OK);
    SysFreeString(given);
    EXPECT_EQ(module, 11u);
    EXPECT_EQ(clsid, GUID_NULL);
    EXPECT_EQ(moduleName, nullptr);
    // With no modules known no update is reported, although the test above gets 1 for the same row
    // once Open(0) has run.
    EXPECT_EQ(hasUpdate, 0u);
    EXPECT_EQ(mandatory, 0u);
    EXPECT_EQ(TakeText(text), L"出发到达");
    EXPECT_EQ(TakeText(title), L"出发到达");

    LONG key = 0;
    ASSERT_EQ(disp->GetMenu(-1, 0, &key, &text, &hasUpdate, &mandatory), S_OK);
    EXPECT_EQ(key, 1);
    EXPECT_EQ(TakeText(text), L"装车");
    EXPECT_EQ(hasUpdate, 0u);
}

TEST_F(MenuRouteTree, RolesAboveSixNeverMoveTheRoot) {
    ASSERT_EQ(Open(2), S_OK);
    // The list mixes plain numbers past the last role with values that carry a number in the
    // second byte, such as 0x100. Each must return S_OK and leave role 2 open, so the first item
    // stays key 15.
    for (ULONG value : {7u, 8u, 0xFFu, 0x100u, 0x600u, 0x700u, 0xFFFFFFFFu}) {
        ASSERT_EQ(Open(value), S_OK) << value;
        LONG key = 0;
        ASSERT_EQ(disp->GetMenu(-1, 0, &key, nullptr, nullptr, nullptr), S_OK) << value;
        EXPECT_EQ(key, 15) << value;
    }
    // These files would appear if a number past 6, or the low byte of a value such as 0x100, were
    // taken for a role.
    EXPECT_FALSE(Exists(L"\\ZRPda\\Role07"));
    EXPECT_FALSE(Exists(L"\\ZRPda\\Role00"));
    // A later role replaces the root.
    ASSERT_EQ(Open(5), S_OK);
    LONG key = 0;
    // Index 1 below root 52 is key 54, so the root has now moved to role 5.
    ASSERT_EQ(disp->GetMenu(-1, 1, &key, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(key, 54);
}

}  // namespace
}  // namespace menuroute_test
