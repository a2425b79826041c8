#pragma once

#include "PrylCore/CartridgeImage.hpp"
#include "PrylCore/FrameSnapshot.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/savedrivers/GameAutoSaveValues.hpp"

#include <QCoro/QCoroTask>

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace prylfeatures {

// Reads the running game frame by frame as far as saving is concerned: its identity, battle and replay
// state, save counter and digests, and how many consecutive frames it has stood idle in the overworld,
// keeping the idle observation a scripted save starts from. A value; each owner keeps its own copy.
class GameAutoSaveSession {
public:
    // The verified cartridges whose games the save drivers may drive, by ROM SHA-1: FireRed, Liquid
    // Crystal, Emerald, Inclement Emerald, Crystal Advance Redux and Radical Red.
    static const std::set<std::string, std::less<>>& supportedROMs();
    // One of those, or an added cartridge whose profile offers the automatic save.
    static bool supports(std::string_view romSHA1);
    static bool usesDirectSave(std::string_view romSHA1);

    // A session for a supported, verified cartridge image; none for any other. The image is hashed on a
    // worker thread while the caller is suspended.
    static QCoro::Task<std::optional<GameAutoSaveSession>> prepare(prylcore::CartridgeImage rom);

    explicit GameAutoSaveSession(GameProfile profile);

    void reset();
    // Never throws: any failure empties the session and answers none, except a frame that is not idle,
    // which only counts 0 stable frames.
    std::optional<GameAutoSaveSample> observe(const std::optional<prylcore::NativeMemoryCapture>& capture,
        bool isRunning, double now, bool refreshProgress,
        const std::optional<GameAcknowledgedSave>& acknowledgedSave);
    bool isNewCampaignOverworld(const prylcore::NativeMemoryCapture& capture) const;
    // Throws FireRedAutoSaveError (wrongIdentity, differentSave) and the idle read's errors.
    GameAutoSaveObservation recoveryIdle(const prylcore::MemorySnapshot& memory,
        const GameAutoSaveIdentity& identity, std::uint64_t frameSequence,
        const std::optional<GameAcknowledgedSave>& acknowledgedSave) const;
    // The latest idle observation checked again on memory captured under an input reservation; none (and
    // an emptied session) when anything differs.
    std::optional<GameAutoSaveObservation> revalidateReserved(const prylcore::MemorySnapshot& memory,
        std::uint64_t generation, std::string_view romSHA1, std::uint64_t frameSequence,
        const std::optional<GameAcknowledgedSave>& acknowledgedSave);
    bool canSettleForLifecycle(const prylcore::MemorySnapshot& memory, std::uint64_t generation,
        std::string_view romSHA1, std::uint64_t frameSequence,
        const std::optional<GameAcknowledgedSave>& acknowledgedSave) const;
    // The sample of the saved state, with fresh digests; none on any failure.
    std::optional<GameAutoSaveSample> completionSample(const prylcore::MemorySnapshot& memory,
        std::uint64_t generation, std::string_view romSHA1, std::uint64_t frameSequence, double now) const;

    const std::string& romSHA1() const { return m_romSHA1; }
    const GameProfile& profile() const { return m_profile; }
    const std::optional<GameAutoSaveSample>& last() const { return m_last; }
    const std::optional<GameAutoSaveObservation>& latestIdle() const { return m_latestIdle; }

private:
    std::optional<GameAutoSaveSample> sample(const prylcore::NativeMemoryCapture& capture, double now,
        bool refreshProgress, const std::optional<GameAcknowledgedSave>& acknowledgedSave);

    std::string m_romSHA1;
    GameProfile m_profile;
    std::optional<GameAutoSaveSample> m_last;
    std::optional<GameAutoSaveObservation> m_latestIdle;
    std::optional<double> m_progressAt;
    std::optional<std::string> m_lastProgress;
    std::optional<std::string> m_lastStory;
};

} // namespace prylfeatures
