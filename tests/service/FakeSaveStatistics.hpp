#pragma once

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace fakeservice {

// What the service knows of a character's game from the newest save it admitted: the counts a game
// profile's statistics carry and the leader boards rank by. They are read from the flash image with the
// cartridge's own save layout and game profile; the saves of a cartridge that lacks either are not read,
// and those of a game that keeps no clock hold no play time.
struct FakeSaveStatistics {
    std::int64_t partyCount = 0;
    std::int64_t badges = 0;
    std::int64_t pokedexSeen = 0;
    std::int64_t pokedexCaught = 0;
    std::optional<std::int64_t> playtimeSeconds = 0;
    std::int64_t money = 0;

    // The statistics of `image`, a save of the cartridge `rom`, counting the Pokédex's first `pokedexBound`
    // species; none when the cartridge's saves cannot be read or the image is no valid save of it.
    static std::optional<FakeSaveStatistics> read(
        const std::string& rom, const QByteArray& image, std::int64_t pokedexBound);

    // The money as the service shows it: none above the 999,999 a game holds.
    std::optional<std::int64_t> shownMoney() const;
    // A game profile's "stats" object, naming `pokedexScope` when the character's region has one: "partial"
    // without the play time, and without the money above what a game holds.
    nlohmann::json json(const std::optional<std::string>& pokedexScope) const;

    bool operator==(const FakeSaveStatistics&) const = default;
};

} // namespace fakeservice
