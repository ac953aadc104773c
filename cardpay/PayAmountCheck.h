// Amount entry with the small-amount confirmation (the loads).
#pragma once

// 0 accepted, 1 refused, else the entry's result. The loads ask for up to
// twelve digits of the amount itself.
int AppCheckGetAmount(int maxLength = 12, int kind = 0);
