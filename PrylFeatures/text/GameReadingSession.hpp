#pragma once

#include "PrylCore/CartridgeImage.hpp"
#include "PrylFeatures/text/GameTextReader.hpp"
#include "PrylFeatures/text/ReadingObservation.hpp"

#include <QCoro/QCoroTask>

#include <memory>
#include <mutex>
#include <stop_token>

namespace prylcore {
class FrameSnapshot;
}

namespace prylfeatures {

// The memory side of read-aloud for one loaded cartridge: for each frame it is given, what the game shows,
// as one observation. A dialogue page taken from the reader stays pending until it is acknowledged, and is
// taken again from the next frame otherwise, so a page in an observation thrown away is not lost.
// Operations run one at a time (any thread; a lock keeps them serial); `cartridge()` needs no lock.
class GameReadingSession {
public:
    GameReadingSession(std::unique_ptr<GameTextReader> reader, ReadingCartridge cartridge);

    // The session of a cartridge image, built on the thread pool behind other work; nothing for an image
    // no game text reader reads, or when `stop` was requested before, during or after the build.
    static QCoro::Task<std::shared_ptr<GameReadingSession>> prepare(prylcore::CartridgeImage rom,
        std::string title, GameTextReader::Diagnostics diagnostics = {}, std::stop_token stop = {});
    // The session of an image, built on the calling thread.
    static std::shared_ptr<GameReadingSession> build(
        const prylcore::CartridgeImage& rom, std::string_view title, GameTextReader::Diagnostics diagnostics);

    const ReadingCartridge& cartridge() const { return m_cartridge; }

    // What `frame` shows; none for a frame the reader refuses (another generation, or not newer). A
    // dialogue page is read only with `consumeDialogue`; with `requiresDialogueAcknowledgement` too, the
    // poll stays pending until acknowledged, and the next frame rolls the poller back otherwise.
    std::optional<ReadingObservation> observe(
        const prylcore::FrameSnapshot& frame, bool consumeDialogue, bool requiresDialogueAcknowledgement);
    // Marks the pending page of that frame delivered; false, and nothing changes, when it is not the one
    // pending.
    bool acknowledgeDialogue(std::uint64_t generation, std::uint64_t sequence);
    // The cartridge's text that best matches a recognised one.
    std::optional<std::string> matchingCartridgeText(std::string_view text);
    void addLiveNames(const std::vector<std::string>& names);
    // `text` with the remote voice's pronunciations of game names marked up.
    static std::string kokoroPronunciation(std::string_view text);

private:
    struct PendingDialogue {
        std::uint64_t generation = 0;
        std::uint64_t sequence = 0;
        // The poller as it stood just before the poll.
        GameTextReader::DialoguePollingState pollingState;
    };

    const ReadingCartridge m_cartridge;
    std::mutex m_lock;
    // Guarded by m_lock.
    std::unique_ptr<GameTextReader> m_reader;
    std::optional<PendingDialogue> m_pendingDialogue;
};

} // namespace prylfeatures
