/*
 * Carries out script movements on the game's stored objects by applying each step's result
 * directly. The movement loop reads step bytes from ROM, has the game's own routine turn the
 * object, then reads the object back and changes its coordinates if the step walks. A player step
 * also moves the saved position and map view. A separate function performs one particular warp.
 * Unknown steps and unexpected situations return false, and writes made before that point stay in
 * memory.
 */
#include "VeskCore/patches/CheckpointImage.hpp"
#include "VeskCore/patches/GameCall.hpp"
#include "VeskCore/patches/ScriptRunner.hpp"

#include <cstring>

namespace veskcore {

namespace {

// Counts the end marker too, so a list holds at most 15 steps.
constexpr std::uint32_t movementLength = 16;
constexpr std::uint8_t movementEnd = 0xFE;
constexpr std::uint32_t turnBudget = 100000;

std::uint32_t turnRoutine(const ScriptContext& context)
{
    return context.emerald() ? 0x0808EFC0 : 0x0805FBDC;
}

std::int16_t position(const ObjectEvent& object, std::size_t offset)
{
    // Copying the bytes avoids alignment and aliasing trouble in the byte array.
    std::int16_t value = 0;
    std::memcpy(&value, object.data() + offset, sizeof value);
    return value;
}

void setPosition(ObjectEvent& object, std::size_t offset, std::int16_t value)
{
    std::memcpy(object.data() + offset, &value, sizeof value);
}

bool readObject(ScriptContext& context, std::uint32_t address, ObjectEvent& object)
{
    return vesk_core_read_memory(&context.handle, address, object.data(), object.size()) == VESK_RESULT_OK;
}

bool writeObject(ScriptContext& context, std::uint32_t address, const ObjectEvent& object)
{
    return vesk_core_write_memory(&context.handle, address, object.data(), object.size()) == VESK_RESULT_OK;
}

// The direction (1 down, 2 up, 3 left, 4 right) from the object towards the player.
bool directionToPlayer(ScriptContext& context, const ObjectEvent& object, std::uint32_t& direction)
{
    std::uint32_t playerAddress = 0;
    ObjectEvent player {};
    // Id 255 stands for the player.
    if (!ns_object(context, 255, playerAddress, player) || playerAddress == 0) {
        return false;
    }
    const int dx = position(player, 16) - position(object, 16);
    const int dy = position(player, 18) - position(object, 18);
    // A horizontal difference wins over any vertical one: from (10, 8) to a player at (8, 3), dx
    // is -2, so the result is 3, left, despite dy being -5. On the same tile the result is 1,
    // down.
    direction = dx < 0 ? 3 : dx > 0 ? 4 : dy < 0 ? 2 : 1;
    return true;
}

constexpr std::size_t imageMapWindow = 190936;
constexpr std::size_t imageWindowOrigin = 191480;
constexpr std::size_t imageWindowTag = 191484;

// FireRed's one encounter whose script walks the player a step up afterwards: the saved map view is rebuilt
// from the image's map window for the new position.
bool playerStepUp(ScriptContext& context, std::uint32_t address, ObjectEvent& object)
{
    const std::uint8_t* image = context.image;
    // The fixed script and map restrict this to one scene, and the tag must be present before the
    // window data is used.
    if (context.gameKind != 0 || context.sourceScript != 0x081634DA || context.sourceMapGroup != 1
        || context.sourceMapNumber != 93 || !image || std::memcmp(image + imageWindowTag, "VEW1", 4) != 0) {
        return false;
    }
    std::uint16_t x0 = 0;
    std::uint16_t y0 = 0;
    std::memcpy(&x0, image + imageWindowOrigin, 2);
    std::memcpy(&y0, image + imageWindowOrigin + 2, 2);
    std::uint32_t saveBlock1 = 0;
    std::uint32_t saveBlock2 = 0;
    std::array<std::uint16_t, 2> at {};
    // The two fixed addresses hold pointers to the save blocks, so the blocks are located anew on
    // each call. Save block 1 begins with the player's x and y.
    if (vesk_core_read_memory(&context.handle, 0x03005008, &saveBlock1, 4) != VESK_RESULT_OK
        || vesk_core_read_memory(&context.handle, 0x0300500C, &saveBlock2, 4) != VESK_RESULT_OK
        || vesk_core_read_memory(&context.handle, saveBlock1, at.data(), sizeof at) != VESK_RESULT_OK) {
        return false;
    }
    const auto [x, y] = at;
    // These bounds keep the view's first column and first row, after the step, within 0 to 2 of
    // the window; y equal to y0 would make the row negative. Object coordinates are map
    // coordinates plus 7, and both records must agree on the player's tile.
    if (x < x0 || x > x0 + 2 || y <= y0 || y > y0 + 3 || position(object, 16) != x + 7
        || position(object, 18) != y + 7) {
        return false;
    }
    std::array<std::uint8_t, 2 * viewColumns * viewRows> view {};
    for (std::uint32_t row = 0; row < viewRows; ++row) {
        // With x0 = 4, y0 = 10 and the player at (5, 12), row 0 starts at window row 1, column 1.
        // Cells are two bytes wide, hence the doubled offsets in the copy.
        const std::uint32_t windowCell = (y - 1U - y0 + row) * windowColumns + (x - x0);
        std::memcpy(
            view.data() + 2 * viewColumns * row, image + imageMapWindow + 2 * windowCell, 2 * viewColumns);
    }
    const std::array<std::uint16_t, 2> up { x, static_cast<std::uint16_t>(y - 1) };
    // Both coordinate pairs, at 16 and at 20, get the same tile. The y value is (y - 1) + 7.
    for (std::size_t offset : { 16U, 20U }) {
        setPosition(object, offset, static_cast<std::int16_t>(x + 7));
        setPosition(object, offset + 2, static_cast<std::int16_t>(y + 6));
    }
    // Clears bits 1 and 6 and sets bit 3, so 0x43 becomes 0x09. The walking branch of the movement
    // loop does the same.
    object[0] = static_cast<std::uint8_t>((object[0] & ~0x42U) | 0x08);
    // The writes run in order and stop at the first failure, leaving earlier ones in place.
    return vesk_core_write_memory(&context.handle, saveBlock2 + 0x898, view.data(), view.size())
        == VESK_RESULT_OK
        && vesk_core_write_memory(&context.handle, saveBlock1, up.data(), sizeof up) == VESK_RESULT_OK
        && writeObject(context, address, object);
}

} // namespace

bool ns_movement(ScriptContext& context, std::uint16_t localIdVariable, std::uint32_t movementScript)
{
    std::uint16_t localId = 0;
    std::uint32_t address = 0;
    ObjectEvent object {};
    // The id comes through a variable and is narrowed to a byte, so larger values are refused
    // before the cast.
    if (!ns_var(context, localIdVariable, localId) || localId > 255
        || !ns_object(context, static_cast<std::uint8_t>(localId), address, object) || address == 0) {
        return false;
    }
    const bool emerald = context.emerald();
    for (std::uint32_t index = 0; index < movementLength; ++index) {
        const std::uint32_t at = movementScript + index;
        // Testing against the ROM base first keeps the subtraction from wrapping.
        if (at < romBase || at - romBase >= context.handle.rom_size) {
            return false;
        }
        mCore* core = context.handle.core;
        const auto step = static_cast<std::uint8_t>(core->rawRead8(core, at, -1));
        if (step == movementEnd) {
            return true;
        }
        std::uint32_t direction = 0;
        bool walks = false;
        bool playerSteps = false;
        if (step <= 7) {
            // Steps 0 to 3 and 4 to 7 give the same four directions: 6 & 3 is 2, so step 6 turns
            // left.
            direction = (step & 3U) + 1;
        } else if (!emerald && step >= 45 && step <= 48) {
            direction = step - 44U;
        } else if (emerald && step >= 37 && step <= 40) {
            direction = step - 36U;
        } else if (step == (emerald ? 62 : 74)) {
            if (!directionToPlayer(context, object, direction)) {
                return false;
            }
        } else if (!emerald && step >= 16 && step <= 19 && localId != 255) {
            // Step 17 becomes 2, up. The player is excluded here, so its step 17 reaches the next
            // branch and its 16, 18 and 19 are refused.
            direction = step - 15U;
            walks = true;
        } else if (!emerald && step == 17) {
            direction = 2;
            playerSteps = true;
        } else if (!emerald && step == 0x60) {
            // Sets a flag bit and moves on without the turn below, which needs a direction from 1
            // to 4.
            object[1] = static_cast<std::uint8_t>(object[1] | 0x20);
            if (!writeObject(context, address, object)) {
                return false;
            }
            continue;
        } else {
            return false;
        }
        // The routine changes the object in game memory, so the local copy is read again; writing
        // the old copy back after a walk would undo the turn.
        if (!nr_call_values(context.handle, turnRoutine(context), { address, direction, 0 }, turnBudget)
            || !readObject(context, address, object)) {
            return false;
        }
        if (playerSteps && !playerStepUp(context, address, object)) {
            return false;
        }
        if (walks) {
            // Indexed by direction minus one; y grows downwards, so up is -1.
            static constexpr std::array<std::array<std::int16_t, 2>, 4> steps { { { 0, 1 }, { 0, -1 },
                { -1, 0 }, { 1, 0 } } };
            const auto& delta = steps[direction - 1];
            setPosition(object, 16, static_cast<std::int16_t>(position(object, 16) + delta[0]));
            setPosition(object, 18, static_cast<std::int16_t>(position(object, 18) + delta[1]));
            // The second coordinate pair follows the first, leaving the object at rest on its new
            // tile.
            setPosition(object, 20, position(object, 16));
            setPosition(object, 22, position(object, 18));
            object[0] = static_cast<std::uint8_t>((object[0] & ~0x42U) | 0x08);
            if (!writeObject(context, address, object)) {
                return false;
            }
        }
    }
    // No end marker was found within the allowed length.
    return false;
}

bool ns_lostelle_warp(ScriptContext& context, const std::array<std::uint8_t, 7>& operands)
{
    static constexpr std::array<std::uint8_t, 7> lostelleOperands { 33, 0, 0xFF, 6, 0, 6, 0 };
    // The operand bytes with a zero added after 0xFF, which puts the two sixes at offsets 4 and 6
    // as halfwords.
    static constexpr std::array<std::uint8_t, 8> warpTarget { 0x21, 0x00, 0xFF, 0x00, 0x06, 0x00, 0x06,
        0x00 };
    std::uint32_t saveBlock1 = 0;
    // The operands must match exactly because the target written is fixed rather than built from
    // them.
    if (context.gameKind != 0 || context.sourceScript != 0x08163CC8 || context.sourceMapGroup != 1
        || context.sourceMapNumber != 109 || operands != lostelleOperands
        || vesk_core_read_memory(&context.handle, 0x03005008, &saveBlock1, sizeof saveBlock1)
            != VESK_RESULT_OK
        || vesk_core_write_memory(&context.handle, saveBlock1 + 12, warpTarget.data(), warpTarget.size())
            != VESK_RESULT_OK) {
        return false;
    }
    // The target must be in save block 1 before this call, whose arguments are all zero and do not
    // carry it.
    return nr_call_values(context.handle, 0x0804C1AC, { 0, 0, 0 }, turnBudget).has_value();
}

} // namespace veskcore
