#include "CZrScreen.h"

#include <climits>

#include "DeviceExports.h"

namespace ex = hardware::exports;
using hardware::Call;

CZrScreen::CZrScreen() {}
CZrScreen::~CZrScreen() {}
CZrScreen& CZrScreen::operator=(const CZrScreen&) { return *this; }

int CZrScreen::StartScreenLock(unsigned seconds) {
    // The export takes an int: a larger count would arrive negative.
    if (seconds > static_cast<unsigned>(INT_MAX)) return 0;
    return Call(ex::StartScreenLock, static_cast<int>(seconds));
}

void CZrScreen::StopScreenLock() { Call(ex::StopScreenLock); }
