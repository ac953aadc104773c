// The same class as General's, built from General's source.
#pragma once

#include "../general/CZrScannedList.h"
