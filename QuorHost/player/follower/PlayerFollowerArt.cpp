/*
 * Brings follower artwork from the store into the running game. An import or a restore does its
 * file work off the main thread, checks on resuming that the object still exists, and ends in
 * install, which keeps the artwork, sets the status and refreshes the overlay and the presence. An
 * import counter lets a restore notice that an import began in the meantime.
 */
#include "QuorHost/player/follower/PlayerFollowerArt.hpp"

#include "QuorHost/lobby/QuorRequiredGameFiles.hpp"
#include "QuorHost/player/follower/FollowerPresentation.hpp"
#include "QuorHost/support/OffThread.hpp"

#include "PrylWorld/follower/FollowerSpriteBook.hpp"

#include <QPointer>

#include <algorithm>
#include <cctype>
#include <system_error>

namespace quorhost {

namespace {

// The stored artwork as the overlay draws it; none when its pack does not decode.
std::shared_ptr<const prylworld::FollowerSpriteBook> drawnFollowerArt(
    const std::shared_ptr<const FollowerSpriteBook>& art)
{
    if (!art)
        return nullptr;
    // A pack that fails to decode costs only the drawn followers: the exception stops here and
    // does not reach updatePresentation.
    try {
        return std::make_shared<const prylworld::FollowerSpriteBook>(
            prylworld::FollowerSpriteBook::fromPackData(art->packData));
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace

PlayerFollowerArt::PlayerFollowerArt(
    const PlayerCore& core, std::shared_ptr<QuorRequiredGameFiles> files, Surroundings surroundings)
    : m_core(core)
    , m_files(std::move(files))
    , m_surroundings(std::move(surroundings))
{
}

QCoro::Task<> PlayerFollowerArt::importSoulSilver(std::filesystem::path file)
{
    using ImportError = QuorRequiredGameFiles::ImportError;
    // Thrown before the try block, so refusing a second import leaves the running one's flag set.
    if (m_importInProgress)
        throw std::system_error(std::make_error_code(std::errc::operation_canceled),
            "A follower artwork import is already running.");
    m_importInProgress = true;
    m_importRevision += 1;
    const QPointer<PlayerFollowerArt> self(this);
    std::shared_ptr<const FollowerSpriteBook> artwork;
    try {
        std::string extension = file.extension().string();
        // The comparison ignores case: "Game.NDS" becomes ".nds" and passes. The unsigned char
        // parameter matters, because tolower is undefined for negative values.
        std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return std::tolower(c); });
        if (extension != ".nds")
            throw ImportError(ImportError::Case::unsupportedSoulSilver);
        // The local copy keeps the store alive for the worker even if this object is destroyed
        // meanwhile.
        const std::shared_ptr<QuorRequiredGameFiles> files = m_files;
        if (!files)
            throw ImportError(ImportError::Case::importFailed);
        // The store reads and hashes the whole image: off the main thread.
        artwork = co_await offThread([files, file] {
            files->importSoulSilver(file);
            return files->followerArtwork();
        });
        if (!artwork)
            throw ImportError(ImportError::Case::invalidSoulSilver);
    } catch (...) {
        // The flag must be cleared on failure too, or no later import could start; the error still
        // reaches the caller.
        if (self)
            m_importInProgress = false;
        throw;
    }
    if (!self)
        co_return;
    m_importInProgress = false;
    install(std::move(artwork));
}

QCoro::Task<> PlayerFollowerArt::restore()
{
    const auto revision = m_importRevision;
    const std::shared_ptr<QuorRequiredGameFiles> files = m_files;
    if (!files)
        co_return;
    const QPointer<PlayerFollowerArt> self(this);
    std::shared_ptr<const FollowerSpriteBook> artwork;
    try {
        artwork = co_await offThread([files] { return files->followerArtwork(); });
    } catch (...) {
        // An unusable store leaves the game without followers; importing again mends it.
        co_return;
    }
    // If the restore noted revision 0 and an import began while it read, the counter is now 1 and
    // the restored artwork is dropped.
    if (!self || !artwork || revision != m_importRevision)
        co_return;
    install(std::move(artwork));
}

void PlayerFollowerArt::updatePresentation()
{
    const FollowerPresentation presentation
        = followerPresentation(m_core.ownedROMID(), m_surroundings.followPokemonEnabled());
    // The pack is decoded again on each call. Without artwork the overlay gets a null book, while
    // the presence switch below does not depend on the artwork.
    m_core.companions.worldOverlay->setFollowers(presentation.overlayFollowers, drawnFollowerArt(m_artwork));
    m_core.companions.worldPresence->setFollowerEnabled(presentation.presenceFollower);
}

void PlayerFollowerArt::install(std::shared_ptr<const FollowerSpriteBook> artwork)
{
    // Needs a non-null artwork, which both callers check, because the species count is read from
    // it.
    m_artwork = std::move(artwork);
    m_status
        = QStringLiteral("Follower artwork ready for %1 Pokémon.").arg(qulonglong(m_artwork->speciesCount));
    m_surroundings.changed();
    updatePresentation();
}

} // namespace quorhost
