// The host procedure's functions the chip routines call. The IC parameter
// download and the amount entry of the loads come with their own Parts;
// until they are in the build a missing one counts as a failure.
#pragma once

#include "PayLogon.h"
#include "PayOnline.h"
#include "PayResult.h"
#include "PayReversal.h"

int DownloadMissingEmvData() __attribute__((weak));
int AppCheckGetAmount() __attribute__((weak));
