// Random scenes with both windows, the object window and mosaic, checked against the library's own
// picture: a screen of sprites drawn at each priority in turn shows where an actor of that priority is
// seen, and the picture without them names the front-most background. The map must say the same.
#include "VeskCore/tests/OcclusionMachine.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace veskcore::occlusiontest;

// Palette entry i (1-255) has colour i and background n draws only entries 64n+1 to 64n+63, so a
// colour names its layer. The covering sprites are white, a colour no background has.
constexpr uint16_t coverColour = 0x7FFF;
constexpr int objectWindowSprites = 3; // first in OAM: the covering sprites never crowd them out
constexpr int coverSprites = 12; // 64x64 each, 4 x 3 over the screen
constexpr int coverTile = 128;
constexpr int spriteCount = 128;

class RandomScene {
public:
    RandomScene(Machine& machine, uint32_t seed)
        : machine_(machine)
        , random_(seed)
    {
    }

    void build()
    {
        for (unsigned entry = 0; entry < 256; ++entry) {
            machine_.write16(palette + 2 * entry, static_cast<uint16_t>(entry));
        }
        machine_.write16(palette + 0x200 + 2, coverColour);
        dispcnt_ = static_cast<uint16_t>(0x1040 | uniform(0, 0xF) << 8 | uniform(0, 7) << 13);
        for (unsigned n = 0; n < 4; ++n) {
            buildBackground(n);
        }
        buildObjects();
        winH_ = { windowSpan(width), windowSpan(width) };
        winV_ = { windowSpan(height), windowSpan(height) };
        winIn_ = static_cast<uint16_t>(uniform(0, 0xFFFF) & 0x3F3F);
        winOut_ = static_cast<uint16_t>(uniform(0, 0xFFFF) & 0x3F3F);
        mosaic_ = static_cast<uint16_t>(
            mosaicSize() | mosaicSize() << 4 | mosaicSize() << 8 | mosaicSize() << 12);
        const std::array<std::pair<uint32_t, uint16_t>, 9> registers { { { 0x40, winH_[0] },
            { 0x42, winH_[1] }, { 0x44, winV_[0] }, { 0x46, winV_[1] }, { 0x48, winIn_ }, { 0x4A, winOut_ },
            { 0x4C, mosaic_ }, { 0x50, 0 }, { 0x00, dispcnt_ } } };
        for (const auto& [offset, value] : registers) {
            machine_.write16(io + offset, value);
        }
    }

    // The covering sprites at one priority (until then they are hidden).
    void showCover(unsigned priority)
    {
        for (int k = 0; k < coverSprites; ++k) {
            const uint32_t entry = oam + 8 * (objectWindowSprites + k);
            machine_.write16(entry, static_cast<uint16_t>(64 * (k / 4)));
            machine_.write16(entry + 2, static_cast<uint16_t>(64 * (k % 4) | 3 << 14));
            machine_.write16(entry + 4, static_cast<uint16_t>(coverTile | priority << 10));
        }
    }

    // The map byte the pictures call for: objects hidden where the sprites at priority 0 are not seen,
    // else the front-most background the picture without sprites shows, else nothing in the way.
    std::optional<uint8_t> expected(uint16_t plainColour, bool coverSeenAtFront) const
    {
        if (!coverSeenAtFront) {
            return 0;
        }
        if (plainColour == 0) {
            return 5;
        }
        if (plainColour > 255 || plainColour % 64 == 0) {
            return std::nullopt;
        }
        const unsigned n = plainColour / 64;
        return static_cast<uint8_t>(((bgcnt_[n] & 3) + 1) | n << 4);
    }

    std::string describe() const
    {
        std::ostringstream text;
        text << std::hex << "DISPCNT " << dispcnt_ << ", BGCNT";
        for (uint16_t control : bgcnt_) {
            text << ' ' << control;
        }
        text << ", WIN0H " << winH_[0] << ", WIN1H " << winH_[1] << ", WIN0V " << winV_[0] << ", WIN1V "
             << winV_[1] << ", WININ " << winIn_ << ", WINOUT " << winOut_ << ", MOSAIC " << mosaic_;
        return text.str();
    }

private:
    unsigned uniform(unsigned low, unsigned high)
    {
        return std::uniform_int_distribution<unsigned>(low, high)(random_);
    }
    bool chance() { return uniform(0, 1) == 1; }

    // One end of a window span: half the time a value at or around an edge of the screen.
    unsigned windowEnd(int size)
    {
        const std::array<unsigned, 8> edges { 0, 1, 7, 8, static_cast<unsigned>(size - 1),
            static_cast<unsigned>(size), static_cast<unsigned>(size + 1), 255 };
        return chance() ? edges[uniform(0, edges.size() - 1)] : uniform(0, 255);
    }
    uint16_t windowSpan(int size) { return static_cast<uint16_t>(windowEnd(size) << 8 | windowEnd(size)); }
    unsigned mosaicSize() { return uniform(0, 2) == 0 ? 0 : uniform(1, 15); }

    // Character block n, map at screen block 8n + 4: the layers never share tiles or maps.
    void buildBackground(unsigned n)
    {
        const bool manyColours = chance();
        bgcnt_[n] = static_cast<uint16_t>(uniform(0, 3) | n << 2 | chance() << 6 | manyColours << 7
            | (8 * n + 4) << 8 | uniform(0, 3) << 14);
        const unsigned density = uniform(1, 3);
        const uint32_t tiles = vram + 0x4000 * n;
        for (uint32_t offset = 0; offset < 64 * 64; offset += 2) {
            uint16_t pair = 0;
            for (int i = 0; i < (manyColours ? 2 : 4); ++i) {
                const unsigned pixel
                    = uniform(0, 3) < density ? (manyColours ? 64 * n : 0) + uniform(1, 15) : 0;
                pair = static_cast<uint16_t>(pair | pixel << (i * (manyColours ? 8 : 4)));
            }
            machine_.write16(tiles + offset, pair);
        }
        for (uint32_t entry = 0; entry < 0x1000; ++entry) {
            const unsigned mapEntry = uniform(0, 63) | uniform(0, 3) << 10 | (4 * n + 1) << 12;
            machine_.write16(tiles + 0x2000 + 2 * entry, static_cast<uint16_t>(mapEntry));
        }
        machine_.write16(io + 0x08 + 2 * n, bgcnt_[n]);
        machine_.write16(io + 0x10 + 4 * n, static_cast<uint16_t>(uniform(0, 511)));
        machine_.write16(io + 0x12 + 4 * n, static_cast<uint16_t>(uniform(0, 511)));
    }

    // Object-window sprites of random shapes (plain or affine, some with mosaic), then solid tiles for
    // the covering sprites; every other sprite hidden.
    void buildObjects()
    {
        for (uint32_t offset = 0; offset < 32 * coverTile; offset += 2) {
            machine_.write16(vram + 0x10000 + offset, static_cast<uint16_t>(uniform(0, 0xFFFF) & 0x1111));
        }
        for (uint32_t offset = 0; offset < 32 * 64; offset += 2) {
            machine_.write16(vram + 0x10000 + 32 * coverTile + offset, 0x1111);
        }
        for (int i = 0; i < spriteCount; ++i) {
            machine_.write16(oam + 8 * i, 0x0200);
        }
        for (int i = 0; i < objectWindowSprites; ++i) {
            const bool affine = chance();
            const unsigned a = uniform(0, 255) | affine << 8 | (affine && chance()) << 9 | 2 << 10
                | chance() << 12 | uniform(0, 2) << 14;
            const unsigned b
                = uniform(0, 511) | (affine ? i << 9 : uniform(0, 3) << 12) | uniform(0, 3) << 14;
            machine_.write16(oam + 8 * i, static_cast<uint16_t>(a));
            machine_.write16(oam + 8 * i + 2, static_cast<uint16_t>(b));
            machine_.write16(oam + 8 * i + 4, static_cast<uint16_t>(uniform(0, 63)));
            for (int p = 0; p < 4; ++p) { // affine parameters of group i, in 8.8 fixed point
                const bool diagonal = p == 0 || p == 3;
                const int value = diagonal ? static_cast<int>(uniform(64, 512)) * (chance() ? 1 : -1)
                                           : static_cast<int>(uniform(0, 256)) - 128;
                machine_.write16(oam + 32 * i + 8 * p + 6, static_cast<uint16_t>(value));
            }
        }
    }

    Machine& machine_;
    std::mt19937 random_;
    uint16_t dispcnt_ = 0;
    std::array<uint16_t, 4> bgcnt_ {};
    std::array<uint16_t, 2> winH_ {};
    std::array<uint16_t, 2> winV_ {};
    uint16_t winIn_ = 0;
    uint16_t winOut_ = 0;
    uint16_t mosaic_ = 0;
};

struct Picture {
    std::vector<uint16_t> colours;
    std::optional<OcclusionMap> map;
};

Picture take(Machine& machine, int frames)
{
    machine.run(frames);
    Picture picture { std::vector<uint16_t>(VESK_OCCLUSION_SIZE), machine.occlusion() };
    for (int i = 0; i < VESK_OCCLUSION_SIZE; ++i) {
        picture.colours[i] = machine.colour(i % width, i / width);
    }
    return picture;
}

// Where one scene's map and pictures disagree; empty when they agree.
std::string disagreements(Machine& machine, uint32_t seed)
{
    machine.reset();
    RandomScene scene(machine, seed);
    scene.build();
    const Picture plain = take(machine, 3);
    std::array<Picture, 4> covered;
    for (unsigned priority = 0; priority < 4; ++priority) {
        scene.showCover(priority);
        covered[priority] = take(machine, 1);
    }
    if (!plain.map) {
        return "no map";
    }
    for (const Picture& picture : covered) {
        if (picture.map != plain.map) {
            return "the map changed with the sprites";
        }
    }
    std::ostringstream text;
    int reported = 0;
    for (int i = 0; i < VESK_OCCLUSION_SIZE && reported < 3; ++i) {
        const uint8_t recorded = (*plain.map)[i];
        const std::optional<uint8_t> wanted
            = scene.expected(plain.colours[i], covered[0].colours[i] == coverColour);
        bool agrees = wanted == recorded;
        for (unsigned priority = 0; priority < 4; ++priority) {
            const bool seen = covered[priority].colours[i] == coverColour;
            agrees = agrees && seen == (priority < (recorded & 7u));
        }
        if (!agrees) {
            text << "\n  (" << i % width << ", " << i / width << "): recorded " << int(recorded)
                 << ", pictures say " << (wanted ? int(*wanted) : -1) << ", cover seen at priorities";
            for (unsigned priority = 0; priority < 4; ++priority) {
                text << ' ' << (covered[priority].colours[i] == coverColour);
            }
            ++reported;
        }
    }
    return reported ? scene.describe() + text.str() : std::string();
}

constexpr uint32_t firstSeed = 1;
constexpr uint32_t seedCount = 100;

TEST(OcclusionRandomScenes, MapAgreesWithThePicturesAtEveryPixel)
{
    Machine machine(spinningProgram());
    int failed = 0;
    for (uint32_t seed = firstSeed; seed < firstSeed + seedCount; ++seed) {
        const std::string found = disagreements(machine, seed);
        if (!found.empty()) {
            ++failed;
            ADD_FAILURE() << "seed " << seed << ": " << found;
        }
    }
    EXPECT_EQ(failed, 0) << "of " << seedCount << " scenes";
}

} // namespace
