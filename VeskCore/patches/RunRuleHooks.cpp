/*
 * Enforces the run rules from inside the running game: it records deaths and catches, refuses
 * throws, storage moves and releases, and steers Liquid Crystal past trainers with no party. The
 * attach installs hooks that call nuz_refresh, which reads the battle state and passes a HookRun
 * to one handler. Handlers act by changing CPU registers, the instruction to execute or game
 * memory, and report through nuz_event. An encounter runs from battleStart, which resets the
 * layer, through ballThrow and caught to battleEnd and delivery, each relying on fields the
 * earlier ones left in the NuzlockeLayer. An unexpected value in most handlers sets failed, after
 * which nuz_refresh ignores further hits.
 */
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/DeadList.hpp"
#include "VeskCore/patches/RunRulesRows.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

namespace veskcore {

namespace {

constexpr const char* runRulesSetName = "Quor run rules";
// A battle with this flag is not a wild encounter, so battleStart resets the layer for it and
// stops there.
constexpr std::uint32_t trainerBattle = 0x8;
constexpr std::uint32_t battleTypeFlag400 = 0x400;
constexpr std::uint8_t inBattleBit = 0x02;
constexpr std::uint32_t ewramEnd = 0x02040000;
// Index of the byte in an event record where battleEnd stores the battle's outcome.
constexpr std::size_t eventOutcomeOffset = 35;
// Start of the party copy inside an event record. hpStore uses it to reach the HP of one member.
constexpr std::size_t eventPartyOffset = 146;

// Where attach writes its texts and scripts, as offsets into the text space.
constexpr std::uint32_t throwRefusalText = 0x00;
// The throw refusal takes 33 bytes with its 0xFF, 0x00 to 0x20, which leaves it clear of this
// offset. A longer text must still end below 0x40.
constexpr std::uint32_t safariScript = 0x40;
// The storage refusal is 51 characters and an end byte, so it fills 0x60 to 0x93 and ends before
// the script at 0xA0.
constexpr std::uint32_t storageRefusalText = 0x60;
constexpr std::array<std::uint8_t, 7> safariScriptBytes { 0x10, 0x05, 0x01, 0x12, 0x40, 0x00, 0xF6 };
// Liquid Crystal's scripts for the trainers a randomized run leaves without a party.
constexpr std::uint32_t emptyRematchScript = 0xA0;
constexpr std::uint32_t emptyContinueScript = 0xB0;
constexpr std::array<std::uint8_t, 12> emptyRematchScriptBytes {
    0x23,
    0xE9,
    0xCD,
    0x10,
    0x08,
    0x23,
    0xF9,
    0x38,
    0x11,
    0x08,
    0x6B,
    0x02,
};
constexpr std::array<std::uint8_t, 4> emptyContinueScriptBytes { 0x25, 0x8F, 0x01, 0x5F };

// The numbers index the row's hooks and expected arrays as well as the layer's slots, and several
// tests use ranges of them, so the order matters as much as the names.
enum RunRuleHook : std::uint8_t {
    battleStartHook = 0,
    hpStoreHook = 1,
    partyLostHook = 2,
    catchHook = 3,
    ballThrowHook = 4,
    refusalMessageHook = 5,
    battleEndHook = 6,
    safariThrowHook = 7,
    safariScriptHook = 8,
    storageMoveHook = 9,
    storageActionHook = 10,
    storageMessageHook = 11,
    storageReleaseHook = 12,
    storageDepositHook = 13,
    deliveryHook = 14,
    speciesFromR4Hook = 16,
    speciesFromRecordHook = 17,
    speciesFromRecordAgainHook = 18,
    speciesFromR4AgainHook = 19,
    trainerSetUpHook = 20,
    rematchSetUpHook = 21,
    trainerCommandHook = 22,
    firstBranchHook = 23,
    lastBranchHook = 26,
};

// Liquid Crystal trainers that a randomized run leaves without a party, and what its empty-trainer hooks
// read.
constexpr std::array<std::uint16_t, 7> emptyTrainers { 7, 255, 444, 556, 614, 618, 866 };
constexpr std::uint8_t trainerBattleCommand = 0x5C;
constexpr std::uint32_t trainerBattleMode = 0x020386AC; // u16
constexpr std::uint32_t trainerOpponent = 0x020386AE; // u16
constexpr std::uint32_t trainerPartySizes = 0x08ABFDA4; // 40 bytes a trainer, the size first
constexpr std::uint32_t scriptModeByte = 0x03000EA8; // must be 0
constexpr std::uint32_t scriptStateByte = 0x03000EB1; // must be 1
constexpr std::uint32_t rivalBattleCommand = 0x08853276;
constexpr std::uint32_t afterTrainerBattleScript = 0x081A501A;
// Executed at the entry of a set-up routine, this goes straight back to the caller, so no battle
// is set up.
constexpr std::uint16_t returnAtOnce = 0x4770; // bx lr

// The branch each branch-point hook takes instead of the game's instruction in a randomized run.
constexpr std::array<std::uint16_t, 4> branches { 0xE003, 0xE004, 0xE005, 0xE003 };

constexpr std::uint32_t safariBattle = 0x80;
// Equals 14 boxes of 30 slots, in line with the limits nuz_storage_selected puts on box (0 to 13)
// and position (0 to 29).
constexpr std::uint32_t boxSlotCount = 420;
constexpr std::uint32_t boxStride = 2400;
// The last address at which a selected record may start: 0x50 bytes, or 80, remain from here to
// ewramEnd.
constexpr std::uint32_t selectionEnd = 0x0203FFB0;

// A text in the game's character set, ended by 0xFF.
std::vector<std::uint8_t> gameText(std::string_view text)
{
    std::vector<std::uint8_t> bytes;
    for (char c : text) {
        if (c >= 'A' && c <= 'Z') {
            bytes.push_back(static_cast<std::uint8_t>(c + 122));
        } else if (c >= 'a' && c <= 'z') {
            bytes.push_back(static_cast<std::uint8_t>(c + 116));
        } else {
            // Apart from the full stop, anything that is not a letter becomes 0x00, the space
            // included. Digits and other punctuation would therefore show as blanks.
            bytes.push_back(c == '.' ? 0xAD : 0x00);
        }
    }
    bytes.push_back(0xFF);
    return bytes;
}

// Returns nothing on a failed read, which lets callers tell it from a value of 0. Value has to be
// a plain type, as the bytes are copied straight into it.
template <typename Value> std::optional<Value> readGame(VeskCore& handle, std::uint32_t address)
{
    Value value {};
    if (vesk_core_read_memory(&handle, address, &value, sizeof value) != VESK_RESULT_OK) {
        return std::nullopt;
    }
    return value;
}

std::optional<PokemonRecord> readPokemon(VeskCore& handle, std::uint32_t address)
{
    PokemonRecord record {};
    if (vesk_core_read_memory(&handle, address, record.data(), record.size()) != VESK_RESULT_OK) {
        return std::nullopt;
    }
    return record;
}

// Uses just the leading boxedRecordSize bytes, the part a party record shares with a box record. A
// key taken in the party can thus be compared with one taken by nuz_storage_selected.
std::optional<IdentityKey> keyOfPokemon(const PokemonRecord& record)
{
    IdentityKey key {};
    if (!nuz_key(std::span<const std::uint8_t, boxedRecordSize>(record.data(), boxedRecordSize), key)) {
        return std::nullopt;
    }
    return key;
}

// HP is stored low byte first: the bytes 0x2C 0x01 give 300.
std::uint16_t recordHP(const PokemonRecord& record)
{
    return static_cast<std::uint16_t>(record[pokemonHPOffset] | record[pokemonHPOffset + 1] << 8);
}

// Decides whether another member keeps the run alive in hpStore. Bit 0x02 must be set, bit 0x04
// clear and HP above 0, so flags of 0x06 never count, whatever the HP.
bool livingNonEgg(const PokemonRecord& record)
{
    const std::uint8_t flags = record[pokemonFlagsOffset];
    return (flags & 0x02) != 0 && (flags & 0x04) == 0 && recordHP(record) > 0;
}

bool inEwram(std::uint32_t address, std::uint32_t room)
{
    // The address is tested first so that the subtraction cannot wrap. At 0x0203FFF8 a room of 8
    // fits and a room of 9 does not.
    return address >= ewramBase && address < ewramEnd && room <= ewramEnd - address;
}

// The encounter gate flag: a wild Pokémon counts for the run only once the game has set it.
std::optional<bool> encounterGateSet(VeskCore& handle, RunRulesGame game, std::uint32_t saveBlock1)
{
    std::uint32_t flagArray = 0;
    std::uint32_t flag = 0;
    // FireRed and Emerald keep the flags inside the save block, which is why its pointer is
    // needed. Liquid Crystal's array has a fixed address and ignores it.
    switch (game) {
    case RunRulesGame::fireRed:
        flagArray = saveBlock1 + 0xEE0;
        flag = 0x829;
        break;
    case RunRulesGame::liquidCrystal:
        flagArray = 0x0203D100;
        flag = 0x719;
        break;
    case RunRulesGame::emerald:
        flagArray = saveBlock1 + 0x1270;
        flag = 0x8E4;
        break;
    }
    // Flags are packed eight to a byte. For FireRed, 0x829 / 8 is 0x105 and 0x829 % 8 is 1, so bit
    // 1 of the byte at saveBlock1 + 0xFE5 is read.
    const std::optional<std::uint8_t> byte = readGame<std::uint8_t>(handle, flagArray + flag / 8);
    if (!byte) {
        return std::nullopt;
    }
    return (*byte >> (flag % 8) & 1) != 0;
}

// Everything a hook run knows: the layer, the CPU and the battle it runs in.
struct HookRun {
    VeskCore& handle;
    NuzlockeLayer& layer;
    ARMCore& cpu;
    const RunRulesAddresses& addresses;
    // Stays 0 for hooks above deliveryHook, for which nuz_refresh does not read the battle flags.
    std::uint32_t flags = 0;
    bool inBattle = false;

    bool excluded() const { return (flags & addresses.excludedBattleTypes) != 0; }
    // Takes effect from the next hit on, as nuz_refresh tests the flag before it calls a handler.
    // The current handler goes on unless it returns, hence the many "return run.fail()".
    void fail() const { layer.failed = 1; }
    std::uint32_t reg(int index) const { return static_cast<std::uint32_t>(cpu.gprs[index]); }
    void setReg(int index, std::uint32_t value) const { cpu.gprs[index] = static_cast<std::int32_t>(value); }
};

void clearSource(NuzlockeLayer& layer)
{
    layer.sourceScript = 0;
    layer.sourceObject = 0;
    layer.sourceKind = 0;
    layer.sourceMapGroup = 0;
    layer.sourceMapNumber = 0;
}

// Starts each battle from a clean layer, then works out where a wild encounter came from and
// whether it counts. Only with the gate flag set does encounterActive become 1, which caught and
// battleEnd depend on.
void battleStart(const HookRun& run)
{
    NuzlockeLayer& layer = run.layer;
    // The reset comes before the test for excluded and trainer battles, so these cannot inherit a
    // permission or a recorded catch from the battle before.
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
    if ((run.flags & (run.addresses.excludedBattleTypes | trainerBattle)) != 0) {
        return;
    }
    const std::optional<PokemonRecord> enemy = readPokemon(run.handle, run.addresses.enemyParty);
    const auto callback = readGame<std::uint32_t>(run.handle, run.addresses.savedMainCallback);
    const auto saveBlock1 = readGame<std::uint32_t>(run.handle, run.addresses.saveBlock1Pointer);
    // The key is computed only to check that the enemy record is usable. The room of 8 bytes
    // covers the map bytes read at offsets 4 and 5.
    if (!enemy || !keyOfPokemon(*enemy) || !callback || !saveBlock1 || !inEwram(*saveBlock1, 8)) {
        return run.fail();
    }
    const auto mapGroup = readGame<std::uint8_t>(run.handle, *saveBlock1 + 4);
    const auto mapNumber = readGame<std::uint8_t>(run.handle, *saveBlock1 + 5);
    if (!mapGroup || !mapNumber) {
        return run.fail();
    }
    layer.sourceMapGroup = *mapGroup;
    layer.sourceMapNumber = *mapNumber;
    // A zero callback matches nothing, even if the table itself holds a zero entry.
    auto names = [&](const std::array<std::uint32_t, 2>& callbacks) {
        return *callback != 0 && std::ranges::find(callbacks, *callback) != callbacks.end();
    };
    if (names(run.addresses.scriptedCallbacks)) {
        const auto script = readGame<std::uint32_t>(run.handle, run.addresses.runningScript);
        const auto object = readGame<std::uint16_t>(run.handle, run.addresses.lastTalkedObject);
        // The running script must lie inside the loaded ROM. The test against romBase comes first,
        // so the subtraction after it cannot wrap.
        if (!script || *script < romBase || *script - romBase >= run.handle.rom_size || !object) {
            return run.fail();
        }
        layer.sourceKind = 1;
        layer.sourceScript = *script;
        layer.sourceObject = *object;
    } else if (names(run.addresses.ordinaryCallbacks)) {
        // Source kinds as set here: 1 for a scripted encounter, 2 for an ordinary one with flag
        // 0x400, and 0 for any other ordinary one.
        layer.sourceKind = (run.flags & battleTypeFlag400) != 0 ? 2 : 0;
    } else {
        return run.fail();
    }
    const std::optional<bool> gate = encounterGateSet(run.handle, layer.game, *saveBlock1);
    if (!gate) {
        return run.fail();
    }
    // With the gate unset the battle goes on without an event, and encounterActive stays 0. That
    // is a normal outcome, unlike a gate that could not be read.
    if (*gate) {
        layer.encounterActive = 1;
        nuz_event(run.handle, VESK_NUZLOCKE_WILD_START, run.flags, noPartySlot, &*enemy);
    }
}

// Runs before the game stores an HP value, with the value in r0 and its destination in r1. The
// record in memory therefore still shows the old HP, which is how a fresh death is told from a
// member already at 0.
void hpStore(const HookRun& run)
{
    const std::uint32_t party = run.addresses.party;
    const std::uint32_t field = run.reg(1);
    // Lets through only the HP field of party slots 0 to 5. An address two records past the first
    // HP field gives slot 2; one that is not a whole number of records away is some other field.
    // Battle flags count only while a battle is running.
    if (field < party + pokemonHPOffset || (field - party - pokemonHPOffset) % pokemonRecordSize != 0
        || (field - party - pokemonHPOffset) / pokemonRecordSize > 5 || (run.inBattle && run.excluded())) {
        return;
    }
    const auto slot = static_cast<std::uint8_t>((field - party - pokemonHPOffset) / pokemonRecordSize);
    const std::optional<PokemonRecord> pokemon = readPokemon(run.handle, party + pokemonRecordSize * slot);
    const std::optional<IdentityKey> key = pokemon ? keyOfPokemon(*pokemon) : std::nullopt;
    if (!key) {
        return;
    }
    // A Pokémon on the dead list gets 0 stored whatever the game meant to write, so healing cannot
    // bring it back.
    if (nuz_dead(run.layer, *key)) {
        run.setReg(0, 0);
        return;
    }
    // Goes on only when HP falls from above 0 to 0 and the key was added to the dead list. The
    // order matters: nuz_add_dead must not run for an ordinary HP change.
    if ((run.reg(0) & 0xFFFF) != 0 || recordHP(*pokemon) == 0 || !nuz_add_dead(run.layer, *key)) {
        return;
    }
    const std::uint32_t flags = run.inBattle ? run.flags : 0;
    nuz_event(run.handle, VESK_NUZLOCKE_DEATH, flags, slot, &*pokemon);
    const auto count = readGame<std::uint8_t>(run.handle, run.addresses.partyCount);
    if (!count || *count > 6) {
        return run.fail();
    }
    // The dying member is left out of the search because its record still holds the HP from before
    // the store and would pass as living.
    bool anotherLives = false;
    for (std::uint8_t other = 0; other < *count; ++other) {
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
    // wipeRaised is shared with partyLost and cleared by battleStart, so the two hooks together
    // report one wipe at most between battle starts.
    if (!anotherLives && *count != 0 && !run.layer.wipeRaised) {
        run.layer.wipeRaised = 1;
        if (NativeEventRecord* wipe = nuz_event(run.handle, VESK_NUZLOCKE_WIPE, flags, slot, &*pokemon)) {
            // The store has not happened yet, so the HP of the fallen member in the event's party
            // copy is set to 0 by hand, both bytes of it.
            const std::size_t hp = eventPartyOffset + pokemonRecordSize * slot + pokemonHPOffset;
            (*wipe)[hp] = 0;
            (*wipe)[hp + 1] = 0;
        }
    }
}

// Reports a lost battle that hpStore has not already reported as a wipe. No single member stands
// for it, so the event has no slot and no record.
void partyLost(const HookRun& run)
{
    if (!run.layer.wipeRaised) {
        run.layer.wipeRaised = 1;
        nuz_event(run.handle, VESK_NUZLOCKE_WIPE, run.flags, noPartySlot, nullptr);
    }
}

void caught(const HookRun& run)
{
    NuzlockeLayer& layer = run.layer;
    // Further hits in the same battle change nothing: the first catch stands until battleStart
    // clears the mark.
    if (layer.catchRecorded) {
        return;
    }
    // ballThrow refuses a throw without permission, so a catch that arrives here without one means
    // the rules and the game have come apart.
    if (!layer.encounterActive || !layer.permissionSet || !layer.captureAllowed) {
        return run.fail();
    }
    const auto battler = readGame<std::uint8_t>(run.handle, run.addresses.actingBattler);
    if (!battler || *battler > 3) {
        return run.fail();
    }
    // Flipping the lowest bit gives the opposing battler: 0 pairs with 1, and 2 with 3. The
    // entries are two bytes wide, so for battler 2 the index is read at offset 6.
    const auto index
        = readGame<std::uint16_t>(run.handle, run.addresses.battlerPartyIndexes + 2 * (*battler ^ 1U));
    if (!index || *index > 5) {
        return run.fail();
    }
    const std::uint32_t address = run.addresses.enemyParty + pokemonRecordSize * *index;
    const std::optional<PokemonRecord> pokemon = readPokemon(run.handle, address);
    const std::optional<IdentityKey> key = pokemon ? keyOfPokemon(*pokemon) : std::nullopt;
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
    // delivery reads the record at this address again later to find where the Pokémon ended up.
    layer.caughtAddress = address;
    layer.randomStateAtCatch = *random;
    layer.caughtPokemon = *pokemon;
    if (!addPendingCatch(layer, *key)) {
        return run.fail();
    }
    // Set only after the key is in the pending list. If adding it fails, delivery finds no
    // recorded catch and does nothing.
    layer.catchRecorded = 1;
    nuz_event(run.handle, VESK_NUZLOCKE_CAUGHT, run.flags, noPartySlot, &*pokemon);
}

// Refuses unless permission has been set and allows the capture, so a throw before any decision is
// refused too. The result stays in throwRefusal for refusalMessage and is worked out anew on each
// throw.
void ballThrow(const HookRun& run)
{
    NuzlockeLayer& layer = run.layer;
    layer.throwRefusal = layer.permissionSet ? !layer.captureAllowed : 1;
    if (layer.throwRefusal) {
        run.setReg(0, 1);
    }
}

void refusalMessage(const HookRun& run)
{
    // r2 is replaced only after a refused throw; otherwise the game's own message pointer stays.
    if (run.layer.throwRefusal) {
        run.setReg(2, run.layer.textSpace + throwRefusalText);
    }
}

// Closes an active encounter, reports its outcome and takes back the permission. catchRecorded and
// caughtAddress are left as they are, so a delivery that comes after this still finds its catch.
void battleEnd(const HookRun& run)
{
    NuzlockeLayer& layer = run.layer;
    if (!layer.encounterActive) {
        return;
    }
    const auto outcome = readGame<std::uint8_t>(run.handle, run.addresses.battleOutcome);
    // Outcomes from 1 to 10 are accepted. A 0 here fails the layer instead of being reported as a
    // result.
    if (!outcome || *outcome < 1 || *outcome > 10) {
        return run.fail();
    }
    layer.encounterActive = 0;
    if (NativeEventRecord* end
        = nuz_event(run.handle, VESK_NUZLOCKE_ENCOUNTER_END, run.flags, noPartySlot, nullptr)) {
        (*end)[eventOutcomeOffset] = *outcome;
    }
    layer.permissionSet = 0;
    layer.captureAllowed = 0;
    clearSource(layer);
}

// Hooks 2 to 8 and 14 leave battles of the excluded types alone.
bool skippedInExcludedBattles(std::uint8_t index)
{
    // battleStart is not in the range because it must reset the layer in excluded battles too, and
    // hpStore because it makes its own test, which also covers HP changes outside battle.
    return (index >= partyLostHook && index <= safariScriptHook) || index == deliveryHook;
}

// The Pokémon the storage system has selected, as its key and whether it sits in a box.
struct StorageSelection {
    IdentityKey key {};
    // Follows the cursor's area and not the record's address, so a held Pokémon counts as in a box
    // while the cursor is over one.
    bool inBox = false;
};

// Turns the cursor into a record address: the held Pokémon if the caller asks for it, a slot in
// the current box for area 0, or a party slot for area 1. A result of nothing makes the callers
// refuse nothing, and it does not fail the layer.
std::optional<StorageSelection> nuz_storage_selected(const HookRun& run, bool heldAsked)
{
    std::array<std::uint8_t, 3> cursor {};
    if (vesk_core_read_memory(&run.handle, run.addresses.storageCursor, cursor.data(), cursor.size())
        != VESK_RESULT_OK) {
        return std::nullopt;
    }
    const std::uint8_t area = cursor[0];
    const std::uint8_t position = cursor[1];
    std::uint32_t address = 0;
    std::uint32_t storage = 0;
    // The third cursor byte tells that a Pokémon is held. With heldAsked false it is ignored, and
    // the slot under the cursor is used.
    if (cursor[2] != 0 && heldAsked) {
        const auto screen = readGame<std::uint32_t>(run.handle, run.addresses.storageScreen);
        if (!screen) {
            return std::nullopt;
        }
        address = *screen + run.addresses.heldPokemonOffset;
    } else if (area == 0 && position < 30) {
        if (!nuz_storage_pointer(run.handle, storage)) {
            return std::nullopt;
        }
        // The first byte of the storage is the current box, and the records begin 4 bytes in. Box
        // 2, position 5 therefore lies 4 + 4800 bytes plus five boxed records from the start.
        const auto box = readGame<std::uint8_t>(run.handle, storage);
        if (!box || *box > 13) {
            return std::nullopt;
        }
        address = storage + 4 + boxStride * *box + boxedRecordSize * position;
    } else if (area == 1 && position <= 5) {
        address = run.addresses.party + pokemonRecordSize * position;
    }
    // Also catches a cursor that fits none of the branches, since the address is then still 0.
    if (address < ewramBase || address > selectionEnd) {
        return std::nullopt;
    }
    std::array<std::uint8_t, boxedRecordSize> record {};
    StorageSelection selection { {}, area == 0 };
    if (vesk_core_read_memory(&run.handle, address, record.data(), record.size()) != VESK_RESULT_OK
        || !nuz_key(record, selection.key)) {
        return std::nullopt;
    }
    return selection;
}

// Applies to dead Pokémon in a box; one under the cursor in the party is let through. The caller
// passes the r0 value that means refusal at its site, and the layer flag tells storageMessage to
// swap the text.
void storageRefusal(const HookRun& run, std::uint32_t refusedResult)
{
    const std::optional<StorageSelection> selection = nuz_storage_selected(run, false);
    if (selection && selection->inBox && nuz_dead(run.layer, selection->key)) {
        run.setReg(0, refusedResult);
        run.layer.storageRefusal = 1;
    }
}

void storageMessage(const HookRun& run)
{
    if (run.layer.storageRefusal) {
        run.setReg(1, run.layer.textSpace + storageRefusalText);
        // Cleared once used, so the next storage message shows the game's own text again.
        run.layer.storageRefusal = 0;
    }
}

// Stricter than storageRefusal: it also covers the party, a held Pokémon and catches still
// pending. Only an r0 of 1 is changed, so a result that was already something else stays as it is.
void storageRelease(const HookRun& run)
{
    const std::optional<StorageSelection> selection = nuz_storage_selected(run, true);
    if (run.reg(0) == 1 && selection
        && (nuz_dead(run.layer, selection->key) || nuz_pending(run.layer, selection->key))) {
        run.setReg(0, 0);
        run.layer.storageRefusal = 1;
    }
}

bool safariRefusal(const HookRun& run)
{
    // captureAllowed decides alone here. battleStart and battleEnd both set it to 0, so refusal is
    // the starting point.
    return (run.flags & safariBattle) != 0 && !run.layer.captureAllowed;
}

void safariThrow(const HookRun& run)
{
    if (!safariRefusal(run)) {
        return;
    }
    // The byte is read only for a refusal and replaces r0, so the game goes on with this value
    // instead of its own.
    const auto safari = readGame<std::uint8_t>(run.handle, run.addresses.safariZoneByte);
    if (!safari) {
        return run.fail();
    }
    run.setReg(0, *safari);
}

void safariScriptChoice(const HookRun& run)
{
    if (safariRefusal(run)) {
        run.setReg(0, run.layer.textSpace + safariScript);
    }
}

// The one slot (0 to 5 party, 6 to 425 box) that holds the caught record, or nothing.
std::optional<std::uint16_t> deliveredSlotOf(
    const HookRun& run, const PokemonRecord& record, std::uint32_t storage)
{
    std::optional<std::uint16_t> found;
    // The loop does not stop at the first match, because a second one must be noticed. Slots 0 to
    // 5 are the party and 6 onwards the boxes in one run: slot 36 is boxed record 30, the first of
    // the second box.
    for (std::uint16_t slot = 0; slot < 6 + boxSlotCount; ++slot) {
        const bool party = slot < 6;
        const std::uint32_t address = party ? run.addresses.party + pokemonRecordSize * slot
                                            : storage + 4 + boxedRecordSize * (slot - 6U);
        // Box records are shorter, so only the leading part that both forms have is compared for
        // them.
        const std::size_t length = party ? pokemonRecordSize : boxedRecordSize;
        PokemonRecord candidate {};
        if (vesk_core_read_memory(&run.handle, address, candidate.data(), length) != VESK_RESULT_OK) {
            run.fail();
            return std::nullopt;
        }
        if (std::memcmp(candidate.data(), record.data(), length) == 0) {
            // Two identical records leave it open which one was delivered. The result is then the
            // same as for no match, and delivery fails the layer.
            if (found) {
                return std::nullopt;
            }
            found = slot;
        }
    }
    return found;
}

// Confirms where a recorded catch ended up, once per catch. r0 gives the game's answer, 0 for the
// party and 1 for a box, and the slot found by comparing records must agree with it.
void delivery(const HookRun& run)
{
    NuzlockeLayer& layer = run.layer;
    if (!layer.catchRecorded || layer.delivered || layer.caughtAddress == 0) {
        return;
    }
    const std::uint32_t destination = run.reg(0);
    // Read again instead of taken from caughtPokemon, because the search compares whole records
    // and needs the bytes as they stand now.
    const std::optional<PokemonRecord> record = readPokemon(run.handle, layer.caughtAddress);
    const std::optional<IdentityKey> key = record ? keyOfPokemon(*record) : std::nullopt;
    std::uint32_t storage = 0;
    if (destination > 1 || !key || !nuz_storage_pointer(run.handle, storage)) {
        return run.fail();
    }
    const std::optional<std::uint16_t> slot = deliveredSlotOf(run, *record, storage);
    // failed is tested as well, since deliveredSlotOf sets it when a read goes wrong. A
    // destination of 0 with the record found in slot 6 or above is a contradiction and fails too.
    if (layer.failed || !slot || (*slot < 6) != (destination == 0) || !addPendingCatch(layer, *key)) {
        return run.fail();
    }
    layer.deliveredSlot = *slot;
    layer.delivered = 1;
    // The event can name only party slots, so a boxed catch is sent with noPartySlot and its place
    // is kept in deliveredSlot.
    nuz_event(run.handle, VESK_NUZLOCKE_CAPTURE_DELIVERED, run.flags,
        *slot < 6 ? static_cast<std::uint8_t>(*slot) : noPartySlot, &*record);
}

// Liquid Crystal: a species passed on must be a real one.
void speciesCorrection(const HookRun& run, bool fromRecord)
{
    if (run.layer.game != RunRulesGame::liquidCrystal) {
        return;
    }
    // r4 holds either the species itself or, with fromRecord, the address of a record that has it
    // as a halfword at offset 12. The room of 14 bytes covers that halfword.
    std::uint32_t species = run.reg(4);
    if (fromRecord) {
        const std::optional<std::uint16_t> stored
            = inEwram(run.reg(4), 14) ? readGame<std::uint16_t>(run.handle, run.reg(4) + 12) : std::nullopt;
        if (!stored) {
            return run.fail();
        }
        species = *stored;
    }
    // Zero and numbers past the last species fail the layer and leave r0 alone.
    if (species < 1 || species > lastSpeciesNumber) {
        return run.fail();
    }
    run.setReg(0, species);
}

// Liquid Crystal branch points: in a randomized run a zero r0 takes the hook's branch.
void branchPoint(const HookRun& run, CheatHook& hook, const RunRuleHookSlot& slot)
{
    // The game's own instruction is the default, so a hit that does not qualify runs as if there
    // were no hook.
    hook.setInstructionToExecute(slot.expected);
    // Only the low halfword counts: 0x00050000 passes as zero, and r0 is then cleared completely.
    if (run.handle.randomizer.randomized == 1 && (run.reg(0) & 0xFFFF) == 0) {
        run.setReg(0, 0);
        // Hook 24 picks entry 1, 0xE004, a Thumb branch to 4 + 2 * 4 = 12 bytes past the hook
        // site.
        hook.setInstructionToExecute(branches[slot.index - firstBranchHook]);
    }
}

bool emptyTrainer(std::uint16_t trainer)
{
    return std::ranges::find(emptyTrainers, trainer) != emptyTrainers.end();
}

// Keeps the trainer-battle command the script interpreter is about to run.
void trainerCommand(const HookRun& run)
{
    NuzlockeLayer& layer = run.layer;
    // Cleared before the checks, so a command of another kind drops the trainer kept from an
    // earlier one.
    layer.trainerSeen = 0;
    // r0 has already moved past the command byte, so the command starts one byte before it.
    const std::uint32_t command = run.reg(0) - 1;
    std::array<std::uint8_t, 4> bytes {};
    if (command < romBase
        || vesk_core_read_memory(&run.handle, command, bytes.data(), bytes.size()) != VESK_RESULT_OK
        || bytes[0] != trainerBattleCommand) {
        return;
    }
    layer.trainerBattleType = bytes[1];
    // The opponent follows the type, low byte first: 5C 00 BC 01 is type 0 against trainer 0x01BC,
    // or 444, which is in emptyTrainers.
    layer.trainerOpponent = static_cast<std::uint16_t>(bytes[2] | bytes[3] << 8);
    layer.trainerCommandAddress = command;
    layer.trainerSeen = 1;
}

// A battle set up against a trainer without a party is skipped, and the script goes on as after it.
void emptyTrainerSetUp(const HookRun& run, CheatHook& hook, const RunRuleHookSlot& slot)
{
    NuzlockeLayer& layer = run.layer;
    hook.setInstructionToExecute(slot.expected);
    const auto mode = readGame<std::uint16_t>(run.handle, trainerBattleMode);
    const auto opponent = readGame<std::uint16_t>(run.handle, trainerOpponent);
    if (!mode || !opponent) {
        return run.fail();
    }
    const std::uint16_t kept = layer.trainerOpponent;
    // Either source is enough to act, as the game's own variable can be 0 in a rematch while the
    // kept command still names the trainer.
    if (!emptyTrainer(*opponent) && !(layer.trainerSeen && emptyTrainer(kept))) {
        return;
    }
    // Chosen before the checks below, so the set-up is skipped even when one of them fails the
    // layer.
    hook.setInstructionToExecute(returnAtOnce);
    const bool rematch = slot.index == rematchSetUpHook;
    const std::uint8_t type = layer.trainerBattleType;
    // A rematch must be type 5. Otherwise type 0 is expected, or type 1 for trainer 255 when its
    // command lies at rivalBattleCommand.
    const bool typeExpected = rematch
        ? type == 5
        : type == 0 || (type == 1 && kept == 255 && layer.trainerCommandAddress == rivalBattleCommand);
    // In a rematch the game's variable is expected to be 0, except for trainers 255 and 556, where
    // it must equal the kept number as in a first battle.
    const bool opponentExpected = rematch && kept != 255 && kept != 556 ? *opponent == 0 : *opponent == kept;
    // Checks in the live cartridge that the trainer's party really is empty. For trainer 444 the
    // size is at 0x08ABFDA4 + 17760 = 0x08AC4304.
    const auto partySize = static_cast<std::uint8_t>(
        run.handle.core->rawRead8(run.handle.core, trainerPartySizes + 40U * kept, -1));
    const auto scriptMode = readGame<std::uint8_t>(run.handle, scriptModeByte);
    const auto scriptState = readGame<std::uint8_t>(run.handle, scriptStateByte);
    const auto talked = readGame<std::uint16_t>(run.handle, run.addresses.lastTalkedObject);
    const auto saveBlock1 = readGame<std::uint32_t>(run.handle, run.addresses.saveBlock1Pointer);
    // Redirecting a script is only done when every sign agrees. The two script bytes are compared
    // as optionals, and an empty one differs from any number, so a failed read ends up here as
    // well.
    if (!layer.trainerSeen || !emptyTrainer(kept) || !typeExpected || *mode != type || !opponentExpected
        || partySize != 0 || scriptMode != 0 || scriptState != 1 || !talked || *talked > 99 || !saveBlock1
        || !inEwram(*saveBlock1, 1)) {
        return run.fail();
    }
    const std::uint32_t script = rematch ? layer.textSpace + emptyRematchScript
        : type == 1                      ? layer.textSpace + emptyContinueScript
                                         : afterTrainerBattleScript;
    // Puts the kept number back in the game's variable, which in most rematches held 0, before the
    // script is pointed to its continuation.
    run.handle.core->busWrite16(run.handle.core, trainerOpponent, kept);
    run.handle.core->busWrite32(run.handle.core, run.addresses.runningScript, script);
    // The kept command is used up, so a later set-up needs a new one from trainerCommand.
    layer.trainerSeen = 0;
}

// Entry point of all hooks; context is the slot the attach filled for this site. The run is built
// anew on each hit, so nothing but the layer carries over to the next.
void nuz_refresh(CheatHook& hook, void* context)
{
    const auto& slot = *static_cast<const RunRuleHookSlot*>(context);
    VeskCore& handle = *slot.handle;
    NuzlockeLayer* layer = handle.nuzlocke.get();
    if (!layer || layer->failed || layer->generation != handle.packet.generation) {
        return;
    }
    HookRun run { handle, *layer, *static_cast<ARMCore*>(handle.core->cpu), runRulesAddresses(layer->game) };
    // Storage hooks fall in this range too, so they also fail the layer when the battle flags or
    // the main state cannot be read.
    if (slot.index <= deliveryHook) {
        const auto flags = readGame<std::uint32_t>(handle, run.addresses.battleFlags);
        const auto mainState = readGame<std::uint8_t>(handle, run.addresses.mainState);
        if (!flags || !mainState) {
            return run.fail();
        }
        run.flags = *flags;
        run.inBattle = (*mainState & inBattleBit) != 0;
        if (skippedInExcludedBattles(slot.index) && run.excluded()) {
            return;
        }
    }
    switch (slot.index) {
    case battleStartHook:
        return battleStart(run);
    case hpStoreHook:
        return hpStore(run);
    case partyLostHook:
        return partyLost(run);
    case catchHook:
        return caught(run);
    case ballThrowHook:
        return ballThrow(run);
    case refusalMessageHook:
        return refusalMessage(run);
    case battleEndHook:
        return battleEnd(run);
    case safariThrowHook:
        return safariThrow(run);
    case safariScriptHook:
        return safariScriptChoice(run);
    case storageMoveHook:
        return storageRefusal(run, 1);
    case storageActionHook:
        return storageRefusal(run, 6);
    case storageMessageHook:
        return storageMessage(run);
    case storageReleaseHook:
        return storageRelease(run);
    case storageDepositHook:
        return storageRefusal(run, 0);
    case deliveryHook:
        return delivery(run);
    case speciesFromR4Hook:
    case speciesFromR4AgainHook:
        return speciesCorrection(run, false);
    case speciesFromRecordHook:
    case speciesFromRecordAgainHook:
        return speciesCorrection(run, true);
    case trainerSetUpHook:
    case rematchSetUpHook:
        // The trainer handlers work only while randomized is exactly 1; otherwise the hook leaves
        // the instruction and the registers alone.
        if (handle.randomizer.randomized == 1) {
            emptyTrainerSetUp(run, hook, slot);
        }
        return;
    case trainerCommandHook:
        if (handle.randomizer.randomized == 1) {
            trainerCommand(run);
        }
        return;
    default:
        if (slot.index >= firstBranchHook && slot.index <= lastBranchHook) {
            branchPoint(run, hook, slot);
        }
        return;
    }
}

std::uint16_t halfwordAt(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

// Guards against patching the wrong code: an unused site with address 0 is passed over, and the
// others must hold the expected halfword both in the ROM image and in live memory.
bool hookSitesMatch(const VeskCore& handle, const RunRulesRow& row)
{
    for (std::size_t index = 0; index < row.hooks.size(); ++index) {
        const std::uint32_t address = row.hooks[index];
        if (address == 0) {
            continue;
        }
        const std::uint64_t offset = address - romBase;
        if (address < romBase || offset + 2 > handle.rom_size
            || halfwordAt(handle.rom + offset) != row.expected[index]
            || handle.core->rawRead16(handle.core, address, -1) != row.expected[index]) {
            return false;
        }
    }
    return true;
}

// One byte other than 0xFF means the space is in use, and the attach then stops before it writes
// there.
bool textSpaceBlank(const VeskCore& handle, std::uint32_t textSpace)
{
    for (std::uint32_t i = 0; i < runRulesTextSpaceLength; ++i) {
        if (static_cast<std::uint8_t>(handle.core->rawRead8(handle.core, textSpace + i, -1)) != 0xFF) {
            return false;
        }
    }
    return true;
}

void writeLive(VeskCore& handle, std::uint32_t address, std::span<const std::uint8_t> bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        handle.core->rawWrite8(
            handle.core, address + static_cast<std::uint32_t>(i), -1, static_cast<std::int8_t>(bytes[i]));
    }
}

} // namespace

} // namespace veskcore

using namespace veskcore;

// Does its checks first and changes things after, so a refused cartridge is left as it was. Memory
// running out during the hook installation is handled by nuzlocke_free.
extern "C" VeskResult vesk_core_nuzlocke_attach(VeskCore* handle, uint64_t generation)
{
    if (!handle || !handle->loaded || handle->crashed || generation != handle->packet.generation
        || handle->nuzlocke) {
        return VESK_RESULT_INVALID_STATE;
    }
    const std::optional<RunRulesRow> row = runRulesRow(handle->rom_sha1);
    if (!row) {
        return VESK_RESULT_INVALID_ARGUMENT; // no hack-game profile matches either
    }
    if (!hookSitesMatch(*handle, *row) || !textSpaceBlank(*handle, row->textSpace)) {
        return VESK_RESULT_INVALID_STATE;
    }
    auto layer = std::unique_ptr<NuzlockeLayer>(new (std::nothrow) NuzlockeLayer);
    if (!layer) {
        return VESK_RESULT_OUT_OF_MEMORY;
    }
    layer->game = row->game;
    layer->generation = generation;
    // The handle takes ownership before the first install, so nuz_refresh can find the layer and
    // nuzlocke_free can reach the hooks installed so far.
    handle->nuzlocke = std::move(layer);
    NuzlockeLayer& attached = *handle->nuzlocke;
    for (std::uint8_t index = 0; index < runRuleHookCount; ++index) {
        if (row->hooks[index] == 0) {
            continue;
        }
        // The hook keeps a pointer to this slot, so the layer must not be moved or copied while
        // hooks are installed.
        attached.hookSlots[index] = { handle, index, row->expected[index] };
        attached.cheatSets[index] = CheatHook::install(
            handle->core, runRulesSetName, row->hooks[index], true, &nuz_refresh, &attached.hookSlots[index]);
        if (!attached.cheatSets[index]) {
            nuzlocke_free(*handle);
            return VESK_RESULT_OUT_OF_MEMORY;
        }
    }
    writeLive(*handle, row->textSpace + throwRefusalText, gameText("This encounter cannot be caught."));
    writeLive(*handle, row->textSpace + storageRefusalText,
        gameText("Run rules prevent moving or releasing this Pokemon."));
    writeLive(*handle, row->textSpace + safariScript, safariScriptBytes);
    if (row->game == RunRulesGame::liquidCrystal) {
        writeLive(*handle, row->textSpace + emptyRematchScript, emptyRematchScriptBytes);
        writeLive(*handle, row->textSpace + emptyContinueScript, emptyContinueScriptBytes);
    }
    // The message and script handlers add their offsets to this base, so it has to be the same
    // space the writes above used.
    attached.textSpace = row->textSpace;
    return VESK_RESULT_OK;
}
