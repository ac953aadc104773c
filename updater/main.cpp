// Updater.exe: installs a downloaded program package.
#include "UpdaterDlg.h"

int main() {
    int code = updater::UpdaterMain();
    // The worker may still wait inside its step; the process ends around it.
    ExitProcess((UINT)code);
}
