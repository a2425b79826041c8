/*
 * Delivers a Pokémon that evolves on receipt into the scripted game and checks the sealed plan,
 * the game's memory and the proven save against each other. DeliveryRun::oweEvolution swaps the
 * fixture's debt for a Kadabra with an authorised evolution, then deliver() or deliveryRefusal()
 * runs the gameplay driver. SavedBlocks reads Pokédex flags and the evolution count straight from
 * save bytes, so they are checked without trusting the plan's own patches. Order matters: a live
 * proof comes before oweEvolution, while edits meant to break the debt or the save come after it.
 */
#include "ControlledDeliveryRunFixture.hpp"

#include "PrylSaveCoordinator/controlled/ControlledSaveProof.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace prylsavecoordinator::controlledtests::deliveryevolution {

using Case = ControlledGameplayError::Case;
using Choice = pryltrade::TradeEvolutionMoveChoice;
using prylfeatures::tradetest::EvolutionImage;

// A Kadabra traded evolves into Alakazam, Pokédex number 65: bit 0 of flag byte 8.
constexpr std::int64_t alakazam = 65;
// Flags count from zero: (65 - 1) / 8 = 8 and (65 - 1) % 8 = 0, hence the mask 1 in alakazamFlags.
constexpr std::size_t dexFlagByte = 8;
constexpr std::uint16_t learned = EvolutionImage::levelFiveMove;

// A saved game's block 1 (sections 1 to 4) and block 2 (section 0).
struct SavedBlocks {
    explicit SavedBlocks(const prylruntime::ValidatedSaveImage& image)
    {
        auto sections = savedSections(prylruntime::GameSaveProfile::fireRed10(), image);
        block2 = std::move(sections[0]);
        // Offsets into block 1 run on across section borders, so the sections must be joined in
        // ascending order with nothing between them.
        for (std::size_t section = 1; section <= 4; ++section)
            block1.insert(block1.end(), sections[section].begin(), sections[section].end());
    }
    explicit SavedBlocks(const std::vector<std::uint8_t>& save)
        : SavedBlocks(prylruntime::GameSaveProfile::fireRed10().validate(save))
    {
    }

    // The Pokédex owned and seen flags of block 2, then the two copies of the seen flags in block 1.
    std::vector<bool> alakazamFlags() const
    {
        // These are bytes 48 and 100 of block 2 and bytes 1536 and 14880 of block 1; at() throws
        // on a short block instead of reading past it.
        return { static_cast<bool>(block2.at(40 + dexFlagByte) & 1),
            static_cast<bool>(block2.at(92 + dexFlagByte) & 1),
            static_cast<bool>(block1.at(1528 + dexFlagByte) & 1),
            static_cast<bool>(block1.at(14872 + dexFlagByte) & 1) };
    }
    std::uint32_t evolutionsCounted() const
    {
        // The statistic is stored XORed with the key word of block 2, so the same XOR gives the
        // plain count whatever the key.
        return word(block1, ControlledGame::evolutionStatistic) ^ word(block2, ControlledGame::saveKeyOffset);
    }
    static std::uint32_t word(const std::vector<std::uint8_t>& bytes, std::size_t offset)
    {
        // Little-endian: 0C 00 00 00 reads as 12. The top byte is widened before its shift because
        // a promoted byte is a signed int, and 0x80 or more would land on its sign bit.
        return bytes.at(offset) | bytes.at(offset + 1) << 8 | bytes.at(offset + 2) << 16
            | static_cast<std::uint32_t>(bytes.at(offset + 3)) << 24;
    }

    std::vector<std::uint8_t> block1;
    std::vector<std::uint8_t> block2;
};

TEST(ControlledDeliveryEvolution, DeliversThePokemonEvolvedAsTheSelectionChoseAndSavesItsPatches)
{
    const struct {
        const char* name;
        bool provenLive;
        std::vector<Choice> choices;
        // Move slots count from 0: Choice(learned, 2) replaces the 10 in 84, 45, 10, 20, and
        // nullopt keeps all four moves.
        std::vector<std::int64_t> moves;
    } cases[] {
        { "the learned move in the third slot", false, { Choice(learned, 2) }, { 84, 45, learned, 20 } },
        { "the learned move left unlearned", false, { Choice(learned, std::nullopt) }, { 84, 45, 10, 20 } },
        { "on a game proven live", true, { Choice(learned, 0) }, { learned, 45, 10, 20 } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        DeliveryRun run;
        if (test.provenLive)
            run.proveLive();
        // Must follow proveLive, which replaces the whole debt baseline; the digest written here
        // would otherwise be lost.
        run.oweEvolution(test.choices);
        const SavedBlocks before(run.host.cartridgeSave);
        ASSERT_EQ(before.alakazamFlags(), std::vector<bool>(4, false));
        ASSERT_EQ(before.evolutionsCounted(), ControlledGame::evolutionsCounted);

        const auto completion = run.deliver();
        expectDelivered(run, completion, alakazam);
        // A fatal failure inside expectDelivered returns from that helper alone, so the size is
        // asserted again before front() is read.
        ASSERT_EQ(run.sealed.size(), 1u);
        const auto& plan = run.sealed.front();
        const auto& received = plan.received;
        EXPECT_EQ(received.level(), 5);
        EXPECT_EQ(received.moves(), test.moves);
        EXPECT_EQ(received.personality(), 0x0C0C0C0Cu);
        // The debt names the Pokémon with Kadabra's species name, so evolving has to rename it to
        // the species name of 65.
        const auto evolvedName = prylfeatures::tradetest::evolvingSessionFor(run.host.held.game.profile)
                                     .speciesNameBytes(alakazam);
        ASSERT_TRUE(evolvedName);
        EXPECT_TRUE(std::ranges::equal(received.nickname(), *evolvedName));
        EXPECT_TRUE(std::ranges::equal(received.bytes(), run.debt.evolution->received))
            << "the record the service authorised";
        // As many patches as places checked below: four flag bytes and one statistic.
        EXPECT_EQ(plan.evolutionSavePatches.size(), 5u);

        const SavedBlocks saved(completion.proof.image);
        EXPECT_EQ(saved.alakazamFlags(), std::vector<bool>(4, true))
            << "the evolved species is seen and owned";
        EXPECT_EQ(saved.evolutionsCounted(), ControlledGame::evolutionsCounted + 1);
    }
}

// The party already holds the Kadabra it is owed, as it stood before evolving: the evolved record and the
// party's are the same individual with other bytes, which the delivery's rules cannot tell apart. The
// trade took the Squirtle away, so the Alakazam takes its slot and the party keeps its own Kadabra.
TEST(ControlledDeliveryEvolution, AnEvolvedIndividualThePartyHoldsTakesTheGivenPokemonsSlot)
{
    DeliveryRun run;
    run.oweEvolution({ Choice(learned, 2) });
    run.host.held.putRecord(0, run.debt.incoming);
    // partyBefore was read when the run was constructed; without a fresh copy expectDelivered
    // would take this test's own edit for an early write.
    run.partyBefore = run.party();

    const auto completion = run.deliver();
    expectDelivered(run, completion, alakazam);
    const auto& plan = run.sealed.front();
    // Slot 1 is where ControlledGame put the given Squirtle; matching on the individual would have
    // picked slot 0.
    EXPECT_EQ(plan.disposition,
        (pryltrade::TradeDeliveryPlan::Disposition {
            pryltrade::TradeDeliveryPlan::Disposition::Kind::replace, 1 }));
    EXPECT_TRUE(std::ranges::equal(plan.postimage.slot(0), run.debt.incoming.bytes()));
    EXPECT_TRUE(std::ranges::equal(plan.postimage.slot(1), run.debt.evolution->received));
}

TEST(ControlledDeliveryEvolution, RefusesAnEvolutionNotProvenOnTheOwedSaveBeforeTheGameChanges)
{
    const auto editCandidate
        = [](DeliveryRun& run, std::function<void(prylruntime::RawSaveCandidate&)> edit) {
              run.host.onCaptureBattery = std::move(edit);
          };
    const struct {
        const char* name;
        std::function<void(DeliveryRun&)> change;
        DeliveryRefusal refusal;
    } cases[] {
        { "a save of another cartridge",
            [&](auto& run) {
                editCandidate(run, [](auto& candidate) { candidate.romSHA1 = std::string(40, 'e'); });
            },
            Case::unprovenBattery },
        { "a save of another emulator session",
            [&](auto& run) { editCandidate(run, [](auto& candidate) { candidate.sessionGeneration += 1; }); },
            Case::unprovenBattery },
        { "a save captured a frame past the held one",
            [&](auto& run) { editCandidate(run, [](auto& candidate) { candidate.frameSequence += 1; }); },
            Case::unprovenBattery },
        { "a save still being written", [](auto& run) { run.host.flashBusy = true; }, Case::unprovenBattery },
        { "another save under the owed counter",
            [](auto& run) {
                run.host.editSave
                    = [](auto& image) { image.setPayload(0, 4, 8, std::vector<std::uint8_t> { 0x5A }); };
                // The save differs in its payload but keeps the owed counter, and the debt's
                // digest stays that of the earlier bytes, so the counter alone must not be enough
                // to accept it.
                run.host.cartridgeSave = run.host.saveBytes(TradeGame::initialCounter);
                run.host.editSave = nullptr;
            },
            Case::unprovenBattery },
        { "the owed save written again under the next counter",
            [](auto& run) {
                run.host.cartridgeSave = run.host.saveBytes(TradeGame::initialCounter + 1);
                // The baseline's digest follows the new bytes, which leaves its counter, one
                // behind the cartridge's, to disagree.
                run.debt.baseline.digest = platform::sha256Hex(run.host.cartridgeSave);
            },
            Case::unprovenBattery },
        { "an evolved record the selection does not make",
            [](auto& run) { run.debt.evolution->choices = { Choice(learned, 1) }; },
            UndeliverableTradeError::GameRule::unauthorisedEvolution },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        DeliveryRun run;
        run.oweEvolution({ Choice(learned, 2) });
        // Runs last so that it breaks a sound debt. In the final case the record authorised has
        // the learned move in slot 2 while the choices now say slot 1.
        test.change(run);
        EXPECT_EQ(run.deliveryRefusal(), test.refusal);
        EXPECT_TRUE(run.sealed.empty());
        EXPECT_EQ(run.party(), run.partyBefore);
        EXPECT_TRUE(run.host.appliedPermits.empty());
        EXPECT_TRUE(run.host.commits.empty());
        // Even a refusal that changed nothing ends the run for good: recovery takes over and the
        // reservation is given up.
        EXPECT_EQ(run.gameplay->state(), State::recoveryRequired);
        EXPECT_FALSE(run.lease->reservation->isActive());
    }
}

} // namespace prylsavecoordinator::controlledtests::deliveryevolution
