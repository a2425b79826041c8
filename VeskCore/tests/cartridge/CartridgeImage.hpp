#pragma once

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace veskcore::testcartridge {

// The bytes of a cartridge image assembled by the build, read in one piece: images are megabytes, and
// every process of the tests that plays one reads it.
inline std::vector<std::uint8_t> readImage(const std::string& path)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        throw std::runtime_error("Cannot open the test cartridge image " + path + "; build the tests first.");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.tellg()));
    file.seekg(0);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file)
        throw std::runtime_error("Cannot read the test cartridge image " + path + ".");
    return bytes;
}

} // namespace veskcore::testcartridge
