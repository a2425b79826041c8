/*
 * Feeds arbitrary bytes to WorldArt::load as a ROM image and aborts when art that loads breaks a
 * rule on frame size, palette index or alpha. The entry point builds a configuration whose
 * addresses point into the image's first bytes, then loads it with drawsEachCharacter on and off.
 * An image that gives no art passes. Sheets go through checkSheet, which hands their frames to
 * checkFrame.
 */
#include "PrylWorld/art/WorldArt.hpp"
#include "PrylWorld/world/WorldROM.hpp"

#include <algorithm>
#include <cstdlib>

namespace {

using prylworld::PrylSpriteSheet;
using PlayerArt = prylworld::WorldConfiguration::PlayerArt;

constexpr std::uint32_t base = prylworld::WorldROM::base;

// Everything hangs off the image's first bytes: the pool word at 0 names the graphics table, the palettes
// sit at 4 and 36, the mount's template at 68, the drought table at 128.
PlayerArt artOfImage(bool drawsEachCharacter)
{
    PlayerArt art;
    art.table = { PlayerArt::Table::LiteralPool { base } };
    art.characters[{ 0, std::nullopt }] = { 0, base + 4, PlayerArt::Run::fireRed, 4,
        { { PlayerArt::StateKind::machBike, 1, 3, base + 36, {} },
            { PlayerArt::StateKind::surfing, 2, 2, base + 4, {} } } };
    // This base palette differs from the first character's, so charactersSharePalette() is false
    // for this configuration.
    art.characters[{ 1, 3 }] = { 3, base + 36, PlayerArt::Run::emerald, 2, {} };
    art.drawsEachCharacter = drawsEachCharacter;
    art.surfBlob = base + 68;
    art.droughtColors = base + 128;
    return art;
}

void check(bool condition)
{
    // Unlike assert, abort still ends the run when NDEBUG is defined, and libFuzzer reports it as
    // a crash.
    if (!condition)
        std::abort();
}

void checkFrame(const std::vector<std::uint8_t>& pixels, int width, int height)
{
    // One byte per pixel: a 16 by 32 frame holds 512.
    check(pixels.size() == static_cast<std::size_t>(width) * height);
    check(std::ranges::all_of(pixels, [](std::uint8_t index) { return index <= 15; }));
}

void checkSheet(const PrylSpriteSheet& sheet)
{
    check((sheet.width == 16 || sheet.width == 32) && sheet.height == 32 && !sheet.frames.empty());
    for (const auto& frame : sheet.frames)
        checkFrame(frame, sheet.width, sheet.height);
    // Index 0 must be fully transparent and 1 to 15 fully opaque, taking the top byte as alpha.
    check(sheet.palette[0] >> 24 == 0);
    for (std::size_t i = 1; i < 16; ++i)
        check(sheet.palette[i] >> 24 == 0xFF);
}

} // namespace

// Any image loads art whose sheets hold whole frames of palette indices, or loads none.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const prylworld::WorldROM rom { { data, data + size } };
    for (const bool drawsEachCharacter : { true, false }) {
        const auto art = prylworld::WorldArt::load(rom, artOfImage(drawsEachCharacter));
        if (!art)
            continue;
        if (const auto* sheet = art->shared())
            checkSheet(*sheet);
        if (const auto* book = art->eachCharacter()) {
            for (const auto& [id, look] : book->looks)
                checkSheet(look.sheet);
            // artOfImage configures two characters, which bounds the walking entries.
            check(book->walking.size() <= 2 && book->basePalettes.size() <= book->looks.size());
            if (book->surfBlob) {
                for (const auto& frame : *book->surfBlob)
                    checkFrame(frame, 32, 32);
            }
            check(!book->drought || book->drought->size() == prylworld::PrylSpriteBook::droughtColourCount);
        }
    }
    return 0;
}
