#pragma once

// Runs the rest of a game script on the scratch handle of a rebuilt save, as the game would have after a
// scripted battle: a small, fixed subset of the script commands, anything else refused.

#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/internal/ObjectEvents.hpp"

#include <array>
#include <cstdint>

namespace veskcore {

using ObjectEvent = std::array<std::uint8_t, objectEventSize>;

struct ScriptContext {
    VeskCore& handle;
    std::uint32_t gameKind = 0; // 0 FireRed, 1 Liquid Crystal, 2 Emerald
    std::uint32_t script = 0;
    std::array<std::uint32_t, 20> stack {};
    std::uint8_t depth = 0;
    std::uint8_t comparison = 0; // 0 less, 1 equal, 2 greater
    std::uint16_t outcome = 0; // the battle outcome the outcome special reports
    // The scripted encounter being finished.
    std::uint32_t sourceScript = 0;
    std::uint8_t sourceMapGroup = 0;
    std::uint8_t sourceMapNumber = 0;
    const std::uint8_t* image = nullptr; // the checkpoint image being rebuilt, if any

    bool emerald() const { return gameKind == 2; }
};

// Finishes the scripted encounter of a checkpoint image on a scratch handle that holds its state.
bool nr_static_resume(VeskCore& handle, const std::uint8_t* image);
bool ns_run(ScriptContext& context);
bool ns_var(ScriptContext& context, std::uint16_t id, std::uint16_t& value);
bool ns_setvar(ScriptContext& context, std::uint16_t id, std::uint16_t value);
// `command` 0x29 sets, 0x2A clears, 0x2B reads the flag into the comparison result.
bool ns_flag(ScriptContext& context, std::uint8_t command, std::uint16_t flag);
bool ns_obtain_item(ScriptContext& context);

// Finds the active object with this local id on the source map (255: the player's); a zero address when
// there is none.
bool ns_object(ScriptContext& context, std::uint8_t localId, std::uint32_t& address, ObjectEvent& record);
bool ns_remove(ScriptContext& context, std::uint16_t localIdVariable);
bool ns_add(ScriptContext& context, std::uint16_t localIdVariable);
// Turns or steps an object by a movement script; the player steps only in FireRed's one scripted encounter
// that needs it, from the image's map window.
bool ns_movement(ScriptContext& context, std::uint16_t localIdVariable, std::uint32_t movementScript);
// The one warp a script may make: FireRed's from Lostelle's home.
bool ns_lostelle_warp(ScriptContext& context, const std::array<std::uint8_t, 7>& operands);
// x, y, metatile and impassable variables; only a cell inside the saved view around the player changes.
bool ns_metatile(ScriptContext& context, const std::array<std::uint16_t, 4>& operands);

} // namespace veskcore
