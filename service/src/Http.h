// The request and reply as the endpoints see them, apart from the transport that reads and writes them.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vnxsvc {

// Header names compare without regard to ASCII case, as HTTP wants.
struct Caseless
{
    bool operator()(const std::string& a, const std::string& b) const;
};

// One complete request: the transport hands it over only once its headers and its whole body have arrived.
struct HttpRequest
{
    std::string method; // "POST", "GET", "HEAD", ...
    std::string path; // the target without its query
    std::map<std::string, std::string, Caseless> headers; // the first of repeated fields
    std::string body;
    std::string peer; // the client's address, "127.0.0.1" or "::1"

    const std::string* header(const std::string& name) const
    {
        auto it = headers.find(name);
        return it == headers.end() ? nullptr : &it->second;
    }
};

// An open file descriptor with one owner; closed when the owner ends.
class FileHandle
{
public:
    FileHandle() = default;
    explicit FileHandle(int fd)
        : m_fd(fd)
    {
    }
    ~FileHandle();
    FileHandle(FileHandle&& o) noexcept
        : m_fd(std::exchange(o.m_fd, -1))
    {
    }
    FileHandle& operator=(FileHandle&& o) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// A reply: a text body, or a regular file sent with its length.
struct HttpResponse
{
    int status = 200;
    std::string contentType = "application/json; charset=utf-8";
    std::string body;
    FileHandle file; // when open, sent instead of body
    uint64_t fileSize = 0;
    std::vector<std::pair<std::string, std::string>> headers; // further fields
    // Sent only after this long, without holding a thread meanwhile: refusals that cost a flood its time.
    std::chrono::milliseconds delay {0};
};

} // namespace vnxsvc
