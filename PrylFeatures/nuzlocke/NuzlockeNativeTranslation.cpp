/*
 * Turns one native game event into the rule event it stands for, or refuses it by throwing. The
 * public method wraps its input in a short-lived Translation, which picks a handler by event kind.
 * The handlers check the event against the run state and the tracked battle, and where the event
 * carries a Pokémon record they read that too. A wild start needs no battle in progress, while a
 * catch, a delivery and an encounter end must match the battle being tracked. Nothing here updates
 * that tracking, so the caller has to advance it between events.
 */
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

// Part of the digest input for encounter ids: changing it gives the same battle a different id.
constexpr std::string_view encounterIdPrefix = "quor-nuzlocke-native-encounter-v1";
// Exclusive bound: shiny values 0 to 7 count.
constexpr std::int64_t nativeShinyBelow = 8;
// The battle outcome code of a capture.
constexpr std::uint8_t caughtOutcome = 7;

// A Pokémon record the rules may read, with its national number.
struct ReadMon {
    PartyMon mon;
    std::int64_t national;

    // The national number is needed because an identity also carries a Shedinja flag, which
    // NuzlockeEncounter::validate compares with the species.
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

// Either mark is enough, so a record whose two egg marks disagree is still treated as an egg.
bool isEgg(const PartyMon& mon)
{
    return mon.isEgg() || mon.hasEggPayload();
}

// Lowercase and without leading zeros, so 0x08001234 gives "8001234". The letters must stay
// lowercase because NuzlockeArea refuses capitals in a static id.
std::string hexadecimal(std::uint64_t value)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    // The body runs once before the test, so that 0 gives "0" and not an empty text.
    do {
        text.insert(text.begin(), digits[value % 16]);
        value /= 16;
    } while (value != 0);
    return text;
}

// Holds references into its input, so it must not outlive it; the one use is a temporary inside a
// single call.
class Translation {
public:
    explicit Translation(const NuzlockeNativeTranslation& input)
        : m_in(input)
        , m_event(input.event)
        , m_battle(input.battle)
    {
    }

    std::optional<NuzlockeEvent> rule() const
    {
        switch (m_event.kind) {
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
        // Reached only when the kind holds a value outside the enumerators handled above.
        throw NuzlockeError(NuzlockeError::Case::invalidEvent);
    }

private:
    ReadMon decode() const
    {
        PartyMon mon = partyMon(m_event.pokemon, m_in.rules, m_in.species.rom());
        requireWhole(mon, m_in.rules);
        requireNuzlocke(!isEgg(mon));
        // Looked up before the return moves the record away.
        const std::int64_t national = m_in.species.nationalSpecies(mon.species());
        return { std::move(mon), national };
    }

    bool inThisBattle() const
    {
        // An absent battleSerial equals no serial, so this is false outside an encounter. When it
        // is true, battleEncounter holds a value and callers may dereference it.
        return m_battle.battleSerial == m_event.battleSerial && m_battle.battleEncounter;
    }

    // The active encounter is the driver's encounter in progress.
    bool activeIsThisBattle() const
    {
        return inThisBattle() && m_in.state.active && *m_battle.battleEncounter == m_in.state.active->id;
    }

    NuzlockeEvent wildStart() const
    {
        // The serial must be greater than that of the last accepted start: after 4, a second 4 is
        // refused and 5 passes. With the initial 0, the first usable serial is 1. An ended run is
        // refused with the same error case.
        requireNuzlocke(!m_in.state.ended && !m_in.state.active && !m_battle.battleSerial
                && m_battle.lastWildSerial < m_event.battleSerial,
            NuzlockeError::Case::encounterInProgress);
        const ReadMon read = decode();
        const NuzlockeArea area = NuzlockeArea::make(m_event.rom, m_event.area, staticID(read.national));
        const std::int64_t line = m_in.species.evolutionLine(read.national);
        NuzlockeEncounter encounter = NuzlockeEncounter::make(
            encounterID(), area, read.identity(), read.national, line, shiny(read.mon));
        if (m_in.authorization)
            return { NuzlockeEvent::AuthorizedEncounterStart { std::move(encounter), *m_in.authorization } };
        return { NuzlockeEvent::EncounterStart { std::move(encounter) } };
    }

    // The first 16 bytes of a digest over the run, the owner and the battle: stable for one owner's battle.
    std::string encounterID() const
    {
        // The colon keeps the owner token apart from the serial's digits, so token "a1" with
        // serial 2 differs from token "a" with serial 12.
        const std::string text = std::string(encounterIdPrefix) + m_in.binding.profile + m_in.binding.session
            + m_in.ownerToken + ":" + std::to_string(m_event.battleSerial);
        return platform::sha256Hex(text).substr(0, 32);
    }

    // Names an encounter that is not counted by its map area; none means the area number decides.
    // For kind 1, script 0x08001234 on map group 3, map 5, object 2 gives "script-8001234-3-5-2".
    std::optional<std::string> staticID(std::int64_t national) const
    {
        switch (m_event.sourceKind) {
        case 0:
            return std::nullopt;
        case 2:
            // Built from the species alone: NuzlockeArea::make drops the area number when a static
            // id is present, so the place of the meeting makes no difference.
            return "roamer-" + std::to_string(national);
        case 1:
            // A script lives in the cartridge's address range, 0x08000000 to 0x09FFFFFF.
            requireNuzlocke(m_event.sourceScript >> 25 == 4);
            return "script-" + hexadecimal(m_event.sourceScript) + "-"
                + std::to_string(m_event.sourceMapGroup) + "-" + std::to_string(m_event.sourceMapNumber) + "-"
                + std::to_string(m_event.sourceObject);
        default:
            throw NuzlockeError(NuzlockeError::Case::invalidEvent);
        }
    }

    bool shiny(const PartyMon& mon) const
    {
        const std::uint32_t personality = mon.personality();
        const std::uint32_t trainer = mon.otId();
        // Folds the four 16-bit halves into one value from 0 to 65535. Personality 0x12345678 with
        // trainer 0x1234567F gives 7, shiny under the native bound; trainer 0x12345670 gives 8,
        // which is not.
        const std::int64_t value
            = (personality & 0xFFFF) ^ (personality >> 16) ^ (trainer & 0xFFFF) ^ (trainer >> 16);
        const std::int64_t below
            = m_in.rules == Rules::native ? nativeShinyBelow : NuzlockeBinding::shinyBelow(m_event.rom);
        return value < below;
    }

    NuzlockeEvent caught() const
    {
        const ReadMon read = decode();
        const std::optional<NuzlockeEncounter>& active = m_in.state.active;
        // The species is compared as well because the identity tells only Shedinja from other
        // species. The caught flag refuses a further catch once this encounter has been delivered.
        requireNuzlocke(activeIsThisBattle() && active->pokemon == read.identity()
                && active->species == read.national && !m_battle.caught,
            NuzlockeError::Case::encounterMissing);
        if (m_in.rules == Rules::native) {
            requireRecovery(m_in.checkpoint != nullptr, NuzlockeRecoveryError::Case::unavailable);
            return { NuzlockeEvent::CaptureIntent {
                NuzlockeCaptureIntent::make(active->id, NuzlockeRecoveryStore::hash(m_in.checkpoint->data),
                    m_event.pokemon, m_in.checkpoint->nativeTrainer, m_in.checkpoint->rngState,
                    m_in.checkpoint->liquidCrystalFlag) } };
        }
        requireNuzlocke(m_event.trainer.has_value(), NuzlockeError::Case::encounterMissing);
        // With no checkpoint to hash, the digest of the caught record itself fills
        // checkpointSHA256, and the random state and flag are 0.
        return { NuzlockeEvent::CaptureIntent { NuzlockeCaptureIntent::make(
            active->id, platform::sha256Hex(m_event.pokemon), m_event.pokemon, *m_event.trainer, 0, 0) } };
    }

    // Does not read the run state, so unlike a wipe a death is also translated after the run has
    // ended.
    NuzlockeEvent death() const
    {
        const ReadMon read = decode();
        const std::size_t slot = m_event.partySlot;
        requireNuzlocke(m_event.partySlot < m_event.partyCount && read.mon.currentHP() == 0);
        if (m_in.rules == Rules::native) {
            // The event carries the fainted Pokémon by itself and within the party; both copies
            // must agree byte for byte, or the slot names another Pokémon.
            const std::span<const std::uint8_t> inParty
                = std::span(m_event.party).subspan(slot * PartyMon::size, PartyMon::size);
            requireNuzlocke(std::ranges::equal(inParty, m_event.pokemon));
        }
        // Outside a battle only poison takes a Pokémon's last hit point.
        const NuzlockeCause cause = !m_battle.battleSerial && m_event.battleFlags == 0
            ? NuzlockeCause::poison
            : NuzlockeCause::battle;
        return { NuzlockeEvent::Death { read.identity(), read.national, cause } };
    }

    // Accepts the event only when every party member that is not an egg has 0 HP. Two fainted
    // members and an egg make a wipe; a party of eggs alone does not.
    NuzlockeEvent wipe() const
    {
        requireNuzlocke(!m_in.state.ended, NuzlockeError::Case::runEnded);
        requireNuzlocke(m_event.partyCount != 0);
        int fainted = 0;
        for (std::size_t slot = 0; slot < m_event.partyCount; ++slot) {
            const PartyMon mon
                = partyMon(std::span(m_event.party).subspan(slot * PartyMon::size, PartyMon::size),
                    m_in.rules, m_event.rom);
            requireWhole(mon, m_in.rules);
            // Called for its check only: the result is dropped, but an error from the species
            // tables stops the translation.
            m_in.species.nationalSpecies(mon.species());
            if (isEgg(mon))
                continue;
            requireNuzlocke(mon.currentHP() == 0);
            ++fainted;
        }
        requireNuzlocke(fainted > 0);
        // Either sign of a battle is enough, a tracked serial or non-zero battle flags; death()
        // uses the same test.
        const bool whiteout = m_battle.battleSerial || m_event.battleFlags != 0;
        return { NuzlockeEvent::Wipe { whiteout ? NuzlockeCause::whiteout : NuzlockeCause::poison } };
    }

    std::optional<NuzlockeEvent> encounterEnd() const
    {
        requireNuzlocke(inThisBattle() && m_event.outcome >= 1 && m_event.outcome <= 10,
            NuzlockeError::Case::encounterMissing);
        if (m_battle.caught) {
            // The delivered capture finalized the encounter already.
            requireNuzlocke(m_event.outcome == caughtOutcome && !m_in.state.active);
            return std::nullopt;
        }
        // The run ended while this battle was still tracked, so no encounter may be left open and
        // there is nothing to record.
        if (m_in.state.ended) {
            requireNuzlocke(!m_in.state.active);
            return std::nullopt;
        }
        // A capture outcome is refused here because the delivery, which sets the caught flag, has
        // not been seen.
        requireNuzlocke(
            activeIsThisBattle() && m_event.outcome != caughtOutcome, NuzlockeError::Case::encounterMissing);
        return NuzlockeEvent { NuzlockeEvent::EncounterEnd { *m_battle.battleEncounter, outcome() } };
    }

    // Outcome 7 does not get this far, since encounterEnd refuses it first. Of the rest, 2, 3, 8,
    // 9 and 10 become interrupted.
    NuzlockeOutcome outcome() const
    {
        switch (m_event.outcome) {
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
        const bool native = m_in.rules == Rules::native;
        // The order matters: activeIsThisBattle() proves that an active encounter exists, and the
        // checkpoint is tested before its delivery location is read.
        requireNuzlocke(activeIsThisBattle() && m_in.state.pendingCapture
                && (!native || (m_in.checkpoint && m_in.checkpoint->deliveryLocation)) && !m_battle.caught,
            NuzlockeError::Case::encounterMissing);
        // On replacement cartridges sourceObject holds the storage location for this event kind,
        // not the map object that staticID() reads from it.
        const NuzlockeCaptureDestination destination = NuzlockeCaptureDestination::make(
            native ? *m_in.checkpoint->deliveryLocation : m_event.sourceObject);
        // The PC keeps the record without its party-only tail.
        const std::size_t kept = destination.kind == "party" ? NuzlockeCaptureFinalized::partyRecordBytes
                                                             : NuzlockeCaptureFinalized::boxRecordBytes;
        std::vector<std::uint8_t> delivered(m_event.pokemon.begin(), m_event.pokemon.begin() + kept);
        // The checkpoint hash is copied from the pending capture, not computed again, so the
        // finalized record names the same checkpoint as that capture.
        return { NuzlockeEvent::CaptureFinalized { NuzlockeCaptureFinalized::make(m_in.state.active->id,
            m_in.state.pendingCapture->checkpointSHA256, std::move(delivered), destination) } };
    }

    const NuzlockeNativeTranslation& m_in;
    const NuzlockeNativeEvent& m_event;
    const NuzlockeBattleTracking& m_battle;
};

} // namespace

std::optional<NuzlockeEvent> NuzlockeNativeTranslation::rule() const
{
    return Translation(*this).rule();
}

} // namespace prylfeatures
