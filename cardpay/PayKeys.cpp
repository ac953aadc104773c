/*
 * Encrypts with DES and two-key triple DES, and keeps key material as hex text in registry values.
 * The master key passes through TripleDes under the key-encryption key on its way in and out,
 * while the working-key block is written as it is handed over. The DES calls share one cached key
 * schedule, which TripleDes clears when it ends.
 */
#include "PayKeys.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "PayConfig.h"
#include "PayConvert.h"
#include "oslayer/payment.h"

namespace {

const wchar_t kKeyPath[] = L"SOFTWARE\\zavoruv";

struct ScheduleCache {
    uint8_t key[8] = {};
    // -1 matches neither direction, so an empty cache never counts as a hit.
    int encrypt = -1;
    uint64_t schedule[16] = {};
} glDesCache;

// The key-encryption key: a setting of the installation, never stored with
// the keys and never logged.
bool KeyEncryptionKey(uint8_t kek[16]) {
    std::string hex = PayDefault("密钥加密密钥");
    // Needs exactly 32 hex digits, which pack into 16 bytes. Otherwise kek is left untouched, and
    // the master key is neither stored nor read.
    if (hex.size() != 32) return false;
    for (char c : hex)
        if (!isxdigit(static_cast<unsigned char>(c))) return false;
    AsciiToBcd(kek, hex.c_str(), 32);
    std::fill(hex.begin(), hex.end(), '\0');
    return true;
}

// Opens the key for reading, creating it when missing; 1 or 0.
int KeyStoreOpen(HKEY* key) {
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kKeyPath, 0, KEY_ALL_ACCESS, key) == ERROR_SUCCESS) return 1;
    DWORD disposition = 0;
    return RegCreateKeyEx(HKEY_LOCAL_MACHINE, kKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key, &disposition) ==
                   ERROR_SUCCESS
               ? 1
               : 0;
}

// The value's text, its length taken from the value's size.
bool KeyStoreQuery(HKEY key, const wchar_t* name, std::string& ansi) {
    DWORD type = 0, bytes = 0;
    if (RegQueryValueEx(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || type != REG_SZ) return false;
    std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &bytes) != ERROR_SUCCESS)
        return false;
    // The stored size may include the terminator: 32 digits written by WriteHex take 66 bytes, or
    // 33 characters, and the loop trims them back to 32.
    size_t chars = bytes / sizeof(wchar_t);
    while (chars > 0 && buffer[chars - 1] == L'\0') --chars;
    for (size_t i = 0; i < chars; ++i) ansi += static_cast<char>(buffer[i] < 0x80 ? buffer[i] : '?');
    std::fill(buffer.begin(), buffer.end(), L'\0');
    return true;
}

void KeyStoreClose(HKEY key) { RegCloseKey(key); }

void WriteHex(const wchar_t* name, const uint8_t* bytes, int length) {
    std::string hex(static_cast<size_t>(2 * length) + 1, '\0');
    BcdToAsciiZ(hex.data(), bytes, 2 * length);
    std::wstring wide(hex.begin(), hex.begin() + 2 * length);
    std::fill(hex.begin(), hex.end(), '\0');
    HKEY key = nullptr;
    if (!KeyStoreOpen(&key)) return;
    RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                  static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
    std::fill(wide.begin(), wide.end(), L'\0');
    KeyStoreClose(key);
}

bool IsHex(const std::string& s) {
    for (char c : s)
        if (!isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

// Recomputes the schedule only when the key or the direction changes. The flag is reduced to 0 or
// 1 first, so that any nonzero value matches a cached 1.
void DesCipher(const uint8_t* in, uint8_t* out, const uint8_t* key, int encrypt) {
    encrypt = encrypt ? 1 : 0;
    if (glDesCache.encrypt != encrypt || memcmp(glDesCache.key, key, 8) != 0) {
        oslayer::payment::DesKeySchedule(key, encrypt, glDesCache.schedule);
        memcpy(glDesCache.key, key, 8);
        glDesCache.encrypt = encrypt;
    }
    oslayer::payment::DesWithSchedule(in, out, glDesCache.schedule);
}

// Treats the 16 bytes as two separate 8-byte blocks, each run through the first key half, the
// second half in the opposite direction, then the first again. The second block starts with the
// schedule the first one ended on. in and out may be the same buffer.
void TripleDes(const uint8_t* in, uint8_t* out, const uint8_t* key, int encrypt) {
    for (int half = 0; half < 2; ++half) {
        uint8_t a[8], b[8];
        DesCipher(in + 8 * half, a, key, encrypt);
        DesCipher(a, b, key + 8, !encrypt);
        DesCipher(b, out + 8 * half, key, encrypt);
        memset(a, 0, 8);
        memset(b, 0, 8);
    }
    // The schedule of a key is key material too.
    glDesCache = ScheduleCache{};
}

// Without a usable key-encryption key nothing is written, so the master key is not stored in clear
// instead.
void StoreMasterKey(const uint8_t* key16) {
    uint8_t kek[16], sealed[16];
    if (!KeyEncryptionKey(kek)) return;
    TripleDes(key16, sealed, kek, 1);
    memset(kek, 0, sizeof kek);
    WriteHex(L"B2MMKFTV", sealed, 16);
}

// The length is held to 0..60 and the rest filled with zeros, so the value has 120 digits whatever
// the input.
void StoreWorkingKeys(const uint8_t* block, int length) {
    uint8_t copy[60] = {};
    memcpy(copy, block, static_cast<size_t>(length < 60 ? (length < 0 ? 0 : length) : 60));
    WriteHex(L"B2VTSFTV", copy, 60);
}

// Returns 0, or -1 with key16 untouched. The name and the 32 digits must match what StoreMasterKey
// writes.
int ReadMasterKey(uint8_t* key16) {
    HKEY key = nullptr;
    if (!KeyStoreOpen(&key)) return -1;
    std::string hex;
    bool ok = KeyStoreQuery(key, L"B2MMKFTV", hex);
    KeyStoreClose(key);
    uint8_t kek[16];
    if (!ok || hex.size() != 32 || !IsHex(hex) || !KeyEncryptionKey(kek)) return -1;
    uint8_t sealed[16], clear[16];
    AsciiToBcd(sealed, hex.c_str(), 32);
    TripleDes(sealed, clear, kek, 0);
    memcpy(key16, clear, 16);
    memset(clear, 0, sizeof clear);
    memset(kek, 0, sizeof kek);
    return 0;
}

int ReadWorkingKeys(uint8_t* out, int size) {
    HKEY key = nullptr;
    if (!KeyStoreOpen(&key)) return -1;
    std::string hex;
    bool ok = KeyStoreQuery(key, L"B2VTSFTV", hex);
    KeyStoreClose(key);
    if (!ok) return -1;
    // Takes no more than out can hold and rounds down to whole bytes. After a short value the rest
    // of out keeps its old content.
    size_t chars = std::min(hex.size(), static_cast<size_t>(2 * size)) & ~static_cast<size_t>(1);
    AsciiToBcd(out, hex.c_str(), static_cast<int>(chars));
    return 0;
}
