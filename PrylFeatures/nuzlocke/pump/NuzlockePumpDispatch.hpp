#pragma once

#include "PrylFeatures/nuzlocke/pump/NuzlockePumpCommand.hpp"

#include <QCoro/QCoroTask>

#include <memory>
#include <stop_token>

namespace prylfeatures {

class NuzlockePumpDriverOwner;
class NuzlockePumpMailbox;
class NuzlockeRecoveryStore;
class NuzlockeSessionCoordinator;

// What one command's work holds: it keeps the pump's components alive until it has recorded its outcome.
struct NuzlockePumpJob {
    NuzlockePumpCommand command;
    std::shared_ptr<NuzlockePumpDriverOwner> driver;
    std::shared_ptr<NuzlockeSessionCoordinator> coordinator;
    std::shared_ptr<NuzlockeRecoveryStore> recovery;
    std::shared_ptr<NuzlockePumpMailbox> mailbox;
};

// Runs the steps of the job's command kind once and records the result, or the failure its error maps to,
// in the mailbox; a job stopped before it starts calls nothing and records `cancelled`. Main thread.
QCoro::Task<> runNuzlockePumpJob(NuzlockePumpJob job, std::stop_token stop);

} // namespace prylfeatures
