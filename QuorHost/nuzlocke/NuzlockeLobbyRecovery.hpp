#pragma once

#include "QuorHost/lobby/NuzlockeRecoveryContext.hpp"

#include <QCoro/QCoroTask>

#include <filesystem>

namespace quorhost {

// Finishes an ended run's pending work from the lobby, with no game open: a recovery-only run owner over
// the character's `nuzlockeFolder`, signed in with the authorization's own credential, which never reaches
// the keychain. A pending checkpoint is rebuilt in a private session of the cartridge that is never shown
// and uploaded while a recovery presence lease holds the character; without one, the run's retained close
// is settled. Each save request first asks `context.isCurrent`. A cartridge that stops responding while it
// rebuilds the save ends the recovery with UnresponsiveGameError, before anything was sealed or sent. Main
// thread only.
QCoro::Task<> finishNuzlockeRunRecovery(QuorNuzlockeRecoveryContext context,
    std::filesystem::path nuzlockeFolder, NuzlockeRecoveryCartridge cartridge);

} // namespace quorhost
