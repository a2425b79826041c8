#pragma once

#include "QuorHost/ferry/FerrySource.hpp"
#include "QuorHost/tests/InMemoryFerryService.hpp"

#include "PrylCore/tests/ClaimedCartridgeImage.hpp"
#include "PrylFerry/FerryCodec.hpp"
#include "PrylNetwork/SpeechScheduler.hpp"
#include "PrylServices/tests/FerrySourceDoubles.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorhost::testing {

// A running game, its save hub, its player model and the character's ferry access as a ferry source sees
// them, in memory: the game's own save becomes the service's next online checkpoint and the save path records
// its proof; the ferry service accepts registrations and quotes the journey from the registered source.
// Everything it is asked is counted.
struct FerrySourceBench {
    FerrySourceBench()
    {
        character.profile.id = "character-7";
        character.profile.rom = cartridge.romID;
        character.profile.regionRevision = 4;
        character.loginAccount = "login-account";
        character.authorityAccount = "save-account";
        head.scope.romSHA1 = cartridge.romID;
        const auto expiresAt
            = prylservices::unixSeconds(std::chrono::system_clock::now() + std::chrono::hours(24));
        access = std::make_shared<QuorFerryAccountAccess>(
            serviceProfile,
            prylservices::ServiceLoginSession {
                "login-account", "trainer", "0123456789abcdef0123", expiresAt },
            character.profile, [this] { return accessCurrent; },
            [this] {
                return std::make_shared<InMemoryFerryService>(
                    [this](const prylferry::FerryRequest& request) { return answer(request); });
            },
            [] { return std::make_shared<prylnetwork::SystemSpeechScheduler>(); }, true);
    }

    // The ferry service: registrations accepted, the quote from the registered source, no journey begun.
    prylferry::FerryResponse answer(const prylferry::FerryRequest& request)
    {
        sent.push_back(request);
        switch (request.action()) {
        case prylferry::FerryAction::registerIdentity:
        case prylferry::FerryAction::registerPC:
            return ferrytest::registered(request);
        case prylferry::FerryAction::quote:
            if (quoteRefused)
                throw InMemoryFerryService::Refusal { "quote_refused" };
            return quoteReply(request);
        default:
            throw InMemoryFerryService::Refusal { "no_journey_here" };
        }
    }

    // The ferry service's quote from the registered source to the requested destination.
    prylferry::FerryResponse quoteReply(const prylferry::FerryRequest& request) const
    {
        nlohmann::json intent { { "profile", request.profile() }, { "source_region", "kanto" },
            { "destination", nlohmann::json(*request.member("destination")) },
            { "region_revision", character.profile.regionRevision },
            { "source", nlohmann::json(ferrytest::ferrySaveHead(head)) }, { "target", nullptr },
            { "policy", "standard" } };
        const nlohmann::json plan { { "fare", 0 },
            { "shared_pc", { { "revision", 3 }, { "digest", ferrytest::digestOf("pc") } } } };
        const std::string digest
            = prylferry::FerryCodec::intentDigest(prylferry::FerryValue::fromJson(intent));
        return ferrytest::replyTo(
            request, { { "intent", intent }, { "intent_digest", digest }, { "plan", plan } });
    }

    // The game saves itself: the service's head moves to its successor, and the save path records the proof.
    bool save()
    {
        ++saves;
        if (!saveMade)
            return false;
        head.baseRevision = head.revision;
        head.baseDigest = head.digest;
        head.revision += 1;
        head.counter += 1;
        head.digest = ferrytest::digestOf("save " + std::to_string(head.revision));
        head.transactionID = "transaction-" + std::to_string(head.revision);
        frameSequence += 30;
        prylruntime::CompletedGameSave proof { { cartridge.romID, {}, head.counter + proofCounterLead, 0,
                                                   head.digest, 0 },
            generation, frameSequence, std::nullopt, std::nullopt };
        if (proofRecorded && source)
            source->recordNativeProof(std::move(proof));
        return true;
    }

    FerrySourceHost host()
    {
        FerrySourceHost made;
        made.game.identity = [this]() -> QCoro::Task<prylruntime::EmulatorCartridgeIdentity> {
            co_return prylruntime::EmulatorCartridgeIdentity { generation, cartridge.romID, frameSequence };
        };
        made.game.releaseKeys = [this]() -> QCoro::Task<> {
            calls.push_back("releaseKeys");
            co_return;
        };
        made.game.pause = [this]() -> QCoro::Task<> {
            calls.push_back("pause");
            paused = true;
            co_return;
        };
        made.game.unload = [this]() -> QCoro::Task<> {
            calls.push_back("unload");
            loaded = false;
            co_return;
        };
        made.game.savePending = [this] { return savePending; };
        made.credentialRevision = [this] { return credentialRevision; };
        made.serviceProfile = [this] { return std::optional(serviceProfile); };
        made.character = [this] { return std::optional(character); };
        made.cartridge = [this] { return loaded ? std::optional(cartridge) : std::nullopt; };
        made.lifecycle = [this] { return lifecycle; };
        made.presenceRevision = [] { return std::uint64_t(8); };
        made.ferryAccount = [this] { return access; };
        made.idle = [this] { return idle && !busy; };
        made.saveRunning = [this] { return saveRunning; };
        made.sceneActive = [] { return true; };
        made.onScreen = [this] { return loaded; };
        made.setBusy = [this](bool value) { busy = value; };
        made.dropInput = [this] { ++inputDrops; };
        made.stopMeetings = [this] { calls.push_back("stopMeetings"); };
        made.saveBeforeLeaving = [this]() -> QCoro::Task<bool> { co_return save(); };
        made.sourceReceipt = [this](const prylsavecoordinator::SaveReconciliationSelection&) {
            const auto held = head;
            if (afterHeadRead)
                std::exchange(afterHeadRead, nullptr)();
            return held;
        };
        made.journal = [this](const QuorFerryAccountAccess& used) {
            return std::make_shared<prylferry::FerryJournal>(folder.path() / "journal",
                prylferry::FerryJournalScope::make(
                    used.origin(), used.pathPrefix(), used.account(), used.profileID()));
        };
        made.nuzlockeOwner = [this] { return nuzlocke; };
        made.dropNuzlockeOwner = [this] { nuzlocke.reset(); };
        made.leaveSourceGame = [this] { calls.push_back("leaveSourceGame"); };
        made.forgetSourceGame = [this] { calls.push_back("forgetSourceGame"); };
        made.closeGameMenu = [this]() -> QCoro::Task<> {
            calls.push_back("closeGameMenu");
            co_return;
        };
        made.reconcilePlayback = [this]() -> QCoro::Task<> {
            calls.push_back("reconcilePlayback");
            // As the model does: a game nothing holds plays again.
            if (!busy)
                paused = false;
            co_return;
        };
        return made;
    }

    testsupport::TemporaryFolder folder;
    // FireRed: Kanto's game.
    FerryTicketCartridge cartridge { QUuid::createUuid(),
        prylcore::ClaimedCartridgeImage::of(ferrytest::sourceROM()), ferrytest::sourceROM() };
    FerryTicketCharacter character;
    prylservices::ServiceProfile serviceProfile
        = prylservices::ServiceProfile::make("Quor West", "https://ferry.example", "character-7",
            prylservices::ServiceProfile::Trust::systemTrust, {}, "af_heart", "/api");
    pryltrade::ServiceSaveReceipt head = ferrytest::headReceipt();
    std::shared_ptr<QuorFerryAccountAccess> access;
    std::shared_ptr<QuorNuzlockeOwner> nuzlocke;
    // Set by the test once the source exists: the save path records its proofs there.
    FerrySource* source = nullptr;

    std::uint64_t generation = 3;
    std::uint64_t frameSequence = 100;
    std::uint64_t lifecycle = 2;
    std::uint64_t credentialRevision = 5;
    bool accessCurrent = true;
    bool idle = true;
    bool saveRunning = false;
    bool savePending = false;
    bool loaded = true;
    bool saveMade = true;
    bool proofRecorded = true;
    // How far the proof's save counter runs ahead of the head the service holds after the save.
    std::uint32_t proofCounterLead = 0;
    bool quoteRefused = false;
    // Runs once, right after the save hub's head was read for a snapshot.
    std::function<void()> afterHeadRead;

    bool busy = false;
    bool paused = false;
    int inputDrops = 0;
    int saves = 0;
    std::vector<std::string> calls;
    std::vector<prylferry::FerryRequest> sent;
};

} // namespace quorhost::testing
