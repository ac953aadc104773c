// CardPayTest.exe: starts each CardPay function from a button, by hand.
#include <windows.h>

#include "CardPayTestDlg.h"
#include "oslayer/automation.h"

int main() {
    oslayer::automation::StartServer();
    {
        CCardPayTestDlg dialog;
        dialog.DoModal();
    }
    oslayer::automation::StopServer();
    return 0;
}
