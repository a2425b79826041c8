/*
 * Builds a repeatable world scene from a running test cartridge and hands it out as renderer
 * input. The constructor does the capturing: it loads the art from the ROM, writes the game state
 * into work RAM, runs one frame and copies what it needs out of that frame's packet. The other
 * methods combine those stored copies with fixed players, so the time passed in is what changes
 * between two inputs of the same scene. Bridge errors become exceptions through one helper.
 */
#include "PrylWorld/tests/GoldenScene.hpp"

#include "PrylWorld/tests/CartridgeWorld.hpp"

#include <cstring>
#include <stdexcept>

namespace prylworld::testing {
namespace {

// Where the scene keeps the game's overworld state in on-board work RAM, clear of the cartridge's own
// variables: player x and y (16 bits each), map group, map number, facing and graphics id (a byte each),
// the player sprite's 16 colours and the current map's 28 header bytes.
constexpr std::uint32_t stateAddress = 0x0203F000;
// Two 16-bit coordinates and four single bytes fill the first 8 bytes. The 16 colours take 32
// more, so the header starts at 40 and the block ends at 68.
constexpr std::size_t paletteOffset = 8;
constexpr std::size_t headerOffset = paletteOffset + 32;
constexpr std::size_t stateSize = headerOffset + tables::mapHeaderSize;
constexpr std::uint32_t ewramBase = 0x02000000;
constexpr std::uint32_t iwramBase = 0x03000000;
constexpr int framesBeforeTheScene = 30;
constexpr std::int64_t localFacing = 2;

constexpr double firstFrame = 10.0;
constexpr double secondFrame = 10.1;

const FollowerAppearance bulbasaur { 1, 0, false, false };
const FollowerAppearance ivysaur { 2, 0, false, false };

// Throwing from the constructor still frees the core, because handle_ is already a complete member
// by then.
void check(VeskResult result, const char* call)
{
    if (result != VESK_RESULT_OK)
        throw std::runtime_error(std::string(call) + " failed: " + vesk_result_string(result));
}

// Packs red into the low five bits, then green, then blue. Nothing is masked, so each part must be
// 0 to 31 or it spills into the next: bgr(2, 8, 4) is 2 + 256 + 4096 = 0x1102.
std::uint16_t bgr(int r, int g, int b)
{
    return static_cast<std::uint16_t>(r | g << 5 | b << 10);
}

// A round creature: outline 1, body 2, belly 3, eyes 4; it bobs a pixel on alternate frames.
FollowerSpriteBook::Sheet creature(std::vector<std::uint16_t> palette)
{
    // The callers give five colours; the rest of the 16 are filled with 0.
    palette.resize(16, 0);
    std::vector<std::vector<std::uint8_t>> frames;
    for (int frame = 0; frame < 6; ++frame) {
        std::vector<std::uint8_t> pixels(32 * 32, 0);
        const int cy = 20 + frame % 2;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                // Squared distance from the centre avoids a root: up to 81 is the body, radius 9,
                // and up to 110 the outline. Ten pixels below the centre gives 100, an outline
                // pixel, which on the lower frames with cy 21 is row 31, the last one.
                const int d = (x - 16) * (x - 16) + (y - cy) * (y - cy);
                auto& pixel = pixels[static_cast<std::size_t>(y * 32 + x)];
                if (d <= 81)
                    pixel = y > cy + 2 ? 3 : 2;
                else if (d <= 110)
                    pixel = 1;
                // The eyes come last because they overwrite body pixels.
                if ((x == 12 || x == 20) && (y == cy - 3 || y == cy - 2))
                    pixel = 4;
            }
        frames.push_back(std::move(pixels));
    }
    return FollowerSpriteBook::Sheet(32, 32, std::move(frames), std::move(palette));
}

// Fills in the place and the overworld flag only; callers add the avatar or gender and the
// follower.
PrylPresence standingAt(
    std::int64_t mapGroup, std::int64_t mapNum, std::int64_t x, std::int64_t y, std::int64_t facing)
{
    PrylPresence presence;
    presence.mapGroup = mapGroup;
    presence.mapNum = mapNum;
    presence.x = x;
    presence.y = y;
    presence.facing = facing;
    presence.inOverworld = true;
    return presence;
}

} // namespace

// The order of the steps matters: the art needs the ROM, the state needs the art's palette and the
// ROM's map header, and the snapshot needs the frame that runs after the state is written.
GoldenScene::GoldenScene()
{
    const std::vector<std::uint8_t> image
        = veskcore::testcartridge::readImage(veskcore::testcartridge::imagePath);
    const std::vector<std::uint8_t> save(veskcore::testcartridge::saveSize, 0xFF);
    handle_.reset(vesk_core_create());
    if (!handle_)
        throw std::runtime_error("vesk_core_create failed");
    check(vesk_core_load(handle_.get(), image.data(), image.size(), save.data(), save.size()),
        "vesk_core_load");
    for (int frame = 0; frame < framesBeforeTheScene; ++frame)
        runFrame();

    // The ROM as the emulator loaded it.
    std::vector<std::uint8_t> loaded(image.size());
    check(vesk_core_read_memory(handle_.get(), WorldROM::base, loaded.data(), loaded.size()),
        "reading the ROM");
    rom_.emplace(std::move(loaded));
    auto art = WorldArt::load(*rom_, cartridgeArt());
    if (!art || !art->eachCharacter())
        throw std::runtime_error("the cartridge's avatar art does not load");
    art_ = std::make_unique<WorldArt>(std::move(*art));

    // The state the game would hold: the boy in his own colours on the town's map.
    std::vector<std::uint8_t> state(stateSize, 0);
    // Stores the low byte first, matching get16 below: 0x1102 becomes 02 11.
    const auto put16 = [&state](std::size_t offset, std::uint16_t value) {
        state[offset] = static_cast<std::uint8_t>(value);
        state[offset + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    put16(0, localX);
    put16(2, localY);
    state[4] = 0;
    state[5] = 0;
    state[6] = localFacing;
    state[7] = tables::boyId;
    const auto& boy = art_->eachCharacter()->look(tables::boyId)->sheet.basePalette;
    for (std::size_t j = 0; j < boy.size(); ++j)
        put16(paletteOffset + 2 * j, boy[j]);
    const auto header = rom_->read(tables::townHeader, tables::mapHeaderSize);
    if (!header)
        throw std::runtime_error("the town's map header is not in the ROM");
    std::copy(header->begin(), header->end(), state.begin() + headerOffset);
    check(vesk_core_write_memory(handle_.get(), stateAddress, state.data(), state.size()),
        "writing the scene's state");
    // The state must be in memory before this frame runs, since the packet borrowed next is where
    // it is read back from.
    runFrame();

    // Everything below comes from the frame the emulator just finished.
    const VeskFramePacket* frame = nullptr;
    check(vesk_core_borrow_frame(handle_.get(), &frame), "vesk_core_borrow_frame");
    if (!frame->occlusion_valid)
        throw std::runtime_error("the frame has no occlusion map");
    // This points into the borrowed packet, 0x3F000 bytes into work RAM. All reads through it end
    // within the constructor, and no other frame runs before that.
    const std::uint8_t* held = frame->ewram + (stateAddress - ewramBase);
    const auto get16 = [held](std::size_t offset) {
        return static_cast<std::uint16_t>(held[offset] | held[offset + 1] << 8);
    };
    std::uint32_t frameCounter = 0;
    // Copying the bytes avoids reading a 32-bit value through a byte pointer that may not be
    // aligned for it.
    std::memcpy(&frameCounter, frame->iwram + (veskcore::testcartridge::frameCounterAddress - iwramBase),
        sizeof frameCounter);

    snapshot_.complete = true;
    snapshot_.saveBlockValid = true;
    snapshot_.isOverworld = true;
    snapshot_.frameCounter = frameCounter;
    snapshot_.playerX = get16(0);
    snapshot_.playerY = get16(2);
    snapshot_.mapGroup = held[4];
    snapshot_.mapNum = held[5];
    snapshot_.playerFacing = held[6];
    snapshot_.playerGraphicsId = held[7];
    // The flag is true for entry 0 alone, the index that sprites on this platform leave
    // transparent.
    for (std::size_t j = 0; j < 16; ++j)
        snapshot_.playerPalette.push_back(PrylSpriteSheet::colour(get16(paletteOffset + 2 * j), j == 0));
    // The map and the picture are copied because the scene goes on using them after the borrowed
    // packet.
    occlusion_.assign(frame->occlusion, frame->occlusion + sizeof frame->occlusion);
    picture.assign(frame->pixels, frame->pixels + sizeof frame->pixels);

    auto atlas = MapAtlas::make(*rom_, cartridgeAtlasRules());
    if (!atlas)
        throw std::runtime_error("the map atlas cannot read the cartridge");
    // The first learn call searches at any time value, so 0 will do. Should it fail to find the
    // table, the neighbourhood stays empty and the check below throws.
    atlas->learn(
        std::span(held + headerOffset, tables::mapHeaderSize), snapshot_.mapGroup, snapshot_.mapNum, 0);
    neighbourhood_ = atlas->neighbourhood(snapshot_.mapGroup, snapshot_.mapNum);
    if (!neighbourhood_)
        throw std::runtime_error("the town's neighbourhood is not found");

    std::map<FollowerAppearance, FollowerSpriteBook::Sheet> sheets;
    sheets.emplace(bulbasaur, creature({ 0, bgr(2, 8, 4), bgr(8, 24, 14), bgr(24, 30, 20), bgr(31, 4, 4) }));
    sheets.emplace(ivysaur, creature({ 0, bgr(10, 2, 12), bgr(22, 10, 26), bgr(30, 22, 31), bgr(2, 2, 2) }));
    followers_ = std::make_unique<FollowerSpriteBook>(std::move(sheets));

    // A fixed figure stands facing south: it gets the girl's sheet with a visible frame there.
    PrylSpriteSheet figure = art_->eachCharacter()->look(std::nullopt, 1)->sheet;
    // The sheet was copied out of the art, so replacing its frame 0 leaves the art's own sheet as
    // it was.
    figure.frames.at(0) = figure.frames.at(4);
    actors_.emplace_back(0, 0, 4, 30, "POST", std::move(figure), 160.0);
}

// The bridge wants the address of the handle; this is the address of the parameter, a copy, so the
// unique_ptr's own pointer is not touched.
void GoldenScene::Destroy::operator()(VeskCore* handle) const
{
    vesk_core_destroy(&handle);
}

// Advances the core only. The snapshot, occlusion and picture keep the frame the constructor
// captured.
void GoldenScene::runFrame()
{
    check(vesk_core_run_frame(handle_.get()), "vesk_core_run_frame");
}

WorldRenderer GoldenScene::renderer(WorldRenderer::VisibilityPolicy policy) const
{
    return WorldRenderer(*art_, {}, {}, 0x5EED, policy);
}

// Only bea depends on the time: at 10.0 she is on x 19, and at any later time on x 20.
std::vector<RemotePlayer> GoldenScene::players(double at) const
{
    // The cartridge's standing frame facing south is blank, so most of the scene faces west.
    auto ada = standingAt(0, 0, 17, 33, 3);
    ada.avatar = tables::boyId;
    ada.follower = bulbasaur;
    // She walks east from grid (19, 36) between the two frames.
    auto bea = standingAt(0, 0, at > firstFrame ? 20 : 19, 36, 4);
    bea.gender = 1;
    bea.follower = ivysaur;
    auto cy = standingAt(0, 0, 22, 34, 4);
    cy.avatar = tables::surferId;
    // Behind the game's front background.
    auto dee = standingAt(0, 0, 12, 32, 3);
    dee.avatar = tables::boyId;
    // On the route south of the town, which lies 3 tiles west and 30 tiles south of it.
    auto eve = standingAt(0, 1, 23, 7, 2);
    // Shifted by (-3, 30) into the town's coordinates she stands at (20, 37), one row below bea's
    // second position.
    eve.gender = 1;
    return { RemotePlayer("ada", "ADA", ada, false, 1500),
        RemotePlayer("bea", "BEA", bea, false, std::nullopt), RemotePlayer("cy", "CY", cy, false, 42),
        RemotePlayer("dee", "DEE", dee, true, std::nullopt),
        RemotePlayer("eve", "EVE", eve, false, std::nullopt) };
}

WorldRenderer::Input GoldenScene::input(double at) const
{
    WorldRenderer::Input input;
    input.snapshot = snapshot_;
    input.occlusion = occlusion_;
    input.players = players(at);
    input.neighbourhood = neighbourhood_;
    input.at = at;
    input.localFollower = ivysaur;
    // In pixels this is (17 * 16, 35 * 16), or (272, 560).
    input.localFollowerPosition
        = FollowerLeaderPosition::make((localX + 7) * 16, (localY + 7) * 16, localFacing, 2);
    // A plain pointer into the scene, so the scene must outlive every input made from it.
    input.followerArt = followers_.get();
    input.localChatAnchor = PrylChatAnchor { std::nullopt, 120, 88, 0, 0 };
    input.localCharacterName = "ME";
    input.localMoney = 250'000;
    input.stationaryActors = actors_;
    return input;
}

// Keeps everything from input except the players, who are laid out in rows of eight, two tiles
// apart, from (10, 30). Player 11 gets column 3 and row 1, so he stands at (16, 32) with facing 4.
WorldRenderer::Input GoldenScene::crowd(std::size_t count, double at) const
{
    WorldRenderer::Input input = this->input(at);
    input.players.clear();
    for (std::size_t i = 0; i < count; ++i) {
        auto presence = standingAt(0, 0, static_cast<std::int64_t>(10 + 2 * (i % 8)),
            static_cast<std::int64_t>(30 + 2 * (i / 8)), static_cast<std::int64_t>(1 + i % 4));
        presence.gender = static_cast<std::int64_t>(i % 2);
        presence.follower = i % 2 ? ivysaur : bulbasaur;
        input.players.emplace_back("player" + std::to_string(i), "PLAYER " + std::to_string(i), presence,
            i % 3 == 0, static_cast<std::int64_t>(100 * i));
    }
    return input;
}

// Both frames must go through the same renderer: the first result is thrown away, but it shows bea
// on x 19 before the second moves her to x 20.
std::optional<WorldOverlay> GoldenScene::draw() const
{
    WorldRenderer subject = renderer(WorldRenderer::VisibilityPolicy::nativeScene);
    subject.render(input(firstFrame));
    return subject.render(input(secondFrame));
}

} // namespace prylworld::testing
