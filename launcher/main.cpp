// Telvane.exe: the terminal's start-up program.
#include "LauncherStart.h"

int main() { return launcher::LauncherMain(SW_SHOW); }
