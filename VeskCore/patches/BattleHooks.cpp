/*
 * Follows a battle in a running Game Boy Advance game and applies the run's rules to it, by
 * queueing native events and by changing registers before the game uses them. The handlers meet
 * only through the shared NuzlockeLayer. battleStart clears its per-battle fields and decides
 * whether the encounter counts, and caught and battleEnd depend on the encounterActive flag it
 * leaves. The throw and Safari handlers read captureAllowed, which this code only ever clears, so
 * a permission has to reach the layer between battleStart and the throw. Game state that is
 * unreadable or out of range generally ends in run.fail().
 */
#include "VeskCore/patches/HackProfiles.hpp"
#include "VeskCore/patches/RunRuleHook.hpp"

#include <algorithm>

namespace veskcore::runrules {

namespace {

constexpr std::uint32_t trainerBattle = 0x8;
constexpr std::uint32_t battleTypeFlag400 = 0x400;
constexpr std::size_t eventOutcomeOffset = 35;
constexpr std::size_t eventPartyOffset = 146;

constexpr std::uint32_t safariBattle = 0x80;
constexpr std::size_t playerDataSize = 14; // name, gender, trainer id at the start of save block 2
constexpr std::size_t eventPlayerName = 746;

std::uint16_t recordHP(const PokemonRecord& record)
{
    // Low byte first: bytes 0x2C 0x01 give 0x2C | 0x100 = 300.
    return static_cast<std::uint16_t>(record[pokemonHPOffset] | record[pokemonHPOffset + 1] << 8);
}

bool livingNonEgg(const PokemonRecord& record)
{
    const std::uint8_t flags = record[pokemonFlagsOffset];
    // Flags of 0x02 pass when HP is above 0. 0x06 fails on bit 0x04 whatever the HP, and a zeroed
    // record fails because bit 0x02 is missing.
    return (flags & 0x02) != 0 && (flags & 0x04) == 0 && recordHP(record) > 0;
}

// The encounter gate flag: a wild Pokémon counts for the run only once the game has set it.
std::optional<bool> encounterGateSet(VeskCore& handle, const NuzlockeLayer& layer, std::uint32_t saveBlock1)
{
    std::uint32_t flagArray = 0;
    std::uint32_t flag = 0;
    if (const HackProfile* profile = layer.profile) {
        // Only an array inside save block 1 needs this range check; a fixed array never uses the
        // saveBlock1 address.
        if (profile->gateFixedArray == 0 && !inEwram(saveBlock1, profile->gateOffset + 512)) {
            return std::nullopt;
        }
        flag = profile->gateFlag;
        flagArray = profile->gateFixedArray != 0 ? profile->gateFixedArray : saveBlock1 + profile->gateOffset;
    } else if (layer.game == RunRulesGame::liquidCrystal) {
        flagArray = 0x0203D100;
        flag = 0x719;
    } else if (layer.game == RunRulesGame::emerald) {
        flagArray = saveBlock1 + 0x1270;
        flag = 0x8E4;
    } else {
        flagArray = saveBlock1 + 0xEE0;
        flag = 0x829;
    }
    // Flag n is bit n % 8 of byte n / 8: flag 0x829 is bit 1 of byte 0x105. An unreadable byte
    // returns nullopt rather than false, because battleStart fails on the first and merely stays
    // quiet on the second.
    const std::optional<std::uint8_t> byte = readGame<std::uint8_t>(handle, flagArray + flag / 8);
    if (!byte) {
        return std::nullopt;
    }
    return (*byte >> (flag % 8) & 1) != 0;
}

void clearSource(NuzlockeLayer& layer)
{
    layer.sourceScript = 0;
    layer.sourceObject = 0;
    layer.sourceKind = 0;
    layer.sourceMapGroup = 0;
    layer.sourceMapNumber = 0;
}

bool safariRefusal(const HookRun& run)
{
    // Without a recorded permission this still refuses, since battleStart leaves captureAllowed at
    // 0.
    return (run.flags & safariBattle) != 0 && !run.layer.captureAllowed;
}

} // namespace

void battleStart(const HookRun& run)
{
    NuzlockeLayer& layer = run.layer;
    // The serial and the resets come before the early exit below, so a battle that does not count
    // cannot inherit a permission or a catch from the one before.
    ++layer.battleSerial;
    layer.delivered = 0;
    layer.caughtAddress = 0;
    layer.permissionSet = 0;
    layer.captureAllowed = 0;
    layer.catchRecorded = 0;
    layer.wipeRaised = 0;
    layer.throwRefusal = 0;
    layer.encounterActive = 0;
    layer.caughtPokemon = {};
    clearSource(layer);
    layer.deliveredSlot = noDeliveredSlot;
    // Leaving here keeps encounterActive at 0, which turns battleEnd into a no-op and makes a
    // later caught fail.
    if ((run.flags & (run.addresses.excludedBattleTypes | trainerBattle)) != 0) {
        return;
    }
    const std::optional<PokemonRecord> enemy = readPokemon(run.handle, run.addresses.enemyParty);
    const auto callback = readGame<std::uint32_t>(run.handle, run.addresses.savedMainCallback);
    const auto saveBlock1 = readGame<std::uint32_t>(run.handle, run.addresses.saveBlock1Pointer);
    // The map group and number are read at offsets 4 and 5 of save block 1, so its first 8 bytes
    // must lie in EWRAM.
    if (!enemy || !run.key(*enemy) || !callback || !saveBlock1 || !inEwram(*saveBlock1, 8)) {
        return run.fail();
    }
    const auto mapGroup = readGame<std::uint8_t>(run.handle, *saveBlock1 + 4);
    const auto mapNumber = readGame<std::uint8_t>(run.handle, *saveBlock1 + 5);
    if (!mapGroup || !mapNumber) {
        return run.fail();
    }
    layer.sourceMapGroup = *mapGroup;
    layer.sourceMapNumber = *mapNumber;
    auto names = [&](std::span<const std::uint32_t> callbacks) {
        // A zero callback matches nothing, even if a list were to hold a zero entry.
        return *callback != 0 && std::ranges::find(callbacks, *callback) != callbacks.end();
    };
    if (names(run.addresses.scriptedCallbacks)) {
        const auto script = readGame<std::uint32_t>(run.handle, run.addresses.runningScript);
        const auto object = readGame<std::uint16_t>(run.handle, run.addresses.lastTalkedObject);
        // The romBase comparison comes first so that the unsigned subtraction after it cannot
        // wrap.
        if (!script || *script < romBase || *script - romBase >= run.handle.rom_size || !object) {
            return run.fail();
        }
        layer.sourceKind = 1;
        layer.sourceScript = *script;
        layer.sourceObject = *object;
    } else if (names(run.addresses.ordinaryCallbacks)) {
        layer.sourceKind = (run.flags & battleTypeFlag400) != 0 ? 2 : 0;
    } else if (layer.profile && *callback >= romBase && *callback - romBase < run.handle.rom_size) {
        // A hack's own encounter routine: the callback itself is where its script goes on.
        layer.sourceKind = 1;
        // Bit 0 of a Thumb function pointer marks the instruction set and is no part of the
        // address: 0x08123457 becomes 0x08123456.
        layer.sourceScript = *callback & ~1U;
    } else {
        return run.fail();
    }
    const std::optional<bool> gate = encounterGateSet(run.handle, layer, *saveBlock1);
    if (!gate) {
        return run.fail();
    }
    // With the gate clear no event goes out and encounterActive stays 0, though the source fields
    // remain filled until the next battleStart.
    if (*gate) {
        layer.encounterActive = 1;
        nuz_event(run.handle, VESK_NUZLOCKE_WILD_START, run.flags, noPartySlot, &*enemy);
    }
}

void hpStore(const HookRun& run)
{
    const std::uint32_t party = run.addresses.party;
    const std::uint32_t field = run.reg(1);
    // Register 1 is the address being written. It must be exactly the HP field of party record 0
    // to 5; the first comparison keeps the subtraction from wrapping. Excluded battle types are
    // left alone, but only during a battle.
    if (field < party + pokemonHPOffset || (field - party - pokemonHPOffset) % pokemonRecordSize != 0
        || (field - party - pokemonHPOffset) / pokemonRecordSize > 5 || (run.inBattle && run.excluded())) {
        return;
    }
    const auto slot = static_cast<std::uint8_t>((field - party - pokemonHPOffset) / pokemonRecordSize);
    const std::optional<PokemonRecord> pokemon = readPokemon(run.handle, party + pokemonRecordSize * slot);
    const std::optional<IdentityKey> key = pokemon ? run.key(*pokemon) : std::nullopt;
    if (!key) {
        return;
    }
    // Any HP headed for a dead Pokémon becomes 0, so healing cannot bring it back, and no second
    // death is reported.
    if (nuz_dead(run.layer, *key)) {
        run.setReg(0, 0);
        return;
    }
    // Register 0 holds the new HP while memory still holds the old. A death is the step from above
    // 0 to 0: 12 to 0 counts, 0 to 0 does not. nuz_add_dead stands last so that the list changes
    // only for a real death, and a refused add reports nothing.
    if ((run.reg(0) & 0xFFFF) != 0 || recordHP(*pokemon) == 0 || !nuz_add_dead(run.layer, *key)) {
        return;
    }
    const std::uint32_t flags = run.inBattle ? run.flags : 0;
    nuz_event(run.handle, VESK_NUZLOCKE_DEATH, flags, slot, &*pokemon);
    const auto count = readGame<std::uint8_t>(run.handle, run.addresses.partyCount);
    if (!count || *count > 6) {
        return run.fail();
    }
    bool anotherLives = false;
    for (std::uint8_t other = 0; other < *count; ++other) {
        // The fainting Pokémon is skipped because its record still shows the old HP; counting it
        // would hide a wipe.
        if (other == slot) {
            continue;
        }
        const std::optional<PokemonRecord> member
            = readPokemon(run.handle, party + pokemonRecordSize * other);
        if (!member) {
            return run.fail();
        }
        anotherLives = anotherLives || livingNonEgg(*member);
    }
    // wipeRaised is shared with partyLost: whichever handler sees the wipe first reports it and
    // the other stays silent.
    if (!anotherLives && *count != 0 && !run.layer.wipeRaised) {
        run.layer.wipeRaised = 1;
        if (NativeEventRecord* wipe = nuz_event(run.handle, VESK_NUZLOCKE_WIPE, flags, slot, &*pokemon)) {
            // The zero has not reached game memory yet, so the HP of this slot is cleared in the
            // event's own party data. For slot 2 the two bytes start at 146 + 2 ×
            // pokemonRecordSize + pokemonHPOffset.
            const std::size_t hp = eventPartyOffset + pokemonRecordSize * slot + pokemonHPOffset;
            (*wipe)[hp] = 0;
            (*wipe)[hp + 1] = 0;
        }
    }
}

void partyLost(const HookRun& run)
{
    if (!run.layer.wipeRaised) {
        run.layer.wipeRaised = 1;
        // A loss seen here has no single HP store behind it, so the event carries neither a slot
        // nor a Pokémon.
        nuz_event(run.handle, VESK_NUZLOCKE_WIPE, run.flags, noPartySlot, nullptr);
    }
}

void caught(const HookRun& run)
{
    NuzlockeLayer& layer = run.layer;
    // A repeated run in the same battle is ignored, not failed; battleStart clears the mark.
    if (layer.catchRecorded) {
        return;
    }
    // ballThrow refuses a throw without permission, so a catch that arrives here without one means
    // the game and the layer disagree.
    if (!layer.encounterActive || !layer.permissionSet || !layer.captureAllowed) {
        return run.fail();
    }
    // Either the game hands over the record's address in register 0, which enemyRecordAt checks,
    // or it is worked out from the battler indexes.
    const std::optional<std::uint32_t> found = layer.profile && layer.profile->caughtInR0
        ? enemyRecordAt(run, run.reg(0))
        : caughtThroughBattlers(run);
    if (!found) {
        return run.fail();
    }
    const std::uint32_t address = *found;
    const std::optional<PokemonRecord> pokemon = readPokemon(run.handle, address);
    const std::optional<IdentityKey> key = pokemon ? run.key(*pokemon) : std::nullopt;
    const auto random = readGame<std::uint32_t>(run.handle, run.addresses.randomState);
    if (!key || !random) {
        return run.fail();
    }
    if (layer.game == RunRulesGame::liquidCrystal) {
        const auto word = readGame<std::uint32_t>(run.handle, 0x02022000);
        if (!word) {
            return run.fail();
        }
        layer.liquidCrystalWordAtCatch = *word;
    }
    layer.caughtAddress = address;
    // Kept from this moment because the game runs on: fillCheckpoint uses this value for a catch
    // event in place of the live random state.
    layer.randomStateAtCatch = *random;
    layer.caughtPokemon = *pokemon;
    if (!addPendingCatch(layer, *key)) {
        return run.fail();
    }
    // The player's data is read before catchRecorded is set and before the event is made, so a
    // failed read sends no event that lacks its owner.
    std::array<std::uint8_t, playerDataSize> player {};
    if (layer.profile) {
        const auto saveBlock2 = readGame<std::uint32_t>(run.handle, layer.profile->saveBlock2Pointer);
        if (!saveBlock2 || !inEwram(*saveBlock2, playerDataSize)
            || vesk_core_read_memory(&run.handle, *saveBlock2, player.data(), player.size())
                != VESK_RESULT_OK) {
            return run.fail();
        }
    }
    layer.catchRecorded = 1;
    NativeEventRecord* event = nuz_event(run.handle, VESK_NUZLOCKE_CAUGHT, run.flags, noPartySlot, &*pokemon);
    if (event && layer.profile) {
        // Name, gender and trainer id of the player who caught it.
        std::copy_n(player.begin(), 9, event->begin() + eventPlayerName);
        // Byte 9 is skipped. Bytes 0 to 8 land at event offsets 746 to 754 and bytes 10 to 13 at
        // 755 to 758.
        std::copy_n(player.begin() + 10, 4, event->begin() + eventPlayerName + 9);
    }
}

std::optional<std::uint32_t> enemyRecordAt(const HookRun& run, std::uint32_t address)
{
    const std::uint32_t enemy = run.addresses.enemyParty;
    // Accepts only the exact start of enemy record 0 to 5; an address one byte into a record fails
    // on the remainder.
    if (address < enemy || (address - enemy) % pokemonRecordSize != 0
        || (address - enemy) / pokemonRecordSize > 5) {
        return std::nullopt;
    }
    return address;
}

std::optional<std::uint32_t> caughtThroughBattlers(const HookRun& run)
{
    const auto battler = readGame<std::uint8_t>(run.handle, run.addresses.actingBattler);
    if (!battler || *battler > 3) {
        return std::nullopt;
    }
    // XOR with 1 picks the battler on the other side: 0 and 1 swap, as do 2 and 3. Entries are two
    // bytes wide, so acting battler 2 reads offset 6; an entry of 1 then gives the second enemy
    // record.
    const auto index
        = readGame<std::uint16_t>(run.handle, run.addresses.battlerPartyIndexes + 2 * (*battler ^ 1U));
    if (!index || *index > 5) {
        return std::nullopt;
    }
    return run.addresses.enemyParty + pokemonRecordSize * *index;
}

void ballThrow(const HookRun& run)
{
    NuzlockeLayer& layer = run.layer;
    // No permission yet counts as a refusal. The answer is stored because refusalMessage needs it
    // later to swap the text.
    layer.throwRefusal = layer.permissionSet ? !layer.captureAllowed : 1;
    if (layer.throwRefusal) {
        // A hack with encrypted records (Inclement Emerald) takes 2 as its refusal, the others 1.
        run.setReg(0, layer.profile && layer.profile->recordLayout == 0 ? 2 : 1);
    }
}

void refusalMessage(const HookRun& run)
{
    if (run.layer.throwRefusal) {
        run.setReg(
            2, run.layer.profile ? run.layer.profile->refusalText : run.layer.textSpace + throwRefusalText);
    }
}

void battleEnd(const HookRun& run)
{
    NuzlockeLayer& layer = run.layer;
    if (!layer.encounterActive) {
        return;
    }
    const auto outcome = readGame<std::uint8_t>(run.handle, run.addresses.battleOutcome);
    // The outcome is checked before encounterActive is cleared, so an odd value leaves the
    // encounter open and fails the run.
    if (!outcome || *outcome < 1 || *outcome > 10) {
        return run.fail();
    }
    layer.encounterActive = 0;
    if (NativeEventRecord* end
        = nuz_event(run.handle, VESK_NUZLOCKE_ENCOUNTER_END, run.flags, noPartySlot, nullptr)) {
        (*end)[eventOutcomeOffset] = *outcome;
    }
    // Permission and source are cleared only after the event has been made, while they still
    // described this encounter.
    layer.permissionSet = 0;
    layer.captureAllowed = 0;
    clearSource(layer);
}

void safariThrow(const HookRun& run)
{
    if (!safariRefusal(run)) {
        return;
    }
    // The width matters: reading a 16-bit value of 300 as one byte would give 44.
    const bool wide = run.layer.profile && run.layer.profile->safariWidth == 2;
    std::optional<std::uint32_t> safari;
    if (wide) {
        safari = readGame<std::uint16_t>(run.handle, run.addresses.safariZoneByte);
    } else {
        safari = readGame<std::uint8_t>(run.handle, run.addresses.safariZoneByte);
    }
    if (!safari) {
        return run.fail();
    }
    // Register 0 gets the value memory holds now, so whatever the game had worked out in that
    // register for this throw is dropped.
    run.setReg(0, *safari);
}

void safariScriptChoice(const HookRun& run)
{
    // The same test as in safariThrow, so both handlers give one answer for the same permission.
    if (safariRefusal(run)) {
        run.setReg(
            0, run.layer.profile ? run.layer.profile->battleScript : run.layer.textSpace + safariScript);
    }
}

} // namespace veskcore::runrules
