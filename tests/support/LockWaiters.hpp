#pragma once

#include <filesystem>

namespace testsupport {

// True while some open file of this machine waits for a `flock` on `lockFile`: the kernel lists each
// waiter in /proc/locks with "->" and the locked file's device and inode. Lets a test wait until another
// thread is really blocked on a lock instead of sleeping and hoping it got there.
bool someoneWaitsForLock(const std::filesystem::path& lockFile);

} // namespace testsupport
