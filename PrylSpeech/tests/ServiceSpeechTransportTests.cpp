/*
 * Checks when the speech adapter over a service account refuses a request, sends it or drops it.
 * The fixture gives it a connected account and a factory that counts the transports it makes, with
 * one scripted HTTP client and a manual clock behind them. A test acts on the adapter, answers
 * through the client as a server would, and reads the outcome from `result`, the list of requests
 * or the account.
 */
#include "PrylSpeech/ServiceSpeechTransport.hpp"

#include "PrylServices/ServiceAccount.hpp"
#include "PrylServices/tests/ClientDoubles.hpp"
#include "PrylServices/tests/CredentialStorageDoubles.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using prylnetwork::HTTPEvent;
using prylnetwork::HTTPHead;
using prylservices::ServiceAccount;
using prylservices::doubles::ManualScheduler;
using prylservices::doubles::ScriptedHTTPClient;
using prylspeech::ServiceSpeechTransport;
using prylspeech::SpeechFailure;
using prylspeech::SpeechRequest;
using prylspeech::SpeechResult;
using prylspeech::URLSessionSpeechTransport;

// A probe that never answers.
class SilentProbe final : public prylnetwork::SpeechConnectionProbing {
public:
    // Drops the completion and hands back an empty cancellation, so in these tests an outcome
    // never stems from a connection probe.
    prylnetwork::SpeechCancellation start(const QUrl&, double, prylnetwork::SpeechProbeCompletion) override
    {
        return {};
    }
};

// An account connected to "https://play.example.org/quor", and the adapter over it with transports on one
// scripted HTTP client.
class ServiceSpeechTransportTest : public testing::Test {
protected:
    ServiceSpeechTransportTest()
    {
        testsupport::runTask(account->restore());
        testsupport::runTask(account->apply(prylservices::ServiceProvisioning::make(
            prylservices::ServiceProfile::make("Tellurim", "https://play.example.org", "player-a",
                prylservices::ServiceProfile::Trust::systemTrust, {}, "af_heart", "/quor"),
            "device-token-0123456789")));
    }

    // Clears the last outcome first, so a `result` seen afterwards belongs to this request. An
    // outcome can arrive inside start(), which is how a refusal shows up.
    void send()
    {
        result.reset();
        SpeechRequest request;
        request.serviceID = ServiceAccount::serviceID;
        request.body = { "kokoro", "Hello there.", "af_heart", 1.0, "mp3", std::nullopt };
        adapter.start(
            request, [](auto) {}, [this](SpeechResult outcome) { result = std::move(outcome); });
    }
    std::size_t sentTo(const QString& ending) const
    {
        return std::count_if(http->sent.begin(), http->sent.end(),
            [&](const auto& sent) { return sent.request.url.path().endsWith(ending); });
    }
    bool refusedAtOnce() const
    {
        return result && std::get_if<SpeechFailure>(&*result)
            && *std::get_if<SpeechFailure>(&*result) == SpeechFailure(SpeechFailure::Case::relayUnavailable);
    }

    std::shared_ptr<ServiceAccount> account
        = ServiceAccount::create(std::make_shared<prylservices::doubles::ScriptedCredentialStorage>());
    std::shared_ptr<ScriptedHTTPClient> http = std::make_shared<ScriptedHTTPClient>();
    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
    int transportsMade = 0;
    // Reads `http` and `clock` from the fixture when a transport is made, so successive transports
    // share them and a request stays visible in `http->sent` after its transport is replaced.
    ServiceSpeechTransport adapter { account, [this](const std::shared_ptr<ServiceAccount>& owner) {
                                        ++transportsMade;
                                        return URLSessionSpeechTransport::create(
                                            owner, owner, http, std::make_shared<SilentProbe>(), clock);
                                    } };
    std::optional<SpeechResult> result;
};

TEST_F(ServiceSpeechTransportTest, RefusesAtOnceWhileInactiveShutDownOrNotConnected)
{
    send();
    EXPECT_TRUE(refusedAtOnce()) << "before the hub made it active";
    adapter.refresh();
    adapter.relayBecameUnavailable();

    auto signedOut
        = ServiceAccount::create(std::make_shared<prylservices::doubles::ScriptedCredentialStorage>());
    testsupport::runTask(signedOut->restore());
    // Returning null is enough, since the factory must not run here; the counter would show it if
    // it did.
    ServiceSpeechTransport disconnected(signedOut, [this](const auto&) {
        ++transportsMade;
        return nullptr;
    });
    disconnected.setActive(true);
    disconnected.start(
        {}, [](auto) {}, [this](SpeechResult outcome) { result = std::move(outcome); });
    EXPECT_TRUE(refusedAtOnce()) << "without a connected account";

    ServiceSpeechTransport closed(account, [this](const auto&) {
        ++transportsMade;
        return nullptr;
    });
    closed.setActive(true);
    closed.shutdown();
    closed.start(
        {}, [](auto) {}, [this](SpeechResult outcome) { result = std::move(outcome); });
    EXPECT_TRUE(refusedAtOnce()) << "after shutdown";

    EXPECT_EQ(transportsMade, 0);
    EXPECT_TRUE(http->sent.empty());
    EXPECT_TRUE(adapter.diagnostics().empty());
}

TEST_F(ServiceSpeechTransportTest, DeactivatingEndsTheRequestAndForgetsTheRelay)
{
    adapter.setActive(true);
    send();
    ASSERT_EQ(sentTo("/v1/audio/speech"), 1u);
    // The head of a 500 reply is enough: the request fails without waiting for a body, and the
    // account records the relay as unavailable.
    http->sent.back().event(HTTPEvent::response(HTTPHead(500, {})));
    ASSERT_TRUE(refusedAtOnce());
    EXPECT_EQ(account->relayAvailable(), false);

    // Refused without a request, as the count below reaches only two after the third send.
    send();
    EXPECT_TRUE(refusedAtOnce()) << "the relay is known unavailable";
    // Switching off and on clears the known outage and brings a new transport.
    adapter.setActive(false);
    adapter.setActive(true);
    send();
    EXPECT_FALSE(result) << "a new transport tries the relay again";
    ASSERT_EQ(sentTo("/v1/audio/speech"), 2u);
    auto& inFlight = http->sent.back();

    // Cancels the request silently: `result` stays empty even when the old request still reports
    // its completion.
    adapter.setActive(false);
    EXPECT_TRUE(*inFlight.cancelled);
    inFlight.event(HTTPEvent::completed());
    EXPECT_FALSE(result);
    EXPECT_EQ(transportsMade, 2);
}

TEST_F(ServiceSpeechTransportTest, RefreshAsksTheRelayAtOnceOnlyWhileActive)
{
    adapter.refresh();
    EXPECT_EQ(sentTo("/voice/status"), 0u);
    adapter.setActive(true);
    adapter.refresh();
    ASSERT_EQ(sentTo("/voice/status"), 1u);
    adapter.refresh();
    EXPECT_EQ(sentTo("/voice/status"), 1u) << "one check is in flight";
    http->reply(200, R"({"available":true})");
    EXPECT_EQ(account->relayAvailable(), true);
    adapter.refresh();
    EXPECT_EQ(sentTo("/voice/status"), 2u) << "forced although the last check was a moment ago";
}

TEST_F(ServiceSpeechTransportTest, DiagnosticsSpanResetTransportsUpToTheNewestSixtyFour)
{
    adapter.setActive(true);
    // Each round logs two events, for the head of the reply and for its end, so 40 rounds give 80.
    // The reset after each round means the adapter has to keep events of transports that are gone.
    for (int round = 0; round < 40; ++round) {
        adapter.refresh();
        http->reply(200, R"({"available":true})");
        adapter.resetConnection();
    }
    adapter.refresh();
    // Only a head, so this check adds one event and `status_response` stays the last. Of 81 events
    // the first 17 fall out, and the 18th is the second of round nine, hence `status_completed`.
    http->head(503, {});
    const auto diagnostics = adapter.diagnostics();
    ASSERT_EQ(diagnostics.size(), 64u);
    EXPECT_EQ(diagnostics.back().event, "status_response");
    EXPECT_EQ(diagnostics.back().httpStatus, 503);
    EXPECT_EQ(diagnostics.front().event, "status_completed") << "81 events: the 18th is the oldest kept";
}

} // namespace
