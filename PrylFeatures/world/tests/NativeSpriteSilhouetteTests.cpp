/*
 * Builds one sprite record with its animation, image and piece tables in emulated work RAM, asks
 * the decoder for its picture, and compares the returned layers with a picture computed here.
 * SpriteScene writes a complete, decodable sprite in its constructor; a test then changes a few
 * bytes and decodes again, so the scene's memory is the state that helpers and tests share.
 * tilesOf packs the expected picture into the hardware's tile order, while coverageOf and mirrored
 * derive other expected results from the same picture. The last test copies such a sprite into a
 * whole game world and checks the outline that NativeSprites gives for it.
 */
#include "PrylFeatures/world/NativeSpriteSilhouette.hpp"
#include "PrylFeatures/world/NativeSprites.hpp"

#include "WorldMemory.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

using prylfeatures::GameProfile;
using prylfeatures::NativeSpriteSilhouette::decode;
using prylfeatures::NativeSpriteSilhouette::Layer;
using Picture = std::vector<std::uint8_t>;

// High in work RAM, clear of every profile's records.
constexpr std::uint32_t spriteRecord = 0x0203E000;
// The tables sit at fixed, separate addresses, so a test can overwrite one entry without touching
// another. The tiles have 0x400 bytes before the piece tables begin: enough for the 512 bytes of a
// 32 x 32 sprite, but a 64 x 64 one would need 2048 and overwrite them.
constexpr std::uint32_t animations = 0x0203E100;
constexpr std::uint32_t commands = 0x0203E200;
constexpr std::uint32_t images = 0x0203E300;
constexpr std::uint32_t tiles = 0x0203E400;
constexpr std::uint32_t pieceTables = 0x0203E800;
constexpr std::uint32_t pieces = 0x0203E900;

// An asymmetric picture of palette indices with some transparent pixels.
Picture testPicture(std::int64_t width, std::int64_t height)
{
    // Each row starts two indices further on than the row above, so pixel (3, 1) is 3 + 2 = 5.
    // Index 0 is the transparent one: it falls at x = 0 in row 0 and at x = 14 in row 1. At 16 x
    // 32 the picture differs from its mirror image and from its upside-down copy, which the flip
    // test depends on.
    Picture picture(static_cast<std::size_t>(width * height));
    for (std::int64_t y = 0; y < height; ++y)
        for (std::int64_t x = 0; x < width; ++x)
            picture[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint8_t>((x + 2 * y) % 16);
    return picture;
}

// The handheld's 4-bit tiles of `picture`, row-major tiles, low nibble first.
std::vector<std::uint8_t> tilesOf(const Picture& picture, std::int64_t width, std::int64_t height)
{
    // Two pixels share a byte, and the bytes must start at zero because the loop ORs each nibble
    // in. Both sides have to be multiples of 8: with width 12, pixels (8, 0) and (0, 8) would both
    // land in tile 1.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width * height / 2));
    for (std::int64_t y = 0; y < height; ++y)
        for (std::int64_t x = 0; x < width; ++x) {
            // A tile takes 32 bytes, 4 for each of its rows. In a picture 16 wide, pixel (9, 9)
            // lies in tile 1 * 2 + 1 = 3, at byte 3 * 32 + 1 * 4 + 0 = 100. Its x is odd, so its
            // index 11 goes into the high nibble as 0xB0.
            const auto tile = (y / 8) * (width / 8) + x / 8;
            const auto at = static_cast<std::size_t>(tile * 32 + (y % 8) * 4 + (x % 8) / 2);
            const auto index = picture[static_cast<std::size_t>(y * width + x)];
            bytes[at] |= static_cast<std::uint8_t>(x % 2 == 0 ? index : index << 4);
        }
    return bytes;
}

// The expected result when the decoder is not asked for palette indices: 0 stays 0 and any other
// index becomes 1.
Picture coverageOf(const Picture& picture)
{
    Picture coverage;
    for (const auto index : picture)
        coverage.push_back(index == 0 ? 0 : 1);
    return coverage;
}

Picture mirrored(const Picture& picture, std::int64_t width)
{
    Picture result(picture.size());
    for (std::size_t at = 0; at < picture.size(); ++at) {
        const auto row = static_cast<std::int64_t>(at) / width;
        const auto column = static_cast<std::int64_t>(at) % width;
        // Only the column is reversed. At width 16, position 17 (row 1, column 1) takes the pixel
        // at 16 + 14 = 30.
        result[at] = picture[static_cast<std::size_t>(row * width + width - 1 - column)];
    }
    return result;
}

// A sprite record drawn from its centre, showing frame image 2 through animation 1, command 1, with
// graphics in work RAM.
struct SpriteScene {
    // The shape and size codes must stand for the same dimensions as width and height, since the
    // decoder refuses a mismatch. Shape 2 with size 2, for example, goes with 16 x 32.
    SpriteScene(std::uint8_t shape, std::uint8_t size, std::int64_t width, std::int64_t height)
        : width(width)
        , height(height)
        , picture(testPicture(width, height))
    {
        memory.put8(record + 1, static_cast<std::uint8_t>(shape << 6));
        memory.put8(record + 3, static_cast<std::uint8_t>(size << 6));
        // The sprite's own priority, 2, in bits 2 and 3. Layers get it unless pieces bring their
        // own.
        memory.put8(record + 5, 2 << 2);
        memory.put32(record + 8, animations);
        memory.put32(record + 12, images);
        // The offset from the sprite's position to its top left corner, stored as signed bytes: a
        // 16 x 32 sprite gets -8 and -16, written as 0xF8 and 0xF0.
        memory.put8(record + 40, static_cast<std::uint8_t>(-width / 2));
        memory.put8(record + 41, static_cast<std::uint8_t>(-height / 2));
        // Indices other than 0 make the decoder step into each table. Animation pointers and
        // commands take 4 bytes each, so entry 1 is at +4; image entries take 8, so image 2 is at
        // +16.
        memory.put8(record + 42, 1);
        memory.put8(record + 43, 1);
        // Bit 0 marks the record as in use. Bit 2, clear here, would hide the sprite.
        memory.put8(record + 62, 0x01);
        memory.put32(animations + 4, commands);
        memory.put16(commands + 4, 2);
        setImage(tiles, static_cast<std::uint16_t>(width * height / 2));
        const auto bytes = tilesOf(picture, width, height);
        memory.putBytes(tiles, bytes);
    }

    void setImage(std::uint32_t data, std::uint16_t byteSize)
    {
        // This changes the table entry alone; the graphics at `data` have to be written
        // separately. The byte size must match the whole sprite, which is 256 for 16 x 32.
        memory.put32(images + 16, data);
        memory.put16(images + 20, byteSize);
    }

    // Piece mode `mode` with table 3 listing `count` pieces.
    void setPieces(std::uint8_t mode, std::uint8_t count)
    {
        memory.put32(record + 24, pieceTables);
        // The mode fills the top two bits and the table number the low six, so mode 1 gives 0x43.
        // Table entries take 8 bytes: table 3 starts at +24 with its count and has its piece
        // pointer at +28.
        memory.put8(record + 66, static_cast<std::uint8_t>(mode << 6 | 3));
        memory.put8(pieceTables + 24, count);
        memory.put32(pieceTables + 28, pieces);
    }

    // Piece `index` at (x, y) from the sprite's centre.
    void setPiece(int index, std::int8_t x, std::int8_t y, std::uint8_t shape, std::uint8_t size,
        std::uint16_t tileOffset, std::uint8_t priority)
    {
        const auto at = pieces + static_cast<std::uint32_t>(index * 4);
        memory.put8(at, static_cast<std::uint8_t>(x));
        memory.put8(at + 1, static_cast<std::uint8_t>(y));
        // The shape is in bits 0-1, the size in bits 2-3, the first tile from bit 4 and the
        // priority in bits 14-15. Shape 0, size 1, tile 4 and priority 1 give 0x4044.
        memory.put16(
            at + 2, static_cast<std::uint16_t>(shape | size << 2 | tileOffset << 4 | priority << 14));
    }

    std::optional<std::vector<Layer>> decoded(bool paletteIndices = true, bool allowInvisible = false,
        std::optional<std::span<const std::uint8_t>> rom = std::nullopt,
        std::shared_ptr<const std::vector<std::uint8_t>> snapshotROM = nullptr) const
    {
        // The width and height are the members' values at the time of the call, so a test that
        // sets them after construction asks for a box the record no longer matches. With the
        // default arguments no cartridge image is supplied, which is enough while the graphics are
        // in work RAM.
        return decode(memory.snapshot(std::move(snapshotROM)), rom, record, width, height, paletteIndices,
            allowInvisible);
    }

    const std::uint32_t record = spriteRecord;
    std::int64_t width;
    std::int64_t height;
    Picture picture;
    worldtest::WorldMemory memory;
};

TEST(NativeSpriteSilhouette, KnowsTheHandheldsObjectSizes)
{
    using prylfeatures::NativeSpriteSilhouette::objectSize;
    using Size = std::pair<std::int64_t, std::int64_t>;
    // Shape 0 is square, 1 is wide and 2 is tall. Shape 3 has no dimensions, so the answer is
    // empty rather than a zero size.
    EXPECT_EQ(objectSize(0, 2), Size(32, 32));
    EXPECT_EQ(objectSize(1, 1), Size(32, 8));
    EXPECT_EQ(objectSize(2, 3), Size(32, 64));
    EXPECT_EQ(objectSize(3, 0), std::nullopt);
}

TEST(NativeSpriteSilhouette, DrawsTheCurrentFrameImagePixelByPixel)
{
    SpriteScene scene(2, 2, 16, 32);
    const auto indices = scene.decoded(true);
    ASSERT_TRUE(indices);
    EXPECT_EQ(*indices, (std::vector<Layer> { { scene.picture, 2 } }));
    const auto coverage = scene.decoded(false);
    ASSERT_TRUE(coverage);
    EXPECT_EQ(*coverage, (std::vector<Layer> { { coverageOf(scene.picture), 2 } }));
}

TEST(NativeSpriteSilhouette, MirrorsAFlippedSprite)
{
    SpriteScene scene(2, 2, 16, 32);
    // The size shares this byte with the flip bits and has to be written again, or the sprite
    // would be refused for its size instead of mirrored.
    scene.memory.put8(scene.record + 3, 2 << 6 | 0x10);
    const auto flipped = scene.decoded();
    ASSERT_TRUE(flipped);
    ASSERT_EQ(flipped->size(), 1u);
    EXPECT_EQ(flipped->front().coverage, mirrored(scene.picture, 16));
    EXPECT_NE(flipped->front().coverage, scene.picture);

    // Writing the whole byte also clears the horizontal flip, so now just the rows are reversed:
    // the first decoded row is row 31 of the picture.
    scene.memory.put8(scene.record + 3, 2 << 6 | 0x20);
    const auto upsideDown = scene.decoded();
    ASSERT_TRUE(upsideDown);
    Picture expected;
    for (std::int64_t row = 31; row >= 0; --row)
        expected.insert(
            expected.end(), scene.picture.begin() + row * 16, scene.picture.begin() + row * 16 + 16);
    EXPECT_EQ(upsideDown->front().coverage, expected);
}

TEST(NativeSpriteSilhouette, RefusesWhatItCannotDrawExactly)
{
    struct Case {
        const char* name;
        std::function<void(SpriteScene&)> change;
        // Needed by "not in use", whose 0x04 also sets the hidden bit. With hidden sprites
        // allowed, the missing in-use bit is what causes the refusal.
        bool allowInvisible = false;
    };
    // The affine, mosaic and 256 colour cases share a byte with the shape and write shape 2 again,
    // so that the added bit is the one difference.
    const Case cases[] = {
        { "width 12", [](SpriteScene& scene) { scene.width = 12; } },
        { "width 72", [](SpriteScene& scene) { scene.width = 72; } },
        { "height 0", [](SpriteScene& scene) { scene.height = 0; } },
        { "not in use", [](SpriteScene& scene) { scene.memory.put8(scene.record + 62, 0x04); }, true },
        { "hidden", [](SpriteScene& scene) { scene.memory.put8(scene.record + 62, 0x05); } },
        { "a tile sheet", [](SpriteScene& scene) { scene.memory.put8(scene.record + 63, 0x40); } },
        { "affine", [](SpriteScene& scene) { scene.memory.put8(scene.record + 1, 2 << 6 | 0x01); } },
        { "mosaic", [](SpriteScene& scene) { scene.memory.put8(scene.record + 1, 2 << 6 | 0x10); } },
        { "256 colours", [](SpriteScene& scene) { scene.memory.put8(scene.record + 1, 2 << 6 | 0x20); } },
        { "shape 3", [](SpriteScene& scene) { scene.memory.put8(scene.record + 1, 3 << 6); } },
        { "another size", [](SpriteScene& scene) { scene.memory.put8(scene.record + 3, 3 << 6); } },
        { "an end command", [](SpriteScene& scene) { scene.memory.put16(commands + 4, 0xFFFE); } },
        { "a jump command", [](SpriteScene& scene) { scene.memory.put16(commands + 4, 0xFFFF); } },
        { "image index 256", [](SpriteScene& scene) { scene.memory.put16(commands + 4, 0x100); } },
        { "an image of another size", [](SpriteScene& scene) { scene.setImage(tiles, 128); } },
        { "an unreadable animation table",
            [](SpriteScene& scene) { scene.memory.put32(scene.record + 8, 0x04000000); } },
        { "piece mode 3", [](SpriteScene& scene) { scene.setPieces(3, 1); } },
        { "33 pieces", [](SpriteScene& scene) { scene.setPieces(1, 33); } },
        { "a piece left of the box",
            [](SpriteScene& scene) {
                scene.setPieces(1, 1);
                // The box runs from -8 to 8 across, so a piece starting at -9 sticks out by one
                // pixel.
                scene.setPiece(0, -9, -16, 2, 2, 0, 0);
            } },
        { "a piece below the box",
            [](SpriteScene& scene) {
                scene.setPieces(1, 1);
                // A piece 32 high that starts at 1 ends at 33, well past the box's lower edge at
                // 16.
                scene.setPiece(0, -8, 1, 2, 2, 0, 0);
            } },
        { "a piece beyond the tile data",
            [](SpriteScene& scene) {
                scene.setPieces(1, 1);
                // A 16 x 32 piece uses eight tiles. Starting at tile 1 it needs tile 8, but the
                // image holds tiles 0 to 7.
                scene.setPiece(0, -8, -16, 2, 2, 1, 0);
            } },
        { "a piece of shape 3",
            [](SpriteScene& scene) {
                scene.setPieces(1, 1);
                scene.setPiece(0, -8, -16, 3, 0, 0, 0);
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scene keeps one case's change out of the next. Decoding once before the change
        // shows that the starting sprite is accepted, so the empty result afterwards comes from
        // the change.
        SpriteScene scene(2, 2, 16, 32);
        ASSERT_TRUE(scene.decoded(true, c.allowInvisible));
        c.change(scene);
        EXPECT_EQ(scene.decoded(true, c.allowInvisible), std::nullopt);
    }
}

TEST(NativeSpriteSilhouette, DecodesAHiddenSpriteOnlyWhenAllowed)
{
    SpriteScene scene(0, 2, 32, 32);
    scene.memory.put8(scene.record + 62, 0x05);
    EXPECT_FALSE(scene.decoded(true, false));
    const auto layers = scene.decoded(true, true);
    ASSERT_TRUE(layers);
    EXPECT_EQ(layers->front().coverage, scene.picture);
    // Allowing hidden sprites does not relax the size check: the record is 32 x 32, and a 32 x 16
    // box is still refused.
    EXPECT_FALSE(decode(scene.memory.snapshot(), std::nullopt, scene.record, 32, 16, true, true));
}

TEST(NativeSpriteSilhouette, SplitsPiecesIntoLayersByPriority)
{
    // Two 16 x 16 halves of a 16 x 32 sprite: tiles 0-3 the top, 4-7 the bottom.
    struct Case {
        const char* name;
        std::uint8_t mode;
        std::uint8_t topPriority;
        std::uint8_t bottomPriority;
        std::vector<std::int64_t> priorities;
    };
    // Layers come in ascending order of priority, not in the order of the pieces: the top piece is
    // listed first with priority 2, yet the result is 1, 2. Equal priorities share a layer. Mode 2
    // ignores the pieces' priorities and uses the sprite's own 2.
    const Case cases[] = {
        { "own priorities", 1, 2, 1, { 1, 2 } },
        { "one priority", 1, 3, 3, { 3 } },
        { "the sprite's priority", 2, 0, 1, { 2 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpriteScene scene(2, 2, 16, 32);
        // The halves in the tile order of a 16-wide piece: the sprite's own tiles already are.
        scene.setPieces(c.mode, 2);
        scene.setPiece(0, -8, -16, 0, 1, 0, c.topPriority);
        scene.setPiece(1, -8, 0, 0, 1, 4, c.bottomPriority);
        const auto layers = scene.decoded();
        ASSERT_TRUE(layers);
        std::vector<std::int64_t> priorities;
        Picture merged(scene.picture.size());
        for (const auto& layer : *layers) {
            priorities.push_back(layer.priority);
            ASSERT_EQ(layer.coverage.size(), scene.picture.size());
            for (std::size_t at = 0; at < merged.size(); ++at)
                merged[at] |= layer.coverage[at];
        }
        EXPECT_EQ(priorities, c.priorities);
        EXPECT_EQ(merged, scene.picture);
        if (c.priorities.size() == 2) {
            const Picture top(scene.picture.begin(), scene.picture.begin() + 256);
            // The first 256 pixels are the upper 16 rows. The top piece has priority 2 and so is
            // in the last layer; the first layer holds the bottom piece and must be blank here.
            EXPECT_EQ(Picture(layers->back().coverage.begin(), layers->back().coverage.begin() + 256), top);
            EXPECT_EQ(Picture(layers->front().coverage.begin(), layers->front().coverage.begin() + 256),
                Picture(256, 0));
        }
    }
}

TEST(NativeSpriteSilhouette, ReadsItsPieceTables)
{
    SpriteScene scene(2, 2, 16, 32);
    // An empty piece list still counts as decoded: the result is one blank layer of 16 * 32 = 512
    // pixels with the sprite's priority, not a refusal.
    scene.setPieces(1, 0);
    EXPECT_EQ(scene.decoded(), (std::vector<Layer> { { Picture(512, 0), 2 } }));

    // A null table pointer makes the decoder draw the sprite whole, as if it had no pieces. The
    // null piece pointer below has the same effect, although its count says 3.
    scene.memory.put32(scene.record + 24, 0);
    EXPECT_EQ(scene.decoded(), (std::vector<Layer> { { scene.picture, 2 } }));

    scene.setPieces(1, 3);
    scene.memory.put32(pieceTables + 28, 0);
    EXPECT_EQ(scene.decoded(), (std::vector<Layer> { { scene.picture, 2 } }));

    // 32 pieces of 8 x 16 each redraw the left column; the last one wins.
    scene.setPieces(1, 32);
    for (int index = 0; index < 32; ++index)
        scene.setPiece(index, -8, static_cast<std::int8_t>(-16 + (index % 2) * 16), 2, 0, 0, 1);
    const auto layers = scene.decoded();
    ASSERT_TRUE(layers);
    ASSERT_EQ(layers->size(), 1u);
    EXPECT_EQ(layers->front().priority, 1);
    // Tiles 0 and 1 of the image are the top-left 16 x 8 strip, laid out as an 8 x 16 piece.
    EXPECT_EQ(layers->front().coverage[1], scene.picture[1]);
    // A piece 8 wide puts tile 1 beneath tile 0, so row 8, column 1 shows pixel 9 of the picture's
    // first row. Row 16 starts the lower piece with tile 0 again, and column 8 lies outside the
    // pieces.
    EXPECT_EQ(layers->front().coverage[8 * 16 + 1], scene.picture[9]);
    EXPECT_EQ(layers->front().coverage[16 * 16 + 1], scene.picture[1]);
    EXPECT_EQ(layers->front().coverage[8], 0);
}

TEST(NativeSpriteSilhouette, ReadsCartridgeGraphicsFromTheGivenImageOrTheSnapshot)
{
    SpriteScene scene(2, 2, 16, 32);
    const auto bytes = tilesOf(scene.picture, 16, 32);
    std::vector<std::uint8_t> rom(0x1000);
    std::copy(bytes.begin(), bytes.end(), rom.begin() + 0x800);
    // Cartridge addresses start at 0x08000000, so this one means offset 0x800 in the image. The
    // tiles in work RAM are blanked below, so a matching picture must have come from the cartridge
    // bytes.
    scene.setImage(0x08000800, 256);
    scene.memory.putBytes(tiles, std::vector<std::uint8_t>(256, 0));

    const auto fromImage = scene.decoded(true, false, std::span<const std::uint8_t>(rom));
    ASSERT_TRUE(fromImage);
    EXPECT_EQ(fromImage->front().coverage, scene.picture);

    auto snapshotROM = std::make_shared<const std::vector<std::uint8_t>>(rom);
    const auto fromSnapshot = scene.decoded(true, false, std::nullopt, snapshotROM);
    ASSERT_TRUE(fromSnapshot);
    EXPECT_EQ(fromSnapshot->front().coverage, scene.picture);

    // A given image is never replaced by the snapshot's copy.
    const std::vector<std::uint8_t> shortImage(0x8FF);
    EXPECT_FALSE(scene.decoded(true, false, std::span<const std::uint8_t>(shortImage), snapshotROM));
    // One byte more than the 32 MiB a cartridge can address. The graphics are at the right offset,
    // so the size is the reason for the refusal.
    std::vector<std::uint8_t> oversized(32 * 1024 * 1024 + 1);
    std::copy(rom.begin(), rom.end(), oversized.begin());
    EXPECT_FALSE(scene.decoded(true, false, std::span<const std::uint8_t>(oversized), snapshotROM));
    EXPECT_FALSE(scene.decoded(true, false, std::nullopt, nullptr));
}

// An object whose sprite is the scene's sprite 7, standing on the screen.
void placeObject(worldtest::WorldScene& scene, const SpriteScene& sprite)
{
    const auto& profile = scene.profile();
    const auto object = profile.world.objectEvents + 2 * 36u;
    scene.memory().put8(object, 0x01);
    scene.memory().put8(object + static_cast<std::uint32_t>(profile.world.objectEvent.spriteId), 7);
    const auto record = profile.world.sprites + 7 * 68u;
    for (std::uint32_t offset = 0; offset < 68; ++offset)
        scene.memory().put8(record + offset, sprite.memory.get8(sprite.record + offset));
    // The position has to be written after the copy, which would otherwise overwrite it.
    scene.memory().put16(record + 32, 100);
    scene.memory().put16(record + 34, 60);
    // These words lead the decoder from the animation to the command, then to the image's address
    // and size. Both memories use the same addresses, so the copied pointers need no adjustment.
    for (const auto address : { animations + 4, commands + 4, images + 16, images + 20 })
        scene.memory().put32(address, sprite.memory.snapshot().read32(address));
    for (std::uint32_t offset = 0; offset < 256; ++offset)
        scene.memory().put8(tiles + offset, sprite.memory.get8(tiles + offset));
}

TEST(NativeSprites, OutlinesTheGamesObjectsWhereTheirGraphicsDecode)
{
    for (const auto* profile : GameProfile::verified()) {
        SCOPED_TRACE(profile->name);
        const prylfeatures::NativeSprites sprites(*profile);
        // Sprite 40 for the player keeps it apart from sprite 7, which placeObject overwrites.
        worldtest::WorldScene scene(*profile, { .spriteId = 40 });
        SpriteScene sprite(2, 2, 16, 32);
        // This must come before placeObject, which copies the record. Priority 1 differs from the
        // scene's usual 2.
        sprite.memory.put8(sprite.record + 5, 1 << 2);
        placeObject(scene, sprite);

        const auto objects = sprites.nativeObjects(scene.memory().snapshot(), false, std::nullopt);
        ASSERT_EQ(objects.size(), 1u);
        // The corner is the position plus the offset in the record: 100 - 8 = 92 and 60 - 16 = 44.
        EXPECT_EQ(objects[0].x(), 92);
        EXPECT_EQ(objects[0].y(), 44);
        EXPECT_EQ(objects[0].priority(), 1);
        EXPECT_EQ(objects[0].coverage(), coverageOf(sprite.picture));

        // Graphics that cannot be decoded leave the rectangle.
        scene.memory().put16(commands + 4, 0xFFFF);
        const auto plain = sprites.nativeObjects(scene.memory().snapshot(), false, std::nullopt);
        ASSERT_EQ(plain.size(), 1u);
        // The object stays in the list with its size, and the missing coverage tells the caller to
        // use the full rectangle.
        EXPECT_EQ(plain[0].coverage(), std::nullopt);
        EXPECT_EQ(plain[0].width(), 16);
        EXPECT_EQ(plain[0].height(), 32);
    }
}

} // namespace
