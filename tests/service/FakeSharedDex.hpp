#pragma once

#include "PrylServices/ServiceGameRegion.hpp"

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The Pokédex the service shares between a character's games: the seen and caught flags of the national
// Pokédex numbers 1 to 493 (number n in bit n - 1), as the game profiles carry it ("shared_dex") for the
// app to show in the games it runs, and as a journey carries it into the save of an original game, whose
// Pokédex the app leaves alone.
namespace fakeservice {

struct FakeSharedDex {
    static constexpr std::size_t flagBytes = 62;
    std::array<std::uint8_t, flagBytes> seen {};
    std::array<std::uint8_t, flagBytes> caught {};

    // What `image`, a save of the cartridge `rom`, shows of the national numbers its Pokédex keeps in their
    // order; none when the service cannot read that cartridge's Pokédex or the image is no save of it.
    static std::optional<FakeSharedDex> read(const std::string& rom, const QByteArray& image);
    // What the newest saves of the regions of `region`'s family show together, `image` giving the save of
    // each cartridge; none when there is no save to read.
    static std::optional<FakeSharedDex> ofFamily(prylservices::ServiceGameRegion region,
        const std::function<std::optional<QByteArray>(const std::string& rom)>& image);

    // "policy", "seen" and "caught", each flag field as lowercase hexadecimal.
    nlohmann::json json() const;
    // `image`, a save of the cartridge `rom`, with every flag of this set in its Pokédex too, in each copy
    // the game keeps; as it is for a cartridge the app shows the shared Pokédex in itself (the replacement
    // games), none when it is no save the service can write.
    std::optional<QByteArray> into(const std::string& rom, QByteArray image) const;

    bool operator==(const FakeSharedDex&) const = default;
};

} // namespace fakeservice
