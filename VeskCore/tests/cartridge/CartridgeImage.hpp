#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace veskcore::testcartridge {

// The bytes of a cartridge image assembled by the build.
inline std::vector<std::uint8_t> readImage(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("Cannot open the test cartridge image " + path + "; build the tests first.");
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char> {} };
}

} // namespace veskcore::testcartridge
