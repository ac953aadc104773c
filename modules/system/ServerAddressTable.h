// The server view's fields: which key row each edit shows, whether it is a
// host or a port, and the field's name in messages.
#pragma once

struct ServerAddressRow {
    int configIndex;
    int controlId;
    int isHost;
    const wchar_t* label;
};

// General's key rows; ends at row 32.
inline constexpr int kGeneralServerEnd = 32;
inline constexpr ServerAddressRow kGeneralServerRows[] = {
    {0, 1216, 1, L"KARN主选服务器IP"},   {1, 1218, 0, L"KARN主选服务器PORT"},
    {2, 1227, 1, L"KARN备选选服务器IP"}, {3, 1228, 0, L"KARN备选服务器PORT"},
    {24, 1220, 1, L"QVS主选服务器IP"},   {25, 1221, 0, L"QVS主选服务器PORT"},
    {26, 1226, 1, L"QVS备选选服务器IP"}, {27, 1232, 0, L"QVS备选服务器PORT"},
    {28, 1217, 1, L"RTZ主选服务器IP"},   {29, 1219, 0, L"RTZ主选服务器PORT"},
    {30, 1233, 1, L"RTZ备选选服务器IP"}, {31, 1234, 0, L"RTZ备选服务器PORT"},
    {32, -1, 0, L""},
};

// The module's own key rows; ends at row 23.
inline constexpr int kModuleServerEnd = 23;
inline constexpr ServerAddressRow kModuleServerRows[] = {
    {16, 1223, 1, L"PDA主选服务器IP"}, {17, 1224, 0, L"PDA主选服务器PORT"},
    {18, 1230, 1, L"PDA备选服务器IP"}, {19, 1231, 0, L"PDA备选服务器PORT"},
    {23, -1, 0, L""},
};
