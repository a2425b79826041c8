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
// its character set by species id, and their item names. The service names every Pokémon a trade delivers by
// them. It knows the cartridge images it is given, and those of a game library folder (a folder per
// cartridge, named by its SHA-1, holding game.gba), read when first asked for.
class FakeCartridgeNames {
public:
    using Names = std::map<int, std::vector<std::uint8_t>>;

    void add(std::span<const std::uint8_t> image);
    void addLibrary(std::filesystem::path folder);

    // The species names of the cartridge `romSHA1`; none for a cartridge the service holds no image of.
    std::optional<Names> operator()(const std::string& romSHA1);
    // Its item names, as text, by item id; none as above.
    std::optional<std::map<int, std::string>> items(const std::string& romSHA1);

private:
    struct Known {
        Names species;
        std::map<int, std::string> items;
    };
    const Known* known(const std::string& romSHA1);

    std::map<std::string, Known> m_known;
    std::vector<std::filesystem::path> m_libraries;
};

// How the service names a Pokémon of `species` of a game whose species names are `names`, as text: by that
// game's name of it, else "No. " and its number.
std::string speciesText(const std::optional<FakeCartridgeNames::Names>& names, std::int64_t species);

} // namespace fakeservice
