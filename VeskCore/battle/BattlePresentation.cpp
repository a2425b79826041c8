/*
 * Puts the players' display names into the battle text of two running games. Instructions at the
 * profile's hook addresses are swapped for breakpoints; the handler notes where in-game names are
 * copied into a message, later points the print routine at a rewritten copy in scratch memory, and
 * then runs the displaced instruction. Each game has its own notes, while the profile is shared.
 * Installation must come before the games build the messages it is to change.
 */
#include "VeskCore/battle/BattlePresentation.hpp"

#include "VeskCore/battle/BattleCheck.hpp"
#include "VeskCore/battle/BattleText.hpp"
#include "VeskCore/internal/Mgba.hpp"

#include <mgba/internal/gba/memory.h>

#include <algorithm>
#include <cstring>

namespace veskcore::battle {

namespace {

// A Thumb BKPT instruction whose low byte is its immediate, so that byte must equal hookImmediate
// for the handler to know its own breakpoints.
constexpr std::uint16_t hookBreakpoint = 0xBE7F;
constexpr int hookImmediate = 0x7F;
constexpr std::uint32_t thumbStateBit = 0x20;
constexpr std::uint32_t linkNameStride = 28;
constexpr std::uint32_t linkNameBytes = 8;
constexpr std::uint32_t battleTextBytes = 300;
constexpr std::size_t mostSpans = 16;
constexpr std::uint8_t textEnd = 0xFF;

// Where a link player's in-game name was copied into the battle message being built.
struct Span {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    std::uint32_t player = 0;
};

// One game's presentation: the names it shows and the spans of the message it is building.
struct Presentation {
    mCore* core = nullptr;
    void (*savedHandler)(ARMCore*, int) = nullptr;
    std::array<std::array<std::uint8_t, displayNameBytes>, 2> names {};
    std::array<Span, mostSpans> spans {};
    std::size_t count = 0;
    std::size_t index = 0;
};

std::array<Presentation, 2> presentations;
BattleProfile profile;

std::uint32_t reg(const ARMCore* cpu, std::uint8_t number)
{
    return std::uint32_t(cpu->gprs[number]);
}

// The wrapped text patched into the game's scratch space, where the print routine is sent next.
void displayWrite(Presentation& p, const std::uint8_t* text, std::size_t size)
{
    mCore* core = p.core;
    const auto widths = [core](std::uint32_t table) {
        return
            [core, table](std::uint32_t glyph) { return std::uint8_t(core->busRead8(core, table + glyph)); };
    };
    const TextFonts fonts { profile.textWidth, widths(profile.fontWidths), widths(profile.smallFontWidths) };
    const DisplayText wrapped = wrappedText(text, size, fonts);
    auto* cpu = static_cast<ARMCore*>(core->cpu);
    for (std::size_t at = 0; at <= wrapped.size; ++at)
        GBAPatch8(cpu, profile.displayScratch + std::uint32_t(at), std::int8_t(wrapped.bytes[at]), nullptr);
}

// The battle message with every recorded in-game name replaced by its player's display name.
DisplayText rebuiltMessage(const Presentation& p)
{
    DisplayText text;
    std::size_t span = 0;
    // source walks the game's message while the display text grows at its own pace. With a span at
    // offset 4 of length 5, bytes 0 to 3 are copied, the display name goes in, and reading resumes
    // at 9. Spans must be in rising order, as just the next one is compared.
    for (std::uint32_t source = 0; source < battleTextBytes;) {
        const std::uint8_t c = std::uint8_t(p.core->busRead8(p.core, profile.battleText + source));
        if (c == textEnd) {
            // A span left over here means the message no longer matches the recorded copies.
            battleCheck(span == p.count, 131, "source<300 && span==p->count");
            text.end();
            return text;
        }
        if (span < p.count && p.spans[span].offset == source) {
            const auto& name = p.names[p.spans[span].player];
            text.append(name.data(), displayNameSize(name.data()), 128, "size+n+1<sizeof(text)");
            source += p.spans[span].length;
            ++span;
        } else {
            text.append(&c, 1, 129, "size+1<sizeof(text)");
            ++source;
        }
    }
    failBattleCheck(131, "source<300 && span==p->count");
}

// An offset strictly inside the last span of the same player is taken as the same copy seen again:
// after offset 10 with length 5, 12 is skipped and 15 is new. A name filling all 8 bytes has no
// end mark and fails the check.
void recordSpan(Presentation& p, const ARMCore* cpu, std::uint32_t player)
{
    const std::uint32_t name = profile.linkPlayerNames + linkNameStride * player;
    std::uint32_t length = 0;
    while (length < linkNameBytes && p.core->busRead8(p.core, name + length) != textEnd)
        ++length;
    const std::uint32_t offset = reg(cpu, profile.copyOffsetReg);
    if (p.count > 0) {
        const Span& last = p.spans[p.count - 1];
        if (last.player == player && last.offset < offset && offset < last.offset + last.length)
            return;
    }
    battleCheck(length <= 7 && p.count < mostSpans && offset + length < battleTextBytes, 112,
        "length<=7 && p->count<16 && offset+length<300");
    p.spans[p.count++] = Span { offset, length, player };
}

void printHook(Presentation& p, ARMCore* cpu)
{
    if ((reg(cpu, profile.printWindowReg) & 0x3F) != 0)
        return;
    const std::uint32_t text = reg(cpu, profile.printTextReg);
    // The waiting text names the other player: index ^ 1 turns 0 into 1 and 1 into 0.
    if (text == profile.waitingText) {
        const DisplayText waiting = waitingMessage(p.names[p.index ^ 1].data());
        displayWrite(p, waiting.bytes.data(), waiting.size);
    } else if (text == profile.battleText && p.count != 0) {
        const DisplayText message = rebuiltMessage(p);
        displayWrite(p, message.bytes.data(), message.size);
    } else {
        return;
    }
    cpu->gprs[profile.printTextReg] = std::int32_t(profile.displayScratch);
}

void displayBreakpoint(ARMCore* cpu, int immediate)
{
    const auto found = std::find_if(presentations.begin(), presentations.end(),
        [cpu](const Presentation& p) { return p.core && p.core->cpu == cpu; });
    battleCheck(found != presentations.end(), 99, "p");
    Presentation& p = *found;
    // While an instruction executes, the program counter is two instructions ahead of it: 4 bytes
    // in Thumb state, 8 in ARM state.
    const std::uint32_t address = reg(cpu, ARM_PC) - ((cpu->cpsr.packed & thumbStateBit) ? 4 : 8);
    const auto hook = std::find_if(profile.hooks.begin(), profile.hooks.end(),
        [address](const BattleHook& candidate) { return candidate.address == address; });
    // Foreign breakpoints go on to the handler that was there before.
    if (hook == profile.hooks.end() || immediate != hookImmediate) {
        if (p.savedHandler)
            p.savedHandler(cpu, immediate);
        return;
    }
    // A hook's position in profile.hooks gives it its meaning, so the profile must list message
    // start first, name copy second and printing after them.
    switch (hook - profile.hooks.begin()) {
    case 0:
        if (reg(cpu, profile.expandDestReg) == profile.battleText)
            p.count = 0;
        break;
    case 1:
        if (reg(cpu, profile.copyDestReg) == profile.battleText) {
            for (std::uint32_t player = 0; player < 2; ++player)
                if (reg(cpu, profile.copySourceReg) == profile.linkPlayerNames + linkNameStride * player)
                    recordSpan(p, cpu, player);
        }
        break;
    default:
        printHook(p, cpu);
    }
    // The displaced instruction runs last, so it sees the text register as printHook left it.
    ARMRunFake(cpu, hook->opcode);
}

} // namespace

void installPresentation(
    const std::array<mCore*, 2>& cores, const BattleProfile& battleProfile, const std::uint8_t* names)
{
    profile = battleProfile;
    for (std::size_t index = 0; index < 2; ++index) {
        Presentation& p = presentations[index];
        p = Presentation {};
        p.core = cores[index];
        p.index = index;
        for (std::size_t player = 0; player < 2; ++player)
            std::memcpy(p.names[player].data(), names + displayNameBytes * player, displayNameBytes);
        // Called for the check of the name; the size is not used.
        displayNameSize(p.names[0].data());
        displayNameSize(p.names[1].data());
        mCore* core = p.core;
        auto* cpu = static_cast<ARMCore*>(core->cpu);
        p.savedHandler = cpu->irqh.bkpt16;
        // Any byte other than 0xFF means the scratch area is not blank, and the battle is refused
        // before text is written there.
        for (std::uint32_t at = 0; at < displayCapacity; ++at)
            battleCheck(core->busRead8(core, profile.displayScratch + at) == textEnd, 145,
                "read8(p->player,DISPLAY_SCRATCH+j)==0xFF");
        for (const BattleHook& hook : profile.hooks) {
            // The handler later runs hook->opcode in place of the breakpoint, so it must be
            // exactly the instruction being replaced.
            battleCheck(core->busRead16(core, hook.address) == hook.opcode, 147,
                "p->player->core->busRead16(p->player->core,kp->hooks[j].address)==kp->hooks[j].opcode");
            GBAPatch16(cpu, hook.address, std::int16_t(hookBreakpoint), nullptr);
        }
        cpu->irqh.bkpt16 = displayBreakpoint;
    }
}

} // namespace veskcore::battle
