/*
 * Holds an exclusive flock through an open descriptor; the destructor closes the descriptor, which
 * releases the lock.
 */
#include "app/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vexlo {

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

bool InstanceLock::tryAcquire() {
    // When the lock is already held, repeated calls succeed without reopening the file.
    if (fd_ >= 0) return true;
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    const int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // With LOCK_NB, a lock held by another process fails at once. The descriptor is then closed,
    // so a failed attempt keeps nothing open and can be retried.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

}  // namespace vexlo
