/*
 * Checks how a session halts a Nuzlocke run at a game event and when it lets play go on. Tests
 * stage a battle through the fixture, raise a request in the game, then follow one path: read the
 * waiting event, take its checkpoint, acknowledge it. run() waits for a coroutine and errorOf()
 * turns the exception it ends with into a value to compare. Refusal tables hold near-miss calls,
 * and after each one the test confirms that the session's state has not moved. Other tests cover
 * preparation, moving a dead Pokémon into the boxes under an input reservation, and giving way to
 * a recovered save.
 */
#include "NuzlockeSessionFixture.hpp"

#include "Platform/Digest.hpp"

#include <algorithm>
#include <cctype>

namespace {

using namespace prylruntime;
using namespace sessiontest;
using prylcore::NuzlockeNativeEvent;
using Kind = prylcore::NuzlockeNativeEvent::Kind;

using NuzlockeRun = NuzlockeSessionTest;

// Many different causes are expected to end in this one error, so it does not tell which check
// refused a call. The tables below therefore change one thing at a time.
EmulatorError notReady()
{
    return EmulatorError(EmulatorError::Case::nuzlockeNotReady);
}

TEST_F(NuzlockeRun, AWildBattleStopsTheGameUntilItsCheckpointIsTakenAndItIsAcknowledged)
{
    // This has to come before stageWildBattle(), which leaves the run prepared and playing; after
    // it a resume would no longer be refused.
    EXPECT_EQ(errorOf<EmulatorError>([&] { run(session->resume()); }), notReady())
        << "a run plays only once its dead Pokémon are restored";
    stageWildBattle();
    // Nothing is queued yet, so the answer is an empty optional and not an error. The event
    // compared below therefore comes from the request raised next.
    EXPECT_FALSE(run(session->pendingNuzlockeEvent(identity.generation)));

    const auto event = raise(runrules::requestBattleStart);
    EXPECT_EQ(event.kind, Kind::wildStart);
    EXPECT_EQ(event.generation, identity.generation);
    EXPECT_EQ(event.rom, identity.romSHA1);
    EXPECT_EQ(event.sourceMapGroup, 3);
    EXPECT_EQ(event.sourceMapNumber, 7);
    const auto wild = veskcore::testing::pokemonRecord(nuzlockeWildSpec);
    EXPECT_EQ(event.pokemon, Bytes(wild.begin(), wild.end()));
    // While the event is held, keys are refused and the game stays paused. A second preparation is
    // refused with the same error, although its generation and cartridge are right.
    EXPECT_EQ(keysRefusal(), EmulatorError(EmulatorError::Case::nuzlockeEventPending));
    EXPECT_TRUE(paused());
    EXPECT_EQ(errorOf<EmulatorError>(
                  [&] { run(session->prepareNuzlocke(identity.generation, identity.romSHA1, {})); }),
        EmulatorError(EmulatorError::Case::nuzlockeEventPending))
        << "the layer holds a queued event";

    // Same battle, Pokémon and map as the waiting event, with the sequence one higher, so a match
    // on the other fields is not enough to acknowledge or checkpoint it.
    auto changed = event;
    changed.sequence += 1;
    // Entry n here is refused with entry n of `expected`, so the two arrays must keep the same
    // order and length. The second entry passes a capture decision on purpose: without one, the
    // missing decision could be what is refused and not the wrong sequence.
    const std::pair<const char*, std::function<void()>> refusals[] = {
        { "no capture decision", [&] { run(session->acknowledgeNuzlockeEvent(event, std::nullopt)); } },
        { "another event", [&] { run(session->acknowledgeNuzlockeEvent(changed, false)); } },
        { "checkpoint of another event", [&] { run(session->captureNuzlockeCheckpoint(changed)); } },
    };
    const EmulatorError expected[]
        = { notReady(), EmulatorError::native("Nuzlocke event acknowledgement mismatch"),
              EmulatorError(EmulatorError::Case::nuzlockeEventPending) };
    for (std::size_t index = 0; index < std::size(refusals); ++index) {
        SCOPED_TRACE(refusals[index].first);
        EXPECT_EQ(errorOf<EmulatorError>(refusals[index].second), expected[index]);
        // A refused call must not use up the event, otherwise the next entry in the table would be
        // tried against a session that holds nothing.
        EXPECT_EQ(run(session->pendingNuzlockeEvent(identity.generation)), event) << "the event still waits";
    }

    // The checkpoint is taken while the event still waits, and it repeats the event's sequence and
    // battle serial. Those fields tie it to this one event when a recovered save is later offered
    // against it.
    const auto checkpoint = run(session->captureNuzlockeCheckpoint(event));
    EXPECT_EQ(checkpoint.kind, Kind::wildStart);
    EXPECT_EQ(checkpoint.eventSequence, event.sequence);
    EXPECT_EQ(checkpoint.battleSerial, event.battleSerial);
    EXPECT_EQ(checkpoint.rom, identity.romSHA1);
    EXPECT_EQ(checkpoint.seed, seed);
    EXPECT_EQ(checkpoint.data.size(), prylcore::NuzlockeNativeCheckpoint::maximumBytes);

    // A wild battle's start needs a capture decision, and `false` is one; leaving it out was
    // refused above. No resume() follows, so the frames seen next show that the acknowledgement
    // itself set the game going again.
    run(session->acknowledgeNuzlockeEvent(event, false));
    EXPECT_FALSE(run(session->pendingNuzlockeEvent(identity.generation)));
    EXPECT_TRUE(framesRun()) << "the run was playing when the event stopped it";
    EXPECT_FALSE(keysRefusal());
}

TEST_F(NuzlockeRun, TwoQueuedEventsKeepTheGameStoppedUntilTheSecondIsAcknowledged)
{
    stageWildBattle();
    // The request reads a value and an address, so both are in place before it is raised. Party
    // records are 100 bytes long, so party + 86 falls inside the first one, which is why the event
    // names slot 0; 186 would fall in slot 1.
    put<std::uint16_t>(runrules::runRulesHPValue, 0);
    put<std::uint32_t>(runrules::runRulesHPAddress, fireredram::party + 86);
    const auto death = raise(runrules::requestHPStore);
    ASSERT_EQ(death.kind, Kind::death);
    EXPECT_EQ(death.partySlot, 0);
    EXPECT_EQ(
        errorOf<EmulatorError>([&] { run(session->acknowledgeNuzlockeEvent(death, true)); }), notReady())
        << "only a wild battle's start takes a capture decision";
    run(session->captureNuzlockeCheckpoint(death));
    // A death takes no capture decision, so std::nullopt is the accepted form here, the reverse of
    // the rule for a wild battle's start.
    run(session->acknowledgeNuzlockeEvent(death, std::nullopt));

    // No further request is raised: the single HP store queued both the death and the wipe.
    // Acknowledging the death must bring up the wipe without letting the game run in between, so
    // keys and pause are checked again.
    const auto wipe = waitForEvent();
    ASSERT_EQ(wipe.kind, Kind::wipe);
    EXPECT_EQ(keysRefusal(), EmulatorError(EmulatorError::Case::nuzlockeEventPending));
    EXPECT_TRUE(paused());
    run(session->captureNuzlockeCheckpoint(wipe));
    run(session->acknowledgeNuzlockeEvent(wipe, std::nullopt));
    EXPECT_TRUE(framesRun());
}

TEST_F(NuzlockeRun, APauseAfterAResumeDuringTheWaitKeepsTheGamePausedAfterTheAcknowledgement)
{
    stageWildBattle();
    const auto event = raise(runrules::requestBattleStart);
    // Both calls are accepted while the event waits, but neither moves the game yet. The later one
    // decides what the acknowledgement restores: without the pause() the game would play on, as it
    // does in the first test.
    run(session->resume());
    run(session->pause());
    run(session->captureNuzlockeCheckpoint(event));
    run(session->acknowledgeNuzlockeEvent(event, true));
    EXPECT_TRUE(paused());
    EXPECT_FALSE(run(session->pendingNuzlockeEvent(identity.generation)));
}

// A quiet run is answered without asking the emulator thread; what it would refuse is still refused.
TEST_F(NuzlockeRun, AQuietRunAnswersNoneOnlyForItsOwnGenerationWhileTheSessionLives)
{
    stageWildBattle();
    EXPECT_FALSE(run(session->pendingNuzlockeEvent(identity.generation)));
    // The error carries the generation asked for first and the loaded one second. A quiet run
    // could answer "none" to anyone, so this shows that the generation is compared before that
    // answer is given.
    EXPECT_EQ(errorOf<EmulatorError>([&] { run(session->pendingNuzlockeEvent(identity.generation + 1)); }),
        EmulatorError::generationMismatch(identity.generation + 1, identity.generation));
    EXPECT_EQ(raise(runrules::requestBattleStart).kind, Kind::wildStart) << "an event held is always seen";
    // The event raised above is still unacknowledged here, yet after the stop the request ends in
    // `stopped` and not in that event.
    run(session->stop());
    EXPECT_EQ(errorOf<EmulatorError>([&] { run(session->pendingNuzlockeEvent(identity.generation)); }),
        EmulatorError(EmulatorError::Case::stopped));
}

TEST_F(NuzlockeRun, StoppingDuringTheWaitAnswersEveryQueuedRequest)
{
    stageWildBattle();
    const auto event = raise(runrules::requestBattleStart);
    constexpr int requestCount = 8;
    // QCoro tasks start running when they are called, so all eight requests are under way before
    // stop() is. They are kept in a vector because each one has to be awaited afterwards.
    std::vector<QCoro::Task<std::optional<NuzlockeNativeEvent>>> waiting;
    for (int index = 0; index < requestCount; ++index)
        waiting.push_back(session->pendingNuzlockeEvent(identity.generation));
    run(session->stop());
    for (auto& task : waiting) {
        // A request the thread never answered would end in the runner's time-limit error instead.
        try {
            // A request may be answered before the stop takes hold or be turned away by it, so
            // both the held event and `stopped` are accepted. An exception of another type leaves
            // the loop and fails the test.
            EXPECT_EQ(run(std::move(task)), event);
        } catch (const EmulatorError& error) {
            EXPECT_EQ(error, EmulatorError(EmulatorError::Case::stopped));
        }
    }
}

TEST_F(NuzlockeRun, PreparationRefusalsLeaveTheRunUnprepared)
{
    // None of these calls may leave a preparation behind, because each entry relies on the run
    // still being unprepared. The last one passes an empty list, which has nothing wrong in its
    // size: the same call is accepted further down, once the run is prepared, so the order alone
    // is refused.
    const std::pair<const char*, std::function<void()>> refusals[] = {
        { "stale generation",
            [&] { run(session->prepareNuzlocke(identity.generation + 1, identity.romSHA1, {})); } },
        { "another cartridge",
            [&] { run(session->prepareNuzlocke(identity.generation, std::string(40, 'a'), {})); } },
        { "records of 81 bytes",
            [&] { run(session->prepareNuzlocke(identity.generation, identity.romSHA1, Bytes(81))); } },
        { "identities of 17 bytes",
            [&] {
                run(session->prepareNuzlockeWithIdentities(identity.generation, identity.romSHA1, Bytes(17)));
            } },
        { "identities beyond the dead list",
            [&] {
                run(session->prepareNuzlockeWithIdentities(
                    identity.generation, identity.romSHA1, Bytes(589'833)));
            } },
        { "pending catches of 79 bytes",
            [&] { run(session->setPendingNuzlockeCatches(Bytes(79), identity.generation)); } },
        { "pending catches before preparation",
            [&] { run(session->setPendingNuzlockeCatches({}, identity.generation)); } },
    };
    // The causes do not share one exception type, so any std::exception counts as a refusal. The
    // resume that follows is the real check, since a half-finished preparation would let it
    // through.
    for (const auto& [name, refusal] : refusals) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(errorOf<std::exception>(refusal));
        EXPECT_EQ(errorOf<EmulatorError>([&] { run(session->resume()); }), notReady());
    }
    // 18 bytes pass where 17 were refused. The three calls then succeed in the order the session
    // asks for: prepare, set the pending catches, resume.
    run(session->prepareNuzlockeWithIdentities(identity.generation, identity.romSHA1, Bytes(18)));
    run(session->setPendingNuzlockeCatches({}, identity.generation));
    run(session->resume());
    EXPECT_EQ(errorOf<EmulatorError>(
                  [&] { run(session->prepareNuzlocke(identity.generation, identity.romSHA1, {})); }),
        notReady())
        << "a running game is not prepared again";
}

TEST_F(NuzlockeRun, QuarantineAndStorageNeedTheCurrentReservationAndWholeImages)
{
    prepare();
    const auto played = play();
    // Built by hand and not captured, since both calls that use it are expected to be refused
    // before it matters what the storage holds.
    const NuzlockeNativeStorage before { identity.generation, 1, identity.romSHA1,
        Bytes(NuzlockeNativeStorage::partyBytes), 2, Bytes(NuzlockeNativeStorage::boxesBytes) };
    const auto reservation = run(session->reserveInput(played.generation, played.romSHA1));
    // The reservation is still current, so it is the party count of 7 that is refused: a party
    // holds six at most. The same call with a count of 1, made after the release, fails on the
    // reservation instead.
    EXPECT_EQ(errorOf<EmulatorError>([&] {
        run(session->applyNuzlockeQuarantine(before, Bytes(NuzlockeNativeStorage::partyBytes), 7,
            Bytes(NuzlockeNativeStorage::boxesBytes), reservation));
    }),
        notReady());
    run(session->releaseInputReservation(reservation));
    EXPECT_EQ(errorOf<InputReservationError>([&] { run(session->captureNuzlockeStorage(reservation)); }),
        InputReservationError(InputReservationError::Case::notCurrent));
    EXPECT_EQ(errorOf<InputReservationError>([&] {
        run(session->applyNuzlockeQuarantine(before, Bytes(NuzlockeNativeStorage::partyBytes), 1,
            Bytes(NuzlockeNativeStorage::boxesBytes), reservation));
    }),
        InputReservationError(InputReservationError::Case::notCurrent));
}

// A party record without mail, as the game keeps a Pokémon in the party.
Bytes partyRecordOf(const veskcore::testing::PokemonSpec& spec)
{
    auto record = veskcore::testing::pokemonRecord(spec);
    record[veskcore::pokemonMailOffset] = 0xFF;
    return Bytes(record.begin(), record.end());
}

TEST_F(NuzlockeRun, QuarantineMovesADeadPokemonIntoTheBoxesUnderTheReservation)
{
    namespace ram = fireredram;
    // The two differ in personality, so their records differ and a mix-up between them would show
    // in the byte comparisons.
    const veskcore::testing::PokemonSpec dead { .personality = 12 };
    const veskcore::testing::PokemonSpec living { .personality = 11 };
    const Bytes deadRecord = partyRecordOf(dead);
    const Bytes livingRecord = partyRecordOf(living);
    // The dead list takes the boxed part of a record, so the party record is cut to its first
    // boxedRecordSize bytes. It has to be handed over before play(), as a running game is not
    // prepared again.
    run(session->prepareNuzlocke(identity.generation, identity.romSHA1,
        Bytes(deadRecord.begin(), deadRecord.begin() + veskcore::boxedRecordSize)));
    const auto played = play();
    // FireRed's overworld at rest, where storage may be read.
    put<std::uint32_t>(ram::saveBlock1Pointer, ram::saveBlock1);
    put<std::uint32_t>(ram::storagePointer, ram::storage);
    put<std::uint32_t>(0x030030F4, 0x080565B5);
    put<std::uint8_t>(0x03000EA8, 2);
    put<std::uint8_t>(ram::mainState, 0);
    // The dead Pokémon goes first and the living one second, so the quarantine has to move the
    // living one up as well as take the dead one out.
    Bytes party = deadRecord;
    party.insert(party.end(), livingRecord.begin(), livingRecord.end());
    run(session->execute(prylcore::RAMWrite(ram::party, party)));
    put<std::uint8_t>(ram::partyCount, 2);
    const auto reservation = run(session->reserveInput(played.generation, played.romSHA1));

    // This snapshot is both the base for the plan and the state the session compares against when
    // the plan is applied. Two records of 100 bytes were written, so the first 200 bytes must
    // match them.
    const auto before = run(session->captureNuzlockeStorage(reservation));
    EXPECT_EQ(before.partyCount, 2);
    EXPECT_EQ(Bytes(before.party.begin(), before.party.begin() + 200), party);
    EXPECT_EQ(before.generation, identity.generation);
    // The new party starts as zeroes and receives the living record in the first slot, which
    // leaves no gap and no trace of the dead one. The boxes start from the captured copy, so
    // nothing changes there but the boxed record placed at their very beginning.
    Bytes partyAfter(NuzlockeNativeStorage::partyBytes);
    std::copy(livingRecord.begin(), livingRecord.end(), partyAfter.begin());
    Bytes boxesAfter = before.boxes;
    std::copy_n(deadRecord.begin(), veskcore::boxedRecordSize, boxesAfter.begin());

    run(session->applyNuzlockeQuarantine(before, partyAfter, 1, boxesAfter, reservation));
    const auto after = run(session->captureNuzlockeStorage(reservation));
    EXPECT_EQ(after.partyCount, 1);
    EXPECT_EQ(after.party, partyAfter);
    EXPECT_EQ(after.boxes, boxesAfter);
    // The storage now equals the result of the plan and no longer `before`, so applying the same
    // plan again is refused. The capture after it shows that the refused call wrote nothing.
    EXPECT_TRUE(errorOf<EmulatorError>([&] {
        run(session->applyNuzlockeQuarantine(before, partyAfter, 1, boxesAfter, reservation));
    })) << "the plan was made against the storage as it was";
    EXPECT_EQ(run(session->captureNuzlockeStorage(reservation)), after);
}

// A save rebuilt from `checkpoint`, as the service would accept it.
prylcore::NuzlockeNativeRecoveredSave recoveredFrom(const prylcore::NuzlockeNativeCheckpoint& checkpoint)
{
    // The generation, sequence and battle serial are copied so that the save belongs to the
    // checkpoint's event, and its counter is one higher: a checkpoint at 5 gives a save at 6. The
    // image is plain filler, which is enough for a digest to be taken of it.
    prylcore::NuzlockeNativeRecoveredSave save;
    save.image = Bytes(prylcore::NuzlockeNativeRecoveredSave::imageBytes, 0x33);
    save.nativeGeneration = checkpoint.nativeGeneration;
    save.eventSequence = checkpoint.eventSequence;
    save.battleSerial = checkpoint.battleSerial;
    save.saveCounter = checkpoint.saveCounter + 1;
    save.originalPokemon = Bytes(100);
    save.deliveredPokemon = Bytes(100);
    return prylcore::NuzlockeNativeRecoveredSave::make(std::move(save));
}

std::string uppercase(std::string text)
{
    // std::toupper is undefined for negative values other than EOF, so the characters are taken as
    // unsigned char.
    std::transform(
        text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

TEST_F(NuzlockeRun, RetiringTheRecoveredOwnerClosesTheCartridgeOnlyForItsOwnRecoveredSave)
{
    stageWildBattle();
    const auto event = raise(runrules::requestBattleStart);
    const auto checkpoint = run(session->captureNuzlockeCheckpoint(event));
    const auto recovered = recoveredFrom(checkpoint);
    const auto digest = platform::sha256Hex(recovered.image);

    // With a checkpoint at 5 the good save has counter 6 and this one 7, so the counter must be
    // exactly the next one, not just a later one.
    auto skipped = recovered;
    skipped.saveCounter += 1;
    auto otherSequence = recovered;
    otherSequence.eventSequence += 1;
    auto altered = checkpoint;
    altered.rngState ^= 1;
    const struct {
        const char* name;
        std::uint64_t generation;
        prylcore::NuzlockeNativeCheckpoint checkpoint;
        prylcore::NuzlockeNativeRecoveredSave recovered;
        std::string digest;
    } refusals[] = {
        { "stale generation", identity.generation + 1, checkpoint, recovered, digest },
        { "save counter plus two", identity.generation, checkpoint, skipped, digest },
        { "another event's save", identity.generation, checkpoint, otherSequence, digest },
        { "checkpoint altered after parsing", identity.generation, altered, recovered, digest },
        { "uppercase digest", identity.generation, checkpoint, recovered, uppercase(digest) },
    };
    // An event can be read only while the cartridge is loaded, so finding it again shows that the
    // refused call closed nothing.
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        EXPECT_EQ(errorOf<EmulatorError>([&] {
            run(session->retireNuzlockeRecoveredOwner(
                refusal.generation, refusal.checkpoint, refusal.recovered, refusal.digest));
        }),
            notReady());
        EXPECT_EQ(run(session->pendingNuzlockeEvent(identity.generation)), event) << "the cartridge stays";
    }
    // This comes last because it closes the cartridge. The event was never acknowledged: retiring
    // its owner does not need that.
    run(session->retireNuzlockeRecoveredOwner(identity.generation, checkpoint, recovered, digest));
    EXPECT_EQ(errorOf<EmulatorError>([&] { run(session->cartridgeIdentity()); }),
        EmulatorError(EmulatorError::Case::notLoaded));
}

TEST_F(NuzlockeRun, ARecoveryBaselineIsRefusedForAnotherLoadRunCartridgeOrEventAndTheEventStillWaits)
{
    stageWildBattle();
    const auto event = raise(runrules::requestBattleStart);
    const auto checkpoint = run(session->captureNuzlockeCheckpoint(event));
    const auto recovered = recoveredFrom(checkpoint);
    const auto digest = platform::sha256Hex(recovered.image);

    // Each copy departs from the good pair in one field. The first three are refused as not ready,
    // while a wrong sequence alone is reported as an event still pending.
    auto otherLoad = event;
    otherLoad.generation += 1;
    auto otherCartridge = event;
    otherCartridge.rom = std::string(40, 'f');
    auto otherEvent = event;
    otherEvent.sequence += 1;
    auto otherRun = checkpoint;
    otherRun.seed[0] ^= 1;
    const struct {
        const char* name;
        prylcore::NuzlockeNativeEvent event;
        prylcore::NuzlockeNativeCheckpoint checkpoint;
        EmulatorError error;
    } refusals[] = {
        { "an event of another load", otherLoad, checkpoint, notReady() },
        { "a checkpoint of another run", event, otherRun, notReady() },
        { "an event of another cartridge", otherCartridge, checkpoint, notReady() },
        { "another event than the waiting one", otherEvent, checkpoint,
            EmulatorError(EmulatorError::Case::nuzlockeEventPending) },
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        EXPECT_EQ(errorOf<EmulatorError>([&] {
            run(session->applyNuzlockeRecoveryBaseline(refusal.event, refusal.checkpoint, recovered, digest));
        }),
            refusal.error);
        EXPECT_EQ(run(session->pendingNuzlockeEvent(identity.generation)), event) << "the event still waits";
    }
    // Here the event, checkpoint and save agree, so the call gets past the checks above and is
    // refused further down, with another exception type. Even then the event is not lost.
    EXPECT_EQ(errorOf<prylcore::NuzlockeNativeEventError>(
                  [&] { run(session->applyNuzlockeRecoveryBaseline(event, checkpoint, recovered, digest)); }),
        prylcore::NuzlockeNativeEventError(prylcore::NuzlockeNativeEventError::Case::invalid))
        << "the layer refuses a save it did not project";
    EXPECT_EQ(run(session->pendingNuzlockeEvent(identity.generation)), event);
}

using UnseededCartridge = SessionTest;

TEST_F(UnseededCartridge, HasNoNuzlockeEventsToAskFor)
{
    // The generation and cartridge passed below come from this load, so neither can be the reason
    // for the refusals.
    const auto identity = load();
    EXPECT_EQ(errorOf<EmulatorError>([&] { run(session->pendingNuzlockeEvent(identity.generation)); }),
        EmulatorError(EmulatorError::Case::nuzlockeNotReady));
    EXPECT_EQ(errorOf<EmulatorError>(
                  [&] { run(session->prepareNuzlocke(identity.generation, identity.romSHA1, {})); }),
        EmulatorError(EmulatorError::Case::nuzlockeNotReady));
}

} // namespace
