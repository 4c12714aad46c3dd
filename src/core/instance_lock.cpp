/*
 * Takes a non-blocking flock on the folder's lock file and keeps the descriptor open while the
 * object lives.
 */
#include "core/instance_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace rorur {

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

bool InstanceLock::Acquire(const std::filesystem::path& folder) {
    if (fd_ >= 0) return true;
    unwritable_ = false;
    const int fd = ::open((folder / kLockFileName).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        unwritable_ = true;
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // EWOULDBLOCK means the lock is held elsewhere; errno is read before close can change it.
        unwritable_ = errno != EWOULDBLOCK;
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

}  // namespace rorur
