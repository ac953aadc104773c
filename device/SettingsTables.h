// The tables of the device settings: the five levels of volume and
// backlight, the keyboard's status numbers and the built-in input methods.
#pragma once

#include "oslayer/com.h"
#include "oslayer/types.h"

namespace zrdevice {

struct LevelRow {
    int level;
    DWORD waveVolume;  // both channels
    DWORD brightness;
};

inline constexpr LevelRow kLevels[] = {
    {1, 0x00000000u, 1},
    {2, 0x44444444u, 3},
    {3, 0x99999999u, 5},
    {4, 0xCCCCCCCCu, 7},
    {5, 0xFFFFFFFFu, 10},
};

// The interface numbers the keyboard driver's modes the other way round.
struct CapRow {
    int status;
    int mode;  // Caps Lock is on in mode 2
};

inline constexpr CapRow kCapModes[] = {
    {1, 2},
    {2, 1},
    {3, 0},
};

inline constexpr int kCapsLockOnMode = 2;
inline constexpr int kCapVKey = 234;

// Argument non-zero: the first; 0: the second.
inline constexpr CLSID kFirstInputMethod = {0xF50603D1, 0xCF2F, 0x41D8, {0xA7, 0x4B, 0x65, 0x12, 0x26, 0x63, 0x3F, 0xF0}};
inline constexpr CLSID kSecondInputMethod = {0xC762BD63, 0x52D5, 0x4768, {0xAD, 0x7A, 0x14, 0xDB, 0x04, 0xC9, 0x83, 0x08}};

}  // namespace zrdevice
