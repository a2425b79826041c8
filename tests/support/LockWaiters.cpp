/*
 * Finds out whether a lock has waiters by searching the kernel's lock list for the file's device
 * and inode.
 */
#include "tests/support/LockWaiters.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <iomanip>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

bool someoneWaitsForLock(const std::filesystem::path& lockFile)
{
    struct stat status { };
    if (::stat(lockFile.c_str(), &status) != 0)
        return false;
    // Device numbers are padded hexadecimal and the inode is decimal: device 8:1 with inode 1234
    // becomes 08:01:1234.
    std::ostringstream file;
    file << std::hex << std::setfill('0') << std::setw(2) << major(status.st_dev) << ':' << std::setw(2)
         << minor(status.st_dev) << ':' << std::dec << status.st_ino;
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::vector<std::string> words { std::istream_iterator<std::string>(fields), {} };
        // The arrow shifts a waiter's fields by one word, so its file is word 6.
        if (words.size() > 6 && words[1] == "->" && words[6] == file.str())
            return true;
    }
    return false;
}

} // namespace testsupport
