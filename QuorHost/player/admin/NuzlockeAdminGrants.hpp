#pragma once

#include <QCoro/QCoroTask>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <string>

namespace quorhost {

// The operator-armed encounter of a nuzlocke campaign a catch may be attributed to.
struct NuzlockeEncounterReceipt {
    std::string operation;
    QUuid token;
    std::uint64_t generation = 0;
    // Seconds since 1970.
    double expires = 0;
};

// The operation a nuzlocke catch under the next-catch control is attributed to; throws
// platform::CancellationError once the control is gone.
using CatchAuthorization = std::function<QCoro::Task<std::string>()>;

} // namespace quorhost
