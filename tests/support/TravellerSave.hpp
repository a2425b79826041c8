#pragma once

#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/profiles/MonRecordCodec.hpp"
#include "PrylFeatures/world/GameFerryDockSession.hpp"
#include "PrylRuntime/saves/FireRedSavedParty.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "tests/support/Gen3SaveImage.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

// Saves of a traveller between regions' games, as the tests of the ferries build them: its party, its PC and
// its belongings where the classic games keep them.
namespace testsupport {

using SaveBytes = std::vector<std::uint8_t>;

// The party record of a level-`level` Pokémon of `species`, of the trainer 0xD4313039 and known by its
// `personality`, as the classic games keep it.
inline SaveBytes pokemon(std::uint32_t personality, std::uint16_t species = 25, std::uint8_t level = 5)
{
    prylfeatures::PlainMonRecord plain;
    for (std::size_t byte = 0; byte < 4; ++byte) {
        plain.bytes[byte] = std::uint8_t(personality >> (8 * byte));
        plain.bytes[4 + byte] = std::uint8_t(0xD4313039U >> (8 * byte));
    }
    // It has a species.
    plain.bytes[19] = 0x02;
    const auto growth = plain.substructure(prylfeatures::MonSubstructure::growth);
    growth[0] = std::uint8_t(species);
    growth[1] = std::uint8_t(species >> 8);
    plain.bytes[84] = level;
    const auto stored = prylfeatures::MonRecordCodec::encode(prylfeatures::GameProfile::fireRed().mon, plain);
    return SaveBytes(stored.begin(), stored.end());
}

// One bag slot of a FireRed-family save: the pocket's place in save block 1 (its first section), the item and
// how many.
struct BagSlot {
    std::size_t pocket;
    std::uint16_t item;
    std::uint16_t quantity;
};
inline constexpr std::size_t fireRedItems = 0x310;
inline constexpr std::size_t fireRedKeyItems = 0x3B8;
inline constexpr std::size_t fireRedBalls = 0x430;
inline constexpr std::size_t fireRedMachines = 0x464;

struct Traveller {
    std::uint32_t counter = 1;
    std::array<std::uint8_t, 4> trainer { 1, 2, 3, 4 };
    std::vector<SaveBytes> party;
    // The PC's first slots, each a party record's first 80 bytes; the others are empty.
    std::vector<SaveBytes> boxes;
    // The belongings, at FireRed's places: the encryption key at 0xF20 of save block 2, the money at 0x290 of
    // save block 1 and the bag's slots, each quantity and the money exclusive-or the key, every other slot
    // empty. Written only when the save holds any; the save's filler stands there otherwise.
    std::uint32_t key = 0;
    std::uint32_t money = 0;
    std::vector<BagSlot> bag;
    // The map it stands on, its group and number; by default its game's first harbour (a game without one
    // keeps the save's filler there).
    std::optional<std::pair<std::uint8_t, std::uint8_t>> map;
    // The national numbers of the Pokémon it caught, and so saw, in every copy of the Pokédex flags the
    // original games keep; written only when it caught any.
    std::vector<int> caught;
};

// The map of the first harbour of the game `romSHA1`, as the app knows its harbours; none for a game without.
inline std::optional<std::pair<std::uint8_t, std::uint8_t>> harbourMap(const std::string& romSHA1)
{
    const auto game = prylfeatures::GameProfile::forROM(romSHA1);
    const auto docks = game
        ? prylfeatures::GameFerryDockSession::make(*game, prylfeatures::FerryDockInteraction::overlayTicket)
        : std::nullopt;
    const auto harbours
        = docks ? docks->ticketPlacements() : std::vector<prylfeatures::FerryTicketPlacement> {};
    if (harbours.empty())
        return std::nullopt;
    return std::pair(
        std::uint8_t(harbours.front().dock.mapGroup), std::uint8_t(harbours.front().dock.mapNumber));
}

// A save of `layout` in slot 0 holding `traveller`, the party where the layout's game keeps it.
inline SaveBytes travellerSave(const prylruntime::GameSaveProfile& layout, const Traveller& traveller)
{
    Gen3SaveImage::SectionSizes sizes {};
    std::ranges::copy(layout.payloadLengths(), sizes.begin());
    Gen3SaveImage image(sizes);
    image.writeSlot(0, traveller.counter);
    SaveBytes team { std::uint8_t(traveller.party.size()), 0, 0, 0 };
    for (const SaveBytes& record : traveller.party)
        team.insert(team.end(), record.begin(), record.end());
    team.resize(4 + 6 * 100, 0);
    image.setPayload(0, 0, std::size_t(layout.trainerIDOffset()), traveller.trainer)
        .setPayload(0, 1, *prylruntime::FireRedSavedParty::countOffset(layout.romSHA1()), team);
    // Save block 1's location: the map group, then the map number.
    if (const auto map = traveller.map ? traveller.map : harbourMap(layout.romSHA1()))
        image.setPayload(0, 1, prylfeatures::profile::SaveBlocks::location,
            std::array<std::uint8_t, 2> { map->first, map->second });
    const auto word = [](std::uint32_t value) {
        return std::array<std::uint8_t, 4> { std::uint8_t(value), std::uint8_t(value >> 8),
            std::uint8_t(value >> 16), std::uint8_t(value >> 24) };
    };
    if (traveller.key || traveller.money || !traveller.bag.empty()) {
        // The belongings' 872 bytes, empty but for what the traveller holds.
        image.setPayload(0, 1, 0x290, SaveBytes(872, 0))
            .setPayload(0, 0, 0xF20, word(traveller.key))
            .setPayload(0, 1, 0x290, word(traveller.money ^ traveller.key));
        std::vector<std::size_t> used;
        for (const BagSlot& slot : traveller.bag) {
            const auto taken = std::size_t(std::ranges::count(used, slot.pocket));
            used.push_back(slot.pocket);
            image.setPayload(0, 1, slot.pocket + 4 * taken,
                word(slot.item | std::uint32_t(std::uint16_t(slot.quantity ^ traveller.key)) << 16));
        }
    }
    if (!traveller.caught.empty()) {
        SaveBytes flags(52, 0);
        for (const int national : traveller.caught)
            flags[std::size_t(national - 1) / 8] |= std::uint8_t(1U << ((national - 1) % 8));
        const bool emerald = layout.romSHA1() == prylruntime::GameSaveProfile::emerald().romSHA1();
        image.setPayload(0, 0, 40, flags).setPayload(0, 0, 92, flags);
        // Save block 1 runs over sections 1 to 4.
        for (std::size_t at : { emerald ? 2440U : 1528U, emerald ? 15140U : 14872U }) {
            std::uint16_t section = 1;
            for (; at >= std::size_t(layout.payloadLengths()[section]); ++section)
                at -= std::size_t(layout.payloadLengths()[section]);
            image.setPayload(0, section, at, flags);
        }
    }
    SaveBytes storage(4, 0);
    for (const SaveBytes& record : traveller.boxes)
        storage.insert(storage.end(), record.begin(), record.begin() + 80);
    storage.resize(33744, 0);
    std::size_t at = 0;
    for (std::uint16_t section = 5; section < 14; ++section) {
        const auto length = std::size_t(layout.payloadLengths()[section]);
        image.setPayload(0, section, 0, std::span(storage).subspan(at, length));
        at += length;
    }
    return image.bytes();
}

} // namespace testsupport
