#pragma once

#include "QuorHost/player/PlayerCore.hpp"

#include "PrylRuntime/session/MigrationObedience.hpp"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace quorhost {

// The joined character's settings in the running game: the shared Pokédex and migration obedience, pushed
// after each load; obedience also after a rebind or renewal. A QObject only so that its coroutines can tell
// whether it still exists.
class PlayerCharacterSettings : public QObject {
public:
    // What the settings need of the rest of the model.
    struct Surroundings {
        std::function<void(const QString&)> showMessage;
    };

    PlayerCharacterSettings(const PlayerCore& core, Surroundings surroundings);
    ~PlayerCharacterSettings() override;

    // Pushes the character's shared Pokédex into the game of its own cartridge.
    void applySharedDex();
    // Never throws; a failure shows "Migration obedience could not be restored. Rejoin to retry."
    QCoro::Task<> applyMigrationObedience();

private:
    const PlayerCore& m_core;
    Surroundings m_surroundings;
    std::optional<prylruntime::MigrationObediencePolicy> m_appliedMigrationObedience;
};

} // namespace quorhost
