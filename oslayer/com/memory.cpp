// Task memory and BSTRs: allocated and freed by this one library, so a BSTR
// may travel between any libraries of the process.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "oslayer/com.h"

namespace {

// A BSTR points just past a 32-bit byte count, as the callers expect.
constexpr size_t kPrefix = sizeof(uint32_t);

uint32_t* Prefix(BSTR text) { return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(text) - kPrefix); }

}  // namespace

void* CoTaskMemAlloc(size_t size) { return std::malloc(size ? size : 1); }

void* CoTaskMemRealloc(void* p, size_t size) { return std::realloc(p, size ? size : 1); }

void CoTaskMemFree(void* p) { std::free(p); }

BSTR SysAllocStringLen(const OLECHAR* text, UINT len) {
    if (len > (UINT32_MAX - kPrefix) / sizeof(OLECHAR) - 1) return nullptr;
    char* block = static_cast<char*>(std::malloc(kPrefix + (size_t(len) + 1) * sizeof(OLECHAR)));
    if (!block) return nullptr;
    uint32_t bytes = static_cast<uint32_t>(len * sizeof(OLECHAR));
    std::memcpy(block, &bytes, kPrefix);
    BSTR result = reinterpret_cast<BSTR>(block + kPrefix);
    if (text)
        std::memcpy(result, text, len * sizeof(OLECHAR));
    else
        std::memset(result, 0, len * sizeof(OLECHAR));
    result[len] = L'\0';
    return result;
}

BSTR SysAllocString(const OLECHAR* text) {
    if (!text) return nullptr;
    return SysAllocStringLen(text, static_cast<UINT>(std::wcslen(text)));
}

void SysFreeString(BSTR text) {
    if (text) std::free(Prefix(text));
}

UINT SysStringByteLen(BSTR text) { return text ? *Prefix(text) : 0; }

UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }
