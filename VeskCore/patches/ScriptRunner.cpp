/*
 * Interprets a script one command at a time: ns_run fetches a command byte, step picks its
 * handler, and ScriptReader takes the operands while moving the script pointer in the shared
 * ScriptContext. Jumps, calls and returns work by changing that same pointer and the context's
 * stack, and comparisons leave their result there for later conditional commands. Variables, flags
 * and items go through the game's own routines, called with an instruction budget. A command or
 * operand outside the accepted set ends the run with false, and what was written before then stays
 * in the handle.
 */
#include "VeskCore/patches/ScriptRunner.hpp"

#include "VeskCore/patches/GameCall.hpp"

#include <optional>

namespace veskcore {

namespace {

// Bounds a script that jumps in a circle; ns_run returns false when the limit is reached.
constexpr std::uint32_t scriptCommandLimit = 1024;
// Variable and flag calls get the short budget, item calls the long one.
constexpr std::uint32_t shortBudget = 100000;
constexpr std::uint32_t longBudget = 1000000;

// The game routines the runner calls: FireRed and Liquid Crystal, then Emerald.
struct ScriptRoutines {
    std::uint32_t readVariable, writeVariable, setFlag, clearFlag, readFlag, giveItem, command45;
    std::uint16_t allowedSpecial, outcomeSpecial;
};
constexpr ScriptRoutines fireRedRoutines { 0x0806E568, 0x0806E584, 0x0806E680, 0x0806E6A8, 0x0806E6D0,
    0x0809A084, 0x0809A1D8, 0, 180 };
constexpr ScriptRoutines emeraldRoutines { 0x0809D694, 0x0809D6B0, 0x0809D740, 0x0809D768, 0x0809D790,
    0x080D6928, 0x080D6AA4, 145, 183 };

const ScriptRoutines& routinesOf(const ScriptContext& context)
{
    return context.emerald() ? emeraldRoutines : fireRedRoutines;
}

// An accepted special is not executed: command 0x25 reads its id, checks it here and goes on.
// Adding an id therefore means deciding that its effect can be left out.
bool specialAllowed(const ScriptContext& context, std::uint16_t special)
{
    if (context.emerald()) {
        return special == emeraldRoutines.allowedSpecial;
    }
    return special == 142 || special == 148 || special == 392;
}

// Only game kind 1 has this extra range; in the other games these ids are refused by both ns_var
// and ns_setvar.
bool liquidCrystalVariable(const ScriptContext& context, std::uint16_t id)
{
    return context.gameKind == 1 && id >= 0x5000 && id <= 0x5562;
}

// Passes two arguments and a zero third; an empty result means that the call failed, and callers
// must check it before using the value.
std::optional<std::uint32_t> callGame(
    ScriptContext& context, std::uint32_t routine, std::uint32_t r0, std::uint32_t r1, std::uint32_t budget)
{
    return nr_call_values(context.handle, routine, { r0, r1, 0 }, budget);
}

// Reads operands from the script pointer, which must stay inside the ROM.
class ScriptReader {
public:
    // Holds a reference to the context, so a jump that changes context.script takes effect at the
    // next byte read.
    explicit ScriptReader(ScriptContext& context)
        : context(context)
    {
    }

    bool byte(std::uint8_t& value)
    {
        const std::uint32_t address = context.script;
        // The lower bound is tested first, because the unsigned subtraction would wrap for a
        // smaller address. Jump targets and return addresses are not checked when they are set, so
        // this is where a bad one is caught.
        if (address < romBase || address - romBase >= context.handle.rom_size) {
            return false;
        }
        mCore* core = context.handle.core;
        value = static_cast<std::uint8_t>(core->rawRead8(core, address, -1));
        // The pointer moves only after a successful read.
        ++context.script;
        return true;
    }

    // Assembles a little-endian value bytewise, so operands need no alignment: bytes 0x0D, 0x80
    // become 0x800D. A failure midway leaves the pointer after the bytes already read.
    template <typename Value> bool word(Value& value)
    {
        value = 0;
        for (std::size_t i = 0; i < sizeof(Value); ++i) {
            std::uint8_t part = 0;
            if (!byte(part)) {
                return false;
            }
            value = static_cast<Value>(value | static_cast<Value>(part) << (8 * i));
        }
        return true;
    }

    // Goes through byte so that skipped operands must lie inside the ROM as well.
    bool skip(std::uint32_t count)
    {
        std::uint8_t ignored = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (!byte(ignored)) {
                return false;
            }
        }
        return true;
    }

private:
    ScriptContext& context;
};

// Conditions 0 to 5 stand for less, equal, greater, at most, at least and not equal. A comparison
// above 2, which could come in from a saved context, satisfies none of them.
bool conditionHolds(std::uint8_t condition, std::uint8_t comparison)
{
    if (comparison > 2) {
        return false;
    }
    switch (condition) {
    case 0:
        return comparison == 0;
    case 1:
        return comparison == 1;
    case 2:
        return comparison == 2;
    case 3:
        return comparison <= 1;
    case 4:
        return comparison >= 1;
    // Reached only with condition 5, as controlCommand rejects larger values first.
    default:
        return comparison != 1;
    }
}

// Encodes the order as conditionHolds expects it: 3 against 5 gives 0, 5 against 5 gives 1, 7
// against 5 gives 2.
std::uint8_t compare(std::uint16_t left, std::uint16_t right)
{
    return left < right ? 0 : left == right ? 1 : 2;
}

// Must run after the operands are read, so that the saved pointer is the command following the
// call. Fails when all 20 entries are in use.
bool pushReturn(ScriptContext& context)
{
    if (context.depth >= context.stack.size()) {
        return false;
    }
    context.stack[context.depth++] = context.script;
    return true;
}

// Emerald's one encounter whose script draws on the screen after its battle.
bool emeraldDrawingAllowed(const ScriptContext& context)
{
    return context.emerald() && context.sourceScript == 0x081F56ED && context.sourceMapGroup == 0
        && context.sourceMapNumber == 35;
}

// Both success and failure stop ns_run; next makes it fetch another command.
enum class Step { next, success, failure };

Step fromBool(bool ok)
{
    return ok ? Step::next : Step::failure;
}

// Handles the plain jump (0x05), the call (0x04) and their conditional forms (0x06 and 0x07),
// which carry a condition byte before the target.
Step controlCommand(ScriptContext& context, ScriptReader& reader, std::uint8_t command)
{
    std::uint8_t condition = 0;
    std::uint32_t target = 0;
    if (command == 0x06 || command == 0x07) {
        if (!reader.byte(condition) || condition > 5) {
            return Step::failure;
        }
    }
    // The target is read even when the condition will not hold; otherwise its four bytes would be
    // taken for commands.
    if (!reader.word(target)) {
        return Step::failure;
    }
    const bool call = command == 0x04 || command == 0x07;
    if ((command == 0x06 || command == 0x07) && !conditionHolds(condition, context.comparison)) {
        return Step::next;
    }
    // The return address is pushed before the pointer is replaced, or the call would return to its
    // own target.
    if (call && !pushReturn(context)) {
        return Step::failure;
    }
    context.script = target;
    return Step::next;
}

Step variableCommand(ScriptContext& context, ScriptReader& reader, std::uint8_t command)
{
    std::uint16_t id = 0;
    std::uint16_t operand = 0;
    if (!reader.word(id) || !reader.word(operand)) {
        return Step::failure;
    }
    std::uint16_t current = 0;
    std::uint16_t other = operand;
    // For these three commands the second operand goes through ns_var; for the others it is used
    // as written. Thus 0x16 with 0x4001 stores the number 0x4001, while 0x19 stores the content of
    // that variable.
    const bool operandIsVariable = command == 0x19 || command == 0x1A || command == 0x22;
    if (operandIsVariable && !ns_var(context, operand, other)) {
        return Step::failure;
    }
    switch (command) {
    case 0x16:
    case 0x19:
    case 0x1A:
        return fromBool(ns_setvar(context, id, other));
    case 0x17:
    case 0x18:
        if (!ns_var(context, id, current)) {
            return Step::failure;
        }
        // The cast keeps the low 16 bits, so 2 - 3 is stored as 65535.
        return fromBool(ns_setvar(
            context, id, static_cast<std::uint16_t>(command == 0x17 ? current + other : current - other)));
    default: // 0x21, 0x22
        if (!ns_var(context, id, current)) {
            return Step::failure;
        }
        context.comparison = compare(current, other);
        return Step::next;
    }
}

// Both operands pass through ns_var, so each can be a literal or a variable. The answer must be 0
// or 1 and is left in variable 0x800D, where the script can test it.
Step itemCommand(ScriptContext& context, ScriptReader& reader)
{
    std::uint16_t itemVariable = 0;
    std::uint16_t quantityVariable = 0;
    std::uint16_t item = 0;
    std::uint16_t quantity = 0;
    if (!reader.word(itemVariable) || !reader.word(quantityVariable) || !ns_var(context, itemVariable, item)
        || !ns_var(context, quantityVariable, quantity) || item >= 512 || quantity >= 256) {
        return Step::failure;
    }
    const auto result = callGame(context, routinesOf(context).command45, item, quantity, longBudget);
    return fromBool(
        result && *result <= 1 && ns_setvar(context, 0x800D, static_cast<std::uint16_t>(*result)));
}

// Commands that only read their operands: how many bytes, and an upper bound for the first (256: none).
struct IgnoredCommand {
    std::uint8_t command;
    std::uint8_t operandBytes;
    std::uint16_t firstAtMost;
};
// A bound of 256 is above any byte and so switches the check off. For 0x0F, the first of five
// operand bytes may be at most 3 and the other four are skipped.
constexpr std::array<IgnoredCommand, 20> ignoredCommands { { { 0x00, 0, 256 }, { 0x01, 0, 256 },
    { 0x27, 0, 256 }, { 0x30, 0, 256 }, { 0x0F, 5, 3 }, { 0x28, 2, 256 }, { 0x2F, 2, 256 }, { 0x51, 2, 256 },
    { 0x66, 0, 256 }, { 0x68, 0, 256 }, { 0x6B, 0, 256 }, { 0x6C, 0, 256 }, { 0x6D, 0, 256 },
    { 0x67, 4, 256 }, { 0xA1, 4, 256 }, { 0x7D, 3, 256 }, { 0x83, 3, 2 }, { 0x85, 5, 2 }, { 0x97, 1, 256 },
    { 0xC5, 0, 256 } } };

// An empty result means that the command is not in the table and step must handle it; a failed
// operand gives Step::failure instead.
std::optional<Step> ignoredCommand(ScriptReader& reader, std::uint8_t command)
{
    for (const IgnoredCommand& ignored : ignoredCommands) {
        if (ignored.command != command) {
            continue;
        }
        // Returns before any read, since the next byte already belongs to the following command.
        if (ignored.operandBytes == 0) {
            return Step::next;
        }
        std::uint8_t first = 0;
        if (!reader.byte(first) || first > ignored.firstAtMost) {
            return Step::failure;
        }
        return fromBool(reader.skip(ignored.operandBytes - 1U));
    }
    return std::nullopt;
}

// Emerald's drawing commands after its one scripted encounter: 0x9C and 0x9E carry 30, 0x9D 0 and 1.
Step drawingCommand(ScriptContext& context, ScriptReader& reader, std::uint8_t command)
{
    if (!emeraldDrawingAllowed(context)) {
        return Step::failure;
    }
    std::uint16_t value = 0;
    if (command == 0x9D) {
        std::uint8_t first = 0;
        return fromBool(reader.byte(first) && reader.word(value) && first == 0 && value == 1);
    }
    return fromBool(reader.word(value) && value == 30);
}

Step step(ScriptContext& context, ScriptReader& reader, std::uint8_t command)
{
    // The table is consulted first, so a command listed there does not reach the switch below.
    if (const std::optional<Step> ignored = ignoredCommand(reader, command)) {
        return *ignored;
    }
    std::uint16_t first = 0;
    std::uint16_t second = 0;
    std::uint8_t byteOperand = 0;
    switch (command) {
    case 0x02:
        return Step::success;
    case 0x03:
        // A return with nothing on the stack ends the script successfully, like 0x02.
        if (context.depth == 0) {
            return Step::success;
        }
        context.script = context.stack[--context.depth];
        return Step::next;
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x07:
        return controlCommand(context, reader, command);
    case 0x09:
        if (!reader.byte(byteOperand)) {
            return Step::failure;
        }
        // These operands have no effect here; 0 hands over the item described by variables 0x8000
        // and 0x8001, and other values fail.
        if (byteOperand == 2 || byteOperand == 3 || byteOperand == 4 || byteOperand == 6) {
            return Step::next;
        }
        return fromBool(byteOperand == 0 && ns_obtain_item(context));
    case 0x16:
    case 0x17:
    case 0x18:
    case 0x19:
    case 0x1A:
    case 0x21:
    case 0x22:
        return variableCommand(context, reader, command);
    case 0x25:
        return fromBool(reader.word(first) && specialAllowed(context, first));
    // The first operand is the destination variable, the second the special. Only the outcome
    // special is accepted, and it is answered from context.outcome without calling the game.
    case 0x26:
        return fromBool(reader.word(first) && reader.word(second)
            && second == routinesOf(context).outcomeSpecial && ns_setvar(context, first, context.outcome));
    case 0x29:
    case 0x2A:
    case 0x2B:
        return fromBool(reader.word(first) && ns_flag(context, command, first));
    case 0x45:
        return itemCommand(context, reader);
    case 0x53:
    case 0x55:
        if (!reader.word(first)) {
            return Step::failure;
        }
        return fromBool(command == 0x53 ? ns_remove(context, first) : ns_add(context, first));
    case 0x4F: {
        std::uint32_t movementScript = 0;
        return fromBool(
            reader.word(first) && reader.word(movementScript) && ns_movement(context, first, movementScript));
    }
    case 0x39: {
        std::array<std::uint8_t, 7> operands {};
        for (std::uint8_t& operand : operands) {
            if (!reader.byte(operand)) {
                return Step::failure;
            }
        }
        return fromBool(ns_lostelle_warp(context, operands));
    }
    case 0xA2: {
        std::array<std::uint16_t, 4> operands {};
        for (std::uint16_t& operand : operands) {
            if (!reader.word(operand)) {
                return Step::failure;
            }
        }
        return fromBool(ns_metatile(context, operands));
    }
    case 0x9C:
    case 0x9D:
    case 0x9E:
        return drawingCommand(context, reader, command);
    case 0xDC:
        // Reads and drops one operand byte, in Emerald only.
        return fromBool(context.emerald() && reader.byte(byteOperand));
    default:
        return Step::failure;
    }
}

} // namespace

bool ns_var(ScriptContext& context, std::uint16_t id, std::uint16_t& value)
{
    // Ids below 0x4000 are returned as their own value, which lets callers pass literals and
    // variables alike.
    if (id < 0x4000) {
        value = id;
        return true;
    }
    if (!(id < 0x4100 || (id >= 0x8000 && id <= 0x8014) || liquidCrystalVariable(context, id))) {
        return false;
    }
    const auto result = callGame(context, routinesOf(context).readVariable, id, 0, shortBudget);
    if (!result) {
        return false;
    }
    value = static_cast<std::uint16_t>(*result);
    return true;
}

// Accepts the ranges ns_var reads from the game, but refuses ids below 0x4000, which are literals
// with nowhere to store a value.
bool ns_setvar(ScriptContext& context, std::uint16_t id, std::uint16_t value)
{
    if (!((id >= 0x4000 && id <= 0x40FF) || (id >= 0x8000 && id <= 0x8014)
            || liquidCrystalVariable(context, id))) {
        return false;
    }
    return callGame(context, routinesOf(context).writeVariable, id, value, shortBudget).has_value();
}

// Commands 0x29 and 0x2A leave the comparison alone. For 0x2B it becomes 1 or 0, so condition 1
// holds when the flag is set and condition 0 when it is clear.
bool ns_flag(ScriptContext& context, std::uint8_t command, std::uint16_t flag)
{
    if (flag >= 0x3000) {
        return false;
    }
    const ScriptRoutines& routines = routinesOf(context);
    const std::uint32_t routine = command == 0x29 ? routines.setFlag
        : command == 0x2A                         ? routines.clearFlag
                                                  : routines.readFlag;
    const auto result = callGame(context, routine, flag, 0, shortBudget);
    if (!result) {
        return false;
    }
    if (command == 0x2B) {
        // Only the low byte of the returned register counts.
        context.comparison = (*result & 0xFF) != 0 ? 1 : 0;
    }
    return true;
}

// Takes item and quantity from 0x8000 and 0x8001, which the script must have set before. A result
// of 0 is not an error: it is stored in both 0x8007 and 0x800D for the script to branch on.
bool ns_obtain_item(ScriptContext& context)
{
    std::uint16_t item = 0;
    std::uint16_t quantity = 0;
    if (!ns_var(context, 0x8000, item) || !ns_var(context, 0x8001, quantity) || item >= 512
        || quantity >= 1000) {
        return false;
    }
    const auto result = callGame(context, routinesOf(context).giveItem, item, quantity, longBudget);
    return result && *result <= 1 && ns_setvar(context, 0x8007, static_cast<std::uint16_t>(*result))
        && ns_setvar(context, 0x800D, static_cast<std::uint16_t>(*result));
}

// The caller sets script, depth and stack beforehand. True means that the script reached its end,
// either through 0x02 or by a return with an empty stack.
bool ns_run(ScriptContext& context)
{
    ScriptReader reader(context);
    for (std::uint32_t count = 0; count < scriptCommandLimit; ++count) {
        std::uint8_t command = 0;
        if (!reader.byte(command)) {
            return false;
        }
        switch (step(context, reader, command)) {
        case Step::success:
            return true;
        case Step::failure:
            return false;
        case Step::next:
            break;
        }
    }
    return false;
}

} // namespace veskcore
