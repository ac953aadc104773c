// The secure module stand-in: master keys and working-key slots kept in a
// key file of mode 0600 under the device root, DES and MAC computed here so
// no clear working key ever reaches the program.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "oslayer/files.h"
#include "oslayer/payment.h"

namespace {

// Length 8 selects single DES with the first 8 bytes, and length 16 selects triple DES with all of
// them.
struct Key {
    int length = 0;  // 0: empty
    uint8_t bytes[16] = {};
};

// The mutex guards both key tables and the failure counters. Each entry point takes it once, and
// the helpers that receive a Module rely on it being held. The tables are filled from the file on
// first use.
struct Module {
    std::mutex mutex;
    bool loaded = false;
    Key master[32];
    Key slot[32];
    int failCalls = 0;
    int failCode = -1;
};

Module& M() {
    // The object is never deleted, so calls made while the program is shutting down still find a
    // live mutex.
    static auto* m = new Module;
    return *m;
}

std::string KeyFile() { return oslayer::files::DeviceRoot() + "/.oslayer/payment/securemodule.keys"; }

// Reads the tables once per process. The file holds 64 records of 17 bytes, a length byte and 16
// key bytes, masters first, so slot 0 starts at byte 544.
void Load(Module& m) {
    if (m.loaded) return;
    // Set before the file is opened, so a missing file means empty tables and is not tried again.
    m.loaded = true;
    std::ifstream in(KeyFile(), std::ios::binary);
    if (!in) return;
    for (Key* table : {m.master, m.slot})
        for (int i = 0; i < 32; ++i) {
            unsigned char length = 0;
            in.read(reinterpret_cast<char*>(&length), 1);
            in.read(reinterpret_cast<char*>(table[i].bytes), 16);
            // Once a read comes up short, this record and all later ones count as empty. A length
            // above 16 is also taken as empty, as it could not fit the key array.
            table[i].length = in ? (length <= 16 ? length : 0) : 0;
        }
}

// Writes both tables in the order Load expects, so the two must change together. Unused key bytes
// are written too, which keeps each record at 17 bytes.
void Save(Module& m) {
    std::string path = KeyFile();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::string temp = path + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return;
    std::vector<uint8_t> bytes;
    for (Key* table : {m.master, m.slot})
        for (int i = 0; i < 32; ++i) {
            bytes.push_back(static_cast<uint8_t>(table[i].length));
            bytes.insert(bytes.end(), table[i].bytes, table[i].bytes + 16);
        }
    bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    std::fill(bytes.begin(), bytes.end(), 0);
    ::close(fd);
    // The real file is replaced only after a complete write. A short write removes the temporary
    // file and leaves the previous keys in place.
    if (ok) ::rename(temp.c_str(), path.c_str());
    else ::unlink(temp.c_str());
}

// A failure the test hook asked for, else 0.
int Injected(Module& m) {
    // Each call uses up one failure: with failCalls 2, the next two calls return failCode and the
    // third works normally. Callers test for nonzero, so a failCode of 0 uses up the count but
    // lets the call proceed.
    if (m.failCalls <= 0) return 0;
    --m.failCalls;
    return m.failCode;
}

// Handles one 8-byte block, and encrypt 0 decrypts. An empty key is not detected here, so callers
// check the length first.
void Encrypt(const Key& key, const uint8_t in[8], uint8_t out[8], int encrypt = 1) {
    if (key.length == 16) oslayer::payment::TripleDesBlock(in, out, key.bytes, encrypt);
    else oslayer::payment::DesBlock(in, out, key.bytes, encrypt);
}

bool ValidIndex(int i) { return i >= 0 && i < 32; }

// Shared by the MAC, PIN and DES key loaders. They fill one common slot table with no record of
// the kind, so loading a PIN key into slot 3 replaces a MAC key held there.
int WriteWorkingKey(int slot, int length, const unsigned char* encrypted, int masterIndex) {
    Module& m = M();
    std::lock_guard<std::mutex> lock(m.mutex);
    Load(m);
    if (int f = Injected(m)) return f;
    if (!ValidIndex(slot) || !ValidIndex(masterIndex) || !encrypted || (length != 8 && length != 16)) return -1;
    const Key& master = m.master[masterIndex];
    if (master.length == 0) return SM_ERR_NO_MASTER_KEY;
    Key key;
    key.length = length;
    // Each 8-byte half is decrypted by itself under the master key: a 16-byte key takes two
    // rounds, at offsets 0 and 8, with no chaining between them.
    for (int i = 0; i < length; i += 8) Encrypt(master, encrypted + i, key.bytes + i, 0);
    m.slot[slot] = key;
    key = Key{};
    Save(m);
    return 0;
}

}  // namespace

// Takes the master key as it is, without decryption, and saves both tables at once. Working keys
// already in slots were decrypted when loaded, so they are not affected.
int Kavro_WriteMKey(int index, int length, const unsigned char* key) {
    Module& m = M();
    std::lock_guard<std::mutex> lock(m.mutex);
    Load(m);
    if (int f = Injected(m)) return f;
    if (!ValidIndex(index) || !key || (length != 8 && length != 16)) return -1;
    m.master[index].length = length;
    memcpy(m.master[index].bytes, key, static_cast<size_t>(length));
    Save(m);
    return 0;
}

// Encrypts one block directly under a master key rather than a slot key. Lengths other than 8 are
// refused, and the last argument is ignored.
int Kavro_ZMKeyDes(int index, int length, const unsigned char* in, unsigned char* out, int) {
    Module& m = M();
    std::lock_guard<std::mutex> lock(m.mutex);
    Load(m);
    if (int f = Injected(m)) return f;
    if (!ValidIndex(index) || !in || !out || length != 8) return -1;
    if (m.master[index].length == 0) return SM_ERR_NO_MASTER_KEY;
    Encrypt(m.master[index], in, out);
    return 0;
}

int Kavro_PciWriteMacKey(int slot, int length, const unsigned char* encrypted, int masterIndex) {
    return WriteWorkingKey(slot, length, encrypted, masterIndex);
}
int Kavro_PciWritePinKey(int slot, int length, const unsigned char* encrypted, int masterIndex) {
    return WriteWorkingKey(slot, length, encrypted, masterIndex);
}
int Kavro_PciWriteDesKey(int slot, int length, const unsigned char* encrypted, int masterIndex) {
    return WriteWorkingKey(slot, length, encrypted, masterIndex);
}

namespace {
// The one path by which slot keys are used. An empty slot gives -2, apart from the -1 for bad
// arguments, and out is written only on success.
int Block(int slot, int length, const unsigned char* in, unsigned char* out) {
    Module& m = M();
    std::lock_guard<std::mutex> lock(m.mutex);
    Load(m);
    if (int f = Injected(m)) return f;
    if (!ValidIndex(slot) || !in || !out || length != 8) return -1;
    if (m.slot[slot].length == 0) return -2;
    Encrypt(m.slot[slot], in, out);
    return 0;
}

int HexNibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    // Any other character counts as 0, so in the XOR below it leaves its PIN nibble unchanged.
    return 0;
}
}  // namespace

// Takes exactly one 8-byte block and keeps nothing between calls, so a longer message must be
// reduced to one block by the caller.
int Kavro_PciGetMac(int slot, int length, const unsigned char* in, unsigned char* out, int) {
    return Block(slot, length, in, out);
}

int Kavro_PciDes(int slot, int length, const unsigned char* in, unsigned char* out, int) {
    return Block(slot, length, in, out);
}

// Builds the PIN block from a length byte, the digits and F padding, mixes in the PAN block and
// encrypts it under the slot key. No digits at all has its own code, -7016, while 1 to 3 or more
// than 12 digits give -1. These checks come before Block, so such a call uses up no injected
// failure.
int Kavro_PciGetPin(int slot, const char* panBlock, const char* digits, unsigned char* out, int) {
    if (!digits || !out) return -1;
    size_t n = strlen(digits);
    if (n == 0) return -7016;
    if (n < 4 || n > 12) return -1;
    uint8_t pin[8];
    memset(pin, 0xFF, 8);
    pin[0] = static_cast<uint8_t>(n);
    for (size_t i = 0; i < n; ++i) {
        int d = digits[i] - '0';
        if (d < 0 || d > 9) return -1;
        // Digits start after the length byte, at nibble 2, with even nibbles in the high half.
        // "1234" gives 04 12 34 FF FF FF FF FF, and 12 digits end at nibble 13, so the last byte
        // stays FF.
        size_t nibble = 2 + i;
        uint8_t& b = pin[nibble / 2];
        b = nibble % 2 == 0 ? static_cast<uint8_t>((b & 0x0F) | d << 4) : static_cast<uint8_t>((b & 0xF0) | d);
    }
    // Only the first 16 characters are used, and a null or shorter PAN block skips this step. With
    // "0000123456789012" the PIN 1234 block becomes 04 12 26 CB A9 87 6F ED.
    if (panBlock && strlen(panBlock) >= 16)
        for (int i = 0; i < 8; ++i)
            pin[i] ^= static_cast<uint8_t>(HexNibble(panBlock[2 * i]) << 4 | HexNibble(panBlock[2 * i + 1]));
    int r = Block(slot, 8, pin, out);
    memset(pin, 0, sizeof pin);
    return r;
}

namespace oslayer::payment {

// Arms the next calls to fail with the code and leaves the keys alone. A count of 0 cancels what
// is still pending.
void FailSecureModule(int calls, int code) {
    Module& m = M();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.failCalls = calls;
    m.failCode = code;
}

void ClearSecureModule() {
    Module& m = M();
    std::lock_guard<std::mutex> lock(m.mutex);
    // Loading first marks the file as read, so a later call cannot bring the old keys back into
    // memory even if the save fails.
    Load(m);
    for (auto& k : m.master) k = Key{};
    for (auto& k : m.slot) k = Key{};
    Save(m);
}

}  // namespace oslayer::payment
