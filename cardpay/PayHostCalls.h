// The host procedure's functions the chip routines call.
#pragma once

#include "PayAmountCheck.h"
#include "PayDownload.h"
#include "PayLogon.h"
#include "PayOnline.h"
#include "PayResult.h"
#include "PayReversal.h"

// The chip routines still test these for presence before the call; kept
// weak until those tests go, so they compile without warnings.
int DownloadMissingEmvData() __attribute__((weak));
int AppCheckGetAmount(int maxLength, int kind) __attribute__((weak));
