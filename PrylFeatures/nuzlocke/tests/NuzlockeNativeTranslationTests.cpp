/*
 * Checks which rule event a native event is translated into, or with which error it is refused. A
 * Scene bundles the event with the run state, battle tracking, checkpoint and owner that the
 * translation reads. The builders extend one another: idle() stands outside a battle, inBattle()
 * adds the active encounter, capturing() a pending catch, and delivered() the state after it. Each
 * test is a table of scenes, mostly altered in one detail through change(), with their expected
 * outcomes. expectTranslations() runs the table, and translated() turns a refusal into a value so
 * that it compares like a rule.
 */
#include "PrylFeatures/nuzlocke/NuzlockeNativeTranslation.hpp"

#include "PrylFeatures/nuzlocke/NuzlockeRecoveryStore.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeNativeMons.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeRecoveryTestValues.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeTestCartridges.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <variant>

using namespace prylfeatures;
using namespace nuzlocketest;
using prylcore::NuzlockeNativeCheckpoint;
using prylcore::NuzlockeNativeEvent;
using pryltrade::fixtures::MonFields;
using Kind = NuzlockeNativeEvent::Kind;
using Rules = NuzlockeNativeTranslation::Rules;

namespace {

// The serial is part of the hashed text, so battleID holds for battle 9 alone; a change here needs
// new ids below.
constexpr std::uint64_t serial = 9;
// The first 16 bytes of the SHA-256 of "quor-nuzlocke-native-encounter-v1", the run's profile and session,
// the owner token, ":" and "9", in hexadecimal.
const std::string battleID = "86ef2c0de7a271e7eebff6ca08634713";
// Battle 9 again, for the owner identifier('c'). The token is hashed too, so equal serials of two
// owners give different encounters.
const std::string otherOwnersBattleID = "aa7292145c97f3181db714206f3c2449";
// The default owner's battle 10.
const std::string nextBattleID = "e8fb8e528b6fa496c506974512baf63b";

// Both sets of rules are statics, and the conditional picks between two const objects without
// copying, so the returned reference stays valid for the translation that holds it.
const NuzlockeSpeciesRules& rulesOf(Rules rules)
{
    static const auto replacement
        = NuzlockeSpeciesRules::make(prylcore::ClaimedCartridgeImage::of(inclementEmerald));
    return rules == Rules::native ? fireRedRules() : replacement;
}

// Ivysaur, national species 2 in the line of species 1. Its shiny value is 0xB9F9 from the
// personality halves XOR 0xFF2E from the OT id halves, which is 0x46D7, far above both thresholds
// tested here, so the last field is false.
const NuzlockeEncounter met { battleID, area(88), { 0x1234ABCD, 0x00C0FFEE, false }, 2, 1, false };

// One native event and what the translation reads with it.
struct Scene {
    Rules rules = Rules::native;
    NuzlockeNativeEvent event;
    NuzlockeRunState state;
    // Left at its defaults it stands for no battle in progress and no earlier wild start.
    NuzlockeBattleTracking battle;
    // An empty value reaches the translation as a null pointer.
    std::optional<NuzlockeNativeCheckpoint> checkpoint;
    std::optional<std::string> authorization;
    std::string owner = ownerToken;

    // Builds the translation anew on each call from the scene's own members. The checkpoint
    // pointer leads into this scene, which lives longer than the temporary translation.
    std::optional<NuzlockeEvent> rule() const
    {
        // The run's binding is the same for all scenes, so it is made once.
        static const NuzlockeBinding binding = runBinding();
        return NuzlockeNativeTranslation { .rules = rules,
            .event = event,
            .state = state,
            .binding = binding,
            .ownerToken = owner,
            .species = rulesOf(rules),
            .battle = battle,
            .checkpoint = checkpoint ? &*checkpoint : nullptr,
            .authorization = authorization }
            .rule();
    }

    // Lays the members out as 100-byte records, one slot after another, and sets the count to
    // match. Slot 1 starts at byte 100.
    Scene& party(const std::vector<MonFields>& members)
    {
        event.partyCount = static_cast<std::uint8_t>(members.size());
        // Cleared first, so that the slots after the last member hold zeros and not the sample
        // event's records.
        std::fill(event.party.begin(), event.party.end(), 0);
        for (std::size_t slot = 0; slot < members.size(); ++slot)
            std::ranges::copy(record(members[slot]), event.party.begin() + 100 * slot);
        return *this;
    }
    // Sets the event's Pokémon and a party of one with identical bytes. On a native cartridge a
    // death is refused when the two differ, so a case that wants a difference edits the party
    // after this call.
    Scene& pokemon(const MonFields& fields)
    {
        event.pokemon = record(fields);
        return party({ fields });
    }
    // Returns the scene itself for chaining. Called on a temporary, the reference holds until the
    // end of the full expression, by which time the Case has copied the scene.
    Scene& change(const std::function<void(Scene&)>& how)
    {
        how(*this);
        return *this;
    }
};

// Ivysaur's event of `kind` outside a battle on FireRed, with its checkpoint.
Scene idle(Kind kind, Rules rules = Rules::native)
{
    Scene scene;
    scene.rules = rules;
    scene.event = prylcoretests::sampleEvent();
    scene.event.rom = rules == Rules::native ? fireRed : inclementEmerald;
    scene.event.kind = kind;
    scene.event.battleSerial = serial;
    // Without battle flags and without a tracked battle, a death or wipe counts as poison.
    scene.event.battleFlags = 0;
    // The same number as in `met`, because an encounter with sourceKind 0 takes its area from
    // here.
    scene.event.area = 88;
    scene.event.partySlot = 0;
    scene.event.sourceKind = 0;
    scene.pokemon(ivysaur());
    scene.checkpoint = prylcoretests::sampleCheckpoint();
    // Place 2 is in the party; the box cases overwrite it.
    scene.checkpoint->deliveryLocation = 2;
    if (rules == Rules::replacement) {
        // A replacement cartridge's scene has no checkpoint, so its delivery place travels in
        // sourceObject instead, here again place 2.
        scene.checkpoint.reset();
        scene.event.sourceObject = 2;
    }
    return scene;
}

// Only the area's cartridge changes. The id stays the same because the cartridge is not part of
// the hashed text.
NuzlockeEncounter metOn(Rules rules)
{
    NuzlockeEncounter encounter = met;
    encounter.area.rom = rules == Rules::native ? fireRed : inclementEmerald;
    return encounter;
}

// The same event while Ivysaur's encounter of battle 9 is the active one.
Scene inBattle(Kind kind, Rules rules = Rules::native)
{
    Scene scene = idle(kind, rules);
    scene.state.active = metOn(rules);
    // Both serials are 9, the tracked encounter is battleID and nothing is caught yet. The run
    // state and this tracking have to name the same encounter, and several cases break one side of
    // that agreement.
    scene.battle = { serial, serial, battleID, false };
    return scene;
}

// Serves both as the expected rule of a catch and as the pending capture of capturing().
// Checkpoint hash, trainer, RNG state and flag all come from the same sample checkpoint that
// idle() attaches.
NuzlockeCaptureIntent nativeIntent()
{
    const NuzlockeNativeCheckpoint checkpoint = prylcoretests::sampleCheckpoint();
    return NuzlockeCaptureIntent::make(battleID, NuzlockeRecoveryStore::hash(checkpoint.data),
        record(ivysaur()), checkpoint.nativeTrainer, checkpoint.rngState, checkpoint.liquidCrystalFlag);
}

// While the catch of that encounter waits to be delivered.
Scene capturing(Kind kind, Rules rules = Rules::native)
{
    Scene scene = inBattle(kind, rules);
    // The encounter stays active while its catch is pending; the delivery is what closes it.
    scene.state.pendingCapture = nativeIntent();
    return scene;
}

// After the catch was delivered and finalized.
Scene delivered(Kind kind)
{
    Scene scene = inBattle(kind);
    // The encounter is closed, but the battle itself still runs, so its serials and encounter id
    // remain. The caught flag tells the coming end of battle that no further rule is due.
    scene.state.active.reset();
    scene.battle.caught = true;
    return scene;
}

// Sets the flag on a copy and leaves an active encounter in place. The encounter ends below treat
// an ended run with one and without one differently.
Scene ended(Scene scene)
{
    scene.state.ended = true;
    return scene;
}

// The rule a translation gives, or the case of its refusal.
using Outcome = std::variant<std::optional<NuzlockeEvent>, NuzlockeError::Case, NuzlockeRecoveryError::Case>;

std::string describe(const Outcome& outcome)
{
    // An empty optional is a successful translation that yields nothing to journal, which is not
    // the same as a refusal.
    if (const auto* rule = std::get_if<std::optional<NuzlockeEvent>>(&outcome))
        return *rule ? nlohmann::json(**rule).dump() : "no rule";
    if (const auto* rules = std::get_if<NuzlockeError::Case>(&outcome))
        return NuzlockeError(*rules).what();
    // The last alternative left, so std::get cannot throw here.
    return NuzlockeRecoveryError(std::get<NuzlockeRecoveryError::Case>(outcome)).what();
}

// Turns the two error types into outcomes. Another exception passes through and fails the test.
Outcome translated(const Scene& scene)
{
    try {
        return scene.rule();
    } catch (const NuzlockeError& error) {
        return error.errorCase();
    } catch (const NuzlockeRecoveryError& error) {
        return error.errorCase();
    }
}

// Holds its scene by value, so a case built from temporaries stays complete on its own.
struct Case {
    const char* name;
    Scene scene;
    Outcome outcome;
};

void expectTranslations(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = translated(c.scene);
        // EXPECT keeps the loop going after a mismatch, and the message prints the actual and the
        // expected outcome in readable form.
        EXPECT_EQ(outcome, c.outcome) << describe(outcome) << "\nexpected " << describe(c.outcome);
    }
}

NuzlockeEvent start(NuzlockeEncounter encounter)
{
    return { NuzlockeEvent::EncounterStart { std::move(encounter) } };
}

// Edits a copy of `met`, so an expectation names just the fields in which it differs.
NuzlockeEncounter metWith(const std::function<void(NuzlockeEncounter&)>& change)
{
    NuzlockeEncounter encounter = met;
    change(encounter);
    return encounter;
}

// An OT id whose halves XOR with Ivysaur's personality halves to `value`.
std::uint32_t trainerXoring(std::uint16_t value)
{
    // 0xB9F9 is 0x1234 XOR 0xABCD. For 7 the OT id becomes 0xB9FE with an upper half of 0, and
    // 0xB9F9 XOR 0xB9FE gives 7 again.
    return 0xB9F9u ^ value;
}

using Invalid = NuzlockeError::Case;

TEST(NuzlockeNativeTranslation, WildStarts)
{
    // The script's address appears in the area's name in lower-case hexadecimal without a prefix.
    const NuzlockeArea scripted = NuzlockeArea::make(fireRed, 0, "script-9ffffff-3-41-65535");
    // Records carry the internal species number, while the encounter expected below carries the
    // national one, 292, so the internal number is looked up first.
    const std::uint16_t shedinja = fireRedTables().internal(292);
    expectTranslations({
        { "an encounter begins", idle(Kind::wildStart), start(met) },
        { "an authorised encounter begins",
            idle(Kind::wildStart).change([](Scene& s) { s.authorization = identifier('7'); }),
            NuzlockeEvent { NuzlockeEvent::AuthorizedEncounterStart { met, identifier('7') } } },
        { "another owner's encounter of the same battle",
            idle(Kind::wildStart).change([](Scene& s) { s.owner = identifier('c'); }),
            start(metWith([](auto& e) { e.id = otherOwnersBattleID; })) },
        { "the next battle", idle(Kind::wildStart).change([](Scene& s) {
             // A serial other than the last wild battle's opens a new encounter; repeating 9 is
             // refused as encounterInProgress, even after that battle has ended.
             s.event.battleSerial = 10;
             s.battle.lastWildSerial = 9;
         }),
            start(metWith([](auto& e) { e.id = nextBattleID; })) },
        { "a second start of the last battle after it ended",
            idle(Kind::wildStart).change([](Scene& s) { s.battle.lastWildSerial = serial; }),
            Invalid::encounterInProgress },
        { "a start while an encounter is active",
            inBattle(Kind::wildStart).change([](Scene& s) { s.battle = {}; }), Invalid::encounterInProgress },
        { "a start while a battle is in progress",
            idle(Kind::wildStart).change([](Scene& s) { s.battle.battleSerial = 8; }),
            Invalid::encounterInProgress },
        { "a start in an ended run", ended(idle(Kind::wildStart)), Invalid::encounterInProgress },
        { "a scripted encounter at the last cartridge address", idle(Kind::wildStart).change([](Scene& s) {
             // With sourceKind 1 the script's address names the area instead of the map.
             s.event.sourceKind = 1;
             // Cartridge memory spans 0x08000000 to 0x09FFFFFF on the Game Boy Advance, so this is
             // the highest address accepted.
             s.event.sourceScript = 0x09FFFFFF;
         }),
            start(metWith([&](auto& e) { e.area = scripted; })) },
        { "a scripted encounter past the cartridge", idle(Kind::wildStart).change([](Scene& s) {
             s.event.sourceKind = 1;
             // One past the last cartridge address.
             s.event.sourceScript = 0x0A000000;
         }),
            Invalid::invalidEvent },
        { "a scripted encounter before the cartridge", idle(Kind::wildStart).change([](Scene& s) {
             s.event.sourceKind = 1;
             // One before the first cartridge address.
             s.event.sourceScript = 0x07FFFFFF;
         }),
            Invalid::invalidEvent },
        { "a roaming Pokémon", idle(Kind::wildStart).change([](Scene& s) { s.event.sourceKind = 2; }),
            start(metWith([](auto& e) { e.area = NuzlockeArea::make(fireRed, 0, "roamer-2"); })) },
        { "an unknown source", idle(Kind::wildStart).change([](Scene& s) { s.event.sourceKind = 3; }),
            Invalid::invalidEvent },
        { "a shiny value of 7", idle(Kind::wildStart).change([](Scene& s) {
             // On FireRed a value below 8 is shiny, so 7 is the largest that counts.
             s.pokemon(ivysaur([](auto& m) { m.otId = trainerXoring(7); }));
         }),
            start(metWith([](auto& e) {
                // The OT id belongs to the Pokémon's identity, so the expected encounter changes
                // there as well as in the shiny flag.
                e.pokemon.otID = trainerXoring(7);
                e.shiny = true;
            })) },
        { "a shiny value of 8", idle(Kind::wildStart).change([](Scene& s) {
             // The threshold itself is not shiny: the OT id changes and the flag stays false.
             s.pokemon(ivysaur([](auto& m) { m.otId = trainerXoring(8); }));
         }),
            start(metWith([](auto& e) { e.pokemon.otID = trainerXoring(8); })) },
        { "a shiny value of 63 on a cartridge whose threshold is 64",
            idle(Kind::wildStart, Rules::replacement).change([](Scene& s) {
                // 63 counts as shiny under this cartridge's threshold of 64, though FireRed
                // already refuses 8.
                s.pokemon(ivysaur([](auto& m) { m.otId = trainerXoring(63); }));
            }),
            start(metWith([](auto& e) {
                e.area.rom = inclementEmerald;
                e.pokemon.otID = trainerXoring(63);
                e.shiny = true;
            })) },
        { "Shedinja", idle(Kind::wildStart).change([&](Scene& s) {
             s.pokemon(ivysaur([&](auto& m) { m.species = shedinja; }));
         }),
            start(metWith([](auto& e) {
                // Shedinja shares personality and OT id with the Ninjask it appears beside, so the
                // identity needs this flag to tell them apart.
                e.pokemon.shedinja = true;
                e.species = 292;
                // The line is named by its smallest national number, 290, not by the species
                // itself.
                e.line = 290;
            })) },
        { "an egg", idle(Kind::wildStart).change([](Scene& s) {
             s.pokemon(ivysaur([](auto& m) { m.flags = 0x06; }));
         }),
            Invalid::invalidEvent },
        { "an egg by its payload", idle(Kind::wildStart).change([](Scene& s) {
             // The record's flags look ordinary here, and the egg shows in bit 30 of the IV word
             // alone. Either mark is enough for a refusal.
             s.pokemon(ivysaur([](auto& m) { m.ivWord = 1u << 30; }));
         }),
            Invalid::invalidEvent },
        { "a bad egg", idle(Kind::wildStart).change([](Scene& s) {
             s.pokemon(ivysaur([](auto& m) { m.flags = 0x03; }));
         }),
            Invalid::invalidEvent },
        { "an empty slot",
            idle(Kind::wildStart).change([](Scene& s) { s.pokemon(ivysaur([](auto& m) { m.flags = 0; })); }),
            Invalid::invalidEvent },
        { "a species the cartridge does not have", idle(Kind::wildStart).change([](Scene& s) {
             // 500 lies past the 412 entries of the internal species order.
             s.pokemon(ivysaur([](auto& m) { m.species = 500; }));
         }),
            Invalid::invalidEvent },
        { "a record whose checksum fails",
            idle(Kind::wildStart).change([](Scene& s) { s.event.pokemon[28] ^= 1; }), Invalid::invalidEvent },
        { "a record whose checksum fails on a replacement cartridge",
            idle(Kind::wildStart, Rules::replacement).change([](Scene& s) { s.event.pokemon[28] ^= 1; }),
            start(metOn(Rules::replacement)) },
    });
}

TEST(NuzlockeNativeTranslation, Catches)
{
    // On a replacement cartridge the trainer comes with the event, since there is no checkpoint to
    // take it from.
    std::vector<std::uint8_t> trainer(13, 0x42);
    trainer[8] = 0;
    // Without a checkpoint the hash is taken over the caught record itself, and the RNG state and
    // flag of the expected intent are 0.
    const std::vector<std::uint8_t> caught = record(ivysaur());
    expectTranslations({
        { "the active encounter is caught", inBattle(Kind::caught),
            NuzlockeEvent { NuzlockeEvent::CaptureIntent { nativeIntent() } } },
        { "a catch without its checkpoint",
            inBattle(Kind::caught).change([](Scene& s) { s.checkpoint.reset(); }),
            NuzlockeRecoveryError::Case::unavailable },
        { "a catch of another Pokémon", inBattle(Kind::caught).change([](Scene& s) {
             // Another personality makes another identity, so this is not the Pokémon of the
             // active encounter.
             s.pokemon(ivysaur([](auto& m) { m.personality = 7; }));
         }),
            Invalid::encounterMissing },
        { "a catch of another species", inBattle(Kind::caught).change([](Scene& s) {
             // Personality and OT id still match and species 3 is of the same line, yet the catch
             // is refused: the species has to match too.
             s.pokemon(ivysaur([](auto& m) { m.species = 3; }));
         }),
            Invalid::encounterMissing },
        { "a catch in another battle",
            inBattle(Kind::caught).change([](Scene& s) { s.event.battleSerial = 10; }),
            Invalid::encounterMissing },
        { "a catch of an encounter the driver did not start",
            inBattle(Kind::caught).change([](Scene& s) { s.battle.battleEncounter = identifier('3'); }),
            Invalid::encounterMissing },
        { "a catch after the delivery", delivered(Kind::caught), Invalid::encounterMissing },
        { "a catch on a replacement cartridge",
            inBattle(Kind::caught, Rules::replacement).change([&](Scene& s) { s.event.trainer = trainer; }),
            NuzlockeEvent { NuzlockeEvent::CaptureIntent { NuzlockeCaptureIntent::make(
                battleID, NuzlockeRecoveryStore::hash(caught), caught, trainer, 0, 0) } } },
        { "a catch on a replacement cartridge without the trainer",
            inBattle(Kind::caught, Rules::replacement).change([](Scene& s) { s.event.trainer.reset(); }),
            Invalid::encounterMissing },
    });
}

// Names the same Pokémon as `met`, so the table's deaths differ in their cause alone.
NuzlockeEvent death(NuzlockeCause cause)
{
    return { NuzlockeEvent::Death { met.pokemon, 2, cause } };
}

TEST(NuzlockeNativeTranslation, DeathsAndWipes)
{
    const MonFields fainted = ivysaur([](auto& m) { m.currentHP = 0; });
    // The egg has 20 HP on purpose. If eggs counted as living members, the wipe with five of them
    // would be refused.
    const MonFields egg = ivysaur([](auto& m) {
        m.flags = 0x06;
        m.currentHP = 20;
        m.personality = 99;
    });
    const MonFields living = ivysaur([](auto& m) { m.personality = 98; });
    const NuzlockeEvent whiteout { NuzlockeEvent::Wipe { NuzlockeCause::whiteout } };
    expectTranslations({
        { "a death in battle", inBattle(Kind::death).change([&](Scene& s) { s.pokemon(fainted); }),
            death(NuzlockeCause::battle) },
        { "a death outside battle", idle(Kind::death).change([&](Scene& s) { s.pokemon(fainted); }),
            death(NuzlockeCause::poison) },
        { "a death outside the encounter's battle with battle flags", idle(Kind::death).change([&](Scene& s) {
             s.pokemon(fainted);
             // No battle is tracked, but the event's own battle flags are enough to make the cause
             // a battle.
             s.event.battleFlags = 4;
         }),
            death(NuzlockeCause::battle) },
        { "a death at 1 HP", inBattle(Kind::death), Invalid::invalidEvent },
        { "a death of a slot outside the party", inBattle(Kind::death).change([&](Scene& s) {
             s.pokemon(fainted);
             // The party has one member, so slot 0 is the only valid one.
             s.event.partySlot = 1;
         }),
            Invalid::invalidEvent },
        { "a death whose party slot holds another record", inBattle(Kind::death).change([&](Scene& s) {
             s.pokemon(fainted);
             // Byte 99 is the last one of slot 0, so the comparison has to cover the whole
             // 100-byte record to notice the change.
             s.event.party[99] ^= 1;
         }),
            Invalid::invalidEvent },
        { "a death on a replacement cartridge whose party slot holds another record",
            inBattle(Kind::death, Rules::replacement).change([&](Scene& s) {
                s.pokemon(fainted);
                // The same difference is accepted here: the comparison with the party slot applies
                // to native cartridges.
                s.event.party[99] ^= 1;
            }),
            death(NuzlockeCause::battle) },
        { "a wipe of one fainted Pokémon and five eggs", inBattle(Kind::wipe).change([&](Scene& s) {
             // A full party of six. The eggs are passed over, and the one hatched member has
             // fainted.
             s.party({ fainted, egg, egg, egg, egg, egg });
         }),
            whiteout },
        { "a wipe outside battle", idle(Kind::wipe).change([&](Scene& s) { s.party({ fainted }); }),
            NuzlockeEvent { NuzlockeEvent::Wipe { NuzlockeCause::poison } } },
        { "a wipe outside the encounter's battle with battle flags", idle(Kind::wipe).change([&](Scene& s) {
             s.party({ fainted });
             s.event.battleFlags = 4;
         }),
            whiteout },
        { "a wipe of eggs only", inBattle(Kind::wipe).change([&](Scene& s) {
             // With eggs alone there is no fainted member, so there is no wipe.
             s.party({ egg, egg });
         }),
            Invalid::invalidEvent },
        { "a wipe with a living member", inBattle(Kind::wipe).change([&](Scene& s) {
             // One member with HP left is enough to refuse the wipe.
             s.party({ fainted, living });
         }),
            Invalid::invalidEvent },
        { "a wipe of an empty party", inBattle(Kind::wipe).change([&](Scene& s) { s.party({}); }),
            Invalid::invalidEvent },
        { "a wipe with a damaged record", inBattle(Kind::wipe).change([&](Scene& s) {
             s.party({ fainted, fainted });
             // Byte 28 of slot 1, which breaks that record's checksum. The whole wipe is refused
             // although the first member is intact and fainted.
             s.event.party[100 + 28] ^= 1;
         }),
            Invalid::invalidEvent },
        { "a wipe of an ended run",
            ended(inBattle(Kind::wipe)).change([&](Scene& s) { s.party({ fainted }); }), Invalid::runEnded },
    });
}

NuzlockeEvent ending(NuzlockeOutcome outcome)
{
    return { NuzlockeEvent::EncounterEnd { battleID, outcome } };
}

// Works on a copy and sets the native battle outcome code that the translation maps to a rule
// outcome.
Scene endedWith(Scene scene, std::uint8_t outcome)
{
    scene.event.outcome = outcome;
    return scene;
}

TEST(NuzlockeNativeTranslation, EncounterEnds)
{
    // These cases are refused or give no rule; the codes that do end an encounter are appended
    // below.
    std::vector<Case> cases {
        { "the end of a battle without an encounter", endedWith(idle(Kind::encounterEnd), 1),
            Invalid::encounterMissing },
        { "the end of another battle",
            endedWith(inBattle(Kind::encounterEnd), 1).change([](Scene& s) { s.event.battleSerial = 10; }),
            Invalid::encounterMissing },
        { "outcome 0", endedWith(inBattle(Kind::encounterEnd), 0), Invalid::encounterMissing },
        { "outcome 11", endedWith(inBattle(Kind::encounterEnd), 11), Invalid::encounterMissing },
        { "a capture's outcome without a delivery", endedWith(inBattle(Kind::encounterEnd), 7),
            Invalid::encounterMissing },
        { "a capture's outcome after the delivery", endedWith(delivered(Kind::encounterEnd), 7),
            std::optional<NuzlockeEvent>() },
        { "another outcome after the delivery", endedWith(delivered(Kind::encounterEnd), 1),
            Invalid::invalidEvent },
        { "a delivery whose encounter is still active",
            endedWith(delivered(Kind::encounterEnd), 7).change([](Scene& s) { s.state.active = met; }),
            Invalid::invalidEvent },
        { "the end of a battle of an ended run",
            ended(endedWith(inBattle(Kind::encounterEnd), 1)).change([](Scene& s) {
                // Once the run has ended and its encounter is closed, the end of the battle has
                // nothing left to journal. If the encounter were still active, the state would
                // contradict itself and be refused, as the next case shows.
                s.state.active.reset();
            }),
            std::optional<NuzlockeEvent>() },
        { "an ended run with its encounter still active", ended(endedWith(inBattle(Kind::encounterEnd), 1)),
            Invalid::invalidEvent },
        { "an active encounter of another battle",
            endedWith(inBattle(Kind::encounterEnd), 1).change([](Scene& s) {
                // The tracking still names battleID while the run state holds another encounter,
                // so the end cannot be assigned to either.
                s.state.active->id = identifier('3');
            }),
            Invalid::encounterMissing },
    };
    // Codes 1 to 10 without 7, which stands for a capture and needs a delivery first. The cases
    // for 0 and 11 above mark both ends of the range.
    const std::pair<std::uint8_t, NuzlockeOutcome> outcomes[] { { 1, NuzlockeOutcome::defeated },
        { 2, NuzlockeOutcome::interrupted }, { 3, NuzlockeOutcome::interrupted },
        { 4, NuzlockeOutcome::fled }, { 5, NuzlockeOutcome::fled }, { 6, NuzlockeOutcome::fled },
        { 8, NuzlockeOutcome::interrupted }, { 9, NuzlockeOutcome::interrupted },
        { 10, NuzlockeOutcome::interrupted } };
    // All nine cases share one name, so a failure is told apart by the outcomes in its message.
    for (const auto& [code, outcome] : outcomes)
        cases.push_back(
            { "a battle outcome", endedWith(inBattle(Kind::encounterEnd), code), ending(outcome) });
    expectTranslations(cases);
}

// Builds the expected rule from the caught record cut to `bytes`: 100 for the party, 80 for a box,
// where the last 20 bytes are dropped. The hash is the pending intent's, which ties the delivery
// to its catch.
NuzlockeEvent finalizedInto(NuzlockeCaptureDestination destination, std::size_t bytes)
{
    std::vector<std::uint8_t> delivered = record(ivysaur());
    delivered.resize(bytes);
    return { NuzlockeEvent::CaptureFinalized {
        NuzlockeCaptureFinalized::make(battleID, nativeIntent().checkpointSHA256, delivered, destination) } };
}

TEST(NuzlockeNativeTranslation, Deliveries)
{
    // Place 2 lies in the party and keeps the full record, while place 6 is already in a box and
    // shortens it to 80 bytes.
    expectTranslations({
        { "a delivery into the party", capturing(Kind::captureDelivered),
            finalizedInto(NuzlockeCaptureDestination::make(2), 100) },
        { "a delivery into a box",
            capturing(Kind::captureDelivered).change([](Scene& s) { s.checkpoint->deliveryLocation = 6; }),
            finalizedInto(NuzlockeCaptureDestination::make(6), 80) },
        { "a delivery without a pending capture", inBattle(Kind::captureDelivered),
            Invalid::encounterMissing },
        { "a delivery without its place", capturing(Kind::captureDelivered).change([](Scene& s) {
             // A checkpoint that lacks the place is refused like a missing one.
             s.checkpoint->deliveryLocation.reset();
         }),
            Invalid::encounterMissing },
        { "a delivery without its checkpoint",
            capturing(Kind::captureDelivered).change([](Scene& s) { s.checkpoint.reset(); }),
            Invalid::encounterMissing },
        { "a second delivery",
            capturing(Kind::captureDelivered).change([](Scene& s) { s.battle.caught = true; }),
            Invalid::encounterMissing },
        { "a delivery in another battle",
            capturing(Kind::captureDelivered).change([](Scene& s) { s.event.battleSerial = 10; }),
            Invalid::encounterMissing },
        { "a delivery on a replacement cartridge into a box",
            capturing(Kind::captureDelivered, Rules::replacement).change([](Scene& s) {
                // The replacement cartridge's scene reads its place from the event; 36 is in a
                // box, so the record is again cut to 80 bytes.
                s.event.sourceObject = 36;
            }),
            finalizedInto(NuzlockeCaptureDestination::make(36), 80) },
        { "a delivery on a replacement cartridge past the last box",
            capturing(Kind::captureDelivered, Rules::replacement).change([](Scene& s) {
                // Place 756 lies past the last box, so the event itself is invalid, unlike a
                // delivery whose place is missing.
                s.event.sourceObject = 756;
            }),
            Invalid::invalidEvent },
    });
}

} // namespace
