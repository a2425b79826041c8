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
    QPointer<PlayerModel> self(this);
    std::optional<FollowerSpriteBook> artwork;
    try {
        std::string extension = file.extension().string();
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
        if (self)
            m_followerImportInProgress = false;
        throw;
    }
    if (!self)
        co_return;
    m_followerImportInProgress = false;
    m_followerArt = std::move(artwork);
    m_followerArtStatus = QStringLiteral("Follower artwork ready for %1 Pokémon.")
                              .arg(qulonglong(m_followerArt->speciesCount));
    emit followerArtChanged();
    updateFollowerPresentation();
}

} // namespace quorhost
