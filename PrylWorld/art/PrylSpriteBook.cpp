/*
 * Loads the player characters' sprite sheets into one lookup by graphics id, then picks the look
 * to draw and its vertical bobbing. load makes two passes over the order from loadingOrder:
 * walking sheets, where one failure abandons the whole book, then state sheets, which may be
 * skipped. The look functions read the maps that load filled.
 */
#include "PrylWorld/art/PrylSpriteBook.hpp"

#include "PrylWorld/world/WorldROM.hpp"

#include <algorithm>

namespace prylworld {

namespace {

using PlayerArt = WorldConfiguration::PlayerArt;
using Entry = std::pair<const PlayerArt::CharacterKey, PlayerArt::Character>;

// Gender first, then region, a region-free character counting as region -1 so that it leads.
std::vector<const Entry*> loadingOrder(const PlayerArt& art)
{
    // The pointers refer into art.characters, so the list is usable only while art stays alive and
    // unchanged.
    std::vector<const Entry*> order;
    for (const auto& entry : art.characters)
        order.push_back(&entry);
    std::ranges::stable_sort(order, [](const Entry* left, const Entry* right) {
        const auto rank = [](const Entry* entry) {
            return std::pair { entry->first.gender, entry->first.region.value_or(-1) };
        };
        return rank(left) < rank(right);
    });
    return order;
}

void remember(
    std::vector<std::array<std::uint16_t, 16>>& palettes, const std::array<std::uint16_t, 16>& palette)
{
    if (std::ranges::find(palettes, palette) == palettes.end())
        palettes.push_back(palette);
}

std::optional<std::vector<std::uint16_t>> loadDrought(
    const WorldROM& memory, std::optional<std::uint32_t> address)
{
    if (!address)
        return std::nullopt;
    // Two bytes per colour make 49,152 bytes; a failed read gives nothing rather than a shorter
    // table.
    const auto bytes = memory.read(*address, 2 * PrylSpriteBook::droughtColourCount);
    if (!bytes)
        return std::nullopt;
    std::vector<std::uint16_t> colours(PrylSpriteBook::droughtColourCount);
    for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = u16(*bytes, static_cast<std::int64_t>(2 * i));
    return colours;
}

} // namespace

std::optional<PrylSpriteBook> PrylSpriteBook::load(const WorldROM& memory, const PlayerArt& art)
{
    const auto order = loadingOrder(art);
    PrylSpriteBook book;
    for (const Entry* entry : order) {
        const auto& [key, character] = *entry;
        auto sheet = PrylSpriteSheet::load(memory, art, character);
        if (!sheet)
            return std::nullopt;
        // The palette is recorded before the sheet is moved into the book.
        remember(book.basePalettes, sheet->basePalette);
        book.looks.insert_or_assign(
            character.graphicsId, Look { std::move(*sheet), std::nullopt, key.gender });
        // try_emplace keeps the first character of each gender, so the loading order decides the
        // walking look: a region-free character wins over a regional one.
        book.walking.try_emplace(key.gender, character.graphicsId);
    }
    // A separate pass puts the walking palettes ahead of those that only states use. A state that
    // shares an id with a walking look replaces it in looks.
    for (const Entry* entry : order) {
        const auto& [key, character] = *entry;
        for (const auto& state : character.states) {
            if (state.graphicsId > 65'535 || state.frames < 1 || state.frames > 256)
                continue;
            auto sheet = PrylSpriteSheet::load(
                memory, art, state.graphicsId, state.basePalette, state.frames, character.run);
            if (!sheet)
                continue;
            remember(book.basePalettes, sheet->basePalette);
            book.looks.insert_or_assign(state.graphicsId, Look { std::move(*sheet), state.kind, key.gender });
        }
    }
    if (art.surfBlob)
        book.surfBlob = PrylSpriteSheet::loadSurfBlob(memory, *art.surfBlob);
    // A missing or unreadable drought table leaves the member empty without failing the load.
    book.drought = loadDrought(memory, art.droughtColors);
    return book;
}

// The pointer refers into looks and is valid only while that entry stays in the book; an unknown
// id gives null.
const PrylSpriteBook::Look* PrylSpriteBook::look(std::int64_t graphicsId) const
{
    const auto found = looks.find(graphicsId);
    return found == looks.end() ? nullptr : &found->second;
}

const PrylSpriteBook::Look* PrylSpriteBook::look(
    std::optional<std::int64_t> avatar, std::int64_t gender) const
{
    if (avatar) {
        if (const Look* own = look(*avatar))
            return own;
    }
    // Gender 1 without a walking look falls back to gender 0; null remains when that is missing
    // too.
    for (const std::int64_t walker : { gender, std::int64_t { 0 } }) {
        if (const auto found = walking.find(walker); found != walking.end())
            return look(found->second);
    }
    return nullptr;
}

int PrylSpriteBook::surfBob(std::uint32_t frame)
{
    // The step changes every 4 frames and repeats after 32, giving 0, -1, -2, -3, -4, -3, -2, -1.
    // Frame 20 is step 5, so 5 - 8 = -3.
    const int b = static_cast<int>((frame >> 2) & 7);
    return b < 5 ? -b : b - 8;
}

int PrylSpriteBook::diveBob(std::uint32_t frame)
{
    const int b = static_cast<int>((frame >> 2) & 7);
    // Bit 0x10 separates steps 0 to 3 from 4 to 7, giving 1, 2, 3, 4, 3, 2, 1, 0. Frame 20 is step
    // 5, and 5 ^ 7 = 2.
    return (frame & 0x10) == 0 ? b + 1 : b ^ 7;
}

} // namespace prylworld
