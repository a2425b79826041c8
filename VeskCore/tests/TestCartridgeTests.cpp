// Runs the test cartridge in plain mGBA, so what other tests rely on it doing is checked on its own.
#include <mgba/flags.h>

#include <mgba-util/vfs.h>
#include <mgba/core/blip_buf.h>
#include <mgba/core/config.h>
#include <mgba/core/core.h>
#include <mgba/core/log.h>
#include <mgba/gba/core.h>
#include <mgba/internal/gba/gba.h>
#include <mgba/internal/gba/overrides.h>

#include "VeskCore/VeskSave.h"
#include "VeskCore/tests/cartridge/TestCartridge.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace cartridge = veskcore::testcartridge;

constexpr int screenWidth = 240;
constexpr int screenHeight = 160;

// An image that cannot be opened gives an empty vector, because the stream iterators then compare
// equal at once. Nothing is thrown here, so the header test checks the size before it indexes.
std::vector<std::uint8_t> readImage()
{
    std::ifstream file(cartridge::imagePath, std::ios::binary);
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

// Swallows all mGBA log output so that the test report holds test messages only.
void ignoreLog(mLogger*, int, mLogLevel, const char*, va_list)
{
}

// One GBA core running the cartridge with a blank 128 KiB flash save.
class CartridgeMachine {
public:
    // The steps follow the order mGBA needs: create, init, config, buffers, ROM and save, then
    // reset. The buffers are sized in the initialiser list because the core is later given raw
    // pointers into them.
    CartridgeMachine()
        : m_rom(readImage())
        , m_save(cartridge::saveSize, 0xFF)
        , m_video(screenWidth * screenHeight)
    {
        // Static, because mGBA keeps the pointer rather than a copy, and it has to outlive each
        // machine built in this process.
        static mLogger quiet { ignoreLog, nullptr };
        mLogSetDefaultLogger(&quiet);
        m_core = GBACoreCreate();
        if (!m_core)
            throw std::runtime_error("mGBA could not create a GBA core");
        if (!m_core->init(m_core)) {
            // A core whose init failed has no config to tear down and was never fully set up, so
            // its memory is freed directly instead of going through release().
            std::free(m_core);
            throw std::runtime_error("mGBA could not initialise a GBA core");
        }
        mCoreInitConfig(m_core, nullptr);
        // Without a BIOS image the core starts at the cartridge's own entry point. These are
        // defaults on the core's config, and they take effect once mCoreLoadForeignConfig below
        // applies them.
        mCoreConfigSetDefaultIntValue(&m_core->config, "useBios", 0);
        mCoreConfigSetDefaultIntValue(&m_core->config, "skipBios", 1);
        mCoreConfigSetDefaultIntValue(&m_core->config, "volume", 256);
        mCoreLoadForeignConfig(m_core, &m_core->config);
        // The stride is counted in pixels, not bytes, which is what makes y * screenWidth + x the
        // right index in pixel().
        m_core->setVideoBuffer(m_core, m_video.data(), screenWidth);
        m_core->setAudioBufferSize(m_core, 2048);
        // Both VFiles wrap the vectors' memory without copying it, so m_rom and m_save must stay
        // alive and keep their size while the core exists. The save is only attached if the ROM
        // was accepted.
        if (!m_core->loadROM(m_core, VFileFromConstMemory(m_rom.data(), m_rom.size()))
            || !m_core->loadSave(m_core, VFileFromMemory(m_save.data(), m_save.size()))) {
            // The destructor does not run for an object whose constructor throws, so the core has
            // to be released by hand first.
            release();
            throw std::runtime_error("mGBA refused the test cartridge or its save");
        }
        m_core->reset(m_core);
        // The board pointer is a GBA because the core came from GBACoreCreate.
        auto* gba = static_cast<GBA*>(m_core->board);
        // FLASH1M is the 128 KiB type with two 64 KiB banks. Naming it outright means the save
        // tests do not depend on mGBA detecting the type from the game's accesses.
        GBASavedataForceType(&gba->memory.savedata, SAVEDATA_FLASH1M);
    }

    ~CartridgeMachine() { release(); }

    // A copy would release the same core a second time and would leave the core pointing into the
    // first object's buffers.
    CartridgeMachine(const CartridgeMachine&) = delete;
    CartridgeMachine& operator=(const CartridgeMachine&) = delete;

    void run(int frames, std::uint32_t keys = 0)
    {
        // The mask replaces the earlier one and stays held for all the frames of this call, so a
        // plain run(1) lets go of whatever was pressed before. With zero frames only the mask
        // changes.
        m_core->setKeys(m_core, keys);
        for (int i = 0; i < frames; ++i)
            m_core->runFrame(m_core);
    }

    // Runs frames with no keys until the predicate holds; false when it never did.
    template <typename Predicate> bool runUntil(Predicate predicate, int frameLimit)
    {
        // The predicate is tested before each frame, so one that already holds costs no frames. It
        // is asked once more after the loop, which lets the last permitted frame still count.
        for (int i = 0; i < frameLimit && !predicate(); ++i)
            run(1);
        return predicate();
    }

    std::uint32_t read32(std::uint32_t address) { return m_core->busRead32(m_core, address); }
    std::uint16_t read16(std::uint32_t address)
    {
        return static_cast<std::uint16_t>(m_core->busRead16(m_core, address));
    }

    // Red in the low byte.
    std::uint32_t pixel(int x, int y) const { return m_video[static_cast<std::size_t>(y * screenWidth + x)]; }

    // Left-channel samples waiting in the core.
    std::vector<short> takeAudio()
    {
        // Reading takes the samples out of the blip buffer, so the next call returns only what was
        // produced since. The final 0 asks for tightly packed samples instead of every second slot
        // of an interleaved stereo buffer.
        blip_t* left = m_core->getAudioChannel(m_core, 0);
        std::vector<short> samples(static_cast<std::size_t>(blip_samples_avail(left)));
        blip_read_samples(left, samples.data(), static_cast<int>(samples.size()), 0);
        return samples;
    }

    std::vector<std::uint8_t> save()
    {
        void* bytes = nullptr;
        // The core allocates the clone and hands it over, so it is copied into a vector and then
        // freed with the matching std::free.
        const std::size_t size = m_core->savedataClone(m_core, &bytes);
        std::vector<std::uint8_t> copy(
            static_cast<std::uint8_t*>(bytes), static_cast<std::uint8_t*>(bytes) + size);
        std::free(bytes);
        return copy;
    }

private:
    void release()
    {
        // The config lives inside the core and deinit frees the core itself, so the config has to
        // go first. This may run only once per core, and only after mCoreInitConfig.
        mCoreConfigDeinit(&m_core->config);
        m_core->deinit(m_core);
    }

    // The core holds pointers into these three vectors. They are destroyed after the destructor
    // body has released the core, so it never outlives its memory.
    std::vector<std::uint8_t> m_rom;
    std::vector<std::uint8_t> m_save;
    std::vector<color_t> m_video;
    mCore* m_core = nullptr;
};

TEST(TestCartridge, HeaderIsOneMGBATakesAsIsWithoutOverride)
{
    const auto rom = readImage();
    ASSERT_GE(rom.size(), 192u);
    // The first word is stored little-endian, so byte 3 is its top byte; 0xEA there marks an
    // unconditional ARM branch, the usual cartridge entry.
    EXPECT_EQ(rom[3], 0xEA);
    EXPECT_EQ(rom[0xB2], 0x96);
    // The header check byte is the negated sum of bytes 0xA0 to 0xBC less 0x19, cut to eight bits.
    // A sum of 0x100, for example, gives 0xE7.
    unsigned sum = 0;
    for (std::size_t i = 0xA0; i <= 0xBC; ++i)
        sum += rom[i];
    EXPECT_EQ(rom[0xBD], static_cast<std::uint8_t>(-sum - 0x19));
    EXPECT_EQ(std::string(rom.begin() + 0xA0, rom.begin() + 0xAC), cartridge::title);
    EXPECT_EQ(std::string(rom.begin() + 0xAC, rom.begin() + 0xB0), cartridge::gameCode);

    // With no config passed, the lookup can use only mGBA's built-in list. A match there could
    // change the save type or hardware settings for this cartridge. The id field is four
    // characters without a terminator, hence the memcpy.
    const auto hasOverride = [](const char* gameCode) {
        GBACartridgeOverride override {};
        std::memcpy(override.id, gameCode, sizeof override.id);
        return GBAOverrideFind(nullptr, &override);
    };
    EXPECT_FALSE(hasOverride(cartridge::gameCode));
    EXPECT_TRUE(hasOverride("BPRE")) << "the lookup itself should find a listed game";
}

TEST(TestCartridge, WritesKnownRamAndCountsOneFramePerRun)
{
    CartridgeMachine machine;
    machine.run(5);
    EXPECT_EQ(machine.read32(cartridge::magicAddress), cartridge::magic);
    // The first two words show that the value rises by one per word, and the last shows that the
    // fill reached its end.
    for (std::uint32_t word : { 0u, 1u, cartridge::ewramPatternWords - 1 })
        EXPECT_EQ(
            machine.read32(cartridge::ewramPatternAddress + 4 * word), cartridge::ewramPatternBase + word);

    // The exact difference of ten matters: other tests turn a number of frames into an expected
    // position or state. The first check rules out a counter that never started.
    const std::uint32_t before = machine.read32(cartridge::frameCounterAddress);
    EXPECT_GT(before, 0u);
    machine.run(10);
    EXPECT_EQ(machine.read32(cartridge::frameCounterAddress), before + 10);
    EXPECT_EQ(machine.read32(cartridge::ewramFrameCounterAddress), before + 10);
}

TEST(TestCartridge, MirrorsTheHeldKeys)
{
    CartridgeMachine machine;
    machine.run(3);
    // Start is left out: it starts a save, which stops the frame loop for a while.
    for (std::uint32_t keys : { 0x001u, 0x002u, 0x004u, 0x300u, 0x3F7u, 0x000u }) {
        // One frame is enough for the mask to reach RAM. 0x3F7 is all ten key bits, 0x3FF, without
        // bit 3 for Start, and the closing 0 shows that released keys are cleared too.
        machine.run(1, keys);
        EXPECT_EQ(machine.read32(cartridge::keysAddress), keys) << std::hex << keys;
    }
}

TEST(TestCartridge, DPadMovesTheSpriteAPixelAFrame)
{
    struct Case {
        std::uint32_t keys;
        int dx, dy;
    };
    const Case cases[] {
        { cartridge::keyRight, 1, 0 },
        { cartridge::keyLeft, -1, 0 },
        { cartridge::keyUp, 0, -1 },
        { cartridge::keyDown | cartridge::keyRight, 1, 1 },
    };
    for (const Case& testCase : cases) {
        // A fresh machine for each case puts the sprite back at its start, so the distances do not
        // add up across cases.
        CartridgeMachine machine;
        machine.run(3);
        const int x = static_cast<int>(machine.read32(cartridge::spriteXAddress));
        const int y = static_cast<int>(machine.read32(cartridge::spriteYAddress));
        ASSERT_EQ(x, cartridge::spriteStartX);
        ASSERT_EQ(y, cartridge::spriteStartY);
        // Eight held frames should move eight pixels per pressed direction: Up gives y - 8, and
        // Down with Right gives + 8 on both axes.
        machine.run(8, testCase.keys);
        EXPECT_EQ(static_cast<int>(machine.read32(cartridge::spriteXAddress)), x + 8 * testCase.dx);
        EXPECT_EQ(static_cast<int>(machine.read32(cartridge::spriteYAddress)), y + 8 * testCase.dy);
        // The second halfword of an OAM entry holds x in its low nine bits and the first holds y
        // in its low eight; the masks drop the shape, size and mode bits.
        EXPECT_EQ(machine.read16(0x07000002) & 0x1FF, x + 8 * testCase.dx) << "object 0 x in OAM";
        EXPECT_EQ(machine.read16(0x07000000) & 0xFF, y + 8 * testCase.dy) << "object 0 y in OAM";
    }
}

TEST(TestCartridge, PlaysATone)
{
    CartridgeMachine machine;
    machine.run(2);
    // Throws away the start-up samples so that only steady output is measured.
    machine.takeAudio();
    std::vector<short> samples;
    for (int frame = 0; frame < 5; ++frame) {
        machine.run(1);
        const auto more = machine.takeAudio();
        samples.insert(samples.end(), more.begin(), more.end());
    }
    ASSERT_GT(samples.size(), 1'000u);
    const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    // Silence, or a constant level, has a swing near zero. The subtraction is done in int, so even
    // the full range of a short cannot overflow.
    EXPECT_GT(*high - *low, 1'000);
}

// Pixels of the 32-bit buffer against BGR555 colours, allowing for how the low bits are filled in.
bool looksLike(std::uint32_t pixel, std::uint16_t colour)
{
    for (int channel = 0; channel < 3; ++channel) {
        const int actual = static_cast<int>((pixel >> (8 * channel)) & 0xFF);
        // Five bits widen to eight by a shift of three, leaving the low three bits open. A channel
        // of 0x1F becomes 0xF8, so 0xF8 to 0xFF is accepted.
        const int expected = ((colour >> (5 * channel)) & 0x1F) << 3;
        if (actual < expected || actual > expected + 7)
            return false;
    }
    return true;
}

// The colour the documented layout puts at a pixel: BG0 (priority 0) before the sprite (priority 1)
// before BG1 (priority 2) before the backdrop; the window keeps the sprite out.
std::uint16_t documentedColour(int x, int y, int spriteX, int spriteY)
{
    const cartridge::Rectangle sprite { spriteX, spriteY, spriteX + cartridge::spriteSize,
        spriteY + cartridge::spriteSize };
    if (cartridge::bg0Block.contains(x, y))
        return cartridge::bg0Colour;
    // A sprite pixel inside the window falls through to the tests below, so BG1 or the backdrop
    // shows there instead.
    if (sprite.contains(x, y) && !cartridge::window0.contains(x, y))
        return cartridge::spriteColour;
    if (cartridge::bg1Block.contains(x, y))
        return cartridge::bg1Colour;
    // The stripes repeat every eight pixels: columns 0 to 3 are coloured and 4 to 7 show the
    // backdrop.
    if (cartridge::bg1StripeRow.contains(x, y) && x % 8 < 4)
        return cartridge::stripeColour;
    return cartridge::backdropColour;
}

TEST(TestCartridge, DrawsTheDocumentedScene)
{
    struct Case {
        const char* name;
        int diagonalFrames, rightFrames;
    };
    const Case cases[] {
        { "sprite at its start, between BG0 and BG1", 0, 0 },
        { "sprite half inside WIN0", 44, 44 },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        CartridgeMachine machine;
        machine.run(3);
        machine.run(testCase.diagonalFrames, cartridge::keyRight | cartridge::keyDown);
        machine.run(testCase.rightFrames, cartridge::keyRight);
        // Two frames without keys let the picture catch up with the last position while the sprite
        // stands still. In the second case it rests 88 pixels right of and 44 below its start.
        machine.run(2);
        const int spriteX = cartridge::spriteStartX + testCase.diagonalFrames + testCase.rightFrames;
        const int spriteY = cartridge::spriteStartY + testCase.diagonalFrames;
        int mismatches = 0;
        for (int y = 0; y < screenHeight; ++y) {
            for (int x = 0; x < screenWidth; ++x) {
                const std::uint32_t pixel = machine.pixel(x, y);
                // The counter goes up only for a wrong pixel. All of them are counted, but only
                // the first five are printed, so a broken scene does not flood the report.
                if (!looksLike(pixel, documentedColour(x, y, spriteX, spriteY)) && mismatches++ < 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << pixel;
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(TestCartridge, StartWritesAThirdGenerationSaveAcrossBothBanks)
{
    CartridgeMachine machine;
    machine.run(3);
    for (std::uint32_t saveNumber : { 1u, 2u }) {
        SCOPED_TRACE(saveNumber);
        // Start is held for one frame only; runUntil then runs without keys, so one press should
        // lead to one save.
        machine.run(1, cartridge::keyStart);
        ASSERT_TRUE(machine.runUntil(
            [&] { return machine.read32(cartridge::savesWrittenAddress) == saveNumber; }, 2'000));
        EXPECT_EQ(machine.read32(cartridge::savingAddress), 0u);

        const auto save = machine.save();
        ASSERT_EQ(save.size(), cartridge::saveSize);
        const auto result = vesk_save_validate(
            save.data(), save.size(), cartridge::sectionSizes.data(), cartridge::sectionSizes.size());
        EXPECT_EQ(result.status, VESK_SAVE_VALID);
        EXPECT_EQ(result.save_counter, saveNumber);
        // Slots alternate with the counter: save 1 goes to slot 1 and save 2 to slot 0.
        EXPECT_EQ(result.slot, static_cast<std::int64_t>(saveNumber & 1));

        // A slot is 14 sections of 4,096 bytes, 57,344 in all. Section 2 of slot 1 therefore
        // starts at 57,344 + 8,192 = 65,536, the first byte of the second bank.
        const std::size_t slotStart = (saveNumber & 1) * 14 * 4'096;
        for (std::uint32_t section : { 0u, 6u, 13u }) { // sections 2 to 13 of slot 1 lie in the second bank
            // Word 100 sits 400 bytes into the section. Its expected value depends on both save
            // number and section, so a stale or misplaced section is noticed.
            const std::size_t at = slotStart + section * 4'096 + 4 * 100;
            std::uint32_t word = 0;
            std::memcpy(&word, save.data() + at, sizeof word);
            EXPECT_EQ(word, cartridge::savePayloadWord(saveNumber, section, 100)) << "section " << section;
        }
    }
}

} // namespace
