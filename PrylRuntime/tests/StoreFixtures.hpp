/*
 * Helpers that read, overwrite, list and corrupt files on disk, for tests of a store's folder.
 */
#pragma once

#include "SaveFixtures.hpp"

#include "tests/support/LockWaiters.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Reading and damaging the files of a store folder in tests.
namespace storefixtures {

namespace fs = std::filesystem;
using savefixtures::Bytes;

// A file that cannot be opened reads as empty.
inline Bytes contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// Replaces the whole file; the temporary stream closes at the end of the statement, so the bytes
// can be read back at once.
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
    // Directory iteration has no fixed order.
    std::sort(result.begin(), result.end());
    return result;
}

inline void flipByte(const fs::path& path, std::size_t offset)
{
    Bytes bytes = contents(path);
    // An offset past the end throws before anything is written; flipping twice restores the file.
    bytes.at(offset) ^= 0x01;
    put(path, bytes);
}

} // namespace storefixtures
