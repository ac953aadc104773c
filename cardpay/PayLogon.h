// Sign-on: the 0800 that brings the batch number, the host's clock and the
// working keys.
#pragma once

int SD_UNPPosLogon();
// Sign-off (0820); with the flag a success clears the signed-on state.
int PosLogoff(int clearSignOn);
// The terminal maker's code in field 62 of the sign-on.
#define POS_MAKER_CODE "0312"
