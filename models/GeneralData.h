// A general record: four integers, the request-head texts and one integer.
#pragma once

#include "PdaInfo.h"

class GeneralData {
public:
    int intValue1 = 0;
    int intValue2 = 0;
    int intValue3 = 0;
    int intValue4 = 0;
    PdaInfo pdaInfo;
    int intValue5 = 0;
};
