/* VarnixCore: the archive engine's C interface.
 *
 * One header shared by the program and the engine. The record types keep their field order and natural
 * alignment; the static_asserts below pin sizes and offsets so both sides agree on the layout.
 * Every text handed over is UTF-8 and zero-terminated. Every export blocks until it is done and is reentrant.
 */
#ifndef VARNIXCORE_H
#define VARNIXCORE_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(VARNIXCORE_BUILDING)
#define VARNIXCORE_API __declspec(dllexport)
#else
#define VARNIXCORE_API __declspec(dllimport)
#endif
#else
#define VARNIXCORE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Archive rules. */
enum {
    RuleNone = 0, /* no restriction */
    RuleRestricted = 1001, /* the web service decides who may unpack */
    RuleViewOnly = 1002 /* the catalog may be viewed, entries may not be extracted */
};

/* Error numbers returned by the exports (0 = success). */
typedef enum VarnixError {
    VNX_OK = 0,
    VNX_ERR_BAD_ARGUMENT = 1, /* bad argument or record */
    VNX_ERR_NOT_ARCHIVE = 2, /* not an archive, or an unsupported version */
    VNX_ERR_WRONG_PASSWORD = 3, /* the password does not open the archive */
    VNX_ERR_VOLUME_MISSING = 4, /* a volume of the archive is missing */
    VNX_ERR_DAMAGED = 5, /* header or catalog damaged */
    VNX_ERR_CHUNK_AUTH = 6, /* a chunk failed authentication; the other entries were written */
    VNX_ERR_NAME_CONFLICT = 7, /* an entry of that name exists in the target folder */
    VNX_ERR_ID_NOT_FOUND = 8, /* no entry with that id */
    VNX_ERR_INVALID_NAME = 9, /* invalid or unsafe name */
    VNX_ERR_SOURCE_UNREADABLE = 10,
    VNX_ERR_WRITE_FAILED = 11, /* write failed or disk full */
    VNX_ERR_OUT_OF_MEMORY = 12,
    VNX_ERR_IN_USE = 13, /* another writer holds the archive */
    VNX_ERR_RECOVERY_FAILED = 14, /* an interrupted edit could not be completed */
    VNX_ERR_TEXT_TOO_LONG = 15,
    VNX_ERR_CANCELLED = 16,
    VNX_ERR_TARGET_EXISTS = 17
} VarnixError;

/* The archive header block. filemark and packSize belong to the program's contract; the other fields are
 * reserved for the engine and left untouched. */
typedef struct PACKHEADER
{
    uint8_t engineReserved1[16];
    uint8_t filemark[32]; /* written by Varnix_GetRule */
    uint8_t engineReserved2[16];
    uint64_t packSize; /* volume size in bytes for Varnix_Create; 0 = one volume */
} PACKHEADER;

/* The creator block, filled only before creating. Texts are UTF-8 and zero-terminated inside their field. */
typedef struct CREATORINFO
{
    char creatorOrg[100];
    char creatorContact[100];
    char creatorPhone[100];
    char formatVersion[100];
    uint64_t creatorValue;
    uint8_t creatorByte;
    char creatorRemark[71];
} CREATORINFO;

/* The engine's report on an operation. */
typedef struct LOGRECORD
{
    int32_t type; /* kind of the operation (VNX_OP_*) */
    uint8_t consistencyMark[32]; /* the archive's file mark */
    char fileName[204]; /* a file name, zero-terminated */
    int64_t datetime; /* seconds since the epoch when the operation ended */
} LOGRECORD;

/* Operation kinds written into LOGRECORD.type. */
enum {
    VNX_OP_CREATE = 1,
    VNX_OP_UNPACK = 2,
    VNX_OP_INSERT = 3,
    VNX_OP_DELETE = 4,
    VNX_OP_RENAME = 5,
    VNX_OP_BROWSE = 6,
    VNX_OP_GETRULE = 7
};

/* One entry of a folder level. */
typedef struct CATALOGENTRY
{
    uint32_t ID; /* unique within the archive, stable across edits */
    uint32_t FID; /* id of the folder that holds it (0 = root) */
    int8_t type; /* 0 folder, 1 file, 2 symbolic link (any type but 0 reads as a file) */
    char name[207]; /* UTF-8, at most 206 bytes, cut at a character boundary, zero-terminated */
    uint64_t byteslength; /* size in bytes (folders and symbolic links: 0) */
    uint8_t time[8]; /* modification time: signed 64-bit seconds since the epoch, little-endian */
} CATALOGENTRY;

/* One folder level of an archive, owned by the engine (a per-thread slot, freed at the next call on the same
 * thread or when the thread ends). */
typedef struct CATALOG
{
    uint32_t ID;
    uint32_t FID;
    char name[200];
    uint64_t byteslength;
    int64_t time;
    CATALOGENTRY* CatalogList;
    int32_t CatalogListSize;
} CATALOG;

/* The per-call engine record. The counters are written with 64-bit atomic stores; the first byte of
 * auxBuffer8, when set non-zero by the program, asks the engine to stop. */
typedef struct VARIABLES
{
    uint64_t totalBytes;
    uint64_t cumulativeBytes;
    PACKHEADER* packHeader;
    CREATORINFO* creatorInfo;
    void* auxBuffer8;
    int32_t auxBuffer8Size;
    char* Passwords;
    int32_t passwordsSize;
    char* vnxFileUrl;
    char** pathList;
    int32_t pathListSize;
    void* auxBuffer64;
    int32_t auxBuffer64Size;
    int16_t rule;
    uint32_t* idList;
    int32_t idListSize;
    void* workBuffer1;
    int32_t workBuffer1Size;
    void* workBuffer2;
    int32_t workBuffer2Size;
    void* workBuffer3;
    int32_t workBuffer3Size;
    LOGRECORD* log;
} VARIABLES;

/* Exports. */
VARNIXCORE_API int32_t Varnix_Create(VARIABLES* vars);
VARNIXCORE_API int32_t Varnix_Unpack(VARIABLES* vars);
VARNIXCORE_API int32_t Varnix_Insert(VARIABLES* vars);
VARNIXCORE_API int32_t Varnix_Delete(VARIABLES* vars);
VARNIXCORE_API int32_t Varnix_Rename(VARIABLES* vars);
VARNIXCORE_API CATALOG* Varnix_BrowseCatalog(VARIABLES* vars, int32_t* errSign);
VARNIXCORE_API int32_t Varnix_GetRule(VARIABLES* vars);
/* 16-byte seeded digest of data. Returns 0, or 1 for a bad argument (null pointers, negative length,
 * outLen other than 16). */
VARNIXCORE_API int32_t Varnix_VNXHA(uint8_t seed, const uint8_t* data, int32_t len, uint8_t* out, int32_t outLen);
/* String cipher: mode 0 enciphers (block: 64 random bytes mixed into the nonce), mode 1 deciphers (block
 * ignored). *outLen holds the capacity on entry and the bytes written on return; when the capacity is too small
 * the call fails, writes nothing and sets *outLen to the size needed. Returns 0 on success. */
VARNIXCORE_API int32_t Varnix_VNXSE(const uint8_t* block, int32_t blockLen, const uint8_t* key, int32_t keyLen,
                                    const uint8_t* in, int32_t inLen, uint8_t* out, uint32_t* outLen, int32_t mode);

/* Function pointer types for loading the engine at run time. */
typedef int32_t (*Varnix_Create_t)(VARIABLES*);
typedef int32_t (*Varnix_Unpack_t)(VARIABLES*);
typedef int32_t (*Varnix_Insert_t)(VARIABLES*);
typedef int32_t (*Varnix_Delete_t)(VARIABLES*);
typedef int32_t (*Varnix_Rename_t)(VARIABLES*);
typedef CATALOG* (*Varnix_BrowseCatalog_t)(VARIABLES*, int32_t*);
typedef int32_t (*Varnix_GetRule_t)(VARIABLES*);
typedef int32_t (*Varnix_VNXHA_t)(uint8_t, const uint8_t*, int32_t, uint8_t*, int32_t);
typedef int32_t (*Varnix_VNXSE_t)(const uint8_t*, int32_t, const uint8_t*, int32_t, const uint8_t*, int32_t, uint8_t*,
                                  uint32_t*, int32_t);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* Layout checks (64-bit platforms with natural alignment). */
#if defined(__cplusplus)
#define VNX_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define VNX_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif
#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
VNX_STATIC_ASSERT(sizeof(PACKHEADER) == 72, "PACKHEADER size");
VNX_STATIC_ASSERT(offsetof(PACKHEADER, filemark) == 16, "PACKHEADER.filemark");
VNX_STATIC_ASSERT(offsetof(PACKHEADER, packSize) == 64, "PACKHEADER.packSize");
VNX_STATIC_ASSERT(sizeof(CREATORINFO) == 480, "CREATORINFO size");
VNX_STATIC_ASSERT(offsetof(CREATORINFO, formatVersion) == 300, "CREATORINFO.formatVersion");
VNX_STATIC_ASSERT(offsetof(CREATORINFO, creatorValue) == 400, "CREATORINFO.creatorValue");
VNX_STATIC_ASSERT(offsetof(CREATORINFO, creatorByte) == 408, "CREATORINFO.creatorByte");
VNX_STATIC_ASSERT(offsetof(CREATORINFO, creatorRemark) == 409, "CREATORINFO.creatorRemark");
VNX_STATIC_ASSERT(sizeof(LOGRECORD) == 248, "LOGRECORD size");
VNX_STATIC_ASSERT(offsetof(LOGRECORD, consistencyMark) == 4, "LOGRECORD.consistencyMark");
VNX_STATIC_ASSERT(offsetof(LOGRECORD, fileName) == 36, "LOGRECORD.fileName");
VNX_STATIC_ASSERT(offsetof(LOGRECORD, datetime) == 240, "LOGRECORD.datetime");
VNX_STATIC_ASSERT(sizeof(CATALOGENTRY) == 232, "CATALOGENTRY size");
VNX_STATIC_ASSERT(offsetof(CATALOGENTRY, type) == 8, "CATALOGENTRY.type");
VNX_STATIC_ASSERT(offsetof(CATALOGENTRY, name) == 9, "CATALOGENTRY.name");
VNX_STATIC_ASSERT(offsetof(CATALOGENTRY, byteslength) == 216, "CATALOGENTRY.byteslength");
VNX_STATIC_ASSERT(offsetof(CATALOGENTRY, time) == 224, "CATALOGENTRY.time");
VNX_STATIC_ASSERT(sizeof(CATALOG) == 240, "CATALOG size");
VNX_STATIC_ASSERT(offsetof(CATALOG, name) == 8, "CATALOG.name");
VNX_STATIC_ASSERT(offsetof(CATALOG, byteslength) == 208, "CATALOG.byteslength");
VNX_STATIC_ASSERT(offsetof(CATALOG, time) == 216, "CATALOG.time");
VNX_STATIC_ASSERT(offsetof(CATALOG, CatalogList) == 224, "CATALOG.CatalogList");
VNX_STATIC_ASSERT(offsetof(CATALOG, CatalogListSize) == 232, "CATALOG.CatalogListSize");
VNX_STATIC_ASSERT(sizeof(VARIABLES) == 176, "VARIABLES size");
VNX_STATIC_ASSERT(offsetof(VARIABLES, cumulativeBytes) == 8, "VARIABLES.cumulativeBytes");
VNX_STATIC_ASSERT(offsetof(VARIABLES, packHeader) == 16, "VARIABLES.packHeader");
VNX_STATIC_ASSERT(offsetof(VARIABLES, auxBuffer8) == 32, "VARIABLES.auxBuffer8");
VNX_STATIC_ASSERT(offsetof(VARIABLES, auxBuffer8Size) == 40, "VARIABLES.auxBuffer8Size");
VNX_STATIC_ASSERT(offsetof(VARIABLES, Passwords) == 48, "VARIABLES.Passwords");
VNX_STATIC_ASSERT(offsetof(VARIABLES, passwordsSize) == 56, "VARIABLES.passwordsSize");
VNX_STATIC_ASSERT(offsetof(VARIABLES, vnxFileUrl) == 64, "VARIABLES.vnxFileUrl");
VNX_STATIC_ASSERT(offsetof(VARIABLES, pathList) == 72, "VARIABLES.pathList");
VNX_STATIC_ASSERT(offsetof(VARIABLES, pathListSize) == 80, "VARIABLES.pathListSize");
VNX_STATIC_ASSERT(offsetof(VARIABLES, auxBuffer64) == 88, "VARIABLES.auxBuffer64");
VNX_STATIC_ASSERT(offsetof(VARIABLES, auxBuffer64Size) == 96, "VARIABLES.auxBuffer64Size");
VNX_STATIC_ASSERT(offsetof(VARIABLES, rule) == 100, "VARIABLES.rule");
VNX_STATIC_ASSERT(offsetof(VARIABLES, idList) == 104, "VARIABLES.idList");
VNX_STATIC_ASSERT(offsetof(VARIABLES, idListSize) == 112, "VARIABLES.idListSize");
VNX_STATIC_ASSERT(offsetof(VARIABLES, workBuffer1) == 120, "VARIABLES.workBuffer1");
VNX_STATIC_ASSERT(offsetof(VARIABLES, workBuffer2) == 136, "VARIABLES.workBuffer2");
VNX_STATIC_ASSERT(offsetof(VARIABLES, workBuffer3) == 152, "VARIABLES.workBuffer3");
VNX_STATIC_ASSERT(offsetof(VARIABLES, workBuffer3Size) == 160, "VARIABLES.workBuffer3Size");
VNX_STATIC_ASSERT(offsetof(VARIABLES, log) == 168, "VARIABLES.log");
#endif

#endif /* VARNIXCORE_H */
