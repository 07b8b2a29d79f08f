/*
 * Publishes status in a named POSIX shared-memory object of kSize bytes. create opens or makes the
 * object and maps it; fill encodes a MircInfo at fixed offsets. close unmaps it, and unlinks the
 * name only when this process created the object.
 */
#include "app/MircInfoBlock.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vexlo {

namespace {
// One length byte, then at most maxLen characters.
void putShortString(std::uint8_t* at, const std::string& s, std::size_t maxLen) {
    // Longer strings are cut to maxLen, and the length byte holds the count actually copied. Bytes
    // after it in the field are not cleared.
    const std::size_t n = std::min(s.size(), maxLen);
    at[0] = static_cast<std::uint8_t>(n);
    std::memcpy(at + 1, s.data(), n);
}
}  // namespace

MircInfoBlock::~MircInfoBlock() { close(); }

bool MircInfoBlock::create(const std::string& name) {
    close();
    name_ = name;
    // O_EXCL shows whether this process made the object; only the maker sizes it and later unlinks
    // it. An existing object is opened without resizing.
    int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    owner_ = fd >= 0;
    if (fd < 0 && errno == EEXIST) fd = ::shm_open(name.c_str(), O_RDWR, 0600);
    if (fd < 0) {
        error_ = std::string("cannot create shared memory ") + name + ": " + std::strerror(errno);
        return false;
    }
    if (owner_ && ::ftruncate(fd, kSize) != 0) {
        error_ = std::string("cannot size shared memory: ") + std::strerror(errno);
        ::close(fd);
        return false;
    }
    // The mapping stays valid after the descriptor is closed on the next line.
    void* p = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED) {
        error_ = std::string("cannot map shared memory: ") + std::strerror(errno);
        return false;
    }
    data_ = static_cast<std::uint8_t*>(p);
    return true;
}

void MircInfoBlock::close() {
    if (data_) {
        ::munmap(data_, kSize);
        data_ = nullptr;
        if (owner_) ::shm_unlink(name_.c_str());
    }
    owner_ = false;
}

void MircInfoBlock::encode(const MircInfo& info, std::uint8_t* b) {
    // requestTime fills bytes 0 to 7 in host byte order. Each string field then takes one length
    // byte plus its maximum: version spans 8 to 18, the flags are bytes 19 to 22, and limit spans
    // 23 to 39, so speed starts at 40. lastCollection ends at byte 426.
    std::memcpy(b, &info.requestTime, 8);
    putShortString(b + 8, info.version, 10);
    b[19] = info.connected ? 1 : 0;
    b[20] = info.paused ? 1 : 0;
    b[21] = info.scheduler ? 1 : 0;
    b[22] = info.shutdown ? 1 : 0;
    putShortString(b + 23, info.panels.limit, 16);
    putShortString(b + 40, info.panels.speed, 16);
    putShortString(b + 57, info.panels.queueSize, 20);
    putShortString(b + 78, info.panels.eta, 30);
    putShortString(b + 109, info.panels.transferred, 30);
    putShortString(b + 140, stripFreePrefix(info.panels.freeSpace), 30);
    putShortString(b + 171, info.lastCollection, 255);
}

void MircInfoBlock::fill(const MircInfo& info) {
    // Does nothing before create succeeds or after close.
    if (data_) encode(info, data_);
}

}  // namespace vexlo
