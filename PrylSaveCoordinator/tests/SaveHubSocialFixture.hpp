#pragma once

#include "SaveHubGameFixture.hpp"

#include "tests/service/tests/JoinedPlayerFixture.hpp"

#include "PrylCore/Base64.hpp"
#include "PrylServices/social/QuorSocialDeliveryStore.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeRecords.hpp"

#include <gtest/gtest.h>

namespace savehubtests {
namespace socialdelivery {

using prylservices::social::ServiceSocialExchangeError;
using prylservices::social::ServiceSocialExchangeRequest;
using prylservices::social::SocialJSON;
using ErrorCase = ServiceSocialExchangeError::Case;
using Bytes = std::vector<std::uint8_t>;

// The case of the exchange error `body` fails with; any other outcome fails the test.
inline ErrorCase socialRefusal(const std::function<void()>& body)
{
    try {
        body();
    } catch (const ServiceSocialExchangeError& error) {
        return error.errorCase();
    }
    throw std::runtime_error("The hub went on with what it should refuse.");
}

// The second session of a delivery: the game "saves" the target as the next save of the same trainer; the
// seal stores the request, and a close can be made to fail as a crash after the store would leave it.
struct DestinationLog {
    int successors = 0;
    int seals = 0;
    int closes = 0;
    bool invalidated = false;
    bool failClose = false;
    Bytes target;
};

class ScriptedDestination final : public prylsavecoordinator::SocialNativeDestination {
public:
    explicit ScriptedDestination(std::shared_ptr<DestinationLog> log)
        : m_log(std::move(log))
    {
    }

    QCoro::Task<prylruntime::CompletedGameSave> successor(Bytes, Bytes target) override
    {
        ++m_log->successors;
        m_log->target = target;
        prylruntime::CompletedGameSave saved;
        saved.image.bytes = savefixtures::gameSave(
            testprofile::saveProfile(), 6, veskcore::directsavecartridge::trainerID, 1);
        co_return saved;
    }
    QCoro::Task<> seal(Bytes request, std::function<QCoro::Task<>(Bytes)> persist) override
    {
        ++m_log->seals;
        co_await persist(std::move(request));
    }
    QCoro::Task<> close() override
    {
        ++m_log->closes;
        if (m_log->failClose)
            throw std::runtime_error("The destination stopped before its save was acknowledged.");
        co_return;
    }
    void invalidate() override { m_log->invalidated = true; }
    QCoro::Task<> pauseSession() override { co_return; }

private:
    std::shared_ptr<DestinationLog> m_log;
};

// Red runs a replacement-region game on this device; Gary, another player's character, offers his Eevee for
// Red's Pikachu through his own client. Both saves are held by the fake's ledger, Red's with its image.
class SaveHubSocialDeliveryTest : public SaveHubGameTest {
protected:
    static constexpr std::string_view romSHA1 = pryltrade::ServiceLedgerTradeROMs::replacement[0];

    void SetUp() override
    {
        SaveHubGameTest::SetUp();
        game.romSHA1 = std::string(romSHA1);
        hub = makeHub(socialPorts());
        redSave = image(5);
        const std::string digest = platform::sha256Hex(redSave);
        fake.ledger().enrol(pryltrade::ServiceSaveScope::make(head.scope.accountID, red.id, game.romSHA1,
                                fakeservice::hexID(1), "00000300"),
            { fakeservice::monster(25), fakeservice::monster(1) });
        base = fake.ledger().checkpoint(red.id, digest, 5);
        fake.ledger().holdImage(red.id, digest, redSave);
        redSession = fake.ledger().openSession(red.id);

        const auto garyProfiles = signedIn("gary_o");
        gary = create(*garyProfiles, "gary");
        std::string garyAuthority;
        std::tie(garyAccount, garyAuthority) = joinThrough(gary, *garyProfiles);
        fake.ledger().enrol(pryltrade::ServiceSaveScope::make(
                                garyAuthority, gary.id, game.romSHA1, fakeservice::hexID(2), "00000400"),
            { fakeservice::monster(7), fakeservice::monster(133) });
        garySession = fake.ledger().openSession(gary.id);
        garyClient = prylservices::social::ServiceSocialExchangeClient::create(garyAccount, http, clock);
        garyClient->setActive(true);
        garyLedger = prylservices::trade::ServiceLedgerTradeClient::create(garyAccount, http, clock);
        garyLedger->setActive(true);
    }

    // The social preparation Gary opens towards Red and both ready, as their games save for an exchange:
    // Red's readiness is a checkpoint of the same game save, through the hub. Its id, told by `seed`.
    std::string readiedPreparation(std::uint64_t seed = 71)
    {
        using Action = pryltrade::ServiceLedgerTradeAction;
        const std::string id = fakeservice::hexID(seed);
        const auto garySent = [&](Action action) {
            const auto outcome = await<prylservices::trade::ServiceLedgerTradeOutcome>([&](auto completion) {
                garyLedger->start(std::move(action), garySession, std::move(completion));
            });
            if (const auto* error = std::get_if<pryltrade::ServiceLedgerTradeError>(&outcome))
                throw *error;
            return *std::get<pryltrade::ServiceLedgerTradeReply::Preparation>(
                std::get<pryltrade::ServiceLedgerTradeReply>(outcome).state)
                        .preparation;
        };
        const auto opened
            = garySent(Action { Action::Prepare { fake.ledger().current(gary.id), red.id, id, "social" } });
        const auto half = garySent(Action { Action::Ready { opened, fake.ledger().checkpoint(gary.id) } });
        base = fake.ledger().checkpoint(red.id, base.digest, fake.ledger().current(red.id).counter + 1);
        // As an upload does, the checkpoint hands the service its image: the newest save's is always kept.
        fake.ledger().holdImage(red.id, base.digest, redSave);
        testsupport::runTask(hub->requestTrade(Action { Action::Ready { half, base } }, redSession));
        return id;
    }

    prylsavecoordinator::SaveTradeCoordinatorPorts socialPorts()
    {
        auto made = gamePorts();
        made.romData = [](prylsavecoordinator::SaveReconciliationSelection) { return Bytes(16, 0x2a); };
        made.socialDestination = [log = log](prylsavecoordinator::SocialDestinationRequest) {
            return std::make_shared<ScriptedDestination>(log);
        };
        return made;
    }

    SocialJSON garySends(const std::string& action, SocialJSON::Object fields)
    {
        auto request
            = ServiceSocialExchangeRequest::make(action, std::move(fields), fakeservice::hexID(++nonces));
        std::optional<std::string> sessionID;
        if (request.requiresSession())
            sessionID = garySession;
        auto outcome = await<prylservices::social::ServiceSocialExchangeOutcome>(
            [&](auto completion) { garyClient->start(request, sessionID, std::move(completion)); });
        if (const auto* error = std::get_if<ServiceSocialExchangeError>(&outcome))
            throw *error;
        return std::get<prylservices::social::ServiceSocialExchangeReply>(outcome).result;
    }

    // Gary offers his slot `garySlot` for Red's slot `redSlot`, as his `nth` exchange with Red (from 0): the
    // exchange as Gary sees it.
    SocialJSON proposed(std::size_t garySlot = 1, std::size_t redSlot = 0, std::uint64_t nth = 0)
    {
        const SocialJSON holdings = garySends("inventory", { { "peer", red.id } });
        const auto digest = [&](const char* side, std::size_t slot) {
            return *holdings[side]["pokemon"].array().at(slot)["sha256"].string();
        };
        const prylservices::social::SocialOffer left {
            { { std::int64_t(garySlot), digest("self", garySlot) } }, {}
        };
        const prylservices::social::SocialOffer right {
            { { std::int64_t(redSlot), digest("peer", redSlot) } }, {}
        };
        return garySends("propose",
            { { "peer", red.id }, { "left", left.wire() }, { "right", right.wire() },
                { "operation", fakeservice::hexID(70 + 2 * nth) },
                { "preparation", readiedPreparation(71 + 2 * nth) } });
    }

    void admitRed()
    {
        hub->setAdmission(prylsavecoordinator::ReconciledSaveSession { game, player, head, redSession, {} });
    }

    // Gary's offer, accepted by Red through the hub: the exchange as Red sees it.
    SocialJSON committed(std::size_t garySlot = 1, std::size_t redSlot = 0, std::uint64_t nth = 0)
    {
        const SocialJSON proposed = this->proposed(garySlot, redSlot, nth);
        admitRed();
        const SocialJSON accepted
            = testsupport::runTask(hub->socialRequest(ServiceSocialExchangeRequest::make("accept",
                { { "exchange", proposed["exchange"] }, { "plan_digest", proposed["plan_digest"] } },
                fakeservice::hexID(++nonces))));
        hub->setAdmission(std::nullopt);
        return accepted;
    }

    SocialJSON deliver(const SocialJSON& exchange)
    {
        return testsupport::runTask(hub->finishSocialDelivery(exchange));
    }

    // The exchange as the service now reports it to Red.
    SocialJSON recovered(const SocialJSON& exchange)
    {
        return testsupport::runTask(hub->socialRequest(ServiceSocialExchangeRequest::make(
            "recover", { { "exchange", exchange["exchange"] } }, fakeservice::hexID(++nonces))));
    }

    std::size_t deliveries()
    {
        std::size_t count = 0;
        const fakeservice::FakeLedgerState state = fake.ledger().held();
        for (const auto& receipt : state.saves.at(red.id)["receipts"])
            count += receipt["purpose"] == "social-delivery";
        return count;
    }

    std::optional<Bytes> stored(const SocialJSON& exchange) const
    {
        return prylservices::social::QuorSocialDeliveryStore(support.path() / "Tellurim" / "SocialDeliveries")
            .read(red.id, player.origin + player.pathPrefix, *exchange["exchange"].string());
    }

    std::string storedCandidate(const SocialJSON& exchange) const
    {
        return *SocialJSON::parse(*stored(exchange))["candidate"].string();
    }

    std::shared_ptr<DestinationLog> log = std::make_shared<DestinationLog>();
    prylservices::ServiceGameProfile gary;
    std::shared_ptr<prylservices::ServiceAccount> garyAccount;
    std::shared_ptr<prylservices::social::ServiceSocialExchangeClient> garyClient;
    std::shared_ptr<prylservices::trade::ServiceLedgerTradeClient> garyLedger;
    // Red's save the exchange follows: its readiness for the exchange once one is prepared.
    pryltrade::ServiceSaveReceipt base;
    // The game save Red's readiness checkpoints.
    Bytes redSave;
    std::string redSession;
    std::string garySession;
    std::uint64_t nonces = 500;
};

} // namespace socialdelivery
} // namespace savehubtests
