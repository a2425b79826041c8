/*
 * Checks that what the fake service keeps in its SQLite store outlives the service, and that
 * stores of earlier layouts still load. startService() opens a service over the same file and
 * certificate each time it is called. The first test fills the store through the save, shiny and
 * nuzlocke clients, replaces the service, and goes on with the same clients and credential,
 * comparing the answers before and after. The other two hand the service state in an older shape
 * and check what it makes of it.
 */
#include "ProfileClientFixture.hpp"

#include "Platform/Keychain.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeBinding.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeJournalEvent.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeTestValues.hpp"
#include "PrylServices/ServiceAccount.hpp"
#include "PrylServices/ServiceNuzlockeClient.hpp"
#include "PrylServices/ServiceSaveClient.hpp"
#include "PrylServices/ServiceShinyClient.hpp"
#include "PrylTrade/ledger/ServiceSaveCodec.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace fakeservice::devicerestarttests {
namespace {

using namespace prylservices;
using namespace pryltrade;

// The fake over a store, stopped and started again on the same store and certificate.
class DeviceServicesRestartTest : public ProfileClientTest {
protected:
    std::unique_ptr<FakeProfileService> startService()
    {
        return std::make_unique<FakeProfileService>(
            std::make_unique<FakeServiceStore>(folder.filePath("service.sqlite")), certificate);
    }

    // For clients whose start() takes an action and a callback. The nuzlocke client also wants a
    // player id, so the first test has its own `send` for it.
    template <typename Result, typename Client, typename Action> Result ask(Client& client, Action action)
    {
        std::optional<Result> result;
        client.start(std::move(action), [&](Result outcome) { result = std::move(outcome); });
        EXPECT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }));
        // A failed EXPECT lets the function go on, so the throw stops the test before an empty
        // result is moved from.
        if (!result)
            throw std::runtime_error("The service did not answer.");
        return std::move(*result);
    }

    // Outlives the services, which are locals of the test bodies, so the store file is there as
    // long as one has it open.
    QTemporaryDir folder;
    // Made once per test, so clients set up against the first service can go on talking to the
    // second.
    networktest::TestCertificate certificate = networktest::TestCertificate::generate();
};

TEST_F(DeviceServicesRestartTest, CredentialsSavesRunsAndReportsOutliveTheService)
{
    ASSERT_TRUE(folder.isValid());
    auto fake = startService();
    auto profiles = signedIn(fake->serverProfile(), "ash_k");
    const auto red = create(*profiles, "red");
    auto account = ServiceAccount::create(std::make_shared<KeychainServiceCredentialStorage>(
        "app.tellurim.services", "game-profile-" + red.id, std::make_shared<platform::InMemoryKeychain>()));
    // The keychain starts out empty, so this restore finds no credential; the join reply applied
    // next supplies it.
    testsupport::runTask(account->restore());
    testsupport::runTask(account->apply(
        expect<ServiceProfileReply::Joined>(*profiles, ServiceProfileAction::Join { red.id, std::nullopt })
            .join.provisioning(fake->serverProfile(red.id))));
    // All three clients share the one account, and with it the device credential that has to be
    // accepted again after the restart.
    ServiceSaveClient saves(account, http, clock);
    saves.setActive(true);
    ServiceShinyClient shiny(account, http, clock);
    shiny.setActive(true);
    ServiceNuzlockeClient nuzlocke(account, http, clock);
    nuzlocke.setActive(true);
    const ServiceNuzlockeRunCard card { 4, 1, std::nullopt, false, std::nullopt,
        { ServiceGameRegion::kanto } };
    // Put in on the service's side, not through a client; after the restart the card is read back
    // by request.
    fake->devices().nuzlocke.recordRun(red.id, "red", card);

    const std::string rom = ServiceGameRegion(ServiceGameRegion::kanto).romSHA1();
    // Filled with one repeated byte to the size the codec names; the download must return it
    // unchanged.
    const std::vector<std::uint8_t> image(ServiceSaveCodec::imageBytes, 0x5a);
    // std::get throws on an error or on another kind of reply, so a refused enrolment ends the
    // test here.
    const auto enrolled = std::get<ServiceSaveReply::Enrolled>(std::get<ServiceSaveReply>(
        ask<ServiceSaveResult>(saves,
            ServiceSaveAction { ServiceSaveAction::Enroll {
                rom, std::string(32, '1'), image } })).state);
    // Kept whole, so that the very same report, id included, can be sent again after the restart.
    const ServiceShinyReport report { std::string(32, 'a'), rom, "0123abcd", 1, 7, 8, 129, true,
        std::string(32, 'b') };
    const auto counted = std::get<ServiceShinyReply>(
        ask<ServiceShinyResult>(shiny, ServiceShinyAction { ServiceShinyAction::Report { report } }));

    // A rule event of red's run in its rules session, answered before and after the restart.
    auto send = [&](std::vector<std::uint8_t> body) {
        std::optional<ServiceNuzlockeResult> answer;
        nuzlocke.start(
            std::move(body), red.id, [&](ServiceNuzlockeResult result) { answer = std::move(result); });
        EXPECT_TRUE(testsupport::waitUntil([&] { return answer.has_value(); }));
        // No answer becomes an error, which the std::get calls on the opening reply turn into an
        // exception.
        return answer.value_or(ServiceSaveError(ServiceSaveError::Case::invalidResponse));
    };
    const std::string open = R"({"action":"open_session","expected_sequence":0,"operation":")"
        + std::string(32, 'c') + R"(","save_revision":0,"v":1})";
    const auto opened = std::get<std::vector<std::uint8_t>>(send({ open.begin(), open.end() }));
    // Binds the run to the session the service has just opened; the event's operation and its
    // request are both made from this binding.
    const auto binding = prylfeatures::NuzlockeBinding::make(
        red.id, nlohmann::json::parse(opened.begin(), opened.end()).at("session"), 1);
    const auto event
        = prylfeatures::NuzlockeJournalEvent::make(binding.operation(1), 1, nuzlocketest::fireRed, 1,
            { prylfeatures::NuzlockeEvent::EncounterStart { nuzlocketest::encounter() } });
    // Makes the request from the same event and binding each time, so the second send repeats the
    // first one's operation.
    auto applyEvent = [&] { return send(event.request(binding)); };
    const auto before = applyEvent();

    // The old service has to be gone first. The assignment alone would start the new one while the
    // old still had the store open.
    fake.reset();
    fake = startService();

    const auto snapshot = std::get<ServiceSaveReply::Snapshot>(std::get<ServiceSaveReply>(
        ask<ServiceSaveResult>(saves, ServiceSaveAction { ServiceSaveAction::Download { rom } }))
                                                                   .state);
    // An equal receipt shows that this is the save enrolled before, not one admitted anew.
    EXPECT_EQ(snapshot.receipt, enrolled.receipt);
    EXPECT_EQ(snapshot.image, image);
    const std::string run = R"({"v":1,"action":"run"})";
    std::optional<ServiceNuzlockeResult> ran;
    nuzlocke.start(std::vector<std::uint8_t>(run.begin(), run.end()), red.id,
        [&](ServiceNuzlockeResult result) { ran = std::move(result); });
    // An ASSERT, because the next line dereferences the answer.
    ASSERT_TRUE(testsupport::waitUntil([&] { return ran.has_value(); }));
    const auto& reply = std::get<std::vector<std::uint8_t>>(*ran);
    EXPECT_EQ(ServiceNuzlockeRunCard::fromJson(nlohmann::json::parse(reply.begin(), reply.end())["run_card"]),
        card);
    // The repeated report is answered as before, not counted a second time.
    EXPECT_EQ(std::get<ServiceShinyReply>(ask<ServiceShinyResult>(
                  shiny, ServiceShinyAction { ServiceShinyAction::Report { report } })),
        counted);
    // The event the run applied before the restart is answered again, not applied a second time.
    EXPECT_EQ(applyEvent(), before);
    // Equal answers alone could also be two equal errors. The count shows that the event was
    // applied, and once, though it was sent twice; opening the session is not counted.
    EXPECT_EQ(fake->devices().nuzlocke.rules().applied(red.id), 1u);
}

// A store written before the fake kept rule runs holds the run cards alone: it still loads, with no runs.
TEST_F(DeviceServicesRestartTest, AStoreOfRunCardsAloneStillLoads)
{
    ASSERT_TRUE(folder.isValid());
    auto fake = startService();
    auto& nuzlocke = fake->devices().nuzlocke;
    const ServiceNuzlockeRunCard card { 2, 0, std::nullopt, false, std::nullopt,
        { ServiceGameRegion::kanto } };
    // The older shape maps player ids straight to their cards, with no "cards" key around them.
    const nlohmann::json cardsAlone
        = { { "player-1", { { "username", "red" }, { "card", card.toJson() } } } };
    nuzlocke.restore(cardsAlone);
    // Saved again, the cards move under "cards", and no rules are written because there are none.
    EXPECT_EQ(nuzlocke.state(), (nlohmann::json { { "cards", cardsAlone } }));
    EXPECT_TRUE(nuzlocke.rules().requests("player-1").empty());
}

// A store of an earlier layout kept each rule run in the device services' document, as the requests it
// applied: the service takes each in as a record of its own as it starts, and the document keeps the rest.
TEST_F(DeviceServicesRestartTest, RuleRunsKeptInTheDocumentOfAnEarlierLayoutBecomeRecords)
{
    ASSERT_TRUE(folder.isValid());
    // The requests of one run in the order they were applied: open a session at save revision 0,
    // then accept a save at revision 1.
    const nlohmann::json requests = nlohmann::json::array(
        { { { "action", "open_session" }, { "expected_sequence", 0 }, { "operation", std::string(32, 'c') },
              { "save_revision", 0 }, { "v", 1 } },
            { { "action", "accepted_save" }, { "save_revision", 1 }, { "caught_lines", { 25 } } } });
    nlohmann::json earlier;
    {
        // Started just to get a valid document to alter. The block ends the service, so that the
        // store can be written without it.
        auto fake = startService();
        earlier = fake->devices().state();
    }
    earlier["nuzlocke"]["rules"] = { { "player-1", requests } };
    {
        FakeServiceStore store(folder.filePath("service.sqlite"));
        // The state is saved back as it was loaded; the device services' document is what changes.
        FakeServiceState state = store.load();
        store.save(state, { { "device-services", earlier } });
    }
    const auto fake = startService();
    const auto& runs = fake->devices().nuzlocke.rules();
    EXPECT_EQ(runs.requests("player-1"), requests.get<std::vector<nlohmann::json>>());
    // An ASSERT, because the checks below dereference the run state.
    ASSERT_TRUE(runs.runState("player-1"));
    // The old document held requests and no run state, so the revision 1 and the session must come
    // from applying them again: the first opens the session, the second raises the revision from
    // 0.
    EXPECT_EQ(runs.runState("player-1")->at("save_revision"), 1);
    EXPECT_TRUE(runs.runState("player-1")->contains("session"));
    // A second store on the same file shows what is on disk, not what the running service has in
    // memory.
    const FakeServiceStore store(folder.filePath("service.sqlite"));
    EXPECT_EQ(store.load().nuzlockeRuns.at("player-1").requests, runs.requests("player-1"));
    // The runs were moved, not copied: the document no longer holds them, so the record is their
    // one place.
    EXPECT_FALSE(store.document("device-services")->at("nuzlocke").contains("rules"));
}

} // namespace
} // namespace fakeservice::devicerestarttests
