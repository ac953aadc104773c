// Internal to the layer: the resources each module registered, keyed by the
// module's host path so that a library registers from its static
// initialisers (before LoadLibrary has given it a handle) and is found again
// by any handle that stands for it.
#pragma once

#include <cstddef>
#include <string>

#include "oslayer/resource.h"

namespace oslayer::resource {

// The canonical host path of a module handle (NULL: the executable); empty
// for an unknown handle.
std::string KeyOfModule(HMODULE module);
// The canonical host path of the module holding `address`.
std::string KeyOfAddress(const void* address);

void AddStringsByKey(const std::string& key, const StringEntry* rows, size_t count);
void AddMessagesByKey(const std::string& key, const MessageEntry* rows, size_t count);
void AddDataByKey(const std::string& key, const DataEntry* rows, size_t count);
void RemoveByKey(const std::string& key);

// Null when the module has no such string / message.
LPCWSTR FindString(HMODULE module, UINT id);
LPCWSTR FindMessage(HMODULE module, DWORD id);

struct Found {
    const void* data = nullptr;
    size_t size = 0;
};
// The bytes of a binary resource; false (with the error set) when missing.
bool FindData(HMODULE module, LPCWSTR name, LPCWSTR type, Found* found);

}  // namespace oslayer::resource
