/*
 * Paints the game's objects into the bands around the 240x160 core picture of a wider canvas. For
 * each frame collect reads the object and sprite records from a memory snapshot and turns them
 * into placed, coloured silhouettes, and forEachPixel clips these to a region and to the occlusion
 * map. paintBands writes the band pixels with the current fade, while coreAgreement sends the core
 * through the same steps and compares the result with the picture already there, as a measure for
 * the diagnostics. A frame that does not fit the profile is left unpainted, whereas an unreadable
 * object is merely skipped.
 */
#include "PrylFeatures/world/ExtendedViewObjectPainter.hpp"

#include "PrylCore/ExtendedViewFrame.hpp"
#include "PrylFeatures/profiles/RomIdentification.hpp"
#include "PrylFeatures/trade/BackgroundPreparation.hpp"
#include "PrylFeatures/world/WorldRAMReader.hpp"

#include <algorithm>
#include <map>
#include <sstream>

namespace prylfeatures {

namespace {

using Layout = GameProfile::ObjectEventLayout;
using Palette = std::array<std::uint32_t, 16>;

constexpr int coreWidth = 240;
constexpr int coreHeight = 160;
// A palette buffer holds 256 background colours of two bytes each before the object colours.
constexpr std::uint32_t objectPaletteHalf = 512;
constexpr std::uint32_t hardwareObjectPalettes = 0x05000200;
constexpr std::int64_t diagnosticPeriod = 60;
// Background mode 0 with objects shown.
constexpr std::uint16_t displayMask = 0x1007;
// Under the mask 0x1340 passes, while 0x1341 fails because its low bits select mode 1.
constexpr std::uint16_t objectsInModeZero = 0x1000;

// A short read counts as a failure, so callers may index every byte they asked for without another
// length check.
std::optional<WorldBytes> readAt(
    const prylcore::MemorySnapshot& memory, std::uint32_t address, std::int64_t count)
{
    auto bytes = WorldRAMReader::snapshotRead(memory)(address, count);
    if (!bytes || static_cast<std::int64_t>(bytes->size()) != count)
        return std::nullopt;
    return bytes;
}

// Each five-bit channel is stretched to eight bits by repeating its top bits, so 31 becomes 255
// and 16 becomes 132. Red ends in the lowest byte, which is the byte order paintBands and
// coreAgreement rely on.
std::uint32_t widened(std::uint16_t colour)
{
    const auto channel = [&](int shift) {
        const std::uint32_t value = (colour >> shift) & 0x1F;
        return (value << 3) | (value >> 2);
    };
    return channel(0) | channel(5) << 8 | channel(10) << 16;
}

// The right and bottom edges are exclusive: with a left band of 40, columns 40 to 279 belong to
// the core.
bool insideCore(std::int64_t x, std::int64_t y, prylcore::ExtendedViewSides sides)
{
    return x >= sides.left() && x < sides.left() + coreWidth && y >= sides.top()
        && y < sides.top() + coreHeight;
}

std::string hex(std::uint8_t value)
{
    std::ostringstream text;
    // The conversion to int matters, since a std::uint8_t would be streamed as a character.
    text << std::hex << int { value };
    return text.str();
}

} // namespace

ExtendedViewObjectPainter::ExtendedViewObjectPainter(
    GameProfile profile, std::int64_t romByteCount, Header header)
    : m_profile(std::move(profile))
    , m_romByteCount(romByteCount)
    , m_header(header)
{
}

std::shared_ptr<ExtendedViewObjectPainter> ExtendedViewObjectPainter::make(
    const prylcore::CartridgeImage& rom)
{
    const std::span<const std::uint8_t> romData = rom.bytes();
    // This check has to come before the header is copied, or a short image would be read past its
    // end.
    if (romData.size() < headerOffset + Header {}.size())
        return nullptr;
    const auto identification = RomIdentification::make(rom);
    const auto profile = identification ? GameProfile::forROM(identification->sha1()) : std::nullopt;
    if (!profile)
        return nullptr;
    Header header;
    std::copy_n(romData.begin() + headerOffset, header.size(), header.begin());
    return std::make_shared<ExtendedViewObjectPainter>(
        *profile, static_cast<std::int64_t>(romData.size()), header);
}

// The image is taken by value, so the coroutine has its own and does not depend on the caller's
// argument living on.
QCoro::Task<std::shared_ptr<ExtendedViewObjectPainter>> ExtendedViewObjectPainter::prepare(
    prylcore::CartridgeImage rom)
{
    co_return co_await prepareInBackground(
        std::move(rom), [](const prylcore::CartridgeImage& image) { return make(image); });
}

// The profile decides where the object colours are read from; the bank then selects 16 colours of
// two bytes. Bank 3 in hardware palette memory starts at 0x05000200 + 3 * 32 = 0x05000260.
std::optional<Palette> ExtendedViewObjectPainter::objectPalette(
    std::int64_t bank, const prylcore::MemorySnapshot& memory) const
{
    using Source = GameProfile::PaletteSource;
    const auto base = std::visit(
        [&](const auto& source) -> std::uint32_t {
            using Kind = std::decay_t<decltype(source)>;
            if constexpr (std::is_same_v<Kind, Source::Faded>) {
                return source.buffer + objectPaletteHalf;
            } else if constexpr (std::is_same_v<Kind, Source::LiquidCrystalTint>) {
                const auto mode = readAt(memory, source.mode, 1);
                // A mode that cannot be read or lies outside 1 to 4 falls back to the faded
                // buffer.
                const bool tinted = mode && (*mode)[0] >= 1 && (*mode)[0] <= 4;
                return (tinted ? source.tinted : source.faded) + objectPaletteHalf;
            } else {
                // A snapshot may come without palette memory; the faded buffer in RAM then stands
                // in for it.
                return memory.palette().empty() ? source.faded + objectPaletteHalf : hardwareObjectPalettes;
            }
        },
        m_profile.palette.value);
    const auto bytes = readAt(memory, base + static_cast<std::uint32_t>(bank * WorldRAMReader::paletteBytes),
        WorldRAMReader::paletteBytes);
    if (!bytes)
        return std::nullopt;
    Palette palette;
    for (std::size_t index = 0; index < palette.size(); ++index)
        palette[index] = widened(u16(*bytes, static_cast<std::int64_t>(index * 2)));
    return palette;
}

// An empty optional means the frame as a whole cannot be used; an empty vector means that no
// object qualifies.
std::optional<std::vector<ExtendedViewObjectPainter::Placed>> ExtendedViewObjectPainter::collect(
    const prylcore::MemorySnapshot& memory, prylcore::ExtendedViewSides sides, Region region) const
{
    const auto& rom = memory.rom();
    // The snapshot must hold the ROM this painter was made for, because the profile's addresses
    // apply to that one alone. The size test comes first and keeps the header comparison inside
    // the ROM.
    if (rom.size() < headerOffset + m_header.size() || static_cast<std::int64_t>(rom.size()) != m_romByteCount
        || !std::equal(m_header.begin(), m_header.end(), rom.begin() + headerOffset))
        return std::nullopt;
    const auto& world = m_profile.world;
    // A profile without this shadow register goes on without the mode check.
    if (world.dispcntShadow) {
        const auto display = readAt(memory, *world.dispcntShadow, 2);
        if (!display || (u16(*display, 0) & displayMask) != objectsInModeZero)
            return std::nullopt;
    }
    const auto offsetX = readAt(memory, world.spriteCoordOffsetX, 2);
    const auto offsetY = readAt(memory, world.spriteCoordOffsetY, 2);
    if (!offsetX || !offsetY)
        return std::nullopt;

    const std::int64_t width = sides.canvasWidth();
    const std::int64_t height = sides.canvasHeight();
    std::map<std::int64_t, Palette> palettes;
    std::vector<Placed> placed;
    for (std::int64_t index = 0; index < Layout::count; ++index) {
        const auto object = world.objectEvents + static_cast<std::uint32_t>(index * Layout::stride);
        const auto head = readAt(memory, object, 2);
        if (!head || (u8(*head, 0) & 0x01) == 0 || (u8(*head, 1) & 0x20) != 0)
            continue;
        const bool offScreen = (u8(*head, 1) & 0x40) != 0;
        const auto spriteId
            = readAt(memory, object + static_cast<std::uint32_t>(world.objectEvent.spriteId), 1);
        // The index comes from game memory, so it is bounded before it is used to compute an
        // address in the sprite table.
        if (!spriteId || (*spriteId)[0] >= GameProfile::WorldLayout::spriteCount)
            continue;
        const auto address = world.sprites
            + (*spriteId)[0] * static_cast<std::uint32_t>(GameProfile::WorldLayout::spriteStride);
        const auto sprite = readAt(memory, address, GameProfile::WorldLayout::spriteStride);
        if (!sprite)
            continue;
        const auto flags = u8(*sprite, 62);
        // Being hidden does not rule an object out yet. Hidden with the off-screen bit set, it is
        // kept for the bands; hidden without that bit, it is dropped. The core takes neither
        // hidden nor off-screen objects.
        const bool hidden = (flags & 0x04) != 0;
        // The game hides objects that leave its screen; only those may still stand in the bands.
        if ((flags & 0x01) == 0 || (region == Region::bands && hidden && !offScreen)
            || (region == Region::core && (hidden || offScreen)))
            continue;
        // The top two bits of bytes 1 and 3 are the shape and size fields of the hardware's object
        // attributes.
        const auto size = NativeSpriteSilhouette::objectSize(u8(*sprite, 1) >> 6, u8(*sprite, 3) >> 6);
        // The other six bits select rotation, blending, mosaic and 256 colours. Objects using one
        // of these are skipped, so what follows can assume a plain 16-colour box.
        if ((u8(*sprite, 1) & 0x3F) != 0 || !size)
            continue;
        const auto [boxWidth, boxHeight] = *size;
        const bool globalOffset = (flags & 0x02) != 0;
        // The left band's width moves the sprite from screen to canvas coordinates. With a band of
        // 40, a position of 100, no second offset and a centre offset of -8, the box starts at
        // column 132.
        const auto x = sides.left() + s16(*sprite, 32) + s16(*sprite, 36) + s8(*sprite, 40)
            + (globalOffset ? s16(*offsetX, 0) : 0);
        const auto y = sides.top() + s16(*sprite, 34) + s16(*sprite, 38) + s8(*sprite, 41)
            + (globalOffset ? s16(*offsetY, 0) : 0);
        // A box 16 wide is dropped at x = -16 but kept at -15, where one column still shows.
        if (x + boxWidth < 1 || y + boxHeight <= 0 || x >= width || y >= height)
            continue;
        // A box entirely within the core has no band pixels. One that crosses the edge is kept
        // whole and clipped later by forEachPixel.
        if (region == Region::bands && x >= sides.left() && y >= sides.top()
            && x + boxWidth <= sides.left() + coreWidth && y + boxHeight <= sides.top() + coreHeight)
            continue;
        auto layers
            = NativeSpriteSilhouette::decode(memory, std::nullopt, address, boxWidth, boxHeight, true, true);
        if (!layers)
            continue;
        const auto bank = u8(*sprite, 5) >> 4;
        auto known = palettes.find(bank);
        // Each bank is read at most once per frame after a success. A failed read is not
        // remembered, so the next object with that bank tries again.
        if (known == palettes.end()) {
            const auto palette = objectPalette(bank, memory);
            if (!palette)
                continue;
            known = palettes.emplace(bank, *palette).first;
        }
        // The last field is the sort key: the two priority bits times 256, plus byte 67. Priority
        // therefore outweighs the byte: priority 2 with 10 gives 522 and is painted beneath
        // priority 1 with 255, which gives 511.
        placed.push_back({ x, y, boxWidth, boxHeight, std::move(*layers), known->second,
            ((u8(*sprite, 5) >> 2) & 0x3) * 256 + u8(*sprite, 67) });
    }
    // Painted in this order: the smallest key ends on top, and among equal keys the one lower down.
    std::stable_sort(placed.begin(), placed.end(),
        [](const Placed& a, const Placed& b) { return a.key != b.key ? a.key > b.key : a.y < b.y; });
    return placed;
}

// Calls body from the rearmost object to the front one, so a body that writes pixels lets the
// later object win. The occlusion span must have one byte per canvas pixel; both callers check
// this first.
void ExtendedViewObjectPainter::forEachPixel(const prylcore::MemorySnapshot& memory,
    std::span<const std::uint8_t> occlusion, prylcore::ExtendedViewSides sides, Region region,
    const std::function<void(const Placed&, std::uint8_t, std::size_t)>& body) const
{
    const auto objects = collect(memory, sides, region);
    if (!objects)
        return;
    const std::int64_t width = sides.canvasWidth();
    const std::int64_t height = sides.canvasHeight();
    for (const auto& object : *objects)
        for (const auto& layer : object.layers)
            for (std::int64_t row = 0; row < object.height; ++row)
                for (std::int64_t column = 0; column < object.width; ++column) {
                    const auto index = layer.coverage[static_cast<std::size_t>(row * object.width + column)];
                    const auto x = object.x + column;
                    const auto y = object.y + row;
                    // Index 0 is transparent. The bounds must be settled before the pixel offset
                    // is formed, since a box may reach over the canvas edge. The last test keeps
                    // core pixels for the core region and the remaining ones for the bands.
                    if (index == 0 || x < 0 || y < 0 || x >= width || y >= height
                        || insideCore(x, y, sides) != (region == Region::core))
                        continue;
                    const auto pixel = static_cast<std::size_t>(y * width + x);
                    // The comparison is strict: where the occlusion value is 2, layers of priority
                    // 0 and 1 show and one of priority 2 does not. A value of 0 hides them all.
                    if (layer.priority < (occlusion[pixel] & 0x7))
                        body(object, index, pixel);
                }
}

void ExtendedViewObjectPainter::paintBands(std::vector<std::uint8_t>& rgbx,
    std::span<const std::uint8_t> occlusion, prylcore::ExtendedViewSides sides, std::uint32_t bandLevel,
    const prylcore::MemorySnapshot& pictureMemory)
{
    const auto pixels = static_cast<std::size_t>(sides.canvasWidth() * sides.canvasHeight());
    // Buffers that do not match the canvas leave the picture untouched, which also keeps the pixel
    // offsets below in range.
    if (sides.isOff() || bandLevel == 0 || rgbx.size() != pixels * 4 || occlusion.size() != pixels)
        return;
    // The cap keeps a channel from being scaled above its full value. At half of fadeFrames, a
    // channel of 200 is written as 100.
    const auto level = std::min(bandLevel, prylcore::ExtendedViewFrame::fadeFrames);
    std::int64_t painted = 0;
    forEachPixel(pictureMemory, occlusion, sides, Region::bands,
        [&](const Placed& object, std::uint8_t index, std::size_t pixel) {
            const auto colour = object.palette[index];
            // The fourth byte of the pixel is left as it was.
            for (std::size_t channel = 0; channel < 3; ++channel)
                rgbx[pixel * 4 + channel] = static_cast<std::uint8_t>(
                    ((colour >> (8 * channel)) & 0xFF) * level / prylcore::ExtendedViewFrame::fadeFrames);
            // This counts writes, so a pixel covered by two objects adds two.
            ++painted;
        });
    if (!m_diagnostics)
        return;
    std::int64_t frames = 0;
    {
        // The lock covers the counter alone and is released before the diagnostics callback runs.
        const std::lock_guard guard(m_counterLock);
        frames = ++m_counter;
    }
    // The first line comes with the 60th counted frame. The core comparison is costly, as it
    // collects the objects again, and runs just for that frame.
    if (frames % diagnosticPeriod == 0)
        m_diagnostics(diagnosticLine(
            painted, bandLevel, coreAgreement(rgbx, occlusion, sides, pictureMemory), pictureMemory));
}

ExtendedViewObjectPainter::Agreement ExtendedViewObjectPainter::coreAgreement(
    std::span<const std::uint8_t> rgbx, std::span<const std::uint8_t> occlusion,
    prylcore::ExtendedViewSides sides, const prylcore::MemorySnapshot& pictureMemory) const
{
    const auto pixels = static_cast<std::size_t>(sides.canvasWidth() * sides.canvasHeight());
    if (rgbx.size() != pixels * 4 || occlusion.size() != pixels)
        return {};
    Agreement agreement;
    forEachPixel(pictureMemory, occlusion, sides, Region::core,
        [&](const Placed& object, std::uint8_t index, std::size_t pixel) {
            // Overlapping objects are each compared at the same pixel, and the covered one usually
            // differs from the picture. Fewer matches than comparisons therefore need not mean a
            // wrong position.
            ++agreement.compared;
            // Packs the three colour bytes in the same order as widened does, so the two values
            // can be compared directly.
            const std::uint32_t shown
                = rgbx[pixel * 4] | rgbx[pixel * 4 + 1] << 8 | rgbx[pixel * 4 + 2] << 16;
            if (object.palette[index] == shown)
                ++agreement.matched;
        });
    return agreement;
}

std::string ExtendedViewObjectPainter::diagnosticLine(std::int64_t painted, std::uint32_t bandLevel,
    Agreement agreement, const prylcore::MemorySnapshot& memory) const
{
    const auto& world = m_profile.world;
    // Unlike in collect, an offset that cannot be read does not end the work; it counts as zero
    // below, and the line is still written.
    const auto offsetX = readAt(memory, world.spriteCoordOffsetX, 2);
    const auto offsetY = readAt(memory, world.spriteCoordOffsetY, 2);
    std::ostringstream line;
    line << "extview-objects bandPixels=" << painted << " level=" << bandLevel
         << " core compared=" << agreement.compared << " matched=" << agreement.matched << " objects=";
    const char* separator = "";
    for (std::int64_t index = 0; index < Layout::count; ++index) {
        const auto object = world.objectEvents + static_cast<std::uint32_t>(index * Layout::stride);
        const auto head = readAt(memory, object, 2);
        const auto spriteId
            = readAt(memory, object + static_cast<std::uint32_t>(world.objectEvent.spriteId), 1);
        // Hidden and off-screen objects are listed too, so that their flags can be seen in the
        // line.
        if (!head || (u8(*head, 0) & 0x01) == 0 || !spriteId)
            continue;
        const auto sprite = readAt(memory,
            world.sprites
                + (*spriteId)[0] * static_cast<std::uint32_t>(GameProfile::WorldLayout::spriteStride),
            GameProfile::WorldLayout::spriteStride);
        if (!sprite)
            continue;
        const bool globalOffset = (u8(*sprite, 62) & 0x02) != 0;
        // These are positions on the game's own screen, without the band widths that collect adds.
        const auto x = s16(*sprite, 36) + s8(*sprite, 40) + s16(*sprite, 32)
            + (globalOffset && offsetX ? s16(*offsetX, 0) : 0);
        const auto y = s16(*sprite, 38) + s8(*sprite, 41) + s16(*sprite, 34)
            + (globalOffset && offsetY ? s16(*offsetY, 0) : 0);
        // An entry reads like "3:120,64 o40 s5 a0=80": the object's index and position, then its
        // second byte, the sprite flags and the sprite's byte 1, all three in hexadecimal without
        // leading zeros.
        line << separator << index << ':' << x << ',' << y << " o" << hex(u8(*head, 1)) << " s"
             << hex(u8(*sprite, 62)) << " a0=" << hex(u8(*sprite, 1));
        separator = " ";
    }
    return line.str();
}

} // namespace prylfeatures
