// The exported names of the fake engine. Built once with every export and once without each one (FAKE_OMIT_<name>),
// so tests can load a library that lacks exactly one export.
#include "FakeEngineImpl.h"

extern "C" {

#ifndef FAKE_OMIT_Varnix_Create
// The fakeengine:: qualifier matters in each of these wrappers: the export has the same name and
// parameters, so an unqualified call would call itself without end.
VARNIXCORE_API int32_t Varnix_Create(VARIABLES* v)
{
    return fakeengine::Varnix_Create(v);
}
#endif
#ifndef FAKE_OMIT_Varnix_Unpack
VARNIXCORE_API int32_t Varnix_Unpack(VARIABLES* v)
{
    return fakeengine::Varnix_Unpack(v);
}
#endif
#ifndef FAKE_OMIT_Varnix_Insert
VARNIXCORE_API int32_t Varnix_Insert(VARIABLES* v)
{
    return fakeengine::Varnix_Insert(v);
}
#endif
#ifndef FAKE_OMIT_Varnix_Delete
VARNIXCORE_API int32_t Varnix_Delete(VARIABLES* v)
{
    return fakeengine::Varnix_Delete(v);
}
#endif
#ifndef FAKE_OMIT_Varnix_Rename
VARNIXCORE_API int32_t Varnix_Rename(VARIABLES* v)
{
    return fakeengine::Varnix_Rename(v);
}
#endif
#ifndef FAKE_OMIT_Varnix_GetRule
VARNIXCORE_API int32_t Varnix_GetRule(VARIABLES* v)
{
    return fakeengine::Varnix_GetRule(v);
}
#endif
#ifndef FAKE_OMIT_Varnix_BrowseCatalog
// Returns a pointer where the other exports return an int32_t; errSign is passed on untouched, so
// the implementation writes straight to the caller's variable.
VARNIXCORE_API CATALOG* Varnix_BrowseCatalog(VARIABLES* v, int32_t* errSign)
{
    return fakeengine::Varnix_BrowseCatalog(v, errSign);
}
#endif
#ifndef FAKE_OMIT_Varnix_VNXHA
VARNIXCORE_API int32_t Varnix_VNXHA(uint8_t seed, const uint8_t* data, int32_t len, uint8_t* out, int32_t outLen)
{
    return fakeengine::Varnix_VNXHA(seed, data, len, out, outLen);
}
#endif
#ifndef FAKE_OMIT_Varnix_VNXSE
// Keep the argument order when changing this: block with blockLen and key with keyLen have the
// same types, so swapping the pairs would still compile and only show up in the recorded call.
VARNIXCORE_API int32_t Varnix_VNXSE(const uint8_t* block, int32_t blockLen, const uint8_t* key, int32_t keyLen,
                                    const uint8_t* in, int32_t inLen, uint8_t* out, uint32_t* outLen, int32_t mode)
{
    return fakeengine::Varnix_VNXSE(block, blockLen, key, keyLen, in, inLen, out, outLen, mode);
}
#endif

} // extern "C"
