/*
 * Empties all six request-head texts so the record can be refilled.
 */
#include "PdaInfo.h"

void PdaInfo::Clear()
{
    userCode.clear();
    pdaCode.clear();
    deptCode.clear();
    operType.clear();
    pgmVer.clear();
    pdaType.clear();
}
