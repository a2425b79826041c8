/*
 * Builds the reading session of a cartridge image and turns frame snapshots into observations. A
 * build makes a text reader, describes the cartridge once from what that reader identified, and
 * hands both to the session. From then on, observing a frame updates the reader and may leave a
 * dialogue poll pending, which an acknowledgement carrying the same generation and sequence
 * settles. The reader and the pending poll change together, so every method that uses either takes
 * the lock.
 */
#include "PrylFeatures/text/GameReadingSession.hpp"

#include "PrylCore/FrameSnapshot.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/text/Pronunciation.hpp"
#include "PrylFeatures/trade/BackgroundPreparation.hpp"

namespace prylfeatures {
namespace {

ReadingCartridge cartridgeOf(const GameTextReader& reader, const RomIdentification& identity)
{
    // Looked up by SHA-1 alone, and used only for the profile name. The second lookup also takes
    // the reader's layout key and trust flag, and decides only whether a frame hook runs.
    const auto verified = GameProfile::forROM(identity.sha1());
    const auto profile
        = GameProfile::forGame(identity.sha1(), reader.layoutKey(), reader.usesTrustedMemoryLayout());
    return ReadingCartridge {
        .title = identity.title(),
        .gameCode = identity.gameCode(),
        .layoutKey = reader.layoutKey(),
        .sha1 = identity.sha1(),
        .classification = identity.classification().description(),
        .usesTrustedMemoryLayout = reader.usesTrustedMemoryLayout(),
        .verifiedProfileName = verified ? std::optional(verified->name) : std::nullopt,
        .runsFrameHook = GameProfile::runsFrameHook(profile, reader.layout().textPrintersTable),
    };
}

} // namespace

GameReadingSession::GameReadingSession(std::unique_ptr<GameTextReader> reader, ReadingCartridge cartridge)
    : m_cartridge(std::move(cartridge))
    , m_reader(std::move(reader))
{
}

std::shared_ptr<GameReadingSession> GameReadingSession::build(
    const prylcore::CartridgeImage& rom, std::string_view title, GameTextReader::Diagnostics diagnostics)
{
    auto reader = GameTextReader::make(rom, title, std::move(diagnostics));
    // The identity is dereferenced just below, so a reader without one yields no session.
    if (!reader || !reader->romIdentity())
        return nullptr;
    auto cartridge = cartridgeOf(*reader, *reader->romIdentity());
    return std::make_shared<GameReadingSession>(std::move(reader), std::move(cartridge));
}

QCoro::Task<std::shared_ptr<GameReadingSession>> GameReadingSession::prepare(prylcore::CartridgeImage rom,
    std::string title, GameTextReader::Diagnostics diagnostics, std::stop_token stop)
{
    if (stop.stop_requested())
        co_return std::shared_ptr<GameReadingSession>();
    // The build is not given the stop token, so once begun it runs to its end and a stop only
    // discards the result. The checks around it spare the queueing, the build or the hand-over,
    // whichever is still ahead.
    auto session = co_await prepareInBackground(std::move(rom),
        [stop, title = std::move(title), diagnostics = std::move(diagnostics)](
            const prylcore::CartridgeImage& image) -> std::shared_ptr<GameReadingSession> {
            if (stop.stop_requested())
                return nullptr;
            auto built = build(image, title, diagnostics);
            return stop.stop_requested() ? nullptr : built;
        });
    co_return stop.stop_requested() ? std::shared_ptr<GameReadingSession>() : session;
}

std::optional<ReadingObservation> GameReadingSession::observe(
    const prylcore::FrameSnapshot& frame, bool consumeDialogue, bool requiresDialogueAcknowledgement)
{
    std::scoped_lock lock(m_lock);
    auto& reader = *m_reader;
    // A refused frame returns before the rollback below, so a pending page stays pending and can
    // still be acknowledged.
    if (!reader.update(frame))
        return std::nullopt;
    // Rolls back whatever this call's flags are. If frame 10 gave a page that nobody acknowledged,
    // frame 11 puts the poller back to where it stood before frame 10, and its own poll can yield
    // that page again.
    if (m_pendingDialogue) {
        reader.restoreDialoguePollingState(std::move(m_pendingDialogue->pollingState));
        m_pendingDialogue.reset();
    }
    std::optional<GameTextReader::Page> page;
    if (consumeDialogue) {
        // The state must be saved before the poll, which moves the poller on. It is saved even if
        // the poll then finds no page, so such a poll is pending too.
        if (requiresDialogueAcknowledgement)
            m_pendingDialogue
                = PendingDialogue { frame.generation(), frame.sequence(), reader.dialoguePollingState() };
        page = reader.pollNewPage();
    }
    ReadingObservation observation { .generation = frame.generation(), .sequence = frame.sequence() };
    // The page text is copied, not moved, because the speaker and battler level lookups below
    // still read it.
    if (page)
        observation.page
            = ReadingPage { page->text, page->lines, page->pageIndex, page->messageText, page->isBattle };
    if (auto menu = reader.currentMenuState())
        observation.menu
            = ReadingMenu { std::move(menu->screen), std::move(menu->key), std::move(menu->speech) };
    if (auto area = reader.currentMapArea())
        observation.area = ReadingArea { area->mapsec, std::move(area->name) };
    if (const auto speaker = page ? reader.speaker(page->text) : std::nullopt)
        observation.speaker
            = ReadingSpeaker { speaker->key, speaker->graphics, speaker->kind, speaker->label };
    if (auto buffered = reader.bufferedText())
        observation.bufferedText = ReadingTextBlock { std::move(buffered->text), std::move(buffered->lines) };
    observation.liveNames = reader.liveNames();
    observation.isMessageActive = reader.isMessageActive();
    observation.knownMenuScreen = reader.isKnownMenuScreen();
    observation.isBattle = reader.isBattleActive();
    observation.isBootScreen = reader.isBootScreen();
    observation.isQuestLogPlayback = reader.isQuestLogPlayback();
    observation.visibleWindowCount = reader.visibleWindowCount();
    if (page)
        observation.introducedBattlerLevel = reader.battlerLevel(page->text);
    // An older pending poll was cleared above, so one found here was made by this call and carries
    // this frame's sequence.
    if (m_pendingDialogue)
        observation.dialogueAcknowledgement = m_pendingDialogue->sequence;
    return observation;
}

bool GameReadingSession::acknowledgeDialogue(std::uint64_t generation, std::uint64_t sequence)
{
    std::scoped_lock lock(m_lock);
    // A late acknowledgement of frame 10 fails once frame 11 has been observed, since the pending
    // poll is then gone or belongs to frame 11.
    if (!m_pendingDialogue || m_pendingDialogue->generation != generation
        || m_pendingDialogue->sequence != sequence)
        return false;
    // Dropping the saved state is what makes the poll final: the next frame has nothing to roll
    // back to.
    m_pendingDialogue.reset();
    return true;
}

std::optional<std::string> GameReadingSession::matchingCartridgeText(std::string_view text)
{
    std::scoped_lock lock(m_lock);
    return m_reader->romText().bestMatch(text);
}

void GameReadingSession::addLiveNames(const std::vector<std::string>& names)
{
    std::scoped_lock lock(m_lock);
    m_reader->romText().addLiveNames(names);
}

std::string GameReadingSession::kokoroPronunciation(std::string_view text)
{
    return Pronunciation::applying(text);
}

} // namespace prylfeatures
