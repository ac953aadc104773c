// Umbrella header of the platform layer: everything the system asks of the
// terminal's operating system.
#pragma once

#include "oslayer/types.h"
#include "oslayer/kernel.h"
#include "oslayer/clock.h"
#include "oslayer/files.h"
#include "oslayer/registry.h"
#include "oslayer/text.h"
#include "oslayer/process.h"
#include "oslayer/message.h"
#include "oslayer/debug.h"
#include "oslayer/inet.h"
#include "oslayer/com.h"
#include "oslayer/oledb.h"
#include "oslayer/sqlce.h"
