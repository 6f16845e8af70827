// A scripted stand-in for the engine library, with the same exports.
// On every call it reads its script (the JSON file named by VARNIX_FAKE_ENGINE_SCRIPT), appends what it received
// to the JSON-lines file named by VARNIX_FAKE_ENGINE_RECORD, walks the scripted counter steps and returns the
// scripted error number. It reads every buffer up to the size the record promises (the last byte included), so a
// record with a short buffer shows up under the address sanitizer. The behaviour is compiled once; the exported
// names come from FakeEngineExports.cpp, built once whole and once without each export.
#include "FakeEngineImpl.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using nlohmann::json;

namespace {

constexpr int kPathBuffer = 1000;
constexpr int kInsertPathBuffer = 8000;

std::string toHex(const void* data, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    const auto* p = static_cast<const unsigned char*>(data);
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        out.push_back(digits[p[i] >> 4]);
        out.push_back(digits[p[i] & 15]);
    }
    return out;
}

std::vector<unsigned char> fromHex(const std::string& hex)
{
    std::vector<unsigned char> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

json script()
{
    const char* path = std::getenv("VARNIX_FAKE_ENGINE_SCRIPT");
    if (!path)
        return json::object();
    std::ifstream in(path);
    if (!in)
        return json::object();
    json j = json::parse(in, nullptr, false);
    return j.is_object() ? j : json::object();
}

void record(const json& entry)
{
    static std::mutex mutex;
    const char* path = std::getenv("VARNIX_FAKE_ENGINE_RECORD");
    if (!path)
        return;
    std::lock_guard<std::mutex> lock(mutex);
    if (FILE* f = std::fopen(path, "a")) {
        const std::string line = entry.dump() + "\n";
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
}

int scriptedError(const json& s, const char* exportName)
{
    if (s.contains("errors") && s["errors"].contains(exportName))
        return s["errors"][exportName].get<int>();
    return 0;
}

void sleepMs(long ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Waits until the file exists; a minute is the last guard.
void waitForFile(const std::string& path)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::ifstream(path) && std::chrono::steady_clock::now() < until)
        sleepMs(2);
}

bool cancelled(const VARIABLES* v)
{
    return v->auxBuffer8 && __atomic_load_n(static_cast<const unsigned char*>(v->auxBuffer8), __ATOMIC_ACQUIRE) != 0;
}

// A zero-terminated text inside a buffer of `size` bytes: its bytes as hex, and whether the zero byte was there.
// The buffer's last byte is read as well, so a buffer shorter than promised is caught.
json field(const char* buffer, int size)
{
    json j;
    if (!buffer) {
        j["present"] = false;
        return j;
    }
    j["present"] = true;
    volatile char last = buffer[size - 1];
    (void)last;
    const void* zero = std::memchr(buffer, 0, static_cast<size_t>(size));
    const size_t n = zero ? static_cast<size_t>(static_cast<const char*>(zero) - buffer) : static_cast<size_t>(size);
    j["hex"] = toHex(buffer, n);
    j["terminated"] = zero != nullptr;
    return j;
}

void touch(const void* buffer, int size)
{
    if (buffer && size > 0) {
        volatile char last = static_cast<const char*>(buffer)[size - 1];
        (void)last;
    }
}

json describe(const char* exportName, VARIABLES* v)
{
    json j;
    j["export"] = exportName;
    j["vnxFileUrl"] = field(v->vnxFileUrl, kPathBuffer);
    j["passwordsSize"] = v->passwordsSize;
    if (v->Passwords && v->passwordsSize > 0) {
        j["passwords"] = toHex(v->Passwords, static_cast<size_t>(v->passwordsSize)); // all bytes, zero included
    }
    const int pathSize = std::strcmp(exportName, "Varnix_Insert") == 0 ? kInsertPathBuffer : kPathBuffer;
    j["pathListSize"] = v->pathListSize;
    j["pathListPresent"] = v->pathList != nullptr;
    json paths = json::array();
    for (int i = 0; v->pathList && i < v->pathListSize; ++i)
        paths.push_back(field(v->pathList[i], pathSize));
    j["paths"] = paths;
    j["idListSize"] = v->idListSize;
    j["idListPresent"] = v->idList != nullptr;
    json ids = json::array();
    for (int i = 0; v->idList && i < v->idListSize; ++i)
        ids.push_back(v->idList[i]);
    j["ids"] = ids;
    j["rule"] = v->rule;
    j["auxBuffer8Size"] = v->auxBuffer8Size;
    j["auxBuffer64Size"] = v->auxBuffer64Size;
    touch(v->auxBuffer8, 8);
    touch(v->auxBuffer64, 64);
    j["workBuffer1Size"] = v->workBuffer1Size;
    j["workBuffer2Size"] = v->workBuffer2Size;
    j["workBuffer3Size"] = v->workBuffer3Size;
    touch(v->workBuffer1, v->workBuffer1Size);
    touch(v->workBuffer2, v->workBuffer2Size);
    touch(v->workBuffer3, v->workBuffer3Size);
    j["pointers"] = {{"packHeader", v->packHeader != nullptr},
                     {"creatorInfo", v->creatorInfo != nullptr},
                     {"auxBuffer8", v->auxBuffer8 != nullptr},
                     {"auxBuffer64", v->auxBuffer64 != nullptr},
                     {"log", v->log != nullptr},
                     {"workBuffer1", v->workBuffer1 != nullptr},
                     {"workBuffer2", v->workBuffer2 != nullptr},
                     {"workBuffer3", v->workBuffer3 != nullptr}};
    if (v->packHeader)
        j["packSize"] = v->packHeader->packSize;
    if (v->creatorInfo) {
        const CREATORINFO& c = *v->creatorInfo;
        j["creator"] = {{"org", field(c.creatorOrg, sizeof c.creatorOrg)},
                        {"contact", field(c.creatorContact, sizeof c.creatorContact)},
                        {"phone", field(c.creatorPhone, sizeof c.creatorPhone)},
                        {"formatVersion", field(c.formatVersion, sizeof c.formatVersion)},
                        {"remark", field(c.creatorRemark, sizeof c.creatorRemark)},
                        {"value", c.creatorValue},
                        {"byte", c.creatorByte}};
    }
    j["cancelAtStart"] = cancelled(v);
    return j;
}

void writeMark(const json& s, unsigned char* target)
{
    if (s.contains("mark")) {
        const std::vector<unsigned char> mark = fromHex(s["mark"].get<std::string>());
        std::memcpy(target, mark.data(), mark.size() < 32 ? mark.size() : 32);
    }
}

// The common body of the record-taking exports: record, count, wait, and answer.
int32_t run(const char* exportName, VARIABLES* v, int opType)
{
    const json s = script();
    json entry = describe(exportName, v);

    if (s.contains("steps")) {
        const long stepDelay = s.value("stepDelayMs", 0L);
        // With a step gate, step i holds its counters until the file "<gate>.<i>" exists.
        const std::string stepGate = s.value("stepGate", std::string());
        int index = 0;
        for (const auto& step : s["steps"]) {
            __atomic_store_n(&v->totalBytes, step[0].get<uint64_t>(), __ATOMIC_RELEASE);
            __atomic_store_n(&v->cumulativeBytes, step[1].get<uint64_t>(), __ATOMIC_RELEASE);
            sleepMs(stepDelay);
            if (!stepGate.empty())
                waitForFile(stepGate + "." + std::to_string(index));
            ++index;
        }
    }
    sleepMs(s.value("delayMs", 0L));
    // A call held until the test lets it go: it returns once the file exists, so a test can act while it runs
    // however slow the machine is. The cancel byte does not end the wait.
    const std::string gate = s.value("waitForFile", std::string());
    if (!gate.empty())
        waitForFile(gate);

    int32_t error = scriptedError(s, exportName);
    const long waitForCancel = s.value("waitForCancelMs", 0L);
    if (waitForCancel > 0) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitForCancel);
        while (!cancelled(v) && std::chrono::steady_clock::now() < until)
            sleepMs(2);
    }
    if (cancelled(v))
        error = VNX_ERR_CANCELLED;
    entry["cancelAtEnd"] = cancelled(v);

    if (v->log) {
        v->log->type = opType;
        if (error == 0 && (opType == VNX_OP_CREATE || opType == VNX_OP_UNPACK))
            writeMark(s, v->log->consistencyMark);
    }
    if (error == 0 && opType == VNX_OP_CREATE && s.contains("archiveBytes") && v->vnxFileUrl) {
        if (FILE* f = std::fopen(v->vnxFileUrl, "wb")) {
            const std::string bytes(s["archiveBytes"].get<size_t>(), 'v');
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
    }
    if (error == 0 && opType == VNX_OP_GETRULE) {
        v->rule = static_cast<int16_t>(s.value("rule", 0));
        if (v->packHeader)
            writeMark(s, v->packHeader->filemark);
    }
    entry["error"] = error;
    record(entry);
    return error;
}

} // namespace

namespace fakeengine {

int32_t Varnix_Create(VARIABLES* v)
{
    return run("Varnix_Create", v, VNX_OP_CREATE);
}

int32_t Varnix_Unpack(VARIABLES* v)
{
    return run("Varnix_Unpack", v, VNX_OP_UNPACK);
}

int32_t Varnix_Insert(VARIABLES* v)
{
    return run("Varnix_Insert", v, VNX_OP_INSERT);
}

int32_t Varnix_Delete(VARIABLES* v)
{
    return run("Varnix_Delete", v, VNX_OP_DELETE);
}

int32_t Varnix_Rename(VARIABLES* v)
{
    return run("Varnix_Rename", v, VNX_OP_RENAME);
}

int32_t Varnix_GetRule(VARIABLES* v)
{
    return run("Varnix_GetRule", v, VNX_OP_GETRULE);
}

CATALOG* Varnix_BrowseCatalog(VARIABLES* v, int32_t* errSign)
{
    // The catalog of the calling thread, valid until its next catalog call.
    static thread_local CATALOG t_catalog;
    static thread_local std::vector<CATALOGENTRY> t_entries;
    const json s = script();
    const int32_t error = run("Varnix_BrowseCatalog", v, VNX_OP_BROWSE);
    if (errSign)
        *errSign = error;
    json c = s.value("catalog", json::object());
    // A level of its own for the folder asked for, when the script names one; it may wait for a file first.
    const uint32_t folder = v && v->idList && v->idListSize > 0 ? v->idList[0] : 0;
    const json levels = c.value("levels", json::object());
    if (levels.contains(std::to_string(folder))) {
        c = levels[std::to_string(folder)];
        const std::string gate = c.value("waitForFile", std::string());
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!gate.empty() && !std::ifstream(gate) && std::chrono::steady_clock::now() < until)
            sleepMs(5);
    }
    if (c.value("missing", false))
        return nullptr;
    t_entries.clear();
    for (const auto& e : c.value("entries", json::array())) {
        CATALOGENTRY entry {};
        entry.ID = e.value("id", 0u);
        entry.FID = e.value("fid", 0u);
        entry.type = static_cast<int8_t>(e.value("type", 1));
        // "nameHex" gives raw bytes (up to the whole field, without a zero byte when it fills it).
        std::vector<unsigned char> name;
        if (e.contains("nameHex")) {
            name = fromHex(e["nameHex"].get<std::string>());
        } else {
            const std::string text = e.value("name", std::string());
            name.assign(text.begin(), text.end());
        }
        std::memcpy(entry.name, name.data(), name.size() < sizeof entry.name ? name.size() : sizeof entry.name);
        entry.byteslength = e.value("size", uint64_t(0));
        const std::vector<unsigned char> time = fromHex(e.value("timeHex", std::string("0000000000000000")));
        std::memcpy(entry.time, time.data(), time.size() < 8 ? time.size() : 8);
        t_entries.push_back(entry);
    }
    t_catalog = CATALOG {};
    t_catalog.ID = v && v->idList && v->idListSize > 0 ? v->idList[0] : 0;
    t_catalog.CatalogList = c.value("listMissing", false) || t_entries.empty() ? nullptr : t_entries.data();
    t_catalog.CatalogListSize = c.value("size", static_cast<int32_t>(t_entries.size()));
    return &t_catalog;
}

// The digest is scripted ("digest"), or byte i = seed xor i.
int32_t Varnix_VNXHA(uint8_t seed, const uint8_t* data, int32_t len, uint8_t* out, int32_t outLen)
{
    const json s = script();
    json entry = {
        {"export", "Varnix_VNXHA"}, {"seed", seed}, {"len", len}, {"outLen", outLen}, {"dataPresent", data != nullptr}};
    if (data && len >= 0)
        entry["data"] = toHex(data, static_cast<size_t>(len));
    record(entry);
    if (!out || outLen != 16)
        return VNX_ERR_BAD_ARGUMENT;
    if (s.contains("digest")) {
        const std::vector<unsigned char> digest = fromHex(s["digest"].get<std::string>());
        std::memcpy(out, digest.data(), digest.size() < 16 ? digest.size() : 16);
    } else {
        for (int i = 0; i < 16; ++i)
            out[i] = static_cast<uint8_t>(seed ^ i);
    }
    return scriptedError(s, "Varnix_VNXHA");
}

// Enciphering writes 0xFE, a key check byte and the input xor 0x5A; deciphering accepts only that form under the
// same key, so a plain text or a text under another key fails. A small capacity fails with the size needed.
int32_t Varnix_VNXSE(const uint8_t* block, int32_t blockLen, const uint8_t* key, int32_t keyLen, const uint8_t* in,
                     int32_t inLen, uint8_t* out, uint32_t* outLen, int32_t mode)
{
    const json s = script();
    json entry = {{"export", "Varnix_VNXSE"}, {"mode", mode},   {"blockLen", blockLen},
                  {"keyLen", keyLen},         {"inLen", inLen}, {"outCapacity", outLen ? *outLen : 0}};
    if (block && blockLen > 0)
        entry["block"] = toHex(block, static_cast<size_t>(blockLen));
    if (key && keyLen > 0)
        entry["key"] = toHex(key, static_cast<size_t>(keyLen));
    if (in && inLen > 0)
        entry["in"] = toHex(in, static_cast<size_t>(inLen));
    record(entry);
    const int scripted = scriptedError(s, "Varnix_VNXSE");
    if (scripted)
        return scripted;
    if (!outLen || !out || inLen < 0 || keyLen < 0)
        return VNX_ERR_BAD_ARGUMENT;
    unsigned char check = 0;
    for (int i = 0; i < keyLen; ++i)
        check = static_cast<unsigned char>(check + key[i]);
    if (mode == 0) {
        const uint32_t needed = static_cast<uint32_t>(inLen) + 2;
        if (*outLen < needed) {
            *outLen = needed;
            return VNX_ERR_TEXT_TOO_LONG;
        }
        out[0] = 0xFE;
        out[1] = check;
        for (int i = 0; i < inLen; ++i)
            out[2 + i] = in[i] ^ 0x5A;
        *outLen = needed;
        return VNX_OK;
    }
    if (inLen < 2 || in[0] != 0xFE || in[1] != check)
        return VNX_ERR_WRONG_PASSWORD;
    const uint32_t needed = static_cast<uint32_t>(inLen) - 2;
    if (*outLen < needed) {
        *outLen = needed;
        return VNX_ERR_TEXT_TOO_LONG;
    }
    for (uint32_t i = 0; i < needed; ++i)
        out[i] = in[2 + i] ^ 0x5A;
    *outLen = needed;
    return VNX_OK;
}

} // namespace fakeengine
