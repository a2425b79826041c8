#pragma once

#include "PrylCore/GuardedRAMTransaction.hpp"
#include "PrylServices/ServicePresenceContext.hpp"
#include "PrylTrade/ledger/ServiceSaveTypes.hpp"

#include <cstdint>
#include <string>

namespace prylsavecoordinator {

// The cartridge running now.
struct SaveReconciliationSelection {
    prylcore::Uuid token {};
    std::string romSHA1;
    std::uint64_t generation = 0;
    bool operator==(const SaveReconciliationSelection&) const = default;
};

// The account signed in now.
struct SaveReconciliationAccount {
    std::uint64_t credentialRevision = 0;
    std::string playerID;
    std::string origin;
    std::string pathPrefix;
    bool operator==(const SaveReconciliationAccount&) const = default;
};

// An admitted online save session: the cartridge and account it was admitted for, the service's save
// head, the session id that save-changing requests carry and the game's presence identity.
struct ReconciledSaveSession {
    SaveReconciliationSelection selection;
    SaveReconciliationAccount account;
    pryltrade::ServiceSaveReceipt head;
    std::string sessionID;
    prylservices::ServicePresenceContext presence;
    bool operator==(const ReconciledSaveSession&) const = default;
};

} // namespace prylsavecoordinator
