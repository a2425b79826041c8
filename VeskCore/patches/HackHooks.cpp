/*
 * Runs the nuzlocke rules on a hack cartridge through eleven hooked instructions whose addresses
 * come from its HackProfile. nzr_attach checks the cartridge, hangs a NuzlockeLayer on the handle,
 * installs the hooks and then writes a refusal text and a battle script into blank ROM space,
 * which nzr_free_texts blanks again. On a hook hit, nzr_refresh builds a HookRun from the layer
 * and game memory and passes it to the handler for that slot. hackDelivery, one of those handlers,
 * works out where a recorded catch was put.
 */
#include "VeskCore/patches/HackRecords.hpp"
#include "VeskCore/patches/NuzlockeRandomizer.hpp"
#include "VeskCore/patches/RunRuleHook.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace veskcore::runrules {

namespace {

constexpr std::uint8_t hackInBattleBit = 0x02;
constexpr std::uint32_t hackTrainerBattle = 0x8;
constexpr std::size_t eventSourceObjectOffset = 40;
constexpr std::size_t hackMessageSize = 35;

// The hack hooks' numbers.
enum HackHook : std::uint8_t {
    // The numbers index the profile's hooks and expected arrays as well as hookSlots, so they must
    // keep the order of the profile rows. Index 10 has no name and reaches the default case of
    // nzr_refresh.
    hackBattleStart = 0,
    hackHPStore = 1,
    hackCatch = 2,
    hackDelivered = 3,
    hackBallThrow = 4,
    hackRefusal = 5,
    hackBattleEnd = 6,
    hackSafariValue = 7,
    hackSafariScript = 8,
    hackTrainerField = 9,
};

std::vector<std::uint8_t> nzr_message()
{
    std::vector<std::uint8_t> text = gameText("This encounter cannot be caught.");
    // The text's last byte has to stay last, hence the insert before it. The 32 characters, these
    // two bytes and that last one make the 35 of hackMessageSize, and the profiles start the
    // battle script 36 (0x24) bytes after the text, so a longer message needs both changed.
    text.insert(text.end() - 1, { 0xFC, 0x09 }); // wait for a button
    return text;
}

void nzr_refresh(CheatHook& hook, void* context)
{
    const auto& slot = *static_cast<const RunRuleHookSlot*>(context);
    VeskCore& handle = *slot.handle;
    // Done ahead of the early returns, so that this slot has its expected instruction set to
    // execute even when there is no layer or the run has failed.
    if (slot.index == hackTrainerField) {
        hook.setInstructionToExecute(slot.expected);
    }
    NuzlockeLayer* layer = handle.nuzlocke.get();
    if (!layer || !layer->profile || layer->failed || layer->generation != handle.packet.generation) {
        return;
    }
    HookRun run { handle, *layer, *static_cast<ARMCore*>(handle.core->cpu), layer->hackAddresses };
    const auto flags = readGame<std::uint32_t>(handle, run.addresses.battleFlags);
    const auto mainState = readGame<std::uint8_t>(handle, run.addresses.mainState);
    if (!flags || !mainState) {
        return run.fail();
    }
    run.flags = *flags;
    run.inBattle = (*mainState & hackInBattleBit) != 0;
    // Covers slots 2 to 8. Battle start, HP store and the two trainer hooks (9 and 10) reach their
    // handlers even in an excluded battle.
    if (slot.index >= hackCatch && slot.index < hackTrainerField && run.excluded()) {
        return; // a battle of a type the run does not count
    }
    switch (slot.index) {
    case hackBattleStart:
        if ((run.flags & hackTrainerBattle) != 0) {
            return nzr_trainer_moves(run);
        }
        return battleStart(run);
    case hackHPStore:
        return hpStore(run);
    case hackCatch:
        return caught(run);
    case hackDelivered:
        return hackDelivery(run);
    case hackBallThrow:
        return ballThrow(run);
    case hackRefusal:
        return refusalMessage(run);
    case hackBattleEnd:
        return battleEnd(run);
    case hackSafariValue:
        return safariThrow(run);
    case hackSafariScript:
        return safariScriptChoice(run);
    case hackTrainerField:
        return nzr_trainer_field(run, hook, slot);
    default:
        return nzr_trainer_created(run);
    }
}

bool hackSitesMatch(const VeskCore& handle, const HackProfile& profile)
{
    for (std::size_t index = 0; index < hackHookCount; ++index) {
        const std::uint32_t address = profile.hooks[index];
        const std::uint64_t offset = address - romBase;
        // The range test must come before the reads, because the 32-bit subtraction above wraps
        // for an address below romBase. The image and the live bus must both hold the expected
        // halfword.
        if (address < romBase || offset + 2 > handle.rom_size
            || static_cast<std::uint16_t>(handle.rom[offset] | handle.rom[offset + 1] << 8)
                != profile.expected[index]
            || handle.core->rawRead16(handle.core, address, -1) != profile.expected[index]) {
            return false;
        }
    }
    return true;
}

bool hackSpaceBlank(const VeskCore& handle, const HackProfile& profile)
{
    // One unbroken walk over text, gap and script, which relies on the profile placing the text
    // first.
    for (std::uint32_t address = profile.refusalText;
         address < profile.battleScript + nzr_safari_script.size(); ++address) {
        if (static_cast<std::uint8_t>(handle.core->rawRead8(handle.core, address, -1)) != 0xFF) {
            return false;
        }
    }
    return true;
}

// The one slot (0 to 5 party, 6 onward box) holding the delivered record, and its record as reported.
struct DeliveredPlace {
    std::uint16_t slot = 0;
    PokemonRecord reported {};
};

// Searches the party and then every box for the caught record's bytes. The scan goes on after a
// hit, because a second identical record makes the place ambiguous and the result is then none.
// Unreadable slots fail the run here; for no match or a double, hackDelivery does it.
std::optional<DeliveredPlace> hackDeliveredPlace(const HookRun& run, const PokemonRecord& record)
{
    const HackProfile& profile = *run.layer.profile;
    const bool compressed = profile.compressedBoxTable != 0;
    // Compressed boxes are matched in packed form: packing drops bytes, so an unpacked slot need
    // not equal the caught record.
    const CompressedRecord packed
        = nzr_compress_cfru(std::span<const std::uint8_t, boxedRecordSize>(record.data(), boxedRecordSize));
    std::optional<DeliveredPlace> found;
    const std::uint32_t slots = 6 + profile.boxes * boxSlotsPerBox;
    for (std::uint32_t slot = 0; slot < slots; ++slot) {
        std::uint32_t address = run.addresses.party + static_cast<std::uint32_t>(pokemonRecordSize) * slot;
        std::size_t size = pokemonRecordSize;
        const std::uint8_t* expected = record.data();
        if (slot >= 6) {
            const std::optional<BoxSlot> box = nzr_box_slot(run.handle, profile, slot - 6);
            if (!box) {
                run.fail();
                return std::nullopt;
            }
            address = box->address;
            size = box->size;
            expected = compressed ? packed.data() : record.data();
        }
        PokemonRecord candidate {};
        if (vesk_core_read_memory(&run.handle, address, candidate.data(), size) != VESK_RESULT_OK) {
            run.fail();
            return std::nullopt;
        }
        if (std::memcmp(candidate.data(), expected, size) != 0) {
            continue;
        }
        if (found) {
            return std::nullopt;
        }
        DeliveredPlace place { static_cast<std::uint16_t>(slot), {} };
        if (slot < 6) {
            place.reported = candidate;
        } else if (compressed) {
            const BoxedRecord plain = nzr_decompress_cfru(
                std::span<const std::uint8_t, compressedRecordSize>(candidate.data(), compressedRecordSize));
            std::ranges::copy(plain, place.reported.begin());
        } else {
            std::copy_n(candidate.begin(), boxedRecordSize, place.reported.begin());
        }
        found = place;
    }
    return found;
}

} // namespace

std::optional<IdentityKey> HookRun::key(const PokemonRecord& record) const
{
    const std::span<const std::uint8_t, boxedRecordSize> boxed(record.data(), boxedRecordSize);
    return layer.profile ? nzr_key(*layer.profile, boxed) : keyOfPokemon(record);
}

void hackDelivery(const HookRun& run)
{
    NuzlockeLayer& layer = run.layer;
    if (!layer.catchRecorded || layer.delivered || layer.caughtAddress == 0) {
        return;
    }
    const std::uint32_t destination = run.reg(0);
    const std::optional<PokemonRecord> record = readPokemon(run.handle, layer.caughtAddress);
    const std::optional<IdentityKey> key = record ? run.key(*record) : std::nullopt;
    if (destination > 1 || !key) {
        return run.fail();
    }
    const std::optional<DeliveredPlace> place = hackDeliveredPlace(run, *record);
    // r0 says where the game put the record, 0 for the party and 1 for a box, and the slot found
    // must agree: slot 6 with r0 at 0 fails. addPendingCatch stands last so that no key is added
    // for a place that was refused.
    if (layer.failed || !place || (place->slot < 6) != (destination == 0) || !addPendingCatch(layer, *key)) {
        return run.fail();
    }
    layer.deliveredSlot = place->slot;
    layer.delivered = 1;
    NativeEventRecord* event = nuz_event(run.handle, VESK_NUZLOCKE_CAPTURE_DELIVERED, run.flags,
        place->slot < 6 ? static_cast<std::uint8_t>(place->slot) : noPartySlot, &place->reported);
    // A box slot can exceed one byte, so it is stored low byte first: slot 300 (0x012C) gives
    // 0x2C, then 0x01.
    if (event) {
        (*event)[eventSourceObjectOffset] = static_cast<std::uint8_t>(place->slot);
        (*event)[eventSourceObjectOffset + 1] = static_cast<std::uint8_t>(place->slot >> 8);
    }
}

VeskResult nzr_attach(VeskCore& handle, std::uint64_t generation)
{
    const HackProfile* profile = nzr_lookup(handle);
    if (!profile) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    if (!hackSitesMatch(handle, *profile) || !hackSpaceBlank(handle, *profile)) {
        return VESK_RESULT_INVALID_STATE;
    }
    auto layer = std::unique_ptr<NuzlockeLayer>(new (std::nothrow) NuzlockeLayer);
    if (!layer) {
        return VESK_RESULT_OUT_OF_MEMORY;
    }
    layer->game = profile->game;
    layer->profile = profile;
    layer->hackAddresses = nzr_addresses(*profile);
    layer->generation = generation;
    // The handle takes the layer before any hook is installed, because each hook is given a
    // pointer to a slot inside it and a failed install is undone through the handle.
    handle.nuzlocke = std::move(layer);
    NuzlockeLayer& attached = *handle.nuzlocke;
    for (std::uint8_t index = 0; index < hackHookCount; ++index) {
        attached.hookSlots[index] = { &handle, index, profile->expected[index] };
        attached.cheatSets[index] = CheatHook::install(handle.core, runRulesSetName, profile->hooks[index],
            true, &nzr_refresh, &attached.hookSlots[index]);
        if (!attached.cheatSets[index]) {
            nuzlocke_free(handle);
            return VESK_RESULT_OUT_OF_MEMORY;
        }
    }
    writeLive(handle, profile->refusalText, nzr_message());
    writeLive(handle, profile->battleScript, nzr_safari_script);
    attached.textsWritten = 1;
    return VESK_RESULT_OK;
}

// Puts back the 0xFF bytes that hackSpaceBlank demands. Any byte left over from the text or script
// would make the next attach to this running cartridge return invalid state.
void nzr_free_texts(VeskCore& handle, const NuzlockeLayer& layer)
{
    if (!layer.profile || !layer.textsWritten) {
        return;
    }
    writeLive(handle, layer.profile->refusalText, std::vector<std::uint8_t>(hackMessageSize, 0xFF));
    writeLive(handle, layer.profile->battleScript, std::vector<std::uint8_t>(nzr_safari_script.size(), 0xFF));
}

} // namespace veskcore::runrules
