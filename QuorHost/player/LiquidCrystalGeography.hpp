#pragma once

#include "PrylSaveCoordinator/SaveReconciliationValues.hpp"

#include <QCoro/QCoroTask>

#include <memory>
#include <string>

namespace prylruntime {
class BatterySaveStore;
class EmulatorSession;
} // namespace prylruntime
namespace prylservices {
struct ServiceGameProfile;
}

namespace quorhost {

// The Liquid Crystal geography policy of an online game start: the continue of a saved game may have to move
// a player the save left outside the region back into it. Main thread only.
struct LiquidCrystalGeography {
    // Whether the joined character (none: nobody joined) plays Johto on the Liquid Crystal cartridge.
    static bool required(const prylservices::ServiceGameProfile* joined);

    // Whether the admitted game has yet to arm its geography continue; false without asking the game when
    // the geography is not required. Throws SaveReconciliationError::retired when the running game is
    // another load than the session's.
    static QCoro::Task<bool> continuePending(bool required,
        std::shared_ptr<prylruntime::EmulatorSession> session,
        prylsavecoordinator::ReconciledSaveSession admitted);

    // Arms the geography continue in the running game from the stored battery save, which must be exactly the
    // admitted head of `joined`, whose service account is `authorityAccount`. Throws
    // SaveReconciliationError::invalidReply for another character or another stored save; the errors of the
    // store and of the regional policy pass on.
    static QCoro::Task<> armContinue(std::shared_ptr<prylruntime::EmulatorSession> session,
        std::shared_ptr<prylruntime::BatterySaveStore> store,
        prylsavecoordinator::ReconciledSaveSession admitted, prylservices::ServiceGameProfile joined,
        std::string authorityAccount);

    // Whether the continue that ran had to repair the save's geography. Throws
    // SaveReconciliationError::invalidReply unless the policy is active in this load and its continue ran.
    static QCoro::Task<bool> continueRepaired(std::shared_ptr<prylruntime::EmulatorSession> session,
        prylsavecoordinator::SaveReconciliationSelection selection);
};

} // namespace quorhost
