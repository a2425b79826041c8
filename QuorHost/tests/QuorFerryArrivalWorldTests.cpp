// A first visit's whole arrival over the service fake, with the world cartridge's second region standing in
// for Johto's game: the journey begun with that cartridge, its new game staged, then the arrival continuing
// the service's first candidate in a native destination and completing the journey with the arrive.

#include "QuorHost/ferry/QuorFerryArrival.hpp"

#include "PrylCore/Base64.hpp"
#include "PrylFeatures/tests/profile/WorldCartridgeProfile.hpp"
#include "PrylFerry/FerryCodec.hpp"
#include "PrylFerry/FerryError.hpp"
#include "PrylServices/ServiceGameRegion.hpp"
#include "QuorHost/tests/WorldCartridgeSave.hpp"
#include "tests/service/tests/ProfileClientFixture.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

namespace quorhost::testing {
namespace {

using fakeservice::answerDeadline;
using prylferry::FerryAction;
using prylferry::FerryRequest;
using prylferry::FerryResponse;
using prylferry::FerryValue;
using testsupport::runTask;
using Bytes = std::vector<std::uint8_t>;
using Region = prylservices::ServiceGameRegion;

constexpr auto arrivalLimit = std::chrono::seconds(150);

class FerryArrivalOnStandInTest : public fakeservice::ProfileClientEndToEndTest {
protected:
    void SetUp() override
    {
        Region::standIn(Region::johto, worldprofile::secondregion::romSHA1());
        profiles = signedIn("ash_acct");
        login = *profiles->session();
        fake.setFerryMode("recovery");
        character = create(*profiles, "ash");
        access = std::make_shared<QuorFerryAccountAccess>(
            fake.serverProfile(), login, character, [] { return true; },
            [] { return std::make_shared<prylnetwork::URLSessionHTTPClient>(); },
            [] { return std::make_shared<prylnetwork::SystemSpeechScheduler>(); }, true);
        journal = std::make_shared<prylferry::FerryJournal>(folder.path() / "journal",
            prylferry::FerryJournalScope::make(fake.serverProfile().origin,
                fakeservice::FakeProfileService::pathPrefix, login.account, character.id));
    }
    void TearDown() override { Region::standIn(Region::johto, johto); }

    FerryRequest make(FerryAction action, FerryValue::Object payload) const
    {
        return FerryRequest::make(login.account, character.id, action, std::move(payload));
    }

    std::string johto = Region(Region::johto).romSHA1();
    std::shared_ptr<prylservices::ServiceProfileClient> profiles;
    prylservices::ServiceLoginSession login;
    prylservices::ServiceGameProfile character;
    std::shared_ptr<QuorFerryAccountAccess> access;
    testsupport::TemporaryFolder folder;
    std::shared_ptr<prylferry::FerryJournal> journal;
};

TEST_F(FerryArrivalOnStandInTest, AFirstVisitArrivesInTheStagedNewGameOnceTheGameSavedItAgain)
{
    const Bytes& rom = worldprofile::secondregion::cartridgeROM();
    const FerryResponse quote = runTask(
        access->queryDeparture(make(FerryAction::quote, { { "destination", "johto" } })), answerDeadline);
    journal->retainQuote(quote);
    const FerryResponse begun = runTask(
        access->performDeparture(FerryRequest::begin(login.account, character.id,
                                     *quote.result().member("intent"), platform::freshIdentifier(), rom),
            journal, rom),
        answerDeadline);
    const std::string transfer = *begun.transfer();

    // The destination's new game, saved once under the traveller's trainer, as a first visit stages it.
    const Bytes trainer { 0xBB, 0xCD, 0xC2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0x39, 0x30, 0x31, 0xD4 };
    const Bytes fresh = quorhosttests::worldCartridgeSave(0, 0, trainer);
    runTask(access->performArrival(
                make(FerryAction::stage,
                    { { "transfer", transfer }, { "operation", platform::freshIdentifier() },
                        { "image", prylcore::base64Encoded(fresh) }, { "base_digest", nullptr } }),
                journal),
        answerDeadline);

    std::vector<prylferry::FerryRegion> read;
    QuorFerryArrival arrival(
        access, journal,
        [&](prylferry::FerryRegion region) -> QCoro::Task<Bytes> {
            read.push_back(region);
            co_return rom;
        },
        [] { return true; });
    const FerryResponse arrived = runTask(arrival.resume(), arrivalLimit);

    EXPECT_EQ(arrived.state(), "arrived");
    EXPECT_EQ(arrived.request().action(), FerryAction::arrive);
    EXPECT_EQ(read, std::vector { prylferry::FerryRegion::johto });
    // The arrive carries the game's next save of the staged one, not the staged save itself.
    const Bytes image = prylferry::FerryCodec::image(arrived.request().member("image"));
    EXPECT_NE(image, fresh);
    EXPECT_EQ(worldprofile::saveProfile().validate(image).generation, 1u);
    EXPECT_FALSE(journal->pending()) << "the arrive's reply is recorded";
    EXPECT_EQ(fake.ferry().regionRevision(character.id), 2);
    EXPECT_EQ(arrival.native(), nullptr) << "the destination closed";

    // The service gives the arrival's image back.
    const FerryResponse download = runTask(access->queryArrival(make(FerryAction::download,
                                               { { "transfer", transfer }, { "kind", "arrival" },
                                                   { "digest", prylferry::FerryCodec::digest(image) } })),
        answerDeadline);
    EXPECT_EQ(prylferry::FerryCodec::image(download.result().member("image")), image);
}

// The app died between journaling the begin and sending it: the service knows no such journey, and the
// next resume sends the journaled begin again, but only with the destination's own cartridge.
TEST_F(FerryArrivalOnStandInTest, ABeginTheServiceNeverReceivedIsSentAgainWithTheDestinationsOwnCartridge)
{
    const Bytes& rom = worldprofile::secondregion::cartridgeROM();
    const FerryResponse quote = runTask(
        access->queryDeparture(make(FerryAction::quote, { { "destination", "johto" } })), answerDeadline);
    journal->retainQuote(quote);
    const FerryRequest begin = FerryRequest::begin(
        login.account, character.id, *quote.result().member("intent"), platform::freshIdentifier(), rom);
    journal->prepare(begin);

    bool installed = false;
    QuorFerryArrival arrival(
        access, journal,
        [&](prylferry::FerryRegion) -> QCoro::Task<Bytes> {
            // Once the begin is answered the arrival goes on to play Johto's game, as the test above does.
            if (!journal->pending())
                throw prylferry::FerryError(prylferry::FerryError::Case::destinationFileRequired);
            co_return installed ? rom : Bytes(4096, 0xA5);
        },
        [] { return true; });
    const auto stopped = [&]() -> std::optional<prylferry::FerryError::Case> {
        try {
            runTask(arrival.resume(), answerDeadline);
        } catch (const prylferry::FerryError& error) {
            return error.errorCase();
        }
        return std::nullopt;
    };

    // Another revision of Johto's game sends nothing.
    EXPECT_EQ(stopped(), prylferry::FerryError::Case::destinationFileRequired);
    EXPECT_EQ(fake.ferry().journeys(character.id), 0u);
    EXPECT_EQ(journal->pending(), begin);

    installed = true;
    EXPECT_EQ(stopped(), prylferry::FerryError::Case::destinationFileRequired);
    EXPECT_EQ(fake.ferry().journeys(character.id), 1u);
    EXPECT_FALSE(journal->pending()) << "the begin's reply is recorded";
    EXPECT_EQ(FerryRequest::recovered(journal->entries().front().request), begin) << "the journaled bytes";
}

} // namespace
} // namespace quorhost::testing
