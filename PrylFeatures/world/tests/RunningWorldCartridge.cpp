/*
 * Drives a real emulator session from a test, one awaited step at a time. Each load goes through
 * `restart`, which resumes the session and waits for the game to prove through its memory that it
 * is running. Key presses and menu steps rest on `frameWhere`, which polls the newest frame until
 * a condition holds, so a step begins after the game has shown the effect of the one before. A
 * step that does not come yields an empty result.
 */
#include "PrylFeatures/world/tests/RunningWorldCartridge.hpp"

#include "PrylFeatures/tests/profile/WorldCartridgeProfile.hpp"

#include "VeskCore/tests/cartridge/WorldCartridge.hpp"
#include "tests/support/RunTask.hpp"

namespace worldcartridgetest {

namespace game = veskcore::worldcartridge;

RunningWorldCartridge::RunningWorldCartridge()
    : RunningWorldCartridge(worldprofile::cartridgeROM())
{
}

RunningWorldCartridge::RunningWorldCartridge(
    std::vector<std::uint8_t> rom, std::optional<prylruntime::Bytes> nuzlockeSeed)
    : m_rom(std::move(rom))
    , m_nuzlockeSeed(std::move(nuzlockeSeed))
    , m_session(std::make_unique<prylruntime::EmulatorSession>(
          false, prylruntime::FrameDeliveryPolicy::latest, prylruntime::EmulationCadence::hardware))
{
    // Erased flash reads as 0xFF, so the game finds no save and begins a new one.
    restart(prylruntime::Bytes(game::saveSize, 0xFF));
}

// The same session is loaded again, so references to it stay valid. The ROM and the seed are those
// given at construction; just the flash changes.
void RunningWorldCartridge::restart(const prylruntime::Bytes& battery, prylcore::GBAKeys leaveIntroduction)
{
    testsupport::runTask(m_session->load(m_rom, battery, std::nullopt, m_nuzlockeSeed));
    if (m_nuzlockeSeed) {
        // A seeded game waits, paused, for its run's dead before it plays.
        const auto identity = testsupport::runTask(m_session->cartridgeIdentity());
        testsupport::runTask(m_session->prepareNuzlocke(identity.generation, identity.romSHA1, {}));
    }
    testsupport::runTask(m_session->resume());
    m_started = frameWhere([](const prylcore::FrameSnapshot& frame) {
        // The main loop runs once the reset, and the load of a saved game, are done.
        return frame.memory().read32(game::magicAddress) == game::magic
            && frame.memory().read32(game::main + 0x24) != 0;
    });
    // A new game begins with its introduction; the player goes on from it as a player does.
    if (m_started && m_started->memory().read32(game::main + 4) == game::newGameCallback)
        m_started = press(leaveIntroduction);
}

std::optional<prylcore::FrameSnapshot> RunningWorldCartridge::frameWhere(
    const std::function<bool(const prylcore::FrameSnapshot&)>& condition)
{
    // Taking a frame removes it from the session, and frames between two polls may be missed.
    // Conditions should therefore test a state that lasts, not one that shows for a single frame.
    std::optional<prylcore::FrameSnapshot> found;
    testsupport::waitUntil([&] {
        auto packet = m_session->takeLatestFrame();
        if (packet && condition(packet->frame()))
            found = packet->frame();
        return found.has_value();
    });
    return found;
}

std::optional<prylcore::FrameSnapshot> RunningWorldCartridge::press(prylcore::GBAKeys keys)
{
    const auto keysHeld
        = [](const prylcore::FrameSnapshot& frame) { return frame.memory().read32(game::keysAddress); };
    // Waiting for both the press and the release keeps two presses of the same key apart; without
    // the second wait the game could see them as one long hold.
    testsupport::runTask(m_session->setKeys(keys));
    if (!frameWhere([&](const auto& frame) { return keysHeld(frame) == keys.rawValue; }))
        return std::nullopt;
    testsupport::runTask(m_session->setKeys(prylcore::GBAKeys {}));
    return frameWhere([&](const auto& frame) { return keysHeld(frame) == 0; });
}

std::optional<prylruntime::Bytes> RunningWorldCartridge::saveThroughTheMenu()
{
    using prylcore::GBAKeys;
    // Tells whether the save dialog reaches `step`, so that an answer is not pressed before its
    // question is up.
    const auto dialogAt = [&](std::uint32_t step) {
        return frameWhere([&](const prylcore::FrameSnapshot& frame) {
            return frame.memory().read32(game::saveDialogStep) == step;
        }).has_value();
    };
    // Start opens the menu, then one press of down for each item above the save entry moves the
    // cursor there. A failed press ends the loop.
    bool chosen = press(GBAKeys::start).has_value();
    for (int item = 0; chosen && item < game::menuSave; ++item)
        chosen = press(GBAKeys::down).has_value();
    // The order matters: each A answers the question waited for just before it, and evaluation
    // stops at the first step that fails.
    if (!chosen || !press(GBAKeys::a) || !dialogAt(game::function::askSaveAnswer) || !press(GBAKeys::a)
        || !dialogAt(game::function::overwriteAnswer) || !press(GBAKeys::a)
        || !testsupport::waitUntil([&] { return m_session->pendingBatterySave().has_value(); }))
        return std::nullopt;
    // Pausing first keeps the game from writing again between reading the save and acknowledging
    // it. The digest and the generation tell the session which image was taken.
    testsupport::runTask(m_session->pause());
    const auto battery = m_session->pendingBatterySave().value();
    testsupport::runTask(
        m_session->acknowledgeBatterySave(battery.image.digest(), battery.sessionGeneration));
    return battery.image.bytes();
}

} // namespace worldcartridgetest
