/*
 * Puts two players, Ash and Gary, on one fake service and drives a social exchange between them
 * through their overlays, checking what each of them can read and choose. A choice on an overlay
 * goes to that player's model, which sends requests through its perform hook to a real client. The
 * other player learns of the change when a test polls its model. Work behind a choice is
 * asynchronous, so the tests wait for the model to stop being busy before they read the overlay.
 * Both models read one hand-moved clock.
 */
#include "QuorHost/social/PrylSocialExchangeOverlayView.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylServices/social/ServiceSocialExchangeClient.hpp"
#include "tests/service/SocialExchangeRefusals.hpp"
#include "tests/service/tests/JoinedPlayerFixture.hpp"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <gtest/gtest.h>

namespace {

using namespace prylservices::social;
using quorhost::PrylSocialExchangeOverlayView;
using testsupport::waitUntil;

// One player of the exchange: its model sends through a social exchange client on its character's device
// credential, under its save session for the actions that need one, and its overlay is what it sees.
struct ExchangePlayer {
    std::string id;
    std::string session;
    std::shared_ptr<prylservices::trade::ServiceLedgerTradeClient> ledger;
    // connect() fills this in before makeOverlay() runs, because the overlay is constructed from
    // the model pointer it finds here.
    std::shared_ptr<QuorSocialExchangeModel> model;
    std::unique_ptr<PrylSocialExchangeOverlayView> overlay;
    std::vector<std::pair<std::string, std::string>> incoming;
    // Counts the calls of the overlay's leave callback, so a test can tell that choosing "exit"
    // really left the menu.
    int exits = 0;

    // Lists the option ids in menu order and marks a disabled one with a suffix: an exit that
    // can't be chosen reads "exit (off)". shows() compares whole entries, so shows("exit") is
    // false while exit is disabled.
    QStringList options() const
    {
        QStringList list;
        for (const auto& option : overlay->content().options)
            list.append(option.id + (option.enabled ? "" : " (off)"));
        return list;
    }
    bool shows(const QString& id) const { return options().contains(id); }
};

// Sets up both players in the same service and keeps everything their hooks refer to. The hooks
// capture the fixture and the players by reference, so they may run only while the fixture lives.
class SocialExchangeOverlayServiceTest : public fakeservice::JoinedPlayerTest {
protected:
    void SetUp() override
    {
        // Ash holds one monster, No. 25, and Gary two, No. 7 then No. 133. The differing party
        // sizes and numbers let a test see from the text whose monster is on which side.
        for (auto [player, login, seed, party] :
            { std::tuple { &ash, "ash_o", 1, std::vector { fakeservice::monster(25, 0x10) } },
                std::tuple { &gary, "gary_o", 2,
                    std::vector { fakeservice::monster(7, 0x30), fakeservice::monster(133, 0x40) } } })
            connect(*player, login, static_cast<std::uint64_t>(seed), party);
        ash.overlay = makeOverlay(ash, "gary_o_trainer");
        gary.overlay = makeOverlay(gary, "ash_o_trainer");
    }

    void connect(ExchangePlayer& player, const std::string& login, std::uint64_t seed,
        std::vector<pryltrade::PartyMon> party)
    {
        const auto character = joinCharacter(login);
        const std::string session = enrolWithSession(character, seed, std::move(party));
        auto client = ServiceSocialExchangeClient::create(character.credential, http, clock);
        client->setActive(true);
        player.id = character.id;
        player.session = session;
        player.ledger
            = prylservices::trade::ServiceLedgerTradeClient::create(character.credential, http, clock);
        player.ledger->setActive(true);
        player.model = QuorSocialExchangeModel::create([this] { return now; });
        // The hook turns the client's callback into something the model can await. Its captured
        // shared pointer keeps the client alive after connect() returns, and the request is taken
        // by value so that it survives the suspension.
        player.model->perform
            = [client, session](ServiceSocialExchangeRequest request) -> QCoro::Task<SocialJSON> {
            // The save session goes along only with requests that ask for one; the others carry
            // the device credential alone.
            const auto sessionID = request.requiresSession() ? std::optional(session) : std::nullopt;
            // QPromise can't be copied, so it is shared: the callback holds it until the outcome
            // has arrived. If the callback runs inside start(), the future is already finished
            // when it is awaited.
            auto promise = std::make_shared<QPromise<ServiceSocialExchangeOutcome>>();
            promise->start();
            auto future = promise->future();
            client->start(request, sessionID, [promise](ServiceSocialExchangeOutcome outcome) {
                promise->addResult(std::move(outcome));
                promise->finish();
            });
            const ServiceSocialExchangeOutcome outcome = co_await future;
            // A refusal leaves the hook as an exception, so the model sees either a result or a
            // thrown error, never the variant itself.
            if (const auto* error = std::get_if<ServiceSocialExchangeError>(&outcome))
                throw *error;
            co_return std::get<ServiceSocialExchangeReply>(outcome).result;
        };
        // The games' saves for the exchange are the save hub's: here the service is told both are ready.
        player.model->prepare = [this, &player](std::string peer) -> QCoro::Task<std::string> {
            // Any peer id other than Ash's is taken for Gary's, which is enough with two players.
            const ExchangePlayer& other = peer == ash.id ? ash : gary;
            const std::string id = platform::freshIdentifier();
            readyPreparation({ *player.ledger, player.session, player.id },
                { *other.ledger, other.session, other.id }, id, "social");
            co_return id;
        };
        player.model->onIncoming = [&player](std::string peer, std::string name) -> QCoro::Task<> {
            player.incoming.emplace_back(peer, name);
            co_return;
        };
    }

    std::unique_ptr<PrylSocialExchangeOverlayView> makeOverlay(
        ExchangePlayer& player, const QString& peerName)
    {
        return std::make_unique<PrylSocialExchangeOverlayView>(
            player.model, peerName, [&player] { ++player.exits; });
    }

    // The player's poll, a second after the last one.
    void poll(ExchangePlayer& player)
    {
        // Both models read this one clock, so polling one player also moves time on for the other.
        now += std::chrono::seconds(1);
        testsupport::runTask(player.model->poll());
    }

    // Ash gives its Pikachu for Gary's Eevee through the menu.
    void propose()
    {
        testsupport::runTask(ash.model->open(gary.id));
        ASSERT_TRUE(ash.shows("pokemon:0"));
        // Ids count within the side being shown: "pokemon:0" is Ash's only monster, No. 25, and
        // after "side" "pokemon:1" is Gary's second, No. 133. The second "side" turns back before
        // sending.
        for (const char* id : { "pokemon:0", "side", "pokemon:1", "side", "send" })
            ash.overlay->choose(id);
        // The review alone isn't enough: the model must also be idle, or the next choice would
        // meet a request still under way.
        ASSERT_TRUE(waitUntil([&] { return ash.model->review() && !ash.model->busy(); }));
    }

    // Declared before the players so that it is destroyed after them, as their models read it
    // through the hook given at creation.
    std::chrono::steady_clock::time_point now { std::chrono::hours(1) };
    ExchangePlayer ash;
    ExchangePlayer gary;
};

TEST_F(SocialExchangeOverlayServiceTest, aProposalIsWithdrawnAndTheOtherPlayerFindsNothing)
{
    propose();
    EXPECT_EQ(ash.overlay->title(), "EXCHANGE WITH gary_o_trainer");
    EXPECT_EQ(ash.overlay->info(),
        (QStringList { "You give: No. 25 \u00B7 Lv. 5", "You receive: No. 133 \u00B7 Lv. 5",
            "Request sent. Waiting for the other player to accept." }));
    EXPECT_EQ(ash.options(), (QStringList { "cancel", "exit" }));

    ash.overlay->choose("cancel");
    ASSERT_TRUE(waitUntil([&] { return ash.model->message() == "Request cancelled."; }));
    EXPECT_EQ(ash.options(), (QStringList { "retry", "exit" }));
    // Gary polls for the first time only after the withdrawal, so neither a review nor an incoming
    // notice may appear.
    poll(gary);
    EXPECT_FALSE(gary.model->review());
    EXPECT_TRUE(gary.incoming.empty());
    // The service keeps the ended exchange: checking again says it ended.
    ash.overlay->choose("retry");
    ASSERT_TRUE(waitUntil([&] { return !ash.model->busy(); }));
    EXPECT_EQ(ash.overlay->info().back(), "Request ended. No assets were exchanged.");
    ash.overlay->choose("exit");
    EXPECT_EQ(ash.exits, 1);
}

TEST_F(SocialExchangeOverlayServiceTest, theOtherPlayerIsAskedAndAcceptsFromItsMenu)
{
    propose();
    poll(gary);
    ASSERT_TRUE(gary.model->review());
    EXPECT_EQ(
        gary.incoming, (std::vector<std::pair<std::string, std::string>> { { ash.id, "ash_o_trainer" } }));
    EXPECT_EQ(gary.overlay->title(), "EXCHANGE WITH ash_o_trainer");
    // The same exchange seen from the other side: what Ash gives, Gary receives.
    EXPECT_EQ(gary.overlay->info(),
        (QStringList { "You give: No. 133 \u00B7 Lv. 5", "You receive: No. 25 \u00B7 Lv. 5" }));
    EXPECT_EQ(gary.options(), (QStringList { "accept", "cancel", "exit" }));
    // Both sides must name the same exchange: Gary's overlay carries the id found in Ash's review.
    EXPECT_EQ(
        gary.overlay->contentID(), QString::fromStdString(*(*ash.model->review())["exchange"].string()));

    gary.overlay->choose("accept");
    ASSERT_TRUE(waitUntil(
        [&] { return (*gary.model->review())["stage"].string() == "committed" && !gary.model->busy(); }));
    // Nothing delivers in this test, so the exchange waits at its committed stage and the game may not be
    // returned to.
    EXPECT_EQ(gary.overlay->info().back(), "Finishing saved exchange…");
    EXPECT_EQ(gary.options(), (QStringList { "retry", "exit (off)" }));
    // Ash took no part in the acceptance, and its model picks up the committed stage from this
    // poll.
    poll(ash);
    EXPECT_EQ((*ash.model->review())["stage"], SocialJSON("committed"));
    EXPECT_EQ(ash.options(), (QStringList { "retry", "exit (off)" }));
    EXPECT_EQ(ash.overlay->info().back(), "Finishing saved exchange…");
}

// Ash withdraws while Gary's menu still offers to accept: the service's refusal is what Gary reads.
TEST_F(SocialExchangeOverlayServiceTest, anAcceptanceOfAWithdrawnRequestShowsTheServicesRefusal)
{
    propose();
    poll(gary);
    // Gary isn't polled after this, so its model still holds the request as open and its menu
    // still offers "accept".
    ash.overlay->choose("cancel");
    ASSERT_TRUE(waitUntil([&] { return ash.model->message() == "Request cancelled."; }));

    gary.overlay->choose("accept");
    ASSERT_TRUE(waitUntil([&] { return !gary.model->busy(); }));
    EXPECT_EQ(gary.overlay->info().back(), fakeservice::socialrefusals::notAcceptable);
    // A refused acceptance changes the last line of text but leaves the choices as they were.
    EXPECT_EQ(gary.options(), (QStringList { "accept", "cancel", "exit" }));
}

} // namespace
