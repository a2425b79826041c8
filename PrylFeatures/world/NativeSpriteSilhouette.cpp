/*
 * Rebuilds a sprite's pixels from its record in memory. decode checks the record, frameImage
 * follows its animation pointers to the tile data, parts splits the sprite into placed pieces, and
 * decode then paints each piece into a coverage buffer for its priority. parts proves that every
 * piece fits both the frame box and the tile data, and the painting loops rely on that instead of
 * checking again. No state is kept between calls.
 */
#include "PrylFeatures/world/NativeSpriteSilhouette.hpp"

#include "PrylFeatures/world/WorldRAMReader.hpp"

#include <array>
#include <exception>
#include <map>

namespace prylfeatures::NativeSpriteSilhouette {

namespace {

constexpr std::int64_t recordSize = 68;
// The largest tile data requested here is a 64 x 64 frame, 2048 bytes, so the limit only stops
// malformed requests.
constexpr std::int64_t longestRead = 4096;
constexpr std::uint64_t cartridgeStart = 0x08000000;
constexpr std::uint64_t cartridgeLast = 0x09FFFFFF;
constexpr std::size_t largestCartridge = 32 * 1024 * 1024;
// One tile is 8 x 8 pixels at 4 bits each.
constexpr std::int64_t tileBytes = 32;
constexpr std::uint8_t mostPieces = 32;
constexpr std::uint8_t pieceModeInvalid = 3;
constexpr std::uint8_t pieceModeSpritePriority = 2;

// Indexed by shape, then size: shape 1 with size 2 is 32 wide here and 16 high in the table below.
constexpr std::array<std::array<std::int64_t, 4>, 3> widths { {
    { 8, 16, 32, 64 },
    { 16, 32, 32, 64 },
    { 8, 8, 16, 32 },
} };
constexpr std::array<std::array<std::int64_t, 4>, 3> heights { {
    { 8, 16, 32, 64 },
    { 8, 8, 16, 32 },
    { 16, 32, 32, 64 },
} };

// One hardware object of the sprite, placed inside the frame box.
struct Part {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    // Counted in tiles from the start of the frame image, not in bytes.
    std::int64_t tileOffset = 0;
    std::int64_t priority = 0;
};

// Whole tiles only, up to the largest object side. This runs before any memory is read, and decode
// later demands an exact match with the record's own size.
bool frameSide(std::int64_t side)
{
    return side >= 8 && side <= 64 && side % 8 == 0;
}

// A short read and a thrown std::exception both become an empty result, so callers can index the
// returned bytes up to count.
std::optional<WorldBytes> fromMemory(
    const prylcore::MemorySnapshot& memory, std::uint32_t address, std::int64_t count)
{
    try {
        auto bytes = memory.readBytes(address, count);
        if (static_cast<std::int64_t>(bytes.size()) == count)
            return bytes;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// Bounded reads that follow the record's pointers into RAM or the cartridge image.
class PointerReader {
public:
    PointerReader(const prylcore::MemorySnapshot& memory, std::optional<std::span<const std::uint8_t>> rom)
        : m_memory(memory)
        , m_rom(rom)
    {
    }

    std::optional<WorldBytes> read(std::uint32_t base, std::uint64_t offset, std::int64_t count) const
    {
        // Added in 64 bits so the sum cannot wrap: 0xFFFFFFF0 plus 0x20 gives 0x100000010 and is
        // refused, where 32 bits would give the low address 0x10.
        const std::uint64_t address = std::uint64_t { base } + offset;
        if (count < 1 || count > longestRead || address > 0xFFFFFFFF)
            return std::nullopt;
        if (address >= cartridgeStart && address <= cartridgeLast && m_rom) {
            const auto start = address - cartridgeStart;
            // The whole range must lie inside the image. A read past its end fails and does not
            // fall back to the snapshot.
            if (m_rom->size() > largestCartridge || start + static_cast<std::uint64_t>(count) > m_rom->size())
                return std::nullopt;
            const auto bytes = m_rom->subspan(start, static_cast<std::size_t>(count));
            return WorldBytes(bytes.begin(), bytes.end());
        }
        return fromMemory(m_memory, static_cast<std::uint32_t>(address), count);
    }

private:
    const prylcore::MemorySnapshot& m_memory;
    std::optional<std::span<const std::uint8_t>> m_rom;
};

// The tile data of the frame image the sprite's current animation command shows.
std::optional<WorldBytes> frameImage(
    const PointerReader& reader, const WorldBytes& record, std::int64_t width, std::int64_t height)
{
    // Three tables are followed in turn. With animation 2, command 5 and image 3, this reads the
    // pointer at offset 8 of the first table, then the command at offset 20, then the image entry
    // at offset 24.
    const auto commands = reader.read(u32(record, 8), u8(record, 42) * 4ULL, 4);
    if (!commands)
        return std::nullopt;
    const auto command = reader.read(u32(*commands, 0), u8(record, 43) * 4ULL, 4);
    // Jumps, loops and ends carry values of 256 and more.
    if (!command || u8(*command, 1) != 0)
        return std::nullopt;
    const auto image = reader.read(u32(record, 12), u8(*command, 0) * 8ULL, 8);
    // Two pixels share a byte, so a 16 x 32 frame must be listed with exactly 256 bytes. Any other
    // size means the entry does not describe this frame.
    const auto byteSize = width * height / 2;
    if (!image || u16(*image, 4) != byteSize)
        return std::nullopt;
    return reader.read(u32(*image, 0), 0, byteSize);
}

// The pieces of the sprite in drawing order, or nothing when one of them does not fit.
std::optional<std::vector<Part>> parts(const PointerReader& reader, const WorldBytes& record,
    std::int64_t width, std::int64_t height, std::int64_t tileDataBytes)
{
    // The top two bits of byte 66 choose the mode and the low six the table entry. decode has
    // already refused mode 3.
    const auto mode = u8(record, 66) >> 6;
    const auto spritePriority = (u8(record, 5) >> 2) & 0x3;
    const std::vector<Part> whole { { 0, 0, width, height, 0, spritePriority } };
    const auto tables = u32(record, 24);
    if (mode == 0 || tables == 0)
        return whole;
    const auto table = reader.read(tables, (u8(record, 66) & 0x3F) * 8ULL, 8);
    if (!table)
        return std::nullopt;
    const auto count = u8(*table, 0);
    if (count > mostPieces)
        return std::nullopt;
    // Tested before the count: an entry without a piece list means the undivided sprite, even if
    // its count is 0. Only a count of 0 with a list means that nothing is drawn.
    if (u32(*table, 4) == 0)
        return whole;
    if (count == 0)
        return std::vector<Part> {};
    const auto pieces = reader.read(u32(*table, 4), 0, count * 4);
    if (!pieces)
        return std::nullopt;
    const bool flipX = (u8(record, 3) & 0x10) != 0;
    const bool flipY = (u8(record, 3) & 0x20) != 0;
    std::vector<Part> result;
    for (std::int64_t index = 0; index < count; ++index) {
        // Each piece takes four bytes: signed x, signed y, then 16 bits holding shape (0-1), size
        // (2-3), tile offset (4-13) and priority (14-15).
        const auto attributes = u16(*pieces, index * 4 + 2);
        const auto size = objectSize(attributes & 0x3, (attributes >> 2) & 0x3);
        if (!size)
            return std::nullopt;
        const auto [pieceWidth, pieceHeight] = *size;
        auto x = s8(*pieces, index * 4);
        auto y = s8(*pieces, index * 4 + 1);
        // Mirrors the piece about the sprite's origin: 16 pixels wide at -32, it covers -32 to -17
        // and moves to 16. Its pixels are mirrored separately in decode.
        if (flipX)
            x = -x - pieceWidth;
        if (flipY)
            y = -y - pieceHeight;
        // Moves the origin to the box's corner. With -16 in byte 40, a piece at -16 lands at 0 and
        // one at 0 lands at 16.
        x -= s8(record, 40);
        y -= s8(record, 41);
        const std::int64_t tileOffset = (attributes >> 4) & 0x3FF;
        // A 32 x 32 frame holds 16 tiles, so a 16 x 16 piece, which needs four, may start at tile
        // 12 but not at 13. One bad piece rejects the whole sprite.
        if (x < 0 || y < 0 || x + pieceWidth > width || y + pieceHeight > height
            || (tileOffset + (pieceWidth / 8) * (pieceHeight / 8)) * tileBytes > tileDataBytes)
            return std::nullopt;
        const auto priority = mode == pieceModeSpritePriority ? spritePriority : attributes >> 14;
        result.push_back({ x, y, pieceWidth, pieceHeight, tileOffset, priority });
    }
    return result;
}

} // namespace

std::optional<std::pair<std::int64_t, std::int64_t>> objectSize(std::int64_t shape, std::int64_t size)
{
    if (shape < 0 || shape >= static_cast<std::int64_t>(widths.size()) || size < 0 || size >= 4)
        return std::nullopt;
    return std::pair { widths[shape][size], heights[shape][size] };
}

std::optional<std::vector<Layer>> decode(const prylcore::MemorySnapshot& memory,
    std::optional<std::span<const std::uint8_t>> rom, std::uint32_t address, std::int64_t width,
    std::int64_t height, bool paletteIndices, bool allowInvisible)
{
    if (!frameSide(width) || !frameSide(height))
        return std::nullopt;
    const auto record = fromMemory(memory, address, recordSize);
    if (!record)
        return std::nullopt;
    const auto flags = u8(*record, 62);
    // Bit 0 of byte 62 must be set. Bit 2 marks the sprite invisible and is tolerated only when
    // the caller allows it.
    if ((flags & 0x1) == 0 || (!allowInvisible && (flags & 0x4) != 0) || (u8(*record, 63) & 0x40) != 0)
        return std::nullopt;
    // Affine, blended, windowed, mosaic and 256-colour sprites are not drawn as plain tiles.
    const auto attribute0 = u8(*record, 1);
    if ((attribute0 & 0x3F) != 0
        || objectSize(attribute0 >> 6, u8(*record, 3) >> 6) != std::pair { width, height })
        return std::nullopt;
    const PointerReader reader(memory, rom);
    const auto tiles = frameImage(reader, *record, width, height);
    if (!tiles || u8(*record, 66) >> 6 == pieceModeInvalid)
        return std::nullopt;
    const auto pieces = parts(reader, *record, width, height, static_cast<std::int64_t>(tiles->size()));
    if (!pieces)
        return std::nullopt;

    const bool flipX = (u8(*record, 3) & 0x10) != 0;
    const bool flipY = (u8(*record, 3) & 0x20) != 0;
    // The ordered map yields the layers by ascending priority. Pieces of equal priority share a
    // buffer, where a later opaque pixel replaces an earlier one.
    std::map<std::int64_t, std::vector<std::uint8_t>> layers;
    for (const auto& piece : *pieces) {
        auto& coverage = layers[piece.priority];
        coverage.resize(static_cast<std::size_t>(width * height));
        const auto tilesPerRow = piece.width / 8;
        for (std::int64_t row = 0; row < piece.height; ++row) {
            const auto sourceRow = flipY ? piece.height - 1 - row : row;
            for (std::int64_t column = 0; column < piece.width; ++column) {
                const auto sourceColumn = flipX ? piece.width - 1 - column : column;
                // In a 16 x 16 piece, source column 10 and row 9 fall in its fourth tile (offset +
                // 3), at byte 5 of that tile.
                const auto tile = piece.tileOffset + (sourceRow / 8) * tilesPerRow + sourceColumn / 8;
                const auto byte = u8(*tiles, tile * tileBytes + (sourceRow % 8) * 4 + (sourceColumn % 8) / 2);
                // The left pixel of each pair is in the low four bits.
                const auto index = sourceColumn % 2 == 0 ? byte & 0xF : byte >> 4;
                if (index != 0)
                    coverage[static_cast<std::size_t>((piece.y + row) * width + piece.x + column)]
                        = paletteIndices ? static_cast<std::uint8_t>(index) : 1;
            }
        }
    }
    // A sprite without pieces still gets one blank layer, so a successful result is never empty
    // and differs from a failure.
    if (layers.empty())
        layers[(u8(*record, 5) >> 2) & 0x3].resize(static_cast<std::size_t>(width * height));
    std::vector<Layer> result;
    for (auto& [priority, coverage] : layers)
        result.push_back({ std::move(coverage), priority });
    return result;
}

} // namespace prylfeatures::NativeSpriteSilhouette
