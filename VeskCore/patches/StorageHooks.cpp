/*
 * Applies the run's rules to the storage system and records where a caught Pokémon ends up.
 * storageRefusal and storageRelease identify the selected Pokémon, change the result in register 0
 * when the rules forbid the action, and set a flag in the layer; storageMessage later uses that
 * flag to swap in the refusal text and clears it. delivery searches party and boxes for the caught
 * record, checks it against the reported destination and then emits the event.
 */
#include "VeskCore/patches/RunRuleHook.hpp"

#include <cstring>

namespace veskcore::runrules {

namespace {

// 420 slots are 14 boxes of 30, the same limits that nuz_storage_selected applies to box and
// position.
constexpr std::uint32_t boxSlotCount = 420;
constexpr std::uint32_t boxStride = 2400;
// The last address at which an 80-byte boxed record still ends inside EWRAM: 0x02040000 - 80.
constexpr std::uint32_t selectionEnd = 0x0203FFB0;

// The Pokémon the storage system has selected, as its key and whether it sits in a box.
struct StorageSelection {
    IdentityKey key {};
    bool inBox = false;
};

// The three cursor bytes are area, position and whether a Pokémon is held. The held one is used
// only when heldAsked is set; otherwise the slot under the cursor is.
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
        const auto box = readGame<std::uint8_t>(run.handle, storage);
        if (!box || *box > 13) {
            return std::nullopt;
        }
        // The first four bytes of storage precede the boxes. Box 2, position 3 lies at 4 + 2 *
        // 2400 + 3 * 80 = 5044.
        address = storage + 4 + boxStride * *box + boxedRecordSize * position;
    } else if (area == 1 && position <= 5) {
        address = run.addresses.party + pokemonRecordSize * position;
    }
    // Also catches an area or position that matched no branch, since the address is then still
    // zero.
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

// The one slot (0 to 5 party, 6 to 425 box) that holds the caught record, or nothing.
std::optional<std::uint16_t> deliveredSlotOf(
    const HookRun& run, const PokemonRecord& record, std::uint32_t storage)
{
    std::optional<std::uint16_t> found;
    // Slot 36 is box slot 30, the first place of the second box. Party slots compare the full
    // party record, box slots only its boxed part.
    for (std::uint16_t slot = 0; slot < 6 + boxSlotCount; ++slot) {
        const bool party = slot < 6;
        const std::uint32_t address = party ? run.addresses.party + pokemonRecordSize * slot
                                            : storage + 4 + boxedRecordSize * (slot - 6U);
        const std::size_t length = party ? pokemonRecordSize : boxedRecordSize;
        PokemonRecord candidate {};
        if (vesk_core_read_memory(&run.handle, address, candidate.data(), length) != VESK_RESULT_OK) {
            run.fail();
            return std::nullopt;
        }
        if (std::memcmp(candidate.data(), record.data(), length) == 0) {
            // The scan goes on after a match, because a second identical record makes the place
            // ambiguous and gives no slot.
            if (found) {
                return std::nullopt;
            }
            found = slot;
        }
    }
    return found;
}

} // namespace

void storageRefusal(const HookRun& run, std::uint32_t refusedResult)
{
    const std::optional<StorageSelection> selection = nuz_storage_selected(run, false);
    // Only a dead Pokémon in a box is refused; a party selection passes.
    if (selection && selection->inBox && nuz_dead(run.layer, selection->key)) {
        run.setReg(0, refusedResult);
        run.layer.storageRefusal = 1;
    }
}

void storageMessage(const HookRun& run)
{
    if (run.layer.storageRefusal) {
        run.setReg(1, run.layer.textSpace + storageRefusalText);
        // Cleared after use, so one refusal replaces one message.
        run.layer.storageRefusal = 0;
    }
}

void storageRelease(const HookRun& run)
{
    const std::optional<StorageSelection> selection = nuz_storage_selected(run, true);
    // Acts only when register 0 holds 1, and turns it into 0 for a Pokémon that is dead or still
    // pending, in the party as well as in a box.
    if (run.reg(0) == 1 && selection
        && (nuz_dead(run.layer, selection->key) || nuz_pending(run.layer, selection->key))) {
        run.setReg(0, 0);
        run.layer.storageRefusal = 1;
    }
}

void delivery(const HookRun& run)
{
    NuzlockeLayer& layer = run.layer;
    // Does nothing without a recorded catch, and the delivered flag keeps a second call from
    // reporting the same one again.
    if (!layer.catchRecorded || layer.delivered || layer.caughtAddress == 0) {
        return;
    }
    const std::uint32_t destination = run.reg(0);
    const std::optional<PokemonRecord> record = readPokemon(run.handle, layer.caughtAddress);
    const std::optional<IdentityKey> key = record ? run.key(*record) : std::nullopt;
    std::uint32_t storage = 0;
    if (destination > 1 || !key || !nuz_storage_pointer(run.handle, storage)) {
        return run.fail();
    }
    const std::optional<std::uint16_t> slot = deliveredSlotOf(run, *record, storage);
    // Destination 0 requires a party slot and 1 a box slot: slot 4 agrees with 0, slot 9 does not.
    // addPendingCatch stands last, so the catch is added only after the other checks pass.
    if (layer.failed || !slot || (*slot < 6) != (destination == 0) || !addPendingCatch(layer, *key)) {
        return run.fail();
    }
    layer.deliveredSlot = *slot;
    layer.delivered = 1;
    nuz_event(run.handle, VESK_NUZLOCKE_CAPTURE_DELIVERED, run.flags,
        *slot < 6 ? static_cast<std::uint8_t>(*slot) : noPartySlot, &*record);
}

} // namespace veskcore::runrules
