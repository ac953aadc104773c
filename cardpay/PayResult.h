// Result codes and host response codes as the operator reads them.
#pragma once

void ResultText(int code, char* out);
void ShowResultMsg(int code, int automatic);
void ShowHostError(int automatic);
int BeepUntilEnter();

struct RspCodeRow {
    char code[3];
    char line1[19];
    char line2[19];
    char line3[19];
};
extern const RspCodeRow RspCodeTable[108];
