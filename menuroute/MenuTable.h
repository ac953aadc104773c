// The menu rows of every role, in table order: each role's root, its main
// menu items and their sub-menu items. The tree links are built at run time.
#pragma once

#include <cstddef>

#include <windows.h>

namespace menuroute {

struct MenuRow {
    BYTE level;                // 0 a role's root, 1 a main-menu item, 2 a sub-menu item; 255 ends the table
    BYTE role;                 // 1 to 6
    SHORT module;              // index into the module table
    const wchar_t* text;
    const wchar_t* subTitle;   // title of the view or sub-menu the row opens, or none
    ULONG funcKey;             // passed to the module's StartFunc
    ULONG param;
};

inline constexpr BYTE kEndLevel = 255;

inline constexpr MenuRow kMenuTable[] = {
    // role 1: tally clerk
    {0, 1, 1, L"理货员主菜单", L"理货员主菜单", 0, 0},  // 0
    {1, 1, 6, L"装车", L"装车菜单", 1, 0},  // 1
    {1, 1, 7, L"卸车", L"卸车菜单", 1, 0},  // 2
    {1, 1, 8, L"清仓", L"清仓菜单", 1, 0},  // 3
    {1, 1, 13, L"包装", L"包装菜单", 1, 0},  // 4
    {1, 1, 11, L"货物登记", L"货物登记菜单", 1, 0},  // 5
    {1, 1, 11, L"出入库管理", L"出入库管理菜单", 9, 0},  // 6
    {1, 1, 11, L"封签检查", L"封签检查菜单", 2, 0},  // 7
    {1, 1, 11, L"出发到达", nullptr, 4, 0},  // 8
    {1, 1, 10, L"客户自提", nullptr, 6, 0},  // 9
    {1, 1, 11, L"托盘扫描", nullptr, 5, 0},  // 10
    {1, 1, 11, L"异常货上报", nullptr, 10, 0},  // 11
    {1, 1, 7, L"快递入库交接", L"快递入库交接菜单", 2, 0},  // 12
    {1, 1, 3, L"注销", nullptr, 2, 0},  // 13
    // role 2: driver
    {0, 2, 1, L"驾驶员主菜单", L"驾驶员主菜单", 0, 0},  // 14
    {1, 2, 9, L"接货", L"接货菜单", 0, 0},  // 15
    {2, 2, 9, L"待处理订单", nullptr, 1, 0},  // 16
    {2, 2, 9, L"无订单接货", nullptr, 3, 0},  // 17
    {2, 2, 9, L"完成接货", nullptr, 4, 0},  // 18
    {2, 2, 9, L"已接货订单", nullptr, 5, 0},  // 19
    {2, 2, 9, L"已退回订单", nullptr, 6, 0},  // 20
    {2, 2, 9, L"重打标签", nullptr, 7, 0},  // 21
    {2, 2, 9, L"未开单录入", nullptr, 8, 0},  // 22
    {2, 2, 1, L"返回", nullptr, 2, 0},  // 23
    {1, 2, 10, L"送货", L"送货菜单", 0, 0},  // 24
    {2, 2, 10, L"查看未派送任务", nullptr, 1, 0},  // 25
    {2, 2, 10, L"正常签收", nullptr, 3, 0},  // 26
    {2, 2, 10, L"异常签收", nullptr, 4, 0},  // 27
    {2, 2, 10, L"查看已派送任务", nullptr, 2, 0},  // 28
    {2, 2, 1, L"返回", nullptr, 2, 0},  // 29
    {1, 2, 10, L"地址采集", L"地址采集", 7, 0},  // 30
    {1, 2, 11, L"收派件统计", L"司机统计", 6, 0},  // 31
    {1, 2, 11, L"综合查询", L"司机综合查询", 7, 0},  // 32
    {1, 2, 6, L"二程接驳", L"二程接驳菜单", 3, 0},  // 33
    {1, 2, 3, L"注销", nullptr, 2, 0},  // 34
    // role 3: courier
    {0, 3, 1, L"快递主菜单", L"快递主菜单", 0, 0},  // 35
    {1, 3, 12, L"有订单揽件", L"快递接货菜单", 1, 0},  // 36
    {1, 3, 12, L"无订单揽件", L"快递接货菜单", 2, 0},  // 37
    {1, 3, 17, L"装车建包", L"快递装车菜单", 1, 0},  // 38
    {1, 3, 12, L"揽件管理", L"快递接货菜单", 3, 0},  // 39
    {1, 3, 14, L"派件", L"快递派送菜单", 1, 0},  // 40
    {1, 3, 17, L"解绑封签", L"解绑封签菜单", 0, 0},  // 41
    {2, 3, 17, L"绑定封签", nullptr, 2, 0},  // 42
    {2, 3, 17, L"校验封签", nullptr, 3, 0},  // 43
    {2, 3, 1, L"返回", nullptr, 2, 0},  // 44
    {1, 3, 17, L"出发到达确认", nullptr, 4, 0},  // 45
    {1, 3, 11, L"收派统计", L"快递综合菜单", 6, 0},  // 46
    {1, 3, 11, L"综合查询", L"快递综合查询", 8, 0},  // 47
    {1, 3, 3, L"注销", nullptr, 2, 0},  // 48
    // role 4: sorter
    {0, 4, 1, L"分拣主菜单", L"分拣主菜单", 0, 0},  // 49
    {1, 4, 15, L"分拣", L"分拣扫描", 1, 0},  // 50
    {1, 4, 3, L"注销", nullptr, 2, 0},  // 51
    // role 5: stock-taker
    {0, 5, 1, L"盘点员主菜单", L"盘点员主菜单", 0, 0},  // 52
    {1, 5, 16, L"资产盘点", L"资产盘点", 2, 0},  // 53
    {1, 5, 16, L"服务器设置", L"服务器设置", 6, 0},  // 54
    {1, 5, 3, L"注销", nullptr, 2, 0},  // 55
    // role 6: express tally clerk
    {0, 6, 1, L"快递理货员主菜单", L"快递理货员主菜单", 0, 0},  // 56
    {1, 6, 6, L"装车", L"装车菜单", 1, 0},  // 57
    {1, 6, 7, L"卸车", L"卸车菜单", 1, 0},  // 58
    {1, 6, 11, L"出发到达", L"出发到达菜单", 4, 0},  // 59
    {1, 6, 8, L"清仓", L"清仓菜单", 1, 0},  // 60
    {1, 6, 11, L"出入库管理", L"出入库管理菜单", 9, 0},  // 61
    {1, 6, 11, L"托盘扫描", L"托盘扫描菜单", 5, 0},  // 62
    {1, 6, 15, L"上分拣扫描", nullptr, 3, 0},  // 63
    {1, 6, 11, L"异常货上报", nullptr, 10, 0},  // 64
    {1, 6, 7, L"快递入库交接", L"快递入库交接菜单", 2, 0},  // 65
    {1, 6, 3, L"注销", nullptr, 2, 0},  // 66
    {kEndLevel, 255, -1, nullptr, nullptr, 0, 0},
};

inline constexpr size_t kMenuTableRows = sizeof(kMenuTable) / sizeof(kMenuTable[0]);

}  // namespace menuroute
