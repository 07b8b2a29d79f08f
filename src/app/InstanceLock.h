#pragma once
// The lock that makes one program the running instance of a data folder: an
// flock on a file in the folder, held for the whole run and freed by the
// kernel when the process ends, however it ends.
#include <filesystem>

namespace vexlo {

class InstanceLock {
public:
    explicit InstanceLock(std::filesystem::path file) : file_(std::move(file)) {}
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock without waiting; true when this process holds it.
    bool tryAcquire();
    bool held() const { return fd_ >= 0; }
    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    int fd_ = -1;
};

}  // namespace vexlo
