// The host procedure's functions the chip routines call.
#pragma once

#include "PayAmountCheck.h"
#include "PayDownload.h"
#include "PayLogon.h"
#include "PayOnline.h"
#include "PayResult.h"
#include "PayReversal.h"
