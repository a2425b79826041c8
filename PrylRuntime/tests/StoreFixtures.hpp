#pragma once

#include "SaveFixtures.hpp"

#include "tests/support/TemporaryFolder.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vector>

// Reading and damaging the files of a store folder in tests.
namespace storefixtures {

namespace fs = std::filesystem;
using savefixtures::Bytes;

inline Bytes contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

inline void put(const fs::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::string> names(const fs::path& folder)
{
    std::vector<std::string> result;
    for (const auto& entry : fs::directory_iterator(folder))
        result.push_back(entry.path().filename().string());
    std::sort(result.begin(), result.end());
    return result;
}

// True while some open file waits for an exclusive `flock` on `lockFile` (the kernel lists waiters in
// /proc/locks with "->", each with its device and inode).
inline bool someoneWaitsForLock(const fs::path& lockFile)
{
    struct stat status { };
    if (::stat(lockFile.c_str(), &status) != 0)
        return false;
    std::ostringstream file;
    file << std::hex << std::setfill('0') << std::setw(2) << major(status.st_dev) << ':' << std::setw(2)
         << minor(status.st_dev) << ':' << std::dec << status.st_ino;
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::vector<std::string> words { std::istream_iterator<std::string>(fields), {} };
        if (words.size() > 6 && words[1] == "->" && words[6] == file.str())
            return true;
    }
    return false;
}

inline void flipByte(const fs::path& path, std::size_t offset)
{
    Bytes bytes = contents(path);
    bytes.at(offset) ^= 0x01;
    put(path, bytes);
}

} // namespace storefixtures
