#include "PrylFeatures/nuzlocke/NuzlockeNativeTranslation.hpp"

#include "Platform/Digest.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeError.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRecoveryError.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRecoveryStore.hpp"
#include "PrylTrade/PartyMon.hpp"

#include <algorithm>
#include <span>

namespace prylfeatures {
namespace {

using prylcore::NuzlockeNativeEvent;
using pryltrade::PartyMon;
using Kind = NuzlockeNativeEvent::Kind;
using Rules = NuzlockeNativeTranslation::Rules;

constexpr std::string_view encounterIdPrefix = "quor-nuzlocke-native-encounter-v1";
constexpr std::int64_t nativeShinyBelow = 8;
// The battle outcome code of a capture.
constexpr std::uint8_t caughtOutcome = 7;

// A Pokémon record the rules may read, with its national number.
struct ReadMon {
    PartyMon mon;
    std::int64_t national;

    NuzlockePokemonID identity() const
    {
        return NuzlockePokemonID::ofSpecies(mon.personality(), mon.otId(), national);
    }
};

PartyMon partyMon(std::span<const std::uint8_t> bytes, Rules rules, const std::string& rom)
{
    return rules == Rules::native ? PartyMon(bytes) : PartyMon(bytes, rom);
}

// The record holds a species, is no bad egg and, on the native cartridges, its checksum holds.
void requireWhole(const PartyMon& mon, Rules rules)
{
    requireNuzlocke(mon.hasSpecies() && !mon.isBadEgg()
        && (rules == Rules::replacement || mon.checksum() == mon.computedChecksum()));
}

bool isEgg(const PartyMon& mon)
{
    return mon.isEgg() || mon.hasEggPayload();
}

std::string hexadecimal(std::uint64_t value)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    do {
        text.insert(text.begin(), digits[value % 16]);
        value /= 16;
    } while (value != 0);
    return text;
}

class Translation {
public:
    explicit Translation(const NuzlockeNativeTranslation& input)
        : in(input)
        , event(input.event)
        , battle(input.battle)
    {
    }

    std::optional<NuzlockeEvent> rule() const
    {
        switch (event.kind) {
        case Kind::wildStart:
            return wildStart();
        case Kind::caught:
            return caught();
        case Kind::death:
            return death();
        case Kind::wipe:
            return wipe();
        case Kind::encounterEnd:
            return encounterEnd();
        case Kind::captureDelivered:
            return captureDelivered();
        }
        throw NuzlockeError(NuzlockeError::Case::invalidEvent);
    }

private:
    ReadMon decode() const
    {
        PartyMon mon = partyMon(event.pokemon, in.rules, in.species.rom());
        requireWhole(mon, in.rules);
        requireNuzlocke(!isEgg(mon));
        const std::int64_t national = in.species.nationalSpecies(mon.species());
        return { std::move(mon), national };
    }

    bool inThisBattle() const { return battle.battleSerial == event.battleSerial && battle.battleEncounter; }

    // The active encounter is the driver's encounter in progress.
    bool activeIsThisBattle() const
    {
        return inThisBattle() && in.state.active && *battle.battleEncounter == in.state.active->id;
    }

    NuzlockeEvent wildStart() const
    {
        requireNuzlocke(!in.state.ended && !in.state.active && !battle.battleSerial
                && battle.lastWildSerial < event.battleSerial,
            NuzlockeError::Case::encounterInProgress);
        const ReadMon read = decode();
        const NuzlockeArea area = NuzlockeArea::make(event.rom, event.area, staticID(read.national));
        const std::int64_t line = in.species.evolutionLine(read.national);
        NuzlockeEncounter encounter = NuzlockeEncounter::make(
            encounterID(), area, read.identity(), read.national, line, shiny(read.mon));
        if (in.authorization)
            return { NuzlockeEvent::AuthorizedEncounterStart { std::move(encounter), *in.authorization } };
        return { NuzlockeEvent::EncounterStart { std::move(encounter) } };
    }

    // The first 16 bytes of a digest over the run, the owner and the battle: stable for one owner's battle.
    std::string encounterID() const
    {
        const std::string text = std::string(encounterIdPrefix) + in.binding.profile + in.binding.session
            + in.ownerToken + ":" + std::to_string(event.battleSerial);
        return platform::sha256Hex(text).substr(0, 32);
    }

    std::optional<std::string> staticID(std::int64_t national) const
    {
        switch (event.sourceKind) {
        case 0:
            return std::nullopt;
        case 2:
            return "roamer-" + std::to_string(national);
        case 1:
            // A script lives in the cartridge's address range, 0x08000000 to 0x09FFFFFF.
            requireNuzlocke(event.sourceScript >> 25 == 4);
            return "script-" + hexadecimal(event.sourceScript) + "-" + std::to_string(event.sourceMapGroup)
                + "-" + std::to_string(event.sourceMapNumber) + "-" + std::to_string(event.sourceObject);
        default:
            throw NuzlockeError(NuzlockeError::Case::invalidEvent);
        }
    }

    bool shiny(const PartyMon& mon) const
    {
        const std::uint32_t personality = mon.personality();
        const std::uint32_t trainer = mon.otId();
        const std::int64_t value
            = (personality & 0xFFFF) ^ (personality >> 16) ^ (trainer & 0xFFFF) ^ (trainer >> 16);
        const std::int64_t below
            = in.rules == Rules::native ? nativeShinyBelow : NuzlockeBinding::shinyBelow(event.rom);
        return value < below;
    }

    NuzlockeEvent caught() const
    {
        const ReadMon read = decode();
        const std::optional<NuzlockeEncounter>& active = in.state.active;
        requireNuzlocke(activeIsThisBattle() && active->pokemon == read.identity()
                && active->species == read.national && !battle.caught,
            NuzlockeError::Case::encounterMissing);
        if (in.rules == Rules::native) {
            requireRecovery(in.checkpoint != nullptr, NuzlockeRecoveryError::Case::unavailable);
            return { NuzlockeEvent::CaptureIntent { NuzlockeCaptureIntent::make(active->id,
                NuzlockeRecoveryStore::hash(in.checkpoint->data), event.pokemon, in.checkpoint->nativeTrainer,
                in.checkpoint->rngState, in.checkpoint->liquidCrystalFlag) } };
        }
        requireNuzlocke(event.trainer.has_value(), NuzlockeError::Case::encounterMissing);
        return { NuzlockeEvent::CaptureIntent { NuzlockeCaptureIntent::make(
            active->id, platform::sha256Hex(event.pokemon), event.pokemon, *event.trainer, 0, 0) } };
    }

    NuzlockeEvent death() const
    {
        const ReadMon read = decode();
        const std::size_t slot = event.partySlot;
        requireNuzlocke(event.partySlot < event.partyCount && read.mon.currentHP() == 0);
        if (in.rules == Rules::native) {
            const std::span<const std::uint8_t> inParty
                = std::span(event.party).subspan(slot * PartyMon::size, PartyMon::size);
            requireNuzlocke(std::ranges::equal(inParty, event.pokemon));
        }
        // Outside a battle only poison takes a Pokémon's last hit point.
        const NuzlockeCause cause
            = !battle.battleSerial && event.battleFlags == 0 ? NuzlockeCause::poison : NuzlockeCause::battle;
        return { NuzlockeEvent::Death { read.identity(), read.national, cause } };
    }

    NuzlockeEvent wipe() const
    {
        requireNuzlocke(!in.state.ended, NuzlockeError::Case::runEnded);
        requireNuzlocke(event.partyCount != 0);
        int fainted = 0;
        for (std::size_t slot = 0; slot < event.partyCount; ++slot) {
            const PartyMon mon = partyMon(
                std::span(event.party).subspan(slot * PartyMon::size, PartyMon::size), in.rules, event.rom);
            requireWhole(mon, in.rules);
            in.species.nationalSpecies(mon.species());
            if (isEgg(mon))
                continue;
            requireNuzlocke(mon.currentHP() == 0);
            ++fainted;
        }
        requireNuzlocke(fainted > 0);
        const bool whiteout = battle.battleSerial || event.battleFlags != 0;
        return { NuzlockeEvent::Wipe { whiteout ? NuzlockeCause::whiteout : NuzlockeCause::poison } };
    }

    std::optional<NuzlockeEvent> encounterEnd() const
    {
        requireNuzlocke(inThisBattle() && event.outcome >= 1 && event.outcome <= 10,
            NuzlockeError::Case::encounterMissing);
        if (battle.caught) {
            // The delivered capture finalized the encounter already.
            requireNuzlocke(event.outcome == caughtOutcome && !in.state.active);
            return std::nullopt;
        }
        if (in.state.ended) {
            requireNuzlocke(!in.state.active);
            return std::nullopt;
        }
        requireNuzlocke(
            activeIsThisBattle() && event.outcome != caughtOutcome, NuzlockeError::Case::encounterMissing);
        return NuzlockeEvent { NuzlockeEvent::EncounterEnd { *battle.battleEncounter, outcome() } };
    }

    NuzlockeOutcome outcome() const
    {
        switch (event.outcome) {
        case 1:
            return NuzlockeOutcome::defeated;
        case 4:
        case 5:
        case 6:
            return NuzlockeOutcome::fled;
        default:
            return NuzlockeOutcome::interrupted;
        }
    }

    NuzlockeEvent captureDelivered() const
    {
        const bool native = in.rules == Rules::native;
        requireNuzlocke(activeIsThisBattle() && in.state.pendingCapture
                && (!native || (in.checkpoint && in.checkpoint->deliveryLocation)) && !battle.caught,
            NuzlockeError::Case::encounterMissing);
        const NuzlockeCaptureDestination destination = NuzlockeCaptureDestination::make(
            native ? *in.checkpoint->deliveryLocation : event.sourceObject);
        // The PC keeps the record without its party-only tail.
        const std::size_t kept = destination.kind == "party" ? NuzlockeCaptureFinalized::partyRecordBytes
                                                             : NuzlockeCaptureFinalized::boxRecordBytes;
        std::vector<std::uint8_t> delivered(event.pokemon.begin(), event.pokemon.begin() + kept);
        return { NuzlockeEvent::CaptureFinalized { NuzlockeCaptureFinalized::make(in.state.active->id,
            in.state.pendingCapture->checkpointSHA256, std::move(delivered), destination) } };
    }

    const NuzlockeNativeTranslation& in;
    const NuzlockeNativeEvent& event;
    const NuzlockeBattleTracking& battle;
};

} // namespace

std::optional<NuzlockeEvent> NuzlockeNativeTranslation::rule() const
{
    return Translation(*this).rule();
}

} // namespace prylfeatures
