// Resource ids of ZRDevice (the screen lock's symbol and texts).
#pragma once

namespace zrdevice {

inline constexpr unsigned kLockSymbolBitmap = 101;   // 48 x 48, 32 bits with alpha
inline constexpr unsigned kHintChineseString = 102;  // "请按 %s 解锁。"
inline constexpr unsigned kHintEnglishString = 103;  // "Press %s to unlock."
inline constexpr unsigned kDefaultKeyString = 104;   // "Fn + 5"
inline constexpr int kLockSymbolSize = 48;

}  // namespace zrdevice
