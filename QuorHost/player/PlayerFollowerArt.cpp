/*
 * Brings follower artwork into the player, either imported from a chosen file or restored from the
 * game file store. Both paths do the store's work off the main thread and meet in
 * installFollowerArt, which publishes the book. They share m_followerImportRevision, so a restore
 * that was overtaken by an import drops its result.
 */
#include "QuorHost/player/PlayerModel.hpp"

#include "QuorHost/support/OffThread.hpp"

#include <QPointer>

#include <algorithm>
#include <cctype>
#include <system_error>

namespace quorhost {

QCoro::Task<> PlayerModel::importFollowerArt(std::filesystem::path file)
{
    using ImportError = QuorRequiredGameFiles::ImportError;
    if (m_followerImportInProgress)
        throw std::system_error(std::make_error_code(std::errc::operation_canceled),
            "A follower artwork import is already running.");
    m_followerImportInProgress = true;
    // Raised at the start, so even an import that later fails makes an earlier restore stale: a
    // restore that noted 0 finds 1 and installs nothing.
    m_followerImportRevision += 1;
    QPointer<PlayerModel> self(this);
    std::shared_ptr<const FollowerSpriteBook> artwork;
    try {
        std::string extension = file.extension().string();
        // Lower case first, so "GAME.NDS" passes like "game.nds".
        std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return std::tolower(c); });
        if (extension != ".nds")
            throw ImportError(ImportError::Case::unsupportedSoulSilver);
        const std::shared_ptr<QuorRequiredGameFiles> files = m_environment.requiredGameFiles;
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
        // The model may have gone during the await; then only the exception is passed on.
        if (self)
            m_followerImportInProgress = false;
        throw;
    }
    if (!self)
        co_return;
    m_followerImportInProgress = false;
    installFollowerArt(std::move(artwork));
}

QCoro::Task<> PlayerModel::restoreFollowerArt()
{
    const auto revision = m_followerImportRevision;
    const std::shared_ptr<QuorRequiredGameFiles> files = m_environment.requiredGameFiles;
    if (!files)
        co_return;
    QPointer<PlayerModel> self(this);
    std::shared_ptr<const FollowerSpriteBook> artwork;
    try {
        artwork = co_await offThread([files] { return files->followerArtwork(); });
    } catch (...) {
        // An unusable store leaves the game without followers; importing again mends it.
        co_return;
    }
    if (!self || !artwork || revision != m_followerImportRevision)
        co_return;
    installFollowerArt(std::move(artwork));
}

// artwork must not be null, since its species count is read here; both callers test it first.
void PlayerModel::installFollowerArt(std::shared_ptr<const FollowerSpriteBook> artwork)
{
    m_followerArt = std::move(artwork);
    m_followerArtStatus = QStringLiteral("Follower artwork ready for %1 Pokémon.")
                              .arg(qulonglong(m_followerArt->speciesCount));
    emit followerArtChanged();
    updateFollowerPresentation();
}

} // namespace quorhost
