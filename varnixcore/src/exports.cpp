// The C exports of VarnixCore: argument checks and translation to the engine's internal calls.
#include "varnixcore.h"
#include "vnxcrypto.h"

#include <cstring>

extern "C" {

VARNIXCORE_API int32_t Varnix_VNXHA(uint8_t seed, const uint8_t* data, int32_t len, uint8_t* out, int32_t outLen)
{
    if (!out || outLen != static_cast<int32_t>(vnxcrypto::kHashSize) || len < 0 || (!data && len > 0))
        return VNX_ERR_BAD_ARGUMENT;
    vnxcrypto::seededHash(seed, data, static_cast<size_t>(len), out);
    return VNX_OK;
}

VARNIXCORE_API int32_t Varnix_VNXSE(const uint8_t* block, int32_t blockLen, const uint8_t* key, int32_t keyLen,
                                    const uint8_t* in, int32_t inLen, uint8_t* out, uint32_t* outLen, int32_t mode)
{
    if (!outLen || blockLen < 0 || keyLen < 0 || inLen < 0)
        return VNX_ERR_BAD_ARGUMENT;
    size_t cap = *outLen;
    int rc;
    if (mode == 0)
        rc = vnxcrypto::encipher(block, static_cast<size_t>(blockLen), key, static_cast<size_t>(keyLen), in,
                                 static_cast<size_t>(inLen), out, &cap);
    else if (mode == 1)
        rc = vnxcrypto::decipher(key, static_cast<size_t>(keyLen), in, static_cast<size_t>(inLen), out, &cap);
    else
        return VNX_ERR_BAD_ARGUMENT;
    if (rc == vnxcrypto::kCipherOk || rc == vnxcrypto::kCipherBufferTooSmall)
        *outLen = cap > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(cap);
    switch (rc) {
    case vnxcrypto::kCipherOk:
        return VNX_OK;
    case vnxcrypto::kCipherBufferTooSmall:
        return VNX_ERR_TEXT_TOO_LONG;
    case vnxcrypto::kCipherFailed:
        return VNX_ERR_WRONG_PASSWORD;
    default:
        return VNX_ERR_BAD_ARGUMENT;
    }
}

} // extern "C"
