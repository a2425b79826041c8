// The occlusion map checked against the picture the library itself draws: with no sprites shown and no
// blending, the colour of each pixel names the front-most admitted background, which is what the map
// must record wherever the window admits objects.
#include "VeskCore/tests/OcclusionMachine.hpp"
#include "VeskCore/tests/cartridge/TestCartridge.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <vector>

namespace {

namespace cartridge = veskcore::testcartridge;
using namespace veskcore::occlusiontest;

// The low three bits of a map byte hold the covering background's priority plus one, so
// backgrounds give 1 to 4. 5 lies beyond that range and says that no background is shown, while 0
// is left for pixels where no object can appear.
constexpr uint8_t showsObjects = 5;
constexpr uint8_t hidesObjects = 0;

std::vector<uint8_t> cartridgeImage()
{
    std::ifstream file(cartridge::imagePath, std::ios::binary);
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

// Priority 2 on background 1 gives 3 | 0x10 = 0x13. Adding one keeps priority 0 on background 0
// (0x01) apart from hidesObjects.
uint8_t depthByte(unsigned priority, unsigned background)
{
    return static_cast<uint8_t>((priority + 1) | (background << 4));
}

// Palette entry (bank, index) gets a colour that names it: blue = bank + 1, green = index.
uint16_t namingColour(unsigned bank, unsigned index)
{
    // Without the + 1, index 0 of bank 0 would give 0, the colour reserved for the backdrop. Bank
    // 2, index 3 gives 0x0C60, and bank 15 reaches blue 16, which still fits the five bits of a
    // colour channel.
    return static_cast<uint16_t>(((bank + 1) << 10) | (index << 5));
}

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    // Right and bottom are exclusive, as in the window registers: a rectangle from 20 to 100 holds
    // x = 99 but not x = 100.
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

struct Window {
    Rect area;
    // Bits 0-3 admit backgrounds 0-3 and bit 4 admits objects. 0x13 therefore lets through objects
    // and backgrounds 0 and 1.
    uint8_t control = 0;
};

// A scene on the spinning program. Backgrounds in 16 colours use palette bank = their number; a
// background in 256 colours draws only indices from 64 up (banks 4-15), so every colour names one layer.
struct Scene {
    const char* name;
    uint16_t dispcnt;
    // Raw BGCNT values: priority in bits 0-1, tile block in bits 2-3, mosaic in bit 6, 256 colours
    // in bit 7, map block in bits 8-12 and map size in bits 14-15.
    std::array<uint16_t, 4> control;
    std::array<uint16_t, 4> scrollX {};
    std::array<uint16_t, 4> scrollY {};
    uint16_t mosaic = 0;
    // A rectangle alone has no effect: its enable bit in dispcnt (0x2000, 0x4000 or 0x8000) must
    // be set too.
    std::optional<Window> window0 {};
    std::optional<Window> window1 {};
    uint8_t outsideControl = 0x3F;
    std::optional<Window> objectWindow {}; // area: one 32x32 object-window sprite at (left, top)
};

constexpr uint16_t mode0Objects = 0x1040; // mode 0, objects on, 1D object tiles
constexpr uint16_t allBackgrounds = 0x0F00;
constexpr uint16_t screenBlock(unsigned block)
{
    // Blocks are 0x800 bytes each. The scenes place the maps of shown layers four blocks apart
    // because build() fills four blocks per layer; closer maps would overwrite one another.
    return static_cast<uint16_t>(block << 8);
}

class SceneBuilder {
public:
    // The builder keeps references, so the machine and the scene must outlive it. Call build(),
    // run the machine, and only then call expected(), which reads the finished picture.
    explicit SceneBuilder(Machine& machine, const Scene& scene)
        : machine_(machine)
        , scene_(scene)
    {
    }

    void build()
    {
        for (unsigned entry = 0; entry < 256; ++entry) {
            // Entry 0 is the backdrop and stays 0, so expected() can take colour 0 to mean that no
            // background is shown. Entry 67 splits into bank 4, index 3.
            machine_.write16(palette + 2 * entry, entry == 0 ? 0 : namingColour(entry >> 4, entry & 15));
        }
        // The fixed seed makes each build of a scene identical, which the reset test relies on
        // when it builds twice and compares the maps.
        std::mt19937 random(7);
        for (uint32_t offset = 0; offset < 64 * 32; offset += 2) { // 16-colour tiles at character block 0
            machine_.write16(vram + offset, randomPixels(random, 4, 15, 1));
        }
        // The indices run from 64 to 254, which are banks 4 to 15. Banks 0 to 3 stay free to name
        // the 16-colour layers.
        for (uint32_t offset = 0; offset < 64 * 64; offset += 2) { // 256-colour tiles at character block 1
            machine_.write16(vram + 0x4000 + offset, randomPixels(random, 2, 191, 64));
        }
        for (unsigned n = 0; n < 4; ++n) {
            const uint32_t map = vram + ((scene_.control[n] >> 8) & 0x1F) * 0x800;
            for (uint32_t entry = 0; entry < 0x1000; ++entry) { // four screen blocks, enough for any size
                // Bits 0-9 choose one of the 64 tiles, and bits 10-11 flip it horizontally and
                // vertically.
                const uint16_t tile
                    = static_cast<uint16_t>(random() % 64) | static_cast<uint16_t>((random() % 4) << 10);
                // The palette bank in bits 12-15 is the layer's number, which is how a 16-colour
                // pixel names its background. The hardware ignores these bits for a 256-colour
                // layer.
                machine_.write16(map + 2 * entry, static_cast<uint16_t>(tile | (n << 12)));
            }
            machine_.write16(io + 0x08 + 2 * n, scene_.control[n]);
            machine_.write16(io + 0x10 + 4 * n, scene_.scrollX[n]);
            machine_.write16(io + 0x12 + 4 * n, scene_.scrollY[n]);
        }
        // A visible sprite would put its own colours in the picture, and layerOfBank() could no
        // longer tell which background is in front.
        for (unsigned sprite = 0; sprite < 128; ++sprite) {
            machine_.write16(oam + 8 * sprite, 0x0200); // hidden
        }
        if (scene_.objectWindow) {
            // Sixteen solid tiles fill the whole 32x32 sprite. A transparent pixel would fall
            // outside the object window, while windowControl() treats the complete square as
            // inside.
            for (uint32_t offset = 0; offset < 16 * 32; offset += 2) {
                machine_.write16(vram + 0x10000 + offset, 0x1111);
            }
            const Rect& area = scene_.objectWindow->area;
            machine_.write16(oam, static_cast<uint16_t>(area.top | (2 << 10))); // object-window mode, square
            machine_.write16(oam + 2, static_cast<uint16_t>(area.left | (2 << 14))); // 32x32
            machine_.write16(oam + 4, 0);
        }
        setWindow(0, scene_.window0);
        setWindow(1, scene_.window1);
        // The low byte controls window 0 and the high byte window 1. A missing window contributes
        // 0.
        machine_.write16(
            io + 0x48, static_cast<uint16_t>(controlOf(scene_.window0) | controlOf(scene_.window1) << 8));
        // Here the low byte is for pixels outside all windows and the high byte for the object
        // window.
        machine_.write16(io + 0x4A,
            static_cast<uint16_t>(
                scene_.outsideControl | (scene_.objectWindow ? scene_.objectWindow->control : 0) << 8));
        machine_.write16(io + 0x4C, scene_.mosaic);
        machine_.write16(io + 0x50, 0); // no blending
        machine_.write16(io, scene_.dispcnt);
    }

    // Independent of the recorder: the window rules of the hardware, and the layer the picture shows.
    OcclusionMap expected() const
    {
        // The map starts as zeros, so pixels skipped below already hold hidesObjects.
        OcclusionMap map {};
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Only the object bit is tested here. The window's background bits need no check,
                // because a layer they exclude is already missing from the picture.
                if (!(windowControl(x, y) & 0x10)) {
                    continue;
                }
                const uint16_t colour = machine_.colour(x, y);
                // Undoes namingColour(): blue 2 is bank 1. For colour 0 the subtraction wraps
                // round, but the next line then ignores the bank.
                const unsigned bank = (colour >> 10) - 1;
                const std::optional<unsigned> background = colour == 0 ? std::nullopt : layerOfBank(bank);
                map[static_cast<size_t>(y * width + x)]
                    = background ? depthByte(scene_.control[*background] & 3, *background) : showsObjects;
            }
        }
        return map;
    }

private:
    static uint16_t randomPixels(std::mt19937& random, int pixels, unsigned range, unsigned first)
    {
        // Four pixels take 4 bits each and two take 8, so one call fills exactly the 16 bits of a
        // video memory write.
        const int bits = 16 / pixels;
        uint16_t value = 0;
        for (int i = 0; i < pixels; ++i) {
            // About half the pixels are 0, which is transparent, so layers further back show
            // through and the front-most one varies from pixel to pixel.
            const unsigned pixel = random() % 2 ? first + random() % range : 0;
            value = static_cast<uint16_t>(value | (pixel << (i * bits)));
        }
        return value;
    }

    static uint8_t controlOf(const std::optional<Window>& window) { return window ? window->control : 0; }

    // The start goes in the high byte and the exclusive end in the low byte. Left 20 and right 100
    // give 0x1464; top 10 and bottom 90 give 0x0A5A. Coordinates must fit in 8 bits.
    void setWindow(unsigned number, const std::optional<Window>& window)
    {
        if (window) {
            machine_.write16(
                io + 0x40 + 2 * number, static_cast<uint16_t>(window->area.left << 8 | window->area.right));
            machine_.write16(
                io + 0x44 + 2 * number, static_cast<uint16_t>(window->area.top << 8 | window->area.bottom));
        }
    }

    // The order of the tests is the hardware's precedence: window 0, window 1, object window,
    // outside. In WindowsExcludeObjectsAndLayers, pixel (80, 60) lies in both windows and takes
    // 0x0E from window 0, so objects are hidden there although window 1 admits them.
    uint8_t windowControl(int x, int y) const
    {
        const uint16_t enabled = scene_.dispcnt & 0xE000;
        // With no window enabled, nothing is masked and outsideControl does not apply.
        if (!enabled) {
            return 0xFF;
        }
        if ((enabled & 0x2000) && scene_.window0 && scene_.window0->area.contains(x, y)) {
            return scene_.window0->control;
        }
        if ((enabled & 0x4000) && scene_.window1 && scene_.window1->area.contains(x, y)) {
            return scene_.window1->control;
        }
        if ((enabled & 0x8000) && scene_.objectWindow && scene_.objectWindow->area.contains(x, y)) {
            return scene_.objectWindow->control;
        }
        return scene_.outsideControl;
    }

    // This works only while a scene shows at most one 256-colour layer, since banks 4 and up do
    // not say which of two such layers drew the pixel.
    std::optional<unsigned> layerOfBank(unsigned bank) const
    {
        for (unsigned n = 0; n < 4; ++n) {
            const bool manyColours = scene_.control[n] & 0x80;
            if ((manyColours && bank >= 4) || (!manyColours && bank == n)) {
                return n;
            }
        }
        return std::nullopt;
    }

    Machine& machine_;
    const Scene& scene_;
};

// Values follow the field order of Scene. Several later tests use the first entry as their plain
// scene, so changing it affects them too. In the mosaic scene, 0x0023 makes background blocks 4
// pixels wide and 3 high, because each field holds the size minus one.
const Scene scenes[] = {
    { "TwoPrioritiesNoWindow", mode0Objects | 0x0300,
        { 0x0000 | screenBlock(16), 0x0002 | screenBlock(20), 0, 0 } },
    { "EqualPrioritiesLowerNumberWins", mode0Objects | allBackgrounds,
        { 0x0001 | screenBlock(16), 0x0001 | screenBlock(20), 0x0001 | screenBlock(24),
            0x0003 | screenBlock(28) } },
    { "ScrolledLargeFlippedLayers", mode0Objects | allBackgrounds,
        { 0x4002 | screenBlock(16), 0x8001 | screenBlock(20), 0xC003 | screenBlock(24),
            0x0000 | screenBlock(28) },
        { 37, 300, 511, 5 }, { 3, 250, 77, 400 } },
    { "ManyColourLayer", mode0Objects | 0x0A00, { 0, 0x0002 | screenBlock(20), 0, 0x0084 | screenBlock(28) },
        { 0, 11, 0, 29 }, { 0, 7, 0, 13 } },
    { "WindowsExcludeObjectsAndLayers", mode0Objects | allBackgrounds | 0x6000,
        { 0x0000 | screenBlock(16), 0x0001 | screenBlock(20), 0x0002 | screenBlock(24),
            0x0003 | screenBlock(28) },
        {}, {}, 0, Window { { 20, 10, 100, 90 }, 0x0E }, Window { { 60, 50, 200, 150 }, 0x13 }, 0x3D },
    { "ObjectWindowTakesItsOwnControl", mode0Objects | allBackgrounds | 0xA000,
        { 0x0000 | screenBlock(16), 0x0001 | screenBlock(20), 0x0002 | screenBlock(24),
            0x0003 | screenBlock(28) },
        {}, {}, 0, Window { { 150, 100, 230, 150 }, 0x1F }, std::nullopt, 0x2E,
        Window { { 40, 30, 72, 62 }, 0x19 } },
    { "MosaicLayers", mode0Objects | 0x0600, { 0, 0x0041 | screenBlock(20), 0x0042 | screenBlock(24), 0 },
        { 0, 3, 9, 0 }, { 0, 5, 2, 0 }, 0x0023 },
};

class OcclusionScene : public ::testing::TestWithParam<Scene> { };

TEST_P(OcclusionScene, MapMatchesThePictureTheLibraryDrew)
{
    Machine machine(spinningProgram());
    SceneBuilder builder(machine, GetParam());
    builder.build();
    machine.run(3);

    const std::optional<OcclusionMap> map = machine.occlusion();
    ASSERT_TRUE(map);
    const OcclusionMap expected = builder.expected();
    int mismatches = 0;
    // Stops after five mismatches, so a map that is wrong throughout does not flood the log.
    for (int i = 0; i < VESK_OCCLUSION_SIZE && mismatches < 5; ++i) {
        if ((*map)[i] != expected[i]) {
            ADD_FAILURE() << "pixel (" << i % width << ", " << i / width << "): recorded " << int((*map)[i])
                          << ", picture says " << int(expected[i]);
            ++mismatches;
        }
    }
}

// Guards against a map that depends on colour or on how often a row is drawn: the rows are drawn
// again, yet the recorded bytes must stay equal.
TEST_P(OcclusionScene, UnchangedFramesKeepTheSameMap)
{
    Machine machine(spinningProgram());
    SceneBuilder builder(machine, GetParam());
    builder.build();
    machine.run(3);
    const std::optional<OcclusionMap> first = machine.occlusion();
    machine.write16(palette + 2, 0x1234); // repaints every row without changing any layer's shape
    machine.run(1);
    EXPECT_EQ(machine.occlusion(), first);
}

// The scene's name becomes part of the test's name, so names must be unique and contain only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Scenes, OcclusionScene, ::testing::ValuesIn(scenes),
    [](const ::testing::TestParamInfo<Scene>& info) { return info.param.name; });

TEST(OcclusionMap, TestCartridgePicture)
{
    // This picture comes from the cartridge's own program, not from SceneBuilder, so the expected
    // bytes follow from the layout constants.
    Machine machine(cartridgeImage());
    machine.run(4);
    const std::optional<OcclusionMap> map = machine.occlusion();
    ASSERT_TRUE(map);
    const auto at = [&](int x, int y) { return (*map)[static_cast<size_t>(y * width + x)]; };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t expected = showsObjects;
            // The order matters where areas overlap: the window hides objects whatever lies
            // beneath it, and background 0 is tested before background 1. At (60, 40) both blocks
            // are present and background 0 is recorded.
            if (cartridge::window0.contains(x, y)) {
                expected = hidesObjects;
            } else if (cartridge::bg0Block.contains(x, y)) {
                expected = depthByte(cartridge::bg0Priority, 0);
            } else if (cartridge::bg1Block.contains(x, y)
                || (cartridge::bg1StripeRow.contains(x, y) && x % 8 < 4)) {
                expected = depthByte(cartridge::bg1Priority, 1);
            }
            ASSERT_EQ(at(x, y), expected) << "at (" << x << ", " << y << ")";
        }
    }
    // A few by hand: backdrop, both blocks, their overlap, the window, the sprite (which records nothing).
    EXPECT_EQ(at(0, 0), 0x05);
    EXPECT_EQ(at(20, 20), 0x01);
    EXPECT_EQ(at(100, 100), 0x13);
    EXPECT_EQ(at(60, 40), 0x01);
    EXPECT_EQ(at(200, 120), 0x00);
    // The byte is that of background 1 behind the sprite, 0x13, as if the sprite were absent.
    EXPECT_EQ(at(cartridge::spriteStartX + 20, cartridge::spriteStartY + 4), 0x13);
}

struct RowCondition {
    const char* name;
    uint16_t dispcnt;
};

class RecordsNothing : public ::testing::TestWithParam<RowCondition> { };

TEST_P(RecordsNothing, RowsAreZeroAndTheMapStaysValid)
{
    Machine machine(spinningProgram());
    // A copy, so the shared table stays unchanged while only the display control differs.
    Scene scene = scenes[0];
    scene.dispcnt = GetParam().dispcnt;
    SceneBuilder(machine, scene).build();
    machine.run(3);
    const std::optional<OcclusionMap> map = machine.occlusion();
    // A map full of zeros is not the same as no map: these frames still count as recorded.
    ASSERT_TRUE(map);
    EXPECT_EQ(*map, OcclusionMap {});
}

// 0x0080 is the forced blank bit. The second value leaves out 0x1000, the bit that turns objects
// on.
INSTANTIATE_TEST_SUITE_P(Conditions, RecordsNothing,
    ::testing::Values(RowCondition { "ForcedBlank", mode0Objects | 0x0300 | 0x0080 },
        RowCondition { "ObjectLayerOff", 0x0040 | 0x0300 }),
    [](const ::testing::TestParamInfo<RowCondition>& info) { return info.param.name; });

TEST(OcclusionMap, HostSwitchingObjectsOffZeroesTheRows)
{
    Machine machine(spinningProgram());
    SceneBuilder(machine, scenes[0]).build();
    machine.run(3);
    // This switch belongs to the renderer and not to the emulated registers, so setting it does
    // not mark a row as changed. The palette write after it causes the redraw.
    machine.renderer()->disableOBJ = true;
    machine.write16(palette + 2, 0x1234); // the library redraws only rows it sees changed
    machine.run(1);
    EXPECT_EQ(machine.occlusion(), OcclusionMap {});
}

TEST(OcclusionMap, FrameInAnotherModeHasNoMap)
{
    Machine machine(spinningProgram());
    SceneBuilder(machine, scenes[0]).build();
    machine.run(3);
    ASSERT_TRUE(machine.occlusion());
    // The low three bits of the display control select the mode, here 1. One such frame is enough
    // to withdraw the map, and one frame back in mode 0 restores it.
    machine.write16(io, mode0Objects | 0x0300 | 1);
    machine.run(1);
    EXPECT_FALSE(machine.occlusion());
    machine.write16(io, mode0Objects | 0x0300);
    machine.run(1);
    EXPECT_TRUE(machine.occlusion());
}

TEST(OcclusionMap, CopyRefusesWrongSizesAndNullAndWritesNothing)
{
    Machine machine(spinningProgram());
    SceneBuilder(machine, scenes[0]).build();
    machine.run(3);
    // One byte longer than a map, so the oversized request still points at real memory. The 0xAB
    // filling reveals even a partial write.
    std::vector<uint8_t> buffer(VESK_OCCLUSION_SIZE + 1, 0xAB);
    for (size_t size :
        { size_t { VESK_OCCLUSION_SIZE - 1 }, size_t { VESK_OCCLUSION_SIZE + 1 }, size_t { 0 } }) {
        EXPECT_FALSE(GBAVideoSoftwareRendererCopyOcclusion(machine.renderer(), buffer.data(), size)) << size;
    }
    EXPECT_FALSE(GBAVideoSoftwareRendererCopyOcclusion(machine.renderer(), nullptr, VESK_OCCLUSION_SIZE));
    EXPECT_FALSE(GBAVideoSoftwareRendererCopyOcclusion(nullptr, buffer.data(), VESK_OCCLUSION_SIZE));
    EXPECT_EQ(buffer, std::vector<uint8_t>(VESK_OCCLUSION_SIZE + 1, 0xAB));
}

TEST(OcclusionMap, NoCopyBeforeAFrameEndsOrWhileRecordingIsOff)
{
    Machine machine(spinningProgram());
    SceneBuilder(machine, scenes[0]).build();
    EXPECT_FALSE(machine.occlusion());
    machine.run(3);
    ASSERT_TRUE(machine.occlusion());
    // Turning recording off succeeds and withdraws the existing map at once, before another frame
    // runs.
    EXPECT_TRUE(GBAVideoSoftwareRendererSetOcclusion(machine.renderer(), false));
    EXPECT_FALSE(machine.occlusion());
    machine.run(1);
    EXPECT_FALSE(machine.occlusion());
}

TEST(OcclusionMap, SwitchingOnTwiceChangesNothing)
{
    Machine machine(spinningProgram());
    SceneBuilder(machine, scenes[0]).build();
    machine.run(3);
    // With the marks cleared first, a bit found set below can only come from the second switch-on.
    // That call must neither force a redraw nor discard the current map.
    std::memset(machine.software().scanlineDirty, 0, sizeof machine.software().scanlineDirty);
    EXPECT_TRUE(GBAVideoSoftwareRendererSetOcclusion(machine.renderer(), true));
    for (uint32_t word : machine.software().scanlineDirty) {
        EXPECT_EQ(word, 0u);
    }
    EXPECT_TRUE(machine.occlusion());
}

TEST(OcclusionMap, AfterAResetTheFirstWholeFrameHasAFullMapAgain)
{
    Machine machine(spinningProgram());
    SceneBuilder builder(machine, scenes[0]);
    builder.build();
    machine.run(3);
    const std::optional<OcclusionMap> before = machine.occlusion();
    ASSERT_TRUE(before);
    machine.reset();
    // The old map must not outlive the reset, even though no new frame has been drawn yet.
    EXPECT_FALSE(machine.occlusion());
    builder.build();
    machine.run(2); // the core restarts mid-frame: the second frame end is the first whole frame
    EXPECT_EQ(machine.occlusion(), before);
}

TEST(OcclusionMap, LoadingAStateRecordsThePictureItRestores)
{
    Machine machine(spinningProgram());
    SceneBuilder(machine, scenes[0]).build();
    machine.run(3);
    const std::optional<OcclusionMap> before = machine.occlusion();
    ASSERT_TRUE(before);
    const std::vector<uint8_t> state = machine.saveState();
    // Changes the picture after the save, so the map in the renderer no longer fits the saved
    // state.
    for (uint32_t offset = 0; offset < 64 * 32; offset += 2) {
        machine.write16(vram + offset, 0); // every background tile transparent
    }
    machine.run(2);
    // Without this check the last comparison could pass on a map that had never changed.
    ASSERT_NE(machine.occlusion(), before);
    machine.loadState(state);
    machine.run(2);
    EXPECT_EQ(machine.occlusion(), before);
}

// The functions accept a general renderer pointer, so they must recognise a different kind and
// refuse it, not treat its memory as the software renderer's.
TEST(OcclusionMap, OnlyTheSoftwareRendererRecords)
{
    GBAVideoRenderer dummy {};
    GBAVideoDummyRendererCreate(&dummy);
    OcclusionMap map;
    EXPECT_FALSE(GBAVideoSoftwareRendererSetOcclusion(&dummy, true));
    EXPECT_FALSE(GBAVideoSoftwareRendererCopyOcclusion(&dummy, map.data(), map.size()));
    EXPECT_FALSE(GBAVideoSoftwareRendererSetOcclusion(nullptr, true));
    EXPECT_FALSE(veskcore::isSoftwareRenderer(&dummy));

    Machine machine(spinningProgram());
    EXPECT_TRUE(veskcore::isSoftwareRenderer(machine.renderer()));
}

} // namespace
