// The keys of the plate-number keypad: rows 1 to 31 are the province keys,
// rows 32 to 67 the letters and digits; rows 0, 68 and 69 match no button.
#pragma once

// Pairs a button id with the text of its key.
struct PlateKey {
    int id;
    const wchar_t* text;
};

// Both ends of each range are inclusive: the provinces fill 31 rows and the characters 36, with A
// to Z in rows 32 to 57 and 0 to 9 in rows 58 to 67.
inline constexpr int kPlateProvinceFirst = 1;
inline constexpr int kPlateProvinceLast = 31;
inline constexpr int kPlateCharFirst = 32;
inline constexpr int kPlateCharLast = 67;

// Ids do not follow row order, so an id has to be looked up, not computed: T is 1117 between S at
// 1140 and U at 1141. Inserting a key shifts the rows after it, and the four bounds above must
// follow.
inline constexpr PlateKey PlateKeypadTable[70] = {
    {0, L""},
    {1051, L"京"}, {1053, L"津"}, {1056, L"沪"}, {1052, L"渝"}, {1059, L"冀"}, {1055, L"豫"}, {1057, L"宁"},
    {1058, L"辽"}, {1108, L"黑"}, {1079, L"湘"}, {1054, L"皖"}, {1083, L"鲁"}, {1080, L"新"}, {1091, L"苏"},
    {1084, L"浙"}, {1082, L"赣"}, {1101, L"鄂"}, {1121, L"贵"}, {1081, L"甘"}, {1173, L"晋"}, {1063, L"蒙"},
    {1077, L"陕"}, {1071, L"吉"}, {1075, L"闽"}, {1085, L"桂"}, {1078, L"粤"}, {1076, L"青"}, {1118, L"藏"},
    {1045, L"川"}, {1119, L"琼"}, {1120, L"云"},
    {1122, L"A"}, {1123, L"B"}, {1124, L"C"}, {1125, L"D"}, {1126, L"E"}, {1127, L"F"}, {1128, L"G"},
    {1129, L"H"}, {1130, L"I"}, {1131, L"J"}, {1132, L"K"}, {1133, L"L"}, {1134, L"M"}, {1135, L"N"},
    {1136, L"O"}, {1137, L"P"}, {1138, L"Q"}, {1139, L"R"}, {1140, L"S"}, {1117, L"T"}, {1141, L"U"},
    {1142, L"V"}, {1143, L"W"}, {1144, L"X"}, {1145, L"Y"}, {1146, L"Z"},
    {1148, L"0"}, {1149, L"1"}, {1150, L"2"}, {1151, L"3"}, {1152, L"4"}, {1153, L"5"}, {1154, L"6"},
    {1155, L"7"}, {1156, L"8"}, {1147, L"9"},
    {0, L""}, {0, L""},
};
