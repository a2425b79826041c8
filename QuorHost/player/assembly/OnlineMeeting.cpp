/*
 * Builds the trade side of meetings over the online save hub, with ports that look up the running
 * game at each call instead of fixing a cartridge at construction. Once the assembly is gone, the
 * selection and ROM ports fail with noCartridge.
 */
#include "QuorHost/player/assembly/PlayerAssembly.hpp"

#include "QuorHost/savehub/OnlineMeeting.hpp"

#include <QPointer>

namespace quorhost {

using prylsavecoordinator::SaveReconciliationError;
using prylsavecoordinator::SaveReconciliationSelection;

std::unique_ptr<MeetingCompanion> PlayerAssembly::makeOnlineMeeting(
    std::shared_ptr<prylsavecoordinator::SaveTradeCoordinator> hub)
{
    QPointer<PlayerAssembly> self(this);
    // Unlike the ports, joinedNuzlocke() is evaluated once, here; without a joined character it is
    // false.
    return std::make_unique<OnlineMeeting>(
        std::move(hub), m_core.services,
        [self]() -> QCoro::Task<SaveReconciliationSelection> {
            if (!self)
                failSaveHubPort(SaveReconciliationError::Case::noCartridge);
            co_return co_await self->saveHubSelection();
        },
        [self](const SaveReconciliationSelection& selection) {
            if (!self)
                failSaveHubPort(SaveReconciliationError::Case::noCartridge);
            return self->saveHubROM(selection);
        },
        joinedNuzlocke(),
        [self]() -> std::optional<std::string> {
            // A missing cartridge is an ordinary answer here, not a failure.
            if (!self || !self->m_core.ownedCartridge)
                return std::nullopt;
            return self->m_core.ownedCartridge->romID;
        });
}

} // namespace quorhost
