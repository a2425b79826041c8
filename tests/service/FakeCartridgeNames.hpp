#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fakeservice {

// The species names of the games whose cartridges the service knows, as each game keeps them: 10 bytes in
// its character set by species id. The service names every Pokémon a trade delivers by them. It knows the
// cartridge images it is given, and those of a game library folder (a folder per cartridge, named by its
// SHA-1, holding game.gba), read when first asked for.
class FakeCartridgeNames {
public:
    using Names = std::map<int, std::vector<std::uint8_t>>;

    void add(std::span<const std::uint8_t> image);
    void addLibrary(std::filesystem::path folder);

    // The names of the cartridge `romSHA1`; none for a cartridge the service holds no image of.
    std::optional<Names> operator()(const std::string& romSHA1);

private:
    std::map<std::string, Names> m_known;
    std::vector<std::filesystem::path> m_libraries;
};

} // namespace fakeservice
