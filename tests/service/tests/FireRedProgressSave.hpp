#pragma once

#include "Platform/Digest.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylServices/ServiceGameRegion.hpp"
#include "PrylTrade/ledger/ServiceSaveTypes.hpp"
#include "tests/service/FakeProfileService.hpp"
#include "tests/support/Gen3SaveImage.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// FireRed saves that show a chosen progress, and the fake service holding one as a character's newest save.
namespace fakeservice::testing {

struct SavedProgress {
    std::uint8_t partyCount = 0;
    // Bit k set when badge k + 1 is owned.
    std::uint8_t badgeFlags = 0;
    // The first species of the national Pokédex caught and seen.
    int caught = 0;
    int seen = 0;
    std::uint16_t hours = 0;
    std::uint8_t minutes = 0;
    std::uint8_t seconds = 0;
    std::uint32_t money = 0;
};

// A FireRed 1.0 save in slot 0 holding `progress`, at FireRed's own places: the play time at 14, the
// Pokédex's caught and seen flags at 40 and 92 and the encryption key at 0xF20 of save block 2 (section 0),
// the party count at 52 and the money (exclusive-or the key) at 0x290 of section 1, and the badge flags 0x820
// to 0x827 of the flags at 0xEE0 of save block 1, byte 100 of section 2.
inline std::vector<std::uint8_t> fireRedProgressSave(const SavedProgress& progress)
{
    testsupport::Gen3SaveImage::SectionSizes sizes {};
    std::ranges::copy(prylruntime::GameSaveProfile::fireRed10().payloadLengths(), sizes.begin());
    testsupport::Gen3SaveImage image(sizes);
    image.writeSlot(0, 1);
    const auto flags = [](int count) {
        std::vector<std::uint8_t> bits(52);
        for (int index = 0; index < count; ++index)
            bits[static_cast<std::size_t>(index / 8)] |= static_cast<std::uint8_t>(1 << (index % 8));
        return bits;
    };
    const std::array<std::uint8_t, 4> clock { static_cast<std::uint8_t>(progress.hours),
        static_cast<std::uint8_t>(progress.hours >> 8), progress.minutes, progress.seconds };
    const std::array<std::uint8_t, 4> party { progress.partyCount, 0, 0, 0 };
    const std::array<std::uint8_t, 1> badges { progress.badgeFlags };
    const std::uint32_t key = 0x5A3C9617;
    const auto word = [](std::uint32_t value) {
        return std::array<std::uint8_t, 4> { static_cast<std::uint8_t>(value),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 24) };
    };
    image.setPayload(0, 0, 14, clock)
        .setPayload(0, 0, 40, flags(progress.caught))
        .setPayload(0, 0, 92, flags(progress.seen))
        .setPayload(0, 0, 0xF20, word(key))
        .setPayload(0, 1, 52, party)
        .setPayload(0, 1, 0x290, word(progress.money ^ key))
        .setPayload(0, 2, 100, badges);
    return image.bytes();
}

// Makes `image` the newest save of the cartridge `rom` the service holds of `character`, of `account`.
inline void holdSave(FakeProfileService& fake, const std::string& account, const std::string& character,
    const std::string& rom, const std::vector<std::uint8_t>& image)
{
    fake.ledger().enrol(
        pryltrade::ServiceSaveScope::make(account, character, rom, std::string(32, 'c'), "0000000a"), {});
    const auto digest = platform::sha256Hex(image);
    fake.ledger().checkpoint(character, digest, 1);
    fake.ledger().holdImage(character, digest, image);
}

// The same for a Kanto save.
inline void holdKantoSave(FakeProfileService& fake, const std::string& account, const std::string& character,
    const std::vector<std::uint8_t>& image)
{
    holdSave(fake, account, character,
        prylservices::ServiceGameRegion(prylservices::ServiceGameRegion::kanto).romSHA1(), image);
}

} // namespace fakeservice::testing
