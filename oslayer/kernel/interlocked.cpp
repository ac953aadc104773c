/*
 * Sequentially consistent atomic operations on a LONG: increment and decrement return the new
 * value, the others the old one.
 */
#include "oslayer/kernel.h"

LONG InterlockedIncrement(LONG volatile* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }

LONG InterlockedDecrement(LONG volatile* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }

LONG InterlockedExchange(LONG volatile* p, LONG value) { return __atomic_exchange_n(p, value, __ATOMIC_SEQ_CST); }

LONG InterlockedExchangeAdd(LONG volatile* p, LONG value) { return __atomic_fetch_add(p, value, __ATOMIC_SEQ_CST); }

LONG InterlockedCompareExchange(LONG volatile* p, LONG exchange, LONG comparand) {
    // On failure the builtin stores the value it found in comparand; on success the two were
    // equal, so comparand is the old value either way.
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
