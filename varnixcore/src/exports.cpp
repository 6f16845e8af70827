// The C exports of VarnixCore: every call is guarded so that no exception crosses the C boundary, and every
// failure becomes one of the error numbers of varnixcore.h.
#include "common.h"
#include "ops.h"
#include "varnixcore.h"
#include "vnxcrypto.h"

#include <new>

namespace {

// Runs one operation and turns its outcome into a return code. The operation's own return value is
// dropped, so a caller that needs a result must capture it inside `fn`.
template <class Fn> int32_t guarded(VARIABLES* v, Fn fn)
{
    if (!v)
        return VNX_ERR_BAD_ARGUMENT;
    // Must come before `fn`, because the operations use libsodium. A failed initialisation shares
    // the out-of-memory code.
    if (!vnxcrypto::ensureSodium())
        return VNX_ERR_OUT_OF_MEMORY;
    try {
        fn(v);
        return VNX_OK;
    } catch (const vnx::Failure& f) {
        return f.code;
    } catch (const std::bad_alloc&) {
        return VNX_ERR_OUT_OF_MEMORY;
    } catch (...) {
        // Reached by other exceptions, such as the std::out_of_range that Pieces::at throws.
        return VNX_ERR_BAD_ARGUMENT;
    }
}

} // namespace

extern "C" {

VARNIXCORE_API int32_t Varnix_Create(VARIABLES* vars)
{
    return guarded(vars, vnx::createArchive);
}

VARNIXCORE_API int32_t Varnix_Unpack(VARIABLES* vars)
{
    return guarded(vars, vnx::unpackArchive);
}

VARNIXCORE_API int32_t Varnix_Insert(VARIABLES* vars)
{
    return guarded(vars, vnx::insertEntries);
}

VARNIXCORE_API int32_t Varnix_Delete(VARIABLES* vars)
{
    return guarded(vars, vnx::deleteEntries);
}

VARNIXCORE_API int32_t Varnix_Rename(VARIABLES* vars)
{
    return guarded(vars, vnx::renameEntry);
}

VARNIXCORE_API CATALOG* Varnix_BrowseCatalog(VARIABLES* vars, int32_t* errSign)
{
    CATALOG* result = nullptr;
    // The lambda stores the pointer through a captured reference. If browseCatalog throws, the
    // assignment never happens and `result` stays null.
    const int32_t rc = guarded(vars, [&](VARIABLES* v) { result = vnx::browseCatalog(v); });
    if (errSign)
        *errSign = rc;
    return rc == VNX_OK ? result : nullptr;
}

VARNIXCORE_API int32_t Varnix_GetRule(VARIABLES* vars)
{
    return guarded(vars, vnx::getRule);
}

VARNIXCORE_API int32_t Varnix_VNXHA(uint8_t seed, const uint8_t* data, int32_t len, uint8_t* out, int32_t outLen)
{
    // `outLen` must equal the hash size exactly; a larger buffer is refused too. Null `data` is
    // accepted only with a zero length.
    if (!out || outLen != static_cast<int32_t>(vnxcrypto::kHashSize) || len < 0 || (!data && len > 0))
        return VNX_ERR_BAD_ARGUMENT;
    vnxcrypto::seededHash(seed, data, static_cast<size_t>(len), out);
    return VNX_OK;
}

VARNIXCORE_API int32_t Varnix_VNXSE(const uint8_t* block, int32_t blockLen, const uint8_t* key, int32_t keyLen,
                                    const uint8_t* in, int32_t inLen, uint8_t* out, uint32_t* outLen, int32_t mode)
{
    // Negative lengths are refused before the casts to size_t below, where -1 would become the
    // largest size_t.
    if (!outLen || blockLen < 0 || keyLen < 0 || inLen < 0)
        return VNX_ERR_BAD_ARGUMENT;
    // `outLen` works both ways: the capacity of `out` on entry, the cipher's count on return.
    size_t cap = *outLen;
    int rc;
    // Mode 0 enciphers; mode 1 deciphers and ignores `block` and `blockLen`.
    if (mode == 0)
        rc = vnxcrypto::encipher(block, static_cast<size_t>(blockLen), key, static_cast<size_t>(keyLen), in,
                                 static_cast<size_t>(inLen), out, &cap);
    else if (mode == 1)
        rc = vnxcrypto::decipher(key, static_cast<size_t>(keyLen), in, static_cast<size_t>(inLen), out, &cap);
    else
        return VNX_ERR_BAD_ARGUMENT;
    // Other failures leave the caller's `*outLen` untouched. The clamp prevents wrapping: a count
    // of 4294967296 would otherwise be cast to 0.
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
