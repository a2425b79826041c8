#pragma once

#include "QuorHost/lobby/FollowerSpriteBook.hpp"
#include "QuorHost/player/PlayerCore.hpp"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

namespace quorhost {

class QuorRequiredGameFiles;

// The follower artwork: the SoulSilver image the player imports into the store, the sprite book installed
// from it, and the followers the overlay and the presence show with it. A QObject only so that an import or
// restoration resuming after it is gone can tell.
class PlayerFollowerArt : public QObject {
public:
    // What the artwork needs of the rest of the model.
    struct Surroundings {
        // The player's switch for Pokémon following the players.
        std::function<bool()> followPokemonEnabled;
        // The installed artwork or its status changed.
        std::function<void()> changed;
    };

    // `files` is the store of the imported image; empty: none can be imported.
    PlayerFollowerArt(
        const PlayerCore& core, std::shared_ptr<QuorRequiredGameFiles> files, Surroundings surroundings);

    // The store's artwork itself, shared: null while none is installed.
    const std::shared_ptr<const FollowerSpriteBook>& artwork() const { return m_artwork; }
    bool available() const { return m_artwork != nullptr; }
    const QString& status() const { return m_status; }

    // Imports the player's SoulSilver image (".nds") as the source of follower artwork and installs its
    // artwork; one import at a time. Throws the store's ImportError, or a cancellation while one runs.
    QCoro::Task<> importSoulSilver(std::filesystem::path file);
    // Takes the artwork of the SoulSilver image already in the store (imported from the lobby or an earlier
    // game), so that the game and the lobby tell the same; started once the model is built.
    QCoro::Task<> restore();
    // Hands the overlay and the presence the followers the loaded cartridge and the switch ask for.
    void updatePresentation();

private:
    void install(std::shared_ptr<const FollowerSpriteBook> artwork);

    const PlayerCore& m_core;
    std::shared_ptr<QuorRequiredGameFiles> m_files;
    Surroundings m_surroundings;
    std::shared_ptr<const FollowerSpriteBook> m_artwork;
    QString m_status = QStringLiteral("Import follower artwork to see Pokémon following players.");
    bool m_importInProgress = false;
    // Counts the player's imports: an artwork restored from the store never replaces a newer import.
    std::uint64_t m_importRevision = 0;
};

} // namespace quorhost
