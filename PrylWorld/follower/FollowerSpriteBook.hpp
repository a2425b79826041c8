#pragma once

#include "PrylWorld/art/PrylSpriteSheet.hpp"
#include "PrylWorld/follower/FollowerArtworkErrors.hpp"
#include "PrylWorld/world/FollowerAppearance.hpp"

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace prylworld {

// The follower artwork: one sheet per appearance, and its canonical byte form (the follower pack).
class FollowerSpriteBook {
public:
    static constexpr std::size_t maximumPackBytes = 33'554'432;
    static constexpr std::size_t maximumSheets = 4096;
    static constexpr std::string_view fileExtension = "quorfollowers";
    static constexpr std::string_view packMagic = "QUORFLW1";

    class Sheet {
    public:
        // Throws invalidPack unless the size is 32 or 64 and square, there are 6 or 8 frames of
        // width × height palette indices 0 to 15, and the 16 colours have bit 15 clear.
        Sheet(int width, int height, std::vector<std::vector<std::uint8_t>> frames,
            std::vector<std::uint16_t> basePalette);

        int width() const { return m_width; }
        int height() const { return m_height; }
        const std::vector<std::vector<std::uint8_t>>& frames() const { return m_frames; }
        const std::array<std::uint16_t, 16>& basePalette() const { return m_basePalette; }
        // The game's facing (1 down, 2 up, 3 left, 4 right) and walking step (lowest bit counts).
        PrylSpriteSheet::Frame frame(int facing, int step) const;
        bool operator==(const Sheet&) const = default;

    private:
        int m_width;
        int m_height;
        std::vector<std::vector<std::uint8_t>> m_frames;
        std::array<std::uint16_t, 16> m_basePalette {};
    };

    // Throws invalidPack unless there are 1 to 4,096 sheets, excessiveSize when the pack would pass
    // maximumPackBytes.
    explicit FollowerSpriteBook(std::map<FollowerAppearance, Sheet> sheets);
    // Reads only the canonical form packData() writes: records in appearance order, each appearance once
    // (else duplicateAppearance), every field as written (else invalidPack).
    static FollowerSpriteBook fromPackData(std::span<const std::uint8_t> packData);
    // Builds the book from a Pokémon SoulSilver (USA, revision 0) image; throws SoulSilverImportError,
    // or FollowerPackError from the final book.
    static FollowerSpriteBook loadSoulSilver(std::span<const std::uint8_t> romData);

    std::vector<std::uint8_t> packData() const;
    // The pack of the sheets of species up to 386; nothing when there are none.
    std::optional<std::vector<std::uint8_t>> legacyGenerationThreePackData() const;
    std::size_t speciesCount() const;
    std::size_t sheetCount() const { return m_sheets.size(); }
    // A missing female sheet falls back to the male one; shininess and forms never fall back.
    const Sheet* sheet(const FollowerAppearance& appearance) const;
    const std::map<FollowerAppearance, Sheet>& sheets() const { return m_sheets; }
    bool operator==(const FollowerSpriteBook&) const = default;

private:
    std::map<FollowerAppearance, Sheet> m_sheets;
};

} // namespace prylworld
