#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/RunRuleHook.hpp"
#include "VeskCore/policies/LiquidCrystalWarpContext.hpp"

#include <algorithm>

// The Liquid Crystal warp policy at the script run: the Kanto gate's entrance script ends, the Silver
// Wing is given where the story gives it, and the ships' offers are turned down.
namespace veskcore {

namespace {

using runrules::readGame;

constexpr std::uint32_t gateScript = 0x0892C8B7;
constexpr MapKey gateMap { 4, 76 };
constexpr MapKey gateDestination { 14, 9 };

constexpr std::uint32_t elderScript = 0x0881FA3D;
constexpr std::uint32_t giftScript = 0x089516FF;
constexpr std::uint32_t giftResultScript = 0x0895171C;
constexpr std::uint32_t giftEndScript = 0x0895171F;
constexpr MapKey elderMap { 5, 23 };
constexpr std::uint16_t silverWingItem = 288;
constexpr std::uint32_t keyItemPocketOffset = 952; // in save block 1: 30 slots of item, quantity
constexpr std::uint32_t keyItemSlots = 30;
constexpr std::uint32_t itemKeyOffset = 3872; // in save block 2: the quantities' key
constexpr std::uint32_t storyFlagOffset = 4069; // in save block 1, bit 4
constexpr std::uint32_t silverWingFlagByte = 0x0203D2AF; // bit 2
constexpr std::uint32_t giveItemVariable = 0x020370B8; // 2: the gift's item kind
constexpr std::uint32_t giveCountVariable = 0x020370BA; // 1
constexpr std::uint32_t giveResultVariable = 0x020370C6;
constexpr std::uint32_t scriptResult = 0x020370D0;

constexpr std::uint32_t firstYesScript = 0x088D9CBE;
constexpr std::uint32_t returnYesScript = 0x08911F49;
constexpr std::uint32_t firstDecline = 0x08911E9B;
constexpr std::uint32_t returnDecline = 0x08911EFB;
constexpr std::uint32_t shipOfferScript = 0x08911E6E;
constexpr MapKey harbourMap { 3, 64 };
constexpr MapKey shipDestination { 1, 5 };
constexpr std::array<std::int16_t, 2> harbourPosition { 28, 8 };

constexpr std::size_t objectEventTemplateSize = 24; // its script at offset 16

// The script pointer with the entrance script ended while the player talks to the gate.
std::optional<std::uint32_t> gateEntrance(VeskCore& handle, const LcWarpRow& row, std::uint32_t value)
{
    const std::optional<MapKey> location = currentMap(handle);
    if (handle.policies.lcWarp.state != attachmentActive || !location) {
        return std::nullopt;
    }
    if (!lcTalkingToObjectOne(handle, *location, gateMap)) {
        return value;
    }
    if (!lcLoadedMapEvents(handle, row, gateMap)) {
        return std::nullopt;
    }
    lcRecordBlocked(handle, gateMap, entranceTransition, gateDestination);
    return 0;
}

// Whether the key-item pocket holds the Silver Wing.
std::optional<bool> silverWingHeld(VeskCore& handle, std::uint32_t saveBlock1, std::uint32_t saveBlock2)
{
    const std::optional<std::array<std::uint16_t, 2 * keyItemSlots>> pocket
        = readGame<std::array<std::uint16_t, 2 * keyItemSlots>>(handle, saveBlock1 + keyItemPocketOffset);
    const std::optional<std::uint32_t> key = readGame<std::uint32_t>(handle, saveBlock2 + itemKeyOffset);
    if (!pocket || !key) {
        return std::nullopt;
    }
    for (std::size_t slot = 0; slot < keyItemSlots; ++slot) {
        if ((*pocket)[2 * slot] == silverWingItem && ((*pocket)[2 * slot + 1] ^ (*key & 0xFFFF)) != 0) {
            return true;
        }
    }
    return false;
}

std::optional<bool> bitSet(VeskCore& handle, std::uint32_t address, unsigned bit)
{
    const std::optional<std::uint8_t> byte = readGame<std::uint8_t>(handle, address);
    return byte ? std::optional<bool>((*byte >> bit) & 1) : std::nullopt;
}

// The elder's script, sent to the gift when the story has reached it and the Silver Wing is not held yet;
// the gift's end counted as given or as a full bag.
std::optional<std::uint32_t> lc_silver_wing_script(
    VeskCore& handle, LcWarpContext& context, std::uint32_t value)
{
    const std::optional<std::uint32_t> saveBlock2 = lcIdentity(handle, context);
    const std::optional<std::uint32_t> saveBlock1 = readGame<std::uint32_t>(handle, lcSaveBlock1Pointer);
    const std::optional<MapKey> location = currentMap(handle);
    if (handle.policies.lcWarp.state != attachmentActive || !saveBlock2 || !saveBlock1 || !location) {
        return std::nullopt;
    }
    if (!lcTalkingToObjectOne(handle, *location, elderMap) || !scriptContextRunning(handle)) {
        return value;
    }
    const std::optional<bool> held = silverWingHeld(handle, *saveBlock1, *saveBlock2);
    if (!lcLoadedMapEvents(handle, *context.row, elderMap) || !held) {
        return std::nullopt;
    }
    AttachedPolicy& policy = handle.policies.lcWarp;
    if (value == elderScript) {
        const std::optional<bool> story = bitSet(handle, *saveBlock1 + storyFlagOffset, 4);
        const std::optional<bool> given = bitSet(handle, silverWingFlagByte, 2);
        if (!story || !given) {
            return std::nullopt;
        }
        if (*story && !*given && !*held) {
            context.silverWingPending = true;
            return giftScript;
        }
        return value;
    }
    if (value == giftResultScript) {
        if (readGame<std::uint16_t>(handle, giveItemVariable) != 2
            || readGame<std::uint16_t>(handle, giveCountVariable) != 1) {
            return std::nullopt;
        }
        if (readGame<std::uint16_t>(handle, giveResultVariable) == 1
            && readGame<std::uint16_t>(handle, scriptResult) == 1 && *held) {
            ++policy.counters[lcSilverWingRewards];
            return value;
        }
        ++policy.counters[lcSilverWingBagFull];
    }
    context.silverWingPending = false;
    return giftEndScript;
}

// Whether the harbour has the ship offer among its object events.
bool harbourOffersShips(VeskCore& handle, const LcWarpRow& row)
{
    const std::optional<MapEvents> events = lcLoadedMapEvents(handle, row, harbourMap);
    if (!events) {
        return false;
    }
    for (std::uint32_t index = 0; index < events->objectEventCount; ++index) {
        const std::uint32_t script
            = events->objectEvents + static_cast<std::uint32_t>(objectEventTemplateSize) * index + 16;
        if (readGame<std::uint32_t>(handle, script) == shipOfferScript) {
            return true;
        }
    }
    return false;
}

// The ships' yes answered with the decline branch while the player stands at the harbour's sailor.
std::optional<std::uint32_t> lc_ship_decline(VeskCore& handle, const LcWarpRow& row, std::uint32_t value)
{
    const std::optional<MapKey> location = currentMap(handle);
    const std::optional<std::uint32_t> saveBlock1 = readGame<std::uint32_t>(handle, lcSaveBlock1Pointer);
    if (handle.policies.lcWarp.state != attachmentActive || !location || !saveBlock1) {
        return std::nullopt;
    }
    if (*location != harbourMap
        || readGame<std::array<std::int16_t, 2>>(handle, *saveBlock1) != harbourPosition
        || !scriptContextRunning(handle)) {
        return value;
    }
    if (!harbourOffersShips(handle, row)) {
        return std::nullopt;
    }
    lcRecordBlocked(handle, harbourMap, shipDeclinedTransition, shipDestination);
    return value == firstYesScript ? firstDecline : returnDecline;
}

} // namespace

std::optional<std::uint32_t> lcScriptPointer(
    VeskCore& handle, LcWarpContext& context, const ARMCore& cpu, std::uint32_t value)
{
    const LcWarpRow& row = *context.row;
    if (value == gateScript && reg(cpu, ARM_LR) == row.scriptReturn) {
        return gateEntrance(handle, row, value);
    }
    if (value == elderScript
        || (context.silverWingPending && (value == giftResultScript || value == giftEndScript))) {
        return lc_silver_wing_script(handle, context, value);
    }
    if (value == firstYesScript || value == returnYesScript) {
        return lc_ship_decline(handle, row, value);
    }
    return value;
}

} // namespace veskcore
