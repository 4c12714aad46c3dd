// One running program per profile: an exclusive lock on a file in
// ProgramFolder (and one more in DataFolder when the profile keeps its mail
// elsewhere), held for the life of the program and dropped by the system
// when the process ends, however it ends.
#pragma once

#include <filesystem>

namespace rorur {

inline constexpr char kLockFileName[] = ".Zavo.lock";

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // False when another program holds the lock of this folder, or when the
    // lock file cannot be made (then Unwritable() says so).
    bool Acquire(const std::filesystem::path& folder);
    // The last Acquire failed because the folder cannot be written (a
    // read-only mount, no permission), not because of another program.
    bool Unwritable() const { return unwritable_; }
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    bool unwritable_ = false;
};

}  // namespace rorur
