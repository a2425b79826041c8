/*
 * Builds a save-related sample from each memory capture and counts how long the game has stood
 * idle. observe wraps sample, which resolves the save blocks, derives the identity, refreshes the
 * digests when due and tries the idle read. The resulting m_last and m_latestIdle feed the later
 * checks: revalidateReserved compares fresh memory with the latest idle observation, while
 * isNewCampaignOverworld and canSettleForLifecycle demand the very frame last sampled.
 * recoveryIdle and completionSample work from their arguments and leave the session's state alone.
 */
#include "PrylFeatures/savedrivers/GameAutoSaveSession.hpp"

#include "PrylFeatures/savedrivers/IdleRead.hpp"
#include "PrylFeatures/savedrivers/ProgressDigests.hpp"
#include "PrylFeatures/savedrivers/SaveDriverRequire.hpp"
#include "PrylFeatures/savedrivers/SaveGuardReads.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace prylfeatures {
namespace {

constexpr double digestRefreshSeconds = 1.0;

struct ResolvedBlocks {
    std::uint32_t block1;
    std::uint32_t block2;
};

// Both blocks must resolve, since the callers need addresses from each; one missing block gives
// none.
std::optional<ResolvedBlocks> resolveBlocks(
    const GameProfile& profile, const prylcore::MemorySnapshot& memory)
{
    const auto block1 = resolvedBlock(memory, profile.saveBlocks.block1);
    const auto block2 = resolvedBlock(memory, profile.saveBlocks.block2);
    if (!block1 || !block2)
        return std::nullopt;
    return ResolvedBlocks { *block1, *block2 };
}

// The lineage comes from the four trainer ID bytes inside block 2, so that block has to be
// resolved first.
std::string lineageIn(
    const GameProfile& profile, const prylcore::MemorySnapshot& memory, std::uint32_t block2)
{
    return lineageText(memory.readBytes(block2 + profile.saveBlocks.trainerId, 4));
}

} // namespace

const std::set<std::string, std::less<>>& GameAutoSaveSession::supportedROMs()
{
    // Built once on first use. The transparent comparator lets a string_view be looked up without
    // creating a string.
    static const std::set<std::string, std::less<>> roms { GameProfile::fireRed().sha1,
        GameProfile::liquidCrystal().sha1, GameProfile::emerald().sha1, GameProfile::inclementEmerald().sha1,
        GameProfile::redux().sha1, GameProfile::radicalRed().sha1 };
    return roms;
}

bool GameAutoSaveSession::supports(std::string_view romSHA1)
{
    return supportedROMs().contains(romSHA1)
        || GameProfile::addedOffers(romSHA1, GameProfile::Features::autoSave);
}

bool GameAutoSaveSession::usesDirectSave(std::string_view romSHA1)
{
    const auto profile = GameProfile::forROM(romSHA1);
    return profile && profile->autoSave.directSave;
}

QCoro::Task<std::optional<GameAutoSaveSession>> GameAutoSaveSession::prepare(prylcore::CartridgeImage rom)
{
    // The image's digest was taken when it was read: only the profile is looked up.
    auto profile = supports(rom.sha1()) ? GameProfile::forROM(rom.sha1()) : std::nullopt;
    if (!profile)
        co_return std::nullopt;
    co_return GameAutoSaveSession(std::move(*profile));
}

// m_romSHA1 is declared before m_profile and so is initialized first, copying the digest before
// the profile is moved away. Swapping the two members in the class would read a moved-from string.
GameAutoSaveSession::GameAutoSaveSession(GameProfile profile)
    : m_romSHA1(profile.sha1)
    , m_profile(std::move(profile))
{
}

void GameAutoSaveSession::reset()
{
    m_last.reset();
    m_latestIdle.reset();
    m_progressAt.reset();
    m_lastProgress.reset();
    m_lastStory.reset();
}

std::optional<GameAutoSaveSample> GameAutoSaveSession::observe(
    const std::optional<prylcore::NativeMemoryCapture>& capture, bool isRunning, double now,
    bool refreshProgress, const std::optional<GameAcknowledgedSave>& acknowledgedSave)
{
    std::optional<GameAutoSaveSample> result;
    if (capture && isRunning && std::isfinite(now)) {
        try {
            result = sample(*capture, now, refreshProgress, acknowledgedSave);
        } catch (const std::exception&) {
            result.reset();
        }
    }
    // An empty result also clears the stable-frame history and the cached digests, so the next
    // good frame starts counting at 1 and reads its digests anew.
    if (!result)
        reset();
    return result;
}

std::optional<GameAutoSaveSample> GameAutoSaveSession::sample(const prylcore::NativeMemoryCapture& capture,
    double now, bool refreshProgress, const std::optional<GameAcknowledgedSave>& acknowledgedSave)
{
    const auto& memory = capture.memory;
    const auto blocks = resolveBlocks(m_profile, memory);
    if (!blocks)
        return std::nullopt;
    const GameAutoSaveIdentity identity { capture.generation, m_romSHA1,
        lineageIn(m_profile, memory, blocks->block2) };
    const std::uint32_t counter = memory.read32(m_profile.idle.saveCounter);
    const auto& frlg = m_profile.visibility.frlg;
    // Only a profile with the frlg part can report a replay; for the others this stays false.
    const bool replaying
        = frlg && (memory.read8(frlg->questLogState) == 2 || memory.read8(frlg->questLogState) == 3);
    const bool inBattle = (memory.read8(m_profile.main.inBattleByte) & 2) != 0;
    const bool newGame = memory.read8(m_profile.autoSave.differentSaveFile) != 0;
    // Drops the cached digests before they could be attributed to a different game or trainer.
    if (!m_last || m_last->identity != identity)
        reset();

    // Digests are reused for up to a second: taken at 10.0, they still serve at 10.5 and are
    // renewed at 11.0. An explicit request, a missing earlier sample or a moved save counter
    // renews them at once. During a replay the previous values stay.
    if (!replaying
        && (refreshProgress || !m_progressAt || now - *m_progressAt >= digestRefreshSeconds || !m_last
            || m_last->saveCounter != counter)) {
        const auto digests = progressDigests(m_profile, memory, blocks->block1, blocks->block2);
        m_lastStory = digests.story;
        m_lastProgress = digests.progress;
        m_progressAt = now;
    }

    // A failed idle read is caught here and not in observe, so a busy frame yields a sample with 0
    // stable frames and does not empty the session.
    std::optional<GameAutoSaveObservation> idle;
    try {
        idle = readIdle(m_profile, m_romSHA1, memory, identity, capture.sequence, acknowledgedSave, false);
    } catch (const std::exception&) {
        idle.reset();
    }
    // Only the directly following frame continues the count. The maximum is excluded because
    // adding 1 would wrap to 0 and make frame 0 look like its successor.
    const bool continuous = m_last && m_last->identity == identity
        && m_last->frameSequence != std::numeric_limits<std::uint64_t>::max()
        && m_last->frameSequence + 1 == capture.sequence;
    const bool changed = !m_latestIdle
        || (idle
            && (m_latestIdle->block1 != idle->block1 || m_latestIdle->block2 != idle->block2
                || m_latestIdle->map != idle->map));
    // Idle frames 100 to 129 without a gap count from 1 to 30 and make the last one ready. A
    // skipped or repeated frame, a moved block or a different map starts again at 1.
    int stableFrames = 0;
    if (idle)
        stableFrames = !continuous || changed
            ? 1
            : std::min(m_last->stableFrames + 1, GameAutoSaveSample::readyFrames);

    const GameAutoSaveSample sampled { .identity = identity,
        .frameSequence = capture.sequence,
        .saveCounter = counter,
        .inBattle = inBattle,
        .replaying = replaying,
        .newGame = newGame,
        .storyDigest = m_lastStory,
        .progressDigest = m_lastProgress,
        .stableFrames = stableFrames };
    m_last = sampled;
    if (idle) {
        // Replaces the idle read's own sample with the one carrying the stable-frame count, which
        // revalidateReserved later tests through readyToSave.
        idle->sample = sampled;
        m_latestIdle = std::move(idle);
    } else {
        m_latestIdle.reset();
    }
    return sampled;
}

bool GameAutoSaveSession::isNewCampaignOverworld(const prylcore::NativeMemoryCapture& capture) const
{
    // The sampled flags are only valid for the frame they came from, so the capture must be that
    // same frame. The memory checks below are stricter: newGame accepts any nonzero byte, while
    // here it has to be exactly 1.
    if (!m_last || m_last->identity.generation != capture.generation
        || m_last->frameSequence != capture.sequence || !m_last->newGame || m_last->replaying
        || m_last->inBattle)
        return false;
    try {
        const auto& memory = capture.memory;
        return memory.read32(m_profile.main.callback2()) == m_profile.main.overworldCB2
            && memory.read16(m_profile.autoSave.saveFileStatus) == 1
            && memory.read8(m_profile.autoSave.differentSaveFile) == 1;
    } catch (const std::exception&) {
        return false;
    }
}

GameAutoSaveObservation GameAutoSaveSession::recoveryIdle(const prylcore::MemorySnapshot& memory,
    const GameAutoSaveIdentity& identity, std::uint64_t frameSequence,
    const std::optional<GameAcknowledgedSave>& acknowledgedSave) const
{
    // The identity comes from the caller and not from m_last, so this works without a previous
    // observe. An observation marked as a first save is refused.
    require(identity.romSHA1 == m_romSHA1, DriverCase::wrongIdentity);
    auto observation
        = readIdle(m_profile, m_romSHA1, memory, identity, frameSequence, acknowledgedSave, false);
    require(!observation.firstSave, DriverCase::differentSave);
    return observation;
}

// The frame may be later than the stored one and need not follow it directly. Party, both block
// addresses, map and save counter must all be unchanged, and any mismatch or read error empties
// the session, so a new run of stable frames is needed before another try.
std::optional<GameAutoSaveObservation> GameAutoSaveSession::revalidateReserved(
    const prylcore::MemorySnapshot& memory, std::uint64_t generation, std::string_view romSHA1,
    std::uint64_t frameSequence, const std::optional<GameAcknowledgedSave>& acknowledgedSave)
{
    std::optional<GameAutoSaveObservation> result;
    if (m_latestIdle && m_latestIdle->sample.readyToSave()
        && generation == m_latestIdle->sample.identity.generation && romSHA1 == m_romSHA1
        && frameSequence >= m_latestIdle->sample.frameSequence) {
        try {
            auto fresh = readIdle(m_profile, m_romSHA1, memory, m_latestIdle->sample.identity, frameSequence,
                acknowledgedSave, false);
            if (fresh.party == m_latestIdle->party && fresh.block1 == m_latestIdle->block1
                && fresh.block2 == m_latestIdle->block2 && fresh.map == m_latestIdle->map
                && fresh.sample.saveCounter == m_latestIdle->sample.saveCounter) {
                // Progress may have changed since the cached digests were taken, so they are
                // computed again from the memory at hand.
                const auto digests = progressDigests(m_profile, memory, fresh.block1, fresh.block2);
                fresh.sample.frameSequence = frameSequence;
                fresh.sample.inBattle = false;
                fresh.sample.replaying = false;
                fresh.sample.storyDigest = digests.story;
                fresh.sample.progressDigest = digests.progress;
                // A single matching read has no count of its own; the readiness already earned by
                // the stored observation is carried over.
                fresh.sample.stableFrames = GameAutoSaveSample::readyFrames;
                result = std::move(fresh);
            }
        } catch (const std::exception&) {
            result.reset();
        }
    }
    if (!result)
        reset();
    return result;
}

bool GameAutoSaveSession::canSettleForLifecycle(const prylcore::MemorySnapshot& memory,
    std::uint64_t generation, std::string_view romSHA1, std::uint64_t frameSequence,
    const std::optional<GameAcknowledgedSave>& acknowledgedSave) const
{
    if (romSHA1 != m_romSHA1 || !m_last || generation != m_last->identity.generation
        || frameSequence != m_last->frameSequence || m_last->replaying || m_last->inBattle || m_last->newGame)
        return false;
    try {
        // Only the absence of an exception matters here; the observation itself is discarded.
        readIdle(m_profile, m_romSHA1, memory, m_last->identity, frameSequence, acknowledgedSave, true);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<GameAutoSaveSample> GameAutoSaveSession::completionSample(
    const prylcore::MemorySnapshot& memory, std::uint64_t generation, std::string_view romSHA1,
    std::uint64_t frameSequence, double now) const
{
    if (romSHA1 != m_romSHA1 || !std::isfinite(now))
        return std::nullopt;
    try {
        const auto blocks = resolveBlocks(m_profile, memory);
        if (!blocks)
            return std::nullopt;
        const std::string lineage = lineageIn(m_profile, memory, blocks->block2);
        const auto digests = progressDigests(m_profile, memory, blocks->block1, blocks->block2);
        // The battle and replay flags and the stable-frame count keep their defaults, so this
        // sample never reports readyToSave. It can serve as the scheduler's new baseline, which
        // does not use that count.
        return GameAutoSaveSample { .identity = { generation, m_romSHA1, lineage },
            .frameSequence = frameSequence,
            .saveCounter = memory.read32(m_profile.idle.saveCounter),
            .newGame = memory.read8(m_profile.autoSave.differentSaveFile) != 0,
            .storyDigest = digests.story,
            .progressDigest = digests.progress };
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace prylfeatures
