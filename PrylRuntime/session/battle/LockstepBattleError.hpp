#pragma once

#include "PrylCore/CaseError.hpp"

namespace prylruntime {

struct LockstepBattleErrorCases {
    enum class Case {
        invalidPacket, // the packet, slot, input delay or report interval is out of shape
        rejected, // the battle pair refused the cartridge or the packet, or a battle is already open
        startFailed, // the key streams could not start
    };
    static const char* text(Case errorCase) noexcept;
};
using LockstepBattleError = prylcore::CaseError<LockstepBattleErrorCases>;

} // namespace prylruntime
