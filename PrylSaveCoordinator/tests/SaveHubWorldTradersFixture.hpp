#pragma once

#include "SaveHubTradersFixture.hpp"
#include "WorldCartridgeMonsters.hpp"

#include "PrylCore/EmulatorCommand.hpp"
#include "PrylFeatures/tests/profile/WorldCartridgeProfile.hpp"
#include "PrylRuntime/session/SessionClock.hpp"

#include "VeskCore/tests/cartridge/WorldCartridge.hpp"

namespace savehubtests {

// The ports controlled gameplay drives `session` through, as the player model gives them: the guest is
// the running game itself, and a battery save is committed to `store`.
inline prylsavecoordinator::ControlledGameplayPorts runningGameplay(
    std::shared_ptr<prylruntime::EmulatorSession> session,
    std::shared_ptr<prylruntime::BatterySaveStore> store)
{
    using Ports = prylsavecoordinator::ControlledGameplayPorts;
    Ports ports;
    ports.prepareGuest = [session](Ports::Identity) -> QCoro::Task<void> { co_await session->resume(); };
    ports.startObservation
        = [session](
              Ports::Identity identity) -> QCoro::Task<std::shared_ptr<prylruntime::NativeFrameObservation>> {
        co_return co_await session->beginNativeFrameObservation(
            identity.nativeGeneration(), identity.romSHA1());
    };
    ports.reserve = [session](Ports::Identity identity) -> QCoro::Task<Ports::Reservation> {
        co_return co_await session->reserveInput(identity.nativeGeneration(), identity.romSHA1());
    };
    ports.capture = [session](Ports::Reservation held) -> QCoro::Task<prylruntime::ReservedEmulatorSnapshot> {
        co_return co_await session->captureReservedMemory(std::move(held));
    };
    ports.advance = [session](prylruntime::GuardedInputBatch batch,
                        Ports::Reservation held) -> QCoro::Task<prylruntime::ReservedEmulatorSnapshot> {
        co_return co_await session->advanceReservedInput(std::move(batch), std::move(held));
    };
    ports.apply = [session](prylcore::GuardedRAMTransaction transaction, Ports::Permit permit,
                      Ports::Reservation held) -> QCoro::Task<prylruntime::RAMTransactionReceipt> {
        co_return co_await session->applyRAMTransaction(
            std::move(transaction), std::move(permit), std::move(held));
    };
    ports.beginSaveObservation
        = [session](Ports::Identity identity,
              Ports::Permit permit) -> QCoro::Task<std::shared_ptr<prylruntime::GameSaveObservation>> {
        co_return co_await session->beginGameSaveObservation(
            identity.nativeGeneration(), identity.romSHA1(), std::move(permit));
    };
    ports.pendingBattery = [session] { return session->pendingBatterySave(); };
    ports.commitBattery
        = [store](prylruntime::CompletedBatterySave completed, prylruntime::CompletedGameSave,
              Ports::Reservation) -> QCoro::Task<prylsavecoordinator::ControlledBatteryCommit> {
        prylruntime::LoadedBatterySave stored = store->commit(completed);
        co_return prylsavecoordinator::ControlledBatteryCommit { std::move(completed), std::move(stored),
            prylsavecoordinator::SaveReconciliationSelection::bytesOf(QUuid::createUuid()) };
    };
    ports.release = [session](Ports::Reservation held) -> QCoro::Task<void> {
        co_await session->releaseInputReservation(std::move(held));
        co_await session->pause();
    };
    ports.captureBattery = [session](Ports::Reservation held) -> QCoro::Task<prylruntime::RawSaveCandidate> {
        co_return co_await session->captureSaveCandidate(held->generation());
    };
    ports.now = prylruntime::systemUptime;
    return ports;
}

// "ash_k" and "gary_o" each playing the world cartridge, whose party (two records going by the names of
// their species) the game saved through its start menu; the ledger holds that save as the player's head,
// and the hub, which drives the running game for its trades, has admitted it.
class SaveHubWorldTradersTest : public SaveHubTradersTest {
protected:
    void SetUp() override
    {
        fakeservice::JoinedPlayerTest::SetUp();
        fake.setTradeEvolutionPolicy(std::nullopt);
        nameTradesByCartridge(worldprofile::cartridgeROM());
        play(ash, "ash_k", 1, ashSpecies, ashUnchecked);
        play(gary, "gary_o", 2, garySpecies, garyUnchecked);
    }

    // The species of each party, slot by slot.
    std::array<std::uint16_t, 2> ashSpecies { 1, 4 };
    std::array<std::uint16_t, 2> garySpecies { 7, 25 };
    // What a record holds outside its checksummed data: the mail id (0xFF for none) and, when set, the level
    // and the nickname (10 bytes).
    struct UncheckedFields {
        std::uint8_t mail = 0xFF;
        std::optional<std::uint8_t> level;
        std::optional<std::array<std::uint8_t, 10>> nickname;
    };
    std::array<UncheckedFields, 2> ashUnchecked {};
    std::array<UncheckedFields, 2> garyUnchecked {};

    void play(HubTrader& trader, const std::string& login, std::uint64_t seed,
        std::array<std::uint16_t, 2> species, std::array<UncheckedFields, 2> unchecked)
    {
        namespace game = veskcore::worldcartridge;
        const std::string& rom = worldprofile::romSHA1();
        const std::string authority = signIn(trader, login, rom);
        auto& session = *trader.session;
        // The cartridge starts from an erased flash, stored as it comes from the factory.
        const prylruntime::Bytes erased(game::saveSize, 0xFF);
        trader.store->commit(
            { prylruntime::BatterySaveImage(rom, erased, std::nullopt), 0, 0, std::nullopt });
        testsupport::runTask(session.load(worldprofile::cartridgeROM(), erased));
        runFrames(session);
        std::vector<pryltrade::PartyMon> party;
        for (std::size_t slot = 0; slot < species.size(); ++slot) {
            auto bytes = prylsavecoordinator::fixtures::worldMonster(species[slot]).bytes();
            bytes[85] = unchecked[slot].mail;
            bytes[84] = unchecked[slot].level.value_or(bytes[84]);
            if (const auto& nickname = unchecked[slot].nickname)
                std::ranges::copy(*nickname, bytes.begin() + 8);
            party.emplace_back(bytes, rom);
        }
        std::vector<std::uint8_t> records;
        for (const auto& record : party)
            records.insert(records.end(), record.bytes().begin(), record.bytes().end());
        testsupport::runTask(session.execute(prylcore::RAMWrite(game::party, records)));
        const auto battery = saveThroughMenu(session);
        trader.inputs.save = battery.image.bytes();
        trader.inputs.storageDigest = trader.store->commit(battery).image.digest();
        testsupport::runTask(session.resume());

        trader.inputs.selection = { QUuid::createUuid(), rom, battery.sessionGeneration };
        makeHub(trader);
        admit(trader, authority, seed, party,
            worldprofile::saveProfile().validate(trader.inputs.save).generation);
        // The hub's own reconciliation admits the ledger's head, as a game start does: a controlled save
        // moves that admission on.
        auto& inputs = trader.inputs;
        inputs.session
            = testsupport::runTask(trader.hub->reconciliation().reconcile(inputs.selection, inputs.account));
        inputs.selection = inputs.session->selection;
        trader.hub->setAdmission(inputs.session);
        runFrames(*trader.session);
    }

    // The trader's online save hub over the running game, its files in the trader's support folder.
    static void makeHub(HubTrader& trader)
    {
        auto ports = hubPorts(trader);
        ports.identity = [&trader] { return runningSelection(trader); };
        // The trader holds no copy of the running game to move onto a restored one: it asks the session.
        ports.rebind = [](prylruntime::AuthoritativeRestoreReceipt, Bytes) -> QCoro::Task<> { co_return; };
        ports.romData
            = [](prylsavecoordinator::SaveReconciliationSelection) { return worldprofile::cartridgeROM(); };
        ports.tradeSession = [](Bytes) -> QCoro::Task<std::optional<prylfeatures::GameTradeSession>> {
            co_return worldprofile::tradeSession();
        };
        ports.gameplayPorts = [&trader] {
            auto made = runningGameplay(trader.session, trader.store);
            made.identity = [&trader] { return runningSelection(trader); };
            return made;
        };
        // As the player model does, a game the trade let go stays paused under the trade screen.
        ports.releaseControlledHost = [&trader]() -> QCoro::Task<> { co_await trader.session->pause(); };
        ports.canPrepareLocalTrade
            = [](prylsavecoordinator::ReconciledSaveSession, std::string) { return true; };
        ports.canClaimTradePreparation
            = [](prylsavecoordinator::TradePreparationClaim, bool) { return true; };
        ports.showTradePreparation
            = [](prylsavecoordinator::TradePreparationClaim) -> QCoro::Task<> { co_return; };
        trader.hub = prylsavecoordinator::SaveTradeCoordinator::create(
            trader.services, trader.session, trader.store, std::move(ports));
    }

    using Bytes = std::vector<std::uint8_t>;

    // Resumes the loaded game and waits until its main loop runs: its reset, and the load of its save, are
    // done and memory written from now on stays.
    static void runFrames(prylruntime::EmulatorSession& session)
    {
        namespace game = veskcore::worldcartridge;
        testsupport::runTask(session.resume());
        ASSERT_TRUE(testsupport::waitUntil([&] {
            const auto packet = session.takeLatestFrame();
            return packet && packet->frame().memory().read32(game::magicAddress) == game::magic
                && packet->frame().memory().read32(game::main + 0x24) != 0;
        }));
    }

    // The cartridge the trader's session runs, under the trader's token.
    static QCoro::Task<prylsavecoordinator::SaveReconciliationSelection> runningSelection(HubTrader& trader)
    {
        const prylruntime::EmulatorCartridgeIdentity running = co_await trader.session->cartridgeIdentity();
        co_return prylsavecoordinator::SaveReconciliationSelection { trader.inputs.selection.token,
            running.romSHA1, running.generation };
    }

    // The player opens the start menu, chooses SAVE and says yes twice; the battery save the game wrote,
    // acknowledged, with the game paused.
    static prylruntime::CompletedBatterySave saveThroughMenu(prylruntime::EmulatorSession& session)
    {
        namespace game = veskcore::worldcartridge;
        using prylcore::GBAKeys;
        std::vector<prylcore::KeyScriptStep> steps;
        const auto tap = [&](GBAKeys keys) {
            steps.emplace_back(keys, 2);
            steps.emplace_back(GBAKeys {}, 8);
        };
        tap(GBAKeys::start);
        for (int item = 0; item < game::menuSave; ++item)
            tap(GBAKeys::down);
        tap(GBAKeys::a);
        for (int answer = 0; answer < 2; ++answer)
            tap(GBAKeys::a);
        testsupport::runTask(session.execute(prylcore::KeyScript(steps, 600)));
        EXPECT_TRUE(testsupport::waitUntil([&] { return session.pendingBatterySave().has_value(); }));
        testsupport::runTask(session.pause());
        const prylruntime::CompletedBatterySave battery = session.pendingBatterySave().value();
        testsupport::runTask(
            session.acknowledgeBatterySave(battery.image.digest(), battery.sessionGeneration));
        if (const auto completed = session.pendingCompletedSave())
            testsupport::runTask(
                session.acknowledgeCompletedSave(completed->image.digest, battery.sessionGeneration));
        return battery;
    }
};

} // namespace savehubtests
