/*
 * Decodes a player graphic from cartridge memory and picks which of its frames to draw. A load
 * follows a chain of pointers (table address, entry for the graphics id, 36-byte record, image
 * table) and returns nothing at the first link that fails its check. The frame overloads only
 * compute an index and a mirror flag, without looking at how many frames were loaded; that index
 * meets its bounds in pixels.
 */
#include "PrylWorld/art/PrylSpriteSheet.hpp"

#include "PrylWorld/art/RomPointer.hpp"
#include "PrylWorld/world/WorldROM.hpp"

namespace prylworld {

namespace {

using Frame = PrylSpriteSheet::Frame;
using Facing = PrylSpriteSheet::Facing;

constexpr std::int64_t maximumGraphicsId = 65'535;
constexpr std::int64_t maximumFrames = 256;
constexpr int sheetHeight = 32;
// Object records and sprite templates must hold this value in their first two bytes, or loading
// refuses them.
constexpr std::uint16_t noTileTag = 0xFFFF;
constexpr int surfBlobSide = 32;

// East is always the west frame mirrored.
Frame directed(Facing facing, int south, int north, int west)
{
    switch (facing) {
    case Facing::south:
        return { south, false };
    case Facing::north:
        return { north, false };
    case Facing::west:
        return { west, false };
    case Facing::east:
        return { west, true };
    }
    // Reached only by a value outside the four enumerators.
    return { south, false };
}

// Steps count from 1, so an absent step and a step of 0 both give false. With last = 8, steps 1 to
// 8 give true and 9 gives false.
bool stepping(std::optional<int> step, int last)
{
    return step && *step >= 1 && *step <= last;
}

// The frames of an image table: `count` records of a 32-bit data pointer and a 16-bit size, each
// frame `bytes` long and decoded as width x height.
std::optional<std::vector<std::vector<std::uint8_t>>> loadImages(
    const WorldROM& memory, std::uint32_t table, std::int64_t count, int width, int height)
{
    // Two pixels share a byte, so a 16 x 32 frame takes 256 bytes and a 32 x 32 frame 512.
    const int bytes = width * height / 2;
    std::vector<std::vector<std::uint8_t>> frames;
    frames.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        const auto record = memory.read(table + 8 * static_cast<std::uint32_t>(i), 8);
        // One bad record discards the whole set, so a returned vector holds exactly `count` frames
        // and frame i comes from record i.
        if (!record || u16(*record, 4) != bytes || !isRomPointer(u32(*record, 0)))
            return std::nullopt;
        const auto data = memory.read(u32(*record, 0), bytes);
        if (!data)
            return std::nullopt;
        frames.push_back(PrylSpriteSheet::decode4bpp(*data, width, height));
    }
    return frames;
}

std::optional<std::uint32_t> graphicsTable(const WorldROM& memory, const WorldConfiguration::PlayerArt& art)
{
    using Table = WorldConfiguration::PlayerArt::Table;
    // Stays 0 when the pool word cannot be read; 0 then fails the pointer check below, so one test
    // covers both cases.
    std::uint32_t address = 0;
    if (const auto* pool = std::get_if<Table::LiteralPool>(&art.table.value)) {
        if (const auto word = memory.read(pool->address, 4))
            address = u32(*word, 0);
    } else {
        address = std::get<Table::Direct>(art.table.value).address;
    }
    if (!isRomPointer(address))
        return std::nullopt;
    return address;
}

} // namespace

std::optional<PrylSpriteSheet::Facing> PrylSpriteSheet::facing(std::int64_t raw)
{
    if (raw < 1 || raw > 4)
        return std::nullopt;
    return static_cast<Facing>(raw);
}

std::uint32_t PrylSpriteSheet::colour(std::uint16_t bgr555, bool transparent)
{
    // Repeating the top three bits at the bottom stretches 0 to 31 over the full 0 to 255: 31
    // gives 248 | 7 = 255 and 16 gives 128 | 4 = 132.
    const auto expand = [](std::uint32_t channel) { return (channel << 3) | (channel >> 2); };
    // Red is in the low five bits of the stored colour but in bits 16 to 23 of the result, so an
    // opaque 0x001F becomes 0xFFFF0000.
    const std::uint32_t red = expand(bgr555 & 0x1F);
    const std::uint32_t green = expand((bgr555 >> 5) & 0x1F);
    const std::uint32_t blue = expand((bgr555 >> 10) & 0x1F);
    const std::uint32_t alpha = transparent ? 0x00 : 0xFF;
    return (alpha << 24) | (red << 16) | (green << 8) | blue;
}

std::vector<std::uint8_t> PrylSpriteSheet::decode4bpp(
    std::span<const std::uint8_t> bytes, int width, int height)
{
    // The upper limit also keeps the int index arithmetic below far from overflow.
    const auto fits = [](int side) { return side >= 1 && side <= 1024 && side % 8 == 0; };
    if (!fits(width) || !fits(height) || bytes.size() < static_cast<std::size_t>(width) * height / 2)
        return {};
    const int tilesPerRow = width / 8;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // A tile takes 32 bytes, 4 per pixel row. In a 16-wide image, pixel (9, 10) lies in
            // tile 1 * 2 + 1 = 3 and reads byte 3 * 32 + 2 * 4 + 0 = 104; x is odd, so it takes
            // the high nibble.
            const int tile = (y / 8) * tilesPerRow + x / 8;
            const std::uint8_t byte = bytes[tile * 32 + (y % 8) * 4 + (x % 8) / 2];
            pixels[y * width + x] = x % 2 == 0 ? byte & 0x0F : byte >> 4;
        }
    }
    return pixels;
}

std::optional<PrylSpriteSheet> PrylSpriteSheet::load(const WorldROM& memory,
    const WorldConfiguration::PlayerArt& art, std::int64_t graphicsId, std::uint32_t basePalette,
    std::int64_t frames, Run run)
{
    // Checked before the id is narrowed to 32 bits for the address and before the frame count
    // sizes an allocation.
    if (graphicsId < 0 || graphicsId > maximumGraphicsId || frames < 1 || frames > maximumFrames)
        return std::nullopt;
    const auto table = graphicsTable(memory, art);
    if (!table)
        return std::nullopt;
    const auto entry = memory.read(*table + 4 * static_cast<std::uint32_t>(graphicsId), 4);
    if (!entry || !isRomPointer(u32(*entry, 0)))
        return std::nullopt;
    const auto record = memory.read(u32(*entry, 0), 36);
    if (!record || u16(*record, 0) != noTileTag)
        return std::nullopt;
    const auto width = s16(*record, 8);
    // Both accepted widths and the fixed height are multiples of 8, as decode4bpp needs to return
    // any pixels.
    if ((width != 16 && width != 32) || s16(*record, 10) != sheetHeight || !isRomPointer(u32(*record, 28)))
        return std::nullopt;

    PrylSpriteSheet sheet;
    sheet.width = static_cast<int>(width);
    sheet.height = sheetHeight;
    sheet.run = run;
    auto images = loadImages(memory, u32(*record, 28), frames, sheet.width, sheet.height);
    const auto colours = memory.read(basePalette, 32);
    if (!images || !colours)
        return std::nullopt;
    sheet.frames = std::move(*images);
    for (std::size_t i = 0; i < 16; ++i) {
        sheet.basePalette[i] = u16(*colours, static_cast<std::int64_t>(2 * i));
        // Entry 0 loses its alpha here, while its raw value stays in basePalette.
        sheet.palette[i] = colour(sheet.basePalette[i], i == 0);
    }
    return sheet;
}

std::optional<PrylSpriteSheet> PrylSpriteSheet::load(const WorldROM& memory,
    const WorldConfiguration::PlayerArt& art, const WorldConfiguration::PlayerArt::Character& character)
{
    return load(memory, art, character.graphicsId, character.basePalette, character.frames, character.run);
}

std::optional<std::array<std::vector<std::uint8_t>, 3>> PrylSpriteSheet::loadSurfBlob(
    const WorldROM& memory, std::uint32_t templateAddress)
{
    const auto spriteTemplate = memory.read(templateAddress, 24);
    if (!spriteTemplate || u16(*spriteTemplate, 0) != noTileTag || !isRomPointer(u32(*spriteTemplate, 12)))
        return std::nullopt;
    // Yields three frames or nothing, so indices 0 to 2 exist below.
    auto frames = loadImages(memory, u32(*spriteTemplate, 12), 3, surfBlobSide, surfBlobSide);
    if (!frames)
        return std::nullopt;
    return std::array { std::move((*frames)[0]), std::move((*frames)[1]), std::move((*frames)[2]) };
}

// The result points into this sheet's own storage, so it is valid only while the sheet lives and
// its frames stay unchanged.
const std::vector<std::uint8_t>* PrylSpriteSheet::pixels(const Frame& frame) const
{
    if (frame.index < 0 || static_cast<std::size_t>(frame.index) >= frames.size())
        return nullptr;
    return &frames[static_cast<std::size_t>(frame.index)];
}

Frame PrylSpriteSheet::frame(
    Facing facing, std::optional<int> pixelsIntoStep, bool running, int tileParity) const
{
    // The low bit alternates between the two frames of a pair from tile to tile.
    const int p = tileParity & 1;
    if (!pixelsIntoStep || *pixelsIntoStep <= 0)
        return directed(facing, 0, 1, 2);
    const int step = *pixelsIntoStep;
    // Walking shows a step frame for pixels 1 to 7, then the standing frame. Facing east at pixel
    // 5 with parity 1 gives frame 8, mirrored.
    if (!running)
        return step <= 7 ? directed(facing, 3 + p, 5 + p, 7 + p) : directed(facing, 0, 1, 2);
    // The fireRed layout shows its single frame first and the parity pair from pixel 10; the other
    // layout does the reverse. Facing north at pixel 12 with parity 1 gives 14 here and 10 there.
    if (run == Run::fireRed)
        return step <= 9 ? directed(facing, 9, 12, 15) : directed(facing, 10 + p, 13 + p, 16 + p);
    return step <= 9 ? directed(facing, 12 + p, 14 + p, 16 + p) : directed(facing, 9, 10, 11);
}

Frame PrylSpriteSheet::frame(Facing facing, std::optional<StateKind> kind, int gait,
    std::optional<int> pixelsIntoStep, int tileParity, bool wheelie) const
{
    const int p = tileParity & 1;
    if (kind == StateKind::acroBike && wheelie) {
        if (stepping(pixelsIntoStep, 8) && gait != 0)
            return directed(facing, 21 + p, 23 + p, 25 + p);
        return directed(facing, 10, 14, 18);
    }
    // An absent step stands, but a present step of 0 or above 10 gets frames 9 to 11. The
    // shared-sheet overload treats 0 as standing instead.
    if (!kind && gait > 0) {
        if (!pixelsIntoStep)
            return directed(facing, 0, 1, 2);
        if (stepping(pixelsIntoStep, 10))
            return directed(facing, 12 + p, 14 + p, 16 + p);
        return directed(facing, 9, 10, 11);
    }
    // Facing south at pixel 9 with parity 0, the acro bike still gives frame 3 while the others
    // are back at 0.
    const int lastStepping = kind == StateKind::acroBike ? 10 : 8;
    if (stepping(pixelsIntoStep, lastStepping))
        return directed(facing, 3 + p, 5 + p, 7 + p);
    return directed(facing, 0, 1, 2);
}

Frame PrylSpriteSheet::frame(Facing facing, std::optional<int> step)
{
    if (!step)
        return directed(facing, 0, 1, 2);
    // This step is a counter, not a pixel distance: facing south, steps 2 and 4 give frame 3 and
    // step 3 gives 4. Step 0 is present, so it walks too.
    const int odd = *step & 1;
    return directed(facing, 3 + odd, 5 + odd, 7 + odd);
}

} // namespace prylworld
