// The status icon strips as BITMAP resources (info header and bottom-up
// 24-bit rows), drawn when the library is compiled.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sharedui {

struct BitmapBytes {
    unsigned id;
    const uint8_t* data;
    size_t size;
};

// One row per strip, in resource order 205 to 211.
const BitmapBytes* StatusBitmaps(size_t* count);

}  // namespace sharedui
