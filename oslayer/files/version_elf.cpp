// Finds one section of an ELF file through its section headers, without
// loading the file. The file comes from outside: every offset and size is
// checked against the file before it is used, and anything odd is "no section".
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace oslayer::files {
namespace {

constexpr size_t kElfHeaderSize = 64;
constexpr size_t kSectionHeaderSize = 64;
constexpr uint16_t kExtendedIndex = 0xFFFF;  // SHN_XINDEX: the real value is in section 0
constexpr uint32_t kSectionProgBits = 1;
constexpr uint32_t kSectionStrTab = 3;
// Far beyond any real library; keeps a hostile file from making us allocate much.
constexpr uint64_t kMaxSections = 1u << 20;
constexpr uint64_t kMaxStringTable = 16u << 20;

uint16_t Le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Le32(const unsigned char* p) { return uint32_t(Le16(p)) | uint32_t(Le16(p + 2)) << 16; }
uint64_t Le64(const unsigned char* p) { return uint64_t(Le32(p)) | uint64_t(Le32(p + 4)) << 32; }

struct Section {
    uint32_t name = 0;
    uint32_t type = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t link = 0;
};

class ElfFile {
public:
    ElfFile(int fd, uint64_t fileSize) : m_fd(fd), m_fileSize(fileSize) {}

    // Reads `size` bytes at `offset`, only if they lie wholly inside the file.
    bool Read(uint64_t offset, uint64_t size, void* out) const {
        if (offset > m_fileSize || size > m_fileSize - offset) return false;
        auto* p = static_cast<unsigned char*>(out);
        while (size > 0) {
            ssize_t n = pread(m_fd, p, size, off_t(offset));
            if (n <= 0) return false;
            p += n;
            offset += uint64_t(n);
            size -= uint64_t(n);
        }
        return true;
    }

    bool ReadSectionHeader(uint64_t table, uint64_t entrySize, uint64_t index, Section& s) const {
        unsigned char h[kSectionHeaderSize];
        if (!Read(table + index * entrySize, sizeof h, h)) return false;
        s.name = Le32(h);
        s.type = Le32(h + 4);
        s.offset = Le64(h + 24);
        s.size = Le64(h + 32);
        s.link = Le32(h + 40);
        return true;
    }

    bool ReadContents(const Section& s, uint64_t limit, std::string& out) const {
        if (s.size > limit) return false;
        out.assign(size_t(s.size), '\0');
        return Read(s.offset, s.size, out.data());
    }

private:
    int m_fd;
    uint64_t m_fileSize;
};

}  // namespace

bool ReadElfSection(int fd, const char* wanted, uint64_t limit, std::string& contents) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return false;
    ElfFile file(fd, uint64_t(st.st_size));

    unsigned char eh[kElfHeaderSize];
    if (!file.Read(0, sizeof eh, eh)) return false;
    // ELF64, little-endian.
    if (std::memcmp(eh, "\x7f" "ELF", 4) != 0 || eh[4] != 2 || eh[5] != 1) return false;
    uint64_t table = Le64(eh + 40);
    uint64_t entrySize = Le16(eh + 58);
    uint64_t count = Le16(eh + 60);
    uint64_t namesIndex = Le16(eh + 62);
    if (table == 0 || entrySize < kSectionHeaderSize) return false;
    if (count == 0 || namesIndex == kExtendedIndex) {
        Section first;
        if (!file.ReadSectionHeader(table, entrySize, 0, first)) return false;
        if (count == 0) count = first.size;
        if (namesIndex == kExtendedIndex) namesIndex = first.link;
    }
    if (count == 0 || count > kMaxSections || namesIndex == 0 || namesIndex >= count) return false;
    // The whole table must be inside the file (count * entrySize cannot overflow with the caps above).
    if (table > uint64_t(st.st_size) || count * entrySize > uint64_t(st.st_size) - table) return false;

    Section names;
    std::string strings;
    if (!file.ReadSectionHeader(table, entrySize, namesIndex, names) || names.type != kSectionStrTab ||
        !file.ReadContents(names, kMaxStringTable, strings))
        return false;

    const size_t wantedLength = std::strlen(wanted);
    for (uint64_t i = 1; i < count; ++i) {
        Section s;
        if (!file.ReadSectionHeader(table, entrySize, i, s)) return false;
        // The name must be terminated inside the string table.
        if (s.name >= strings.size() || strings.size() - s.name <= wantedLength) continue;
        if (strings.compare(s.name, wantedLength + 1, wanted, wantedLength + 1) != 0) continue;
        if (s.type != kSectionProgBits) return false;
        return file.ReadContents(s, limit, contents);
    }
    return false;
}

}  // namespace oslayer::files
