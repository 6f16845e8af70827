// The fake engine's behaviour, one function per export; FakeEngineExports.cpp gives them their exported names.
#pragma once

#include "varnixcore.h"

namespace fakeengine {
int32_t Varnix_Create(VARIABLES* v);
int32_t Varnix_Unpack(VARIABLES* v);
int32_t Varnix_Insert(VARIABLES* v);
int32_t Varnix_Delete(VARIABLES* v);
int32_t Varnix_Rename(VARIABLES* v);
int32_t Varnix_GetRule(VARIABLES* v);
CATALOG* Varnix_BrowseCatalog(VARIABLES* v, int32_t* errSign);
int32_t Varnix_VNXHA(uint8_t seed, const uint8_t* data, int32_t len, uint8_t* out, int32_t outLen);
int32_t Varnix_VNXSE(const uint8_t* block, int32_t blockLen, const uint8_t* key, int32_t keyLen, const uint8_t* in,
                     int32_t inLen, uint8_t* out, uint32_t* outLen, int32_t mode);
} // namespace fakeengine
