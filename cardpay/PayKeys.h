// DES, triple DES and the key store in the registry: the master key
// (encrypted under the key-encryption key) and the last working-key block.
#pragma once

#include <cstdint>

void DesCipher(const uint8_t* in, uint8_t* out, const uint8_t* key, int encrypt);
void TripleDes(const uint8_t* in, uint8_t* out, const uint8_t* key, int encrypt);
void StoreMasterKey(const uint8_t* key16);
void StoreWorkingKeys(const uint8_t* block, int length);
int ReadMasterKey(uint8_t* key16);
int ReadWorkingKeys(uint8_t* out, int size);
