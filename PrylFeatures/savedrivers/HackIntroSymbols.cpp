/*
 * Supplies fixed addresses, map numbers and byte checks that describe the introductions of two
 * games; nothing here reads game memory. The tables are function-local statics, built on the first
 * call and returned by reference for the rest of the program. Values taken from
 * RadicalRedAddresses are adjusted by setting bit 0 or by thumbOffset and mapByte, which throw
 * std::logic_error when a result would not fit. The other values are literals.
 */
#include "PrylFeatures/savedrivers/HackIntroSymbols.hpp"

#include "PrylFeatures/profiles/RadicalRedAddresses.hpp"

#include <limits>
#include <stdexcept>

namespace prylfeatures {
namespace {

using RR = RadicalRedAddresses;

// The cartridge's values never fail these; a failure is a mistyped table.
profile::Address thumbOffset(std::uint32_t address, std::uint32_t offset)
{
    // Comparing against the maximum minus the offset avoids the very overflow being tested for.
    // With offset 2 the largest address accepted is 0xFFFFFFFD, which gives 0xFFFFFFFF.
    if (address > std::numeric_limits<std::uint32_t>::max() - offset)
        throw std::logic_error("intro symbol address overflows");
    return address + offset;
}

std::uint8_t mapByte(std::int64_t value)
{
    // The range is checked before the cast, which would otherwise turn 256 into 0 and name a
    // different map.
    if (value < 0 || value > 255)
        throw std::logic_error("intro map number does not fit a byte");
    return static_cast<std::uint8_t>(value);
}

} // namespace

IntroMapKey RadicalRedIntroSymbols::bedroom()
{
    // The static runs the range checks once; if they throw, the next call tries again.
    static const IntroMapKey key { mapByte(RR::bedroomGroup), mapByte(RR::bedroomMap) };
    return key;
}

profile::Address RadicalRedIntroSymbols::scriptContext()
{
    return RR::sGlobalScriptContext;
}

profile::Address RadicalRedIntroSymbols::messageWaitNative()
{
    // Bit 0 marks Thumb code in an ARM function pointer, so 0x08000100 becomes 0x08000101. A
    // stored pointer compares equal only in that form. An address that already has the bit set
    // stays the same.
    return RR::IsFieldMessageBoxHidden | 1;
}

profile::Address RadicalRedIntroSymbols::buttonWaitNative()
{
    return RR::ScrCmd_waitbuttonpress_native;
}

const std::set<profile::Address>& RadicalRedIntroSymbols::waitMessage()
{
    // Two of these lie one byte before a position in waitButton: 0x081A4E5A before 0x081A4E5B, and
    // 0x081A5025 before 0x081A5026. 0x081A4E62 has no such partner.
    static const std::set<profile::Address> positions { 0x081A4E5A, 0x081A4E62, 0x081A5025 };
    return positions;
}

const std::set<profile::Address>& RadicalRedIntroSymbols::waitButton()
{
    static const std::set<profile::Address> positions { 0x081A4E5B, 0x081A5026 };
    return positions;
}

const std::set<profile::Address>& RadicalRedIntroSymbols::messageCallers()
{
    // Two entries come from the functions below, so this set and those single values can't drift
    // apart.
    static const std::set<profile::Address> callers { 0x0904EDE7, simplePlayCaller(), hardcoreOnCaller(),
        0x0904F126, 0x0904F132 };
    return callers;
}

const std::set<profile::Address>& RadicalRedIntroSymbols::menuMessageScripts()
{
    static const std::set<profile::Address> scripts { RR::Script_Customization_menu,
        RR::Script_Difficulty_menu };
    return scripts;
}

profile::Address RadicalRedIntroSymbols::yesNoTask()
{
    return RR::Task_YesNoMenu_HandleInput | 1;
}

profile::Address RadicalRedIntroSymbols::simplePlayCaller()
{
    // Two bytes past the start of the script, where the menu scripts further down use five.
    return thumbOffset(RR::Script_Customization_simple_play, 2);
}

profile::Address RadicalRedIntroSymbols::hardcoreOnCaller()
{
    return thumbOffset(RR::Script_Difficulty_hardcore_ask1, 2);
}

profile::Address RadicalRedIntroSymbols::multichoiceTask()
{
    return RR::Task_MultichoiceMenu_HandleInput | 1;
}

profile::Address RadicalRedIntroSymbols::customMenuScript()
{
    // The set in menuMessageScripts holds the start of this script, while this is five bytes
    // further on: a start of 0x09000000 would give 0x09000005. The two values must not be swapped.
    return thumbOffset(RR::Script_Customization_menu, 5);
}

profile::Address RadicalRedIntroSymbols::difficultyMenuScript()
{
    return thumbOffset(RR::Script_Difficulty_menu, 5);
}

const std::array<RAMByteCheck, 5>& RadicalRedIntroSymbols::difficultyChecks()
{
    return RR::difficultyChecks;
}

const std::set<profile::Address>& ReduxIntroSymbols::diploma()
{
    static const std::set<profile::Address> callbacks { 0x080F4C11, 0x080F4C51 };
    return callbacks;
}

const std::set<profile::Address>& ReduxIntroSymbols::transitions()
{
    // The first entry equals namingReturn in the header, so that one address matches both.
    static const std::set<profile::Address> callbacks { 0x080568E1, 0x08056809, 0x0805671D, 0x080C9BFD,
        0x0805674D };
    return callbacks;
}

const std::set<IntroMapKey>& ReduxIntroSymbols::cutsceneMaps()
{
    // These are the two maps that messageCallers and scriptButtonWaits assign their addresses to;
    // the bedroom constant isn't among them.
    static const std::set<IntroMapKey> maps { { 6, 17 }, { 0, 4 } };
    return maps;
}

const std::map<profile::Address, profile::Address>& ReduxIntroSymbols::waitMessage()
{
    // All four positions wait in the same native routine; the map form lets position and routine
    // be checked as a pair.
    static const std::map<profile::Address, profile::Address> waits { { 0x081A4E5A, 0x0806951D },
        { 0x081A4E47, 0x0806951D }, { 0x081A5025, 0x0806951D }, { 0x081A4E62, 0x0806951D } };
    return waits;
}

const std::map<profile::Address, profile::Address>& ReduxIntroSymbols::waitButton()
{
    // Each key is one byte after a waitMessage key. 0x081A4E62 is the message wait without a
    // button wait.
    static const std::map<profile::Address, profile::Address> waits { { 0x081A4E5B, 0x0806B899 },
        { 0x081A4E48, 0x0806B899 }, { 0x081A5026, 0x0806B899 } };
    return waits;
}

const std::map<profile::Address, IntroMapKey>& ReduxIntroSymbols::messageCallers()
{
    // The lambda runs once and gives every address in a list the same map. If an address were
    // listed twice, emplace would keep the map it got first.
    static const auto callers = [] {
        std::map<profile::Address, IntroMapKey> byCaller;
        for (const profile::Address caller : { 0x0897353D, 0x089728AD, 0x0895CDEF, 0x0895D598, 0x0895CDC6,
                 0x0895CDD5, 0x0895CDFE, 0x0895CF48, 0x0895CF5C, 0x0896C108 })
            byCaller.emplace(caller, IntroMapKey { 6, 17 });
        for (const profile::Address caller : { 0x09F10FA3, 0x09F1104A, 0x09F11067, 0x09F110E8, 0x09F1117B,
                 0x0897126C, 0x08971208, 0x0852E76F, 0x08203C71, 0x08203C98, 0x08203D80, 0x08375B08 })
            byCaller.emplace(caller, IntroMapKey { 0, 4 });
        return byCaller;
    }();
    return callers;
}

const std::map<profile::Address, IntroMapKey>& ReduxIntroSymbols::scriptButtonWaits()
{
    static const std::map<profile::Address, IntroMapKey> waits { { 0x08280BB8, { 6, 17 } },
        { 0x082D173C, { 0, 4 } }, { 0x08972A97, { 0, 4 } }, { 0x09F1105F, { 0, 4 } },
        { 0x09F110FD, { 0, 4 } }, { 0x0852E774, { 0, 4 } } };
    return waits;
}

const std::array<SaveBlockByteCheck, 3>& ReduxIntroSymbols::difficultyChecks()
{
    // The first two entries need a bit set and the last needs one clear. At 0x0F09 a byte of 0x03
    // passes and 0x01 fails; at 0x0F20 a byte of 0x7F passes and 0x80 fails.
    static constexpr std::array<SaveBlockByteCheck, 3> checks { {
        { 0x0F0A, 0x01, 0x01 },
        { 0x0F09, 0x02, 0x02 },
        { 0x0F20, 0x80, 0x00 },
    } };
    return checks;
}

} // namespace prylfeatures
