#include "GlobalBiz.h"

// Only the launcher's process loads Business, so the block of this process
// is the block every user of the library shares.
GlobalBiz& theBiz = *new GlobalBiz;
