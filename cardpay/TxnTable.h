// The transaction table: field 25, 60.1 and 60.3 codes per transaction id.
#pragma once

#include <cstdint>

struct TxnTableRow {
    uint32_t id;
    char field25[3];
    char field60_1[3];
    char field60_3[4];
};

extern const TxnTableRow TxnTable[80];
