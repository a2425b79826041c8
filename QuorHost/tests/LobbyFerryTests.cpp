#include "LobbyFerryDoubles.hpp"
#include "LobbyFixture.hpp"
#include "LoggedMessages.hpp"

#include <gmock/gmock.h>

#include "QuorHost/ferry/FerryRefusals.hpp"
#include "QuorHost/ferry/QuorFerryArrival.hpp"
#include "QuorHost/lobby/RegionFerryReviewScreen.hpp"

#include "Platform/Digest.hpp"
#include "PrylFerry/FerryCodec.hpp"
#include "PrylFerry/FerryError.hpp"
#include "PrylRuntime/session/HeldThreads.hpp"
#include "PrylRuntime/session/WatchedGame.hpp"
#include "PrylServices/ferry/RegionFerryError.hpp"
#include "PrylServices/ferry/ServiceFerryDeparture.hpp"
#include "PrylServices/ferry/ServiceFerrySource.hpp"
#include "VeskCore/tests/cartridge/CartridgeImage.hpp"
#include "VeskCore/tests/cartridge/SpinningCartridge.hpp"
#include "tests/support/TravellerSave.hpp"

#include <filesystem>

namespace quorhost::testing {
namespace {

class LobbyFerryTest : public LobbyTest {
protected:
    void SetUp() override { prepare(false); }

    // Red joined; `ferryServer`: the fake is the app's default server, so it offers ferry travel;
    // `scripted`: the test's ferry settles the journeys instead of the lobby's own.
    void prepare(bool ferryServer, bool scripted = true)
    {
        if (ferryServer)
            environment.defaultServerOrigin = fake.serverProfile().origin;
        if (scripted)
            environment.ferry = ferry;
        startOnline();
        signUp("trainer");
        acceptPolicies();
        importSoulSilver();
        red = createOnService("Red");
        run(lobby().joinSelected());
        ASSERT_EQ(games.size(), 1u);
        ASSERT_EQ(lobby().ferryTravelAvailable(), ferryServer);
    }

    QUuid presentReview(std::shared_ptr<RecordingGame> player = nullptr, bool firstVisit = true)
    {
        auto id = QUuid::createUuid();
        lobby().presentFerryReview(QuorProfileLobbyModel::PendingFerryReview { id, red.id,
                                       player ? player : games[0], departure, { 'J', 'O', 'H', 'T', 'O' } },
            { "johto", firstVisit, 0, true });
        return id;
    }

    void reportNetwork(bool online)
    {
        monitor->report(
            online ? platform::NetworkPathStatus::satisfied : platform::NetworkPathStatus::unsatisfied);
        ASSERT_TRUE(testsupport::waitUntil([&] { return lobby().online() == online && !lobby().busy(); }));
    }

    std::shared_ptr<ScriptedLobbyFerry> ferry = std::make_shared<ScriptedLobbyFerry>();
    std::shared_ptr<RecordingFerryDeparture> departure
        = std::make_shared<RecordingFerryDeparture>(ferry->steps);
    prylservices::ServiceGameProfile red;
};

// Whether `lines`, as the app's log shows them, hold `line` of the ferries' category.
::testing::AssertionResult loggedFerryLine(const QStringList& lines, const QString& line)
{
    if (lines.contains(QStringLiteral("tellurim.ferry: ") + line))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no line \"" << line.toStdString() << "\" in:\n"
                                         << lines.join(QStringLiteral("\n")).toStdString();
}

class LobbyFerryServerTest : public LobbyFerryTest {
protected:
    void SetUp() override { prepare(true); }
};

TEST_F(LobbyFerryTest, CancellingAReviewAbandonsTheUnsentDeparture)
{
    LoggedMessages logged(true);
    auto id = presentReview();
    EXPECT_EQ(games[0]->ferryQAPhase, "review ferry trip");

    run(lobby().cancelFerryReview(QUuid::createUuid()));
    EXPECT_EQ(departure->abandoned, 0);
    EXPECT_TRUE(lobby().ferryReview());

    departure->refusal = "held";
    run(lobby().cancelFerryReview(id));
    EXPECT_TRUE(lobby().ferryReview());
    EXPECT_TRUE(lobby().pendingFerryReview());
    EXPECT_EQ(lobby().message(),
        "Quor could not complete this step. Your saved progress has been kept. Please retry.");

    departure->refusal.reset();
    run(lobby().cancelFerryReview(id));
    EXPECT_FALSE(lobby().ferryReview());
    EXPECT_FALSE(lobby().pendingFerryReview());
    EXPECT_EQ(games[0]->ferryQAPhase, "idle");
    // The log tells the review and that the player stayed, once.
    const auto lines = logged.take();
    EXPECT_TRUE(loggedFerryLine(
        lines, QStringLiteral("The ferry reviews the journey of Red to johto, a first visit.")));
    EXPECT_TRUE(loggedFerryLine(
        lines, QStringLiteral("The player stayed: the journey of Red to johto was not taken.")));
    EXPECT_EQ(lines.filter(QStringLiteral("The player stayed")).size(), 1);
}

TEST_F(LobbyFerryTest, LeavingTheForegroundCancelsTheShownReview)
{
    presentReview();
    lobby().setActive(false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !lobby().ferryReview() && !lobby().busy(); }));
    EXPECT_EQ(departure->abandoned, 1);
}

TEST_F(LobbyFerryTest, FerryTravelIsOfferedOnlyOnTheDefaultServer)
{
    EXPECT_FALSE(lobby().ferryTravelAvailable());
    EXPECT_TRUE(lobby().supportsFerry(std::string("https://quor.tellurim.app"), std::string("/quor")));
    EXPECT_FALSE(lobby().supportsFerry(std::string("https://quor.tellurim.app"), std::nullopt));
    EXPECT_FALSE(lobby().supportsFerry(std::nullopt, std::string("/quor")));
}

constexpr const char* stepFailedText
    = "Quor could not complete this step. Your saved progress has been kept. Please retry.";
// What the lobby says of a travelling character's journey that failed on its way and is kept.
constexpr const char* keptTravellingText
    = "The ferry journey could not be finished and is saved. Choose Check Saved Travel to finish it; your "
      "other characters can be joined now.";

// One way the lobby can have moved on between showing a review and its confirmation.
enum class ConfirmRefusal { otherReview, otherGame, otherCharacter, noFerryServer, sceneInactive, offline };

class LobbyFerryConfirmRefusalTest : public LobbyFerryTest,
                                     public ::testing::WithParamInterface<ConfirmRefusal> {
protected:
    void SetUp() override { prepare(GetParam() != ConfirmRefusal::noFerryServer); }
};

TEST_P(LobbyFerryConfirmRefusalTest, ARefusedConfirmationKeepsTheReviewAndBeginsNothing)
{
    auto id = presentReview();
    auto reviewer = games[0];
    switch (GetParam()) {
    case ConfirmRefusal::otherReview:
        id = QUuid::createUuid();
        break;
    case ConfirmRefusal::otherGame:
        reviewer = std::make_shared<RecordingGame>(*games[0]->binding, nullptr);
        id = presentReview(reviewer);
        break;
    case ConfirmRefusal::otherCharacter: {
        auto blue = createOnService("Blue");
        lobby().setSelected(blue);
        break;
    }
    case ConfirmRefusal::noFerryServer:
        break;
    case ConfirmRefusal::sceneInactive:
        // Leaving the foreground cancels a shown review; this one is shown while in the background.
        lobby().setActive(false);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !lobby().ferryReview() && !lobby().busy(); }));
        id = presentReview();
        break;
    case ConfirmRefusal::offline:
        reportNetwork(false);
        break;
    }
    const auto requests = fake.requests().size();

    run(lobby().confirmFerryReview(id));

    EXPECT_EQ(lobby().message(), stepFailedText);
    EXPECT_TRUE(lobby().ferryReview());
    EXPECT_TRUE(lobby().pendingFerryReview());
    EXPECT_EQ(reviewer->ferryQAPhase, "review ferry trip");
    EXPECT_TRUE(ferry->steps->empty());
    EXPECT_EQ(fake.requests().size(), requests);
    EXPECT_EQ(games.size(), 1u);
    EXPECT_FALSE(lobby().busy());
}

std::string confirmRefusalName(const ::testing::TestParamInfo<ConfirmRefusal>& info)
{
    static constexpr const char* names[]
        = { "otherReview", "otherGame", "otherCharacter", "noFerryServer", "sceneInactive", "offline" };
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EachChange, LobbyFerryConfirmRefusalTest,
    ::testing::Values(ConfirmRefusal::otherReview, ConfirmRefusal::otherGame, ConfirmRefusal::otherCharacter,
        ConfirmRefusal::noFerryServer, ConfirmRefusal::sceneInactive, ConfirmRefusal::offline),
    confirmRefusalName);

TEST_F(LobbyFerryServerTest, AConfirmedTripBeginsArrivesAndJoinsTheCharacterAgain)
{
    LoggedMessages logged(true);
    auto id = presentReview(nullptr, false);
    ferry->journals.clear();
    // The prepared departure holds the source game, which is no longer loaded.
    games[0]->isLoaded = false;

    run(lobby().confirmFerryReview(id));

    EXPECT_EQ(lobby().message(), "");
    EXPECT_FALSE(lobby().ferryReview());
    EXPECT_FALSE(lobby().pendingFerryReview());
    EXPECT_EQ(games[0]->ferryQAPhase, "destination arrival");
    EXPECT_EQ(*ferry->steps, (std::vector<std::string> { "begin JOHTO", "arrive" }));
    // The arrival and the new join both work on Red's journal.
    ASSERT_EQ(ferry->journals.size(), 2u);
    EXPECT_EQ(ferry->journals[0], ferry->journals[1]);
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(lobby().player(), games[1]);
    EXPECT_TRUE(lobby().showingPlayer());
    EXPECT_THAT(games[0]->calls, ::testing::Contains("park"));
    // The log follows the journey: its review, its beginning and its arrival.
    const auto lines = logged.take();
    for (const char* line : { "The ferry reviews the journey of Red to johto, a return.",
             "The ferry begins the journey of Red to johto.",
             "The ferry arrived: the journey of Red to johto ended." })
        EXPECT_TRUE(loggedFerryLine(lines, QString::fromUtf8(line)));

    // A second confirmation of the same review finds nothing to begin.
    run(lobby().confirmFerryReview(id));
    EXPECT_EQ(lobby().message(), stepFailedText);
    EXPECT_EQ(ferry->steps->size(), 2u);
}

TEST_F(LobbyFerryTest, JoiningOpensTheCharactersJournalAndGivesTheGameItsFerryAccess)
{
    const auto& server = *lobby().server();
    const auto journal = QuorProfileLobbyModel::ferryJournal(environment.applicationSupport, server.origin,
        server.pathPrefix.value_or(""), lobby().login()->account, red.id);
    ASSERT_EQ(ferry->journals.size(), 1u);
    EXPECT_EQ(ferry->journals[0], journal->root());

    auto access = games[0]->ferryAccess;
    ASSERT_TRUE(access);
    EXPECT_EQ(access->profileID(), red.id);
    EXPECT_EQ(access->account(), lobby().login()->account);
    EXPECT_TRUE(access->isCurrent());
    // Current only while the lobby stays on that character, at its region revision, and online.
    lobby().setSelected(std::nullopt);
    EXPECT_FALSE(access->isCurrent());
    auto moved = red;
    ++moved.regionRevision;
    lobby().setSelected(moved);
    EXPECT_FALSE(access->isCurrent());
    lobby().setSelected(red);
    EXPECT_TRUE(access->isCurrent());
    reportNetwork(false);
    EXPECT_FALSE(access->isCurrent());
    reportNetwork(true);
    EXPECT_TRUE(access->isCurrent());

    // Rejoining the loaded character renews it in place with a fresh access.
    games[0]->isLoaded = true;
    run(lobby().joinSelected());
    ASSERT_EQ(games.size(), 1u) << lobby().message();
    ASSERT_TRUE(games[0]->ferryAccess);
    EXPECT_NE(games[0]->ferryAccess, access);
    EXPECT_TRUE(games[0]->ferryAccess->isCurrent());

    closeLobby();
    EXPECT_FALSE(games[0]->ferryAccess->isCurrent());
}

TEST_F(LobbyFerryTest, TheRegionFerryGateNeedsAReplacementRegionTheForegroundAndTheNetwork)
{
    ASSERT_TRUE(games[0]->regionFerryClerk);
    EXPECT_FALSE(games[0]->regionFerryClerk()) << "Kanto travels by the durable ferry";

    createOnService("Radical", prylservices::ServiceGameRegion::kantoRadical);
    run(lobby().joinSelected());
    ASSERT_EQ(games.size(), 2u) << lobby().message();
    const auto gate = games[1]->regionFerryClerk;
    ASSERT_TRUE(gate);

    struct Row {
        bool active;
        bool online;
        bool offered;
    };
    for (const Row& row : { Row { true, true, true }, Row { false, true, false }, Row { true, false, false },
             Row { false, false, false }, Row { true, true, true } }) {
        SCOPED_TRACE(
            std::string("active ") + (row.active ? "yes" : "no") + ", online " + (row.online ? "yes" : "no"));
        lobby().setActive(row.active);
        reportNetwork(row.online);
        EXPECT_EQ(gate(), row.offered);
    }

    closeLobby();
    EXPECT_FALSE(gate());
}

TEST_F(LobbyFerryServerTest, AConfirmedTripThatFailsDropsTheUnjournaledDepartureAndDoesNotJoin)
{
    // The first row begins with the game shown.
    ASSERT_TRUE(lobby().showingPlayer());
    struct Row {
        const char* name;
        bool beginFails;
        std::vector<std::string> steps;
    };
    for (const Row& row : { Row { "begin refused", true, { "begin JOHTO" } },
             Row { "arrival not arrived", false, { "begin JOHTO", "arrive" } } }) {
        SCOPED_TRACE(row.name);
        ferry->steps->clear();
        departure->abandoned = 0;
        if (row.beginFails)
            departure->beginRefusal = "refused";
        else
            departure->beginRefusal.reset();
        ferry->arrivalState = "cancelled";
        auto id = presentReview();
        games[0]->holdsFerrySource = true;

        run(lobby().confirmFerryReview(id));

        EXPECT_EQ(lobby().message(), stepFailedText);
        EXPECT_EQ(*ferry->steps, row.steps);
        EXPECT_EQ(departure->abandoned, 1) << "nothing in the journal: the departure is dropped";
        EXPECT_FALSE(lobby().showingPlayer()) << "the lobby, not the held source, is shown";
        EXPECT_EQ(games.size(), 1u);
    }
}

// The durable ferry started from the harbour: the running game prepares the departure, and only a quote for
// the requested region is shown.
class LobbyFerryDepartureTest : public LobbyFerryServerTest {
protected:
    void SetUp() override
    {
        LobbyFerryServerTest::SetUp();
        library->add(Region(Region::johto).romSHA1());
        games[0]->ferryDeparture = departure;
        departure->quote = ServiceFerryQuoteReview { "johto", true, 300, true };
    }

    std::size_t preparations() const
    {
        return std::size_t(std::ranges::count_if(
            games[0]->calls, [](const std::string& call) { return call.starts_with("prepare ferry"); }));
    }

    using Region = prylservices::ServiceGameRegion;
};

TEST_F(LobbyFerryDepartureTest, AQuotedDepartureIsReviewedDeclinedAndThenConfirmedToItsDestination)
{
    const std::string johtoImage = Region(Region::johto).romSHA1();

    run(lobby().runFerryQA(Region::johto));

    ASSERT_EQ(lobby().message(), "");
    EXPECT_EQ(games[0]->calls.back(), "prepare ferry johto");
    ASSERT_TRUE(lobby().ferryReview());
    ASSERT_TRUE(lobby().pendingFerryReview());
    EXPECT_EQ(lobby().ferryReview()->quote.destination, "johto");
    EXPECT_EQ(lobby().ferryReview()->quote.fare, 300);
    const auto& pending = *lobby().pendingFerryReview();
    EXPECT_EQ(pending.id, lobby().ferryReview()->id);
    EXPECT_EQ(pending.profile, red.id);
    EXPECT_EQ(pending.player, games[0]);
    EXPECT_EQ(std::string(pending.destinationROM.begin(), pending.destinationROM.end()), johtoImage)
        << "the destination's own cartridge is kept for the begin";
    EXPECT_EQ(games[0]->ferryQAPhase, "review ferry trip");

    // A second departure while one is reviewed is refused and leaves the shown one alone.
    const auto shown = lobby().ferryReview()->id;
    run(lobby().runFerryQA(Region::hoenn));
    EXPECT_EQ(lobby().message(), stepFailedText);
    EXPECT_EQ(lobby().ferryReview()->id, shown);
    EXPECT_EQ(preparations(), 1u);

    // Declining gives the source back.
    run(lobby().cancelFerryReview(shown));
    EXPECT_EQ(departure->abandoned, 1);
    EXPECT_FALSE(lobby().ferryReview());
    EXPECT_EQ(games[0]->ferryQAPhase, "idle");

    run(lobby().runFerryQA(Region::johto));
    ASSERT_TRUE(lobby().ferryReview()) << lobby().message();
    games[0]->isLoaded = false;
    run(lobby().confirmFerryReview(lobby().ferryReview()->id));
    EXPECT_EQ(lobby().message(), "");
    EXPECT_EQ(*ferry->steps, (std::vector<std::string> { "begin " + johtoImage, "arrive" }));
    EXPECT_EQ(games.size(), 2u) << "the character joins again after its arrival";
}

TEST_F(LobbyFerryDepartureTest, AQuoteThatCannotBeReviewedForTheRequestedRegionIsDroppedUnsent)
{
    struct Row {
        const char* name;
        std::optional<ServiceFerryQuoteReview> quote;
    };
    for (const Row& row :
        { Row { "another destination", ServiceFerryQuoteReview { "hoenn", false, 0, true } },
            Row { "no quote held", std::nullopt } }) {
        SCOPED_TRACE(row.name);
        departure->abandoned = 0;
        departure->quote = row.quote;

        run(lobby().runFerryQA(Region::johto));

        EXPECT_EQ(lobby().message(), stepFailedText);
        EXPECT_EQ(departure->abandoned, 1);
        EXPECT_FALSE(lobby().ferryReview());
        EXPECT_FALSE(lobby().pendingFerryReview());
        EXPECT_TRUE(ferry->steps->empty());
    }
}

TEST_F(LobbyFerryDepartureTest, OnlyARetailRegionOtherThanTheCharactersIsPrepared)
{
    for (const Region destination :
        { Region(Region::kanto), Region(Region::kantoRadical), Region(Region::hoennInclement) }) {
        SCOPED_TRACE(destination.rawValue());
        run(lobby().runFerryQA(destination));
        EXPECT_EQ(lobby().message(), stepFailedText);
        EXPECT_FALSE(lobby().ferryReview());
    }
    EXPECT_EQ(preparations(), 0u);

    // A destination whose game is not in the library is not prepared either.
    run(lobby().runFerryQA(Region::hoenn));
    EXPECT_NE(lobby().message(), "");
    EXPECT_EQ(preparations(), 0u);

    run(lobby().resumeFerryQA());
    EXPECT_EQ(lobby().message(), stepFailedText);
    EXPECT_EQ(games.size(), 1u) << "a failed resume joins nothing";
}

// The notice the ferry's sheet shows over the game once the lobby is idle again; the sheet is closed after.
std::optional<std::string> ferryNoticeOverTheGame(QuorProfileLobbyModel& lobby)
{
    auto& sheet = QuorRegionFerryModel::shared();
    std::optional<std::string> notice;
    testsupport::waitUntil([&] {
        const auto& phase = sheet.phase();
        const auto* shown = phase ? std::get_if<QuorRegionFerryModel::Notice>(&*phase) : nullptr;
        if (shown && !lobby.busy())
            notice = shown->text;
        return notice.has_value();
    });
    sheet.setPhase(std::nullopt);
    return notice;
}

TEST_F(LobbyFerryTest, WithoutFerryTravelTheHarboursRetailPickIsRefusedOverTheGame)
{
    library->add(prylservices::ServiceGameRegion(prylservices::ServiceGameRegion::johto).romSHA1());
    games[0]->ferryDeparture = departure;
    ASSERT_TRUE(games[0]->durableFerryRoute);

    games[0]->durableFerryRoute(prylferry::FerryRegion::johto);

    EXPECT_EQ(ferryNoticeOverTheGame(lobby()), ferryrefusals::noFerryTravel);
    EXPECT_TRUE(lobby().showingPlayer());
    EXPECT_FALSE(lobby().ferryReview());
    EXPECT_THAT(games[0]->calls, ::testing::Not(::testing::Contains("prepare ferry johto")));
}

TEST_F(LobbyFerryDepartureTest, AHarbourPickThatCannotBePreparedIsRefusedOverTheGame)
{
    // Hoenn's game is not in the library.
    games[0]->durableFerryRoute(prylferry::FerryRegion::hoenn);
    const auto notice = ferryNoticeOverTheGame(lobby());
    ASSERT_TRUE(notice);
    EXPECT_EQ(*notice, lobby().message());
    EXPECT_NE(*notice, "");
    EXPECT_EQ(preparations(), 0u);
}

TEST_F(LobbyFerryDepartureTest, TheHarboursRetailPickStartsTheDurableFerryFlow)
{
    ASSERT_TRUE(games[0]->durableFerryRoute);
    games[0]->durableFerryRoute(prylferry::FerryRegion::johto);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !lobby().busy() && lobby().ferryReview(); }))
        << lobby().message();
    EXPECT_EQ(lobby().ferryReview()->quote.destination, "johto");

    closeLobby();
    games[0]->durableFerryRoute(prylferry::FerryRegion::johto);
    EXPECT_EQ(preparations(), 1u) << "a pick after the lobby is gone goes nowhere";
}

// The region ferry started from the harbour over the fake's "/v2/region-ferry": Radical plays the
// replacement Kanto, whose game the service holds a save of, with an empty party.
class LobbyRegionFerryStartTest : public LobbyFerryTest {
protected:
    void SetUp() override
    {
        LobbyFerryTest::SetUp();
        radical = createOnService("Radical", prylservices::ServiceGameRegion::kantoRadical);
        run(lobby().joinSelected());
        const auto saved = testsupport::travellerSave(prylruntime::GameSaveProfile::radicalRed(), {});
        fake.devices().saves.installVisit(lobby().login()->account, radical.id, radical.rom,
            QByteArray(reinterpret_cast<const char*>(saved.data()), qsizetype(saved.size())));
        ASSERT_EQ(games.size(), 2u) << lobby().message();
        traveller = games[1];
    }
    void TearDown() override { ferry().setPhase(std::nullopt); }

    static QuorRegionFerryModel& ferry() { return QuorRegionFerryModel::shared(); }

    std::optional<std::string> notice() const
    {
        const auto& phase = ferry().phase();
        const auto* shown = phase ? std::get_if<QuorRegionFerryModel::Notice>(&*phase) : nullptr;
        return shown ? std::optional(shown->text) : std::nullopt;
    }

    std::size_t regionFerryRequests() const
    {
        return std::size_t(std::ranges::count_if(
            fake.requests(), [](const auto& request) { return request.path.ends_with("/v2/region-ferry"); }));
    }

    prylservices::ServiceGameProfile radical;
    std::shared_ptr<RecordingGame> traveller;
};

TEST_F(LobbyRegionFerryStartTest, TheHarboursPickParksTheGameAndShowsTheServicesQuote)
{
    LoggedMessages logged(true);
    ASSERT_TRUE(traveller->regionFerryRoute);
    traveller->regionFerryRoute("hoenn-inclement");
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto& phase = ferry().phase();
        return phase && !std::holds_alternative<QuorRegionFerryModel::Progress>(*phase) && !lobby().busy();
    }));

    ASSERT_TRUE(std::holds_alternative<QuorRegionFerryReview>(*ferry().phase())) << notice().value_or("");
    const auto& review = std::get<QuorRegionFerryReview>(*ferry().phase());
    EXPECT_EQ(review.profile.id, radical.id);
    EXPECT_EQ(review.destination, "hoenn-inclement");
    EXPECT_EQ(review.quote.region, "kanto-radical");
    EXPECT_TRUE(review.quote.atPort);
    ASSERT_EQ(review.shownDestinations().size(), 1u);
    EXPECT_EQ(review.shownDestinations()[0].region, "hoenn-inclement");
    EXPECT_THAT(traveller->calls, ::testing::Contains("park"));
    EXPECT_FALSE(lobby().showingPlayer()) << "the lobby, not the parked game, is shown";
    EXPECT_EQ(regionFerryRequests(), 1u);
    // The log tells what the review offers.
    EXPECT_TRUE(loggedFerryLine(logged.take(),
        QStringLiteral("The region ferry reviews %1 at kanto-radical for hoenn-inclement (%2).")
            .arg(QString::fromStdString(radical.username),
                review.shownDestinations()[0].firstVisit ? QStringLiteral("a first visit")
                                                         : QStringLiteral("a return"))));

    // While the sheet shows, another pick changes nothing.
    run(lobby().startRegionFerry("johto-redux"));
    EXPECT_EQ(std::get<QuorRegionFerryReview>(*ferry().phase()).destination, "hoenn-inclement");
    EXPECT_EQ(regionFerryRequests(), 1u);
}

// A character whose newest save the service holds was made away from the harbour (Pallet Town's map) is
// reviewed there: the review gives the way to the harbour and no journey to board.
TEST_F(LobbyRegionFerryStartTest, AReviewAwayFromTheHarbourGivesDirectionsAndNoBoarding)
{
    const auto away = testsupport::travellerSave(
        prylruntime::GameSaveProfile::radicalRed(), { .counter = 2, .map = std::pair(3, 0) });
    fake.devices().saves.installVisit(lobby().login()->account, radical.id, radical.rom,
        QByteArray(reinterpret_cast<const char*>(away.data()), qsizetype(away.size())));
    traveller->regionFerryRoute("hoenn-inclement");
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto& phase = ferry().phase();
        return phase && !std::holds_alternative<QuorRegionFerryModel::Progress>(*phase) && !lobby().busy();
    }));
    ASSERT_TRUE(std::holds_alternative<QuorRegionFerryReview>(*ferry().phase())) << notice().value_or("");
    const auto review = std::get<QuorRegionFerryReview>(*ferry().phase());
    EXPECT_FALSE(review.quote.atPort);

    const QVariantMap screen = regionFerryReviewScreen(review);
    EXPECT_FALSE(screen.value("atPort").toBool());
    EXPECT_EQ(screen.value("directions").toString().toStdString(),
        "The ferry leaves from Vermilion Harbor. Stand next to the ferry attendant there, then talk to the "
        "Ferry Transport clerk.");
    const QVariantList destinations = screen.value("destinations").toList();
    ASSERT_FALSE(destinations.isEmpty());
    for (const QVariant& destination : destinations)
        EXPECT_FALSE(destination.toMap().value("canBoard").toBool())
            << destination.toMap().value("region").toString().toStdString();

    // Boarding anyway sends nothing.
    const auto asked = regionFerryRequests();
    run(lobby().boardRegionFerry(review, review.shownDestinations().at(0)));
    EXPECT_EQ(regionFerryRequests(), asked);
}

TEST_F(LobbyRegionFerryStartTest, AStartThatCannotParkOrReachTheServiceEndsInItsNotice)
{
    // A park the game refuses: its refusal is the lobby's message, and the game stays shown.
    traveller->refusal = "A save is still running.";
    run(lobby().startRegionFerry("hoenn-inclement"));
    ASSERT_TRUE(notice());
    EXPECT_NE(lobby().message(), "");
    EXPECT_EQ(*notice(), lobby().message());
    EXPECT_TRUE(lobby().showingPlayer());
    EXPECT_EQ(regionFerryRequests(), 0u);

    // Offline, the ferry's own network notice, whose cause the log names; nothing is sent.
    ferry().setPhase(std::nullopt);
    traveller->refusal.reset();
    reportNetwork(false);
    LoggedMessages logged(true);
    run(lobby().startRegionFerry("hoenn-inclement"));
    EXPECT_EQ(notice(),
        prylservices::ferry::RegionFerryError(prylservices::ferry::RegionFerryError::Case::network)
            .message());
    EXPECT_EQ(regionFerryRequests(), 0u);
    EXPECT_TRUE(loggedFerryLine(logged.take(),
        QStringLiteral(
            "The region ferry could not quote %1's journey: The region ferry could not be reached.")
            .arg(QString::fromStdString(radical.username))));
}

// A pick at the harbour that cannot sail says why over the game, and going back gives the game back as it
// was: nothing is joined, paused or parked; only a game the ferry put away is joined again.
TEST_F(LobbyRegionFerryStartTest, AHarbourRefusalSaysWhyAndGoingBackLeavesTheGameAsItWas)
{
    const auto joins = [&] { return std::ranges::count(accountActions(), std::string("join")); };
    const struct {
        const char* what;
        std::function<void()> pick;
        std::string told;
        std::vector<std::string> calls;
    } cases[] = {
        { "a retail harbour's pick of a region-ferry character",
            [&] { traveller->durableFerryRoute(prylferry::FerryRegion::johto); },
            ferryrefusals::otherFerry("Kanto"), { "close ferry ticket", "reconcile playback" } },
        { "a pick the game could not hand over",
            [&] { traveller->ferryRefused(ferryrefusals::handOverRefused); }, ferryrefusals::handOverRefused,
            { "reconcile playback" } },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        const auto joined = joins();
        const auto called = traveller->calls.size();
        item.pick();
        ASSERT_TRUE(testsupport::waitUntil([&] { return notice() && !lobby().busy(); }));
        EXPECT_EQ(*notice(), item.told);
        run(lobby().backToTheGame());
        EXPECT_FALSE(ferry().phase());
        EXPECT_TRUE(lobby().showingPlayer());
        EXPECT_EQ(lobby().player(), traveller);
        EXPECT_EQ(std::vector(traveller->calls.begin() + std::ptrdiff_t(called), traveller->calls.end()),
            item.calls);
        EXPECT_EQ(joins(), joined);
    }

    // Once the ferry parked the game, going back joins the character again.
    traveller->regionFerryRoute("hoenn-inclement");
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return ferry().phase() && std::holds_alternative<QuorRegionFerryReview>(*ferry().phase())
            && !lobby().busy();
    })) << notice().value_or("");
    ferry().setPhase(QuorRegionFerryModel::Notice { "The ferry could not sail." });
    const auto joined = joins();
    run(lobby().backToTheGame());
    EXPECT_FALSE(ferry().phase());
    EXPECT_EQ(joins(), joined + 1);
    EXPECT_EQ(games.size(), 3u) << lobby().message();
}

class LobbyRegionFerryStuckGameTest : public LobbyRegionFerryStartTest {
protected:
    // Boards a first visit to Hoenn, whose game spins in its very first frame, and goes back to the game
    // once the sheet tells what happened; the exit status tells which step failed (0: none).
    int boardAFirstVisitWhoseGameIsStuck()
    {
        using prylservices::ServiceGameRegion;
        const std::string hoenn = ServiceGameRegion(ServiceGameRegion::hoennInclement).romSHA1();
        library->add(hoenn);
        library->cartridges[hoenn]
            = veskcore::testcartridge::readImage(veskcore::spinningcartridge::firstFrameImagePath);
        traveller->regionFerryRoute("hoenn-inclement");
        const bool reviewed = testsupport::waitUntil([&] {
            return ferry().phase() && std::holds_alternative<QuorRegionFerryReview>(*ferry().phase())
                && !lobby().busy();
        });
        if (!reviewed)
            return 1;
        const auto review = std::get<QuorRegionFerryReview>(*ferry().phase());
        const auto destinations = review.shownDestinations();
        if (destinations.size() != 1 || !destinations[0].firstVisit)
            return 2;
        const auto asked = regionFerryRequests();
        testsupport::runTask(lobby().boardRegionFerry(review, destinations[0]), std::chrono::seconds(170));
        if (notice() != std::string(prylruntime::UnresponsiveGameError().what()))
            return 3;
        // Nothing travelled: no request followed the quote.
        if (lobby().busy() || regionFerryRequests() != asked)
            return 4;
        const auto joined = games.size();
        run(lobby().backToTheGame());
        if (ferry().phase() || games.size() != joined + 1 || !lobby().showingPlayer())
            return 5;
        return 0;
    }
};

// The stuck game's emulator thread is held until the process ends, so the case runs in a child of its own.
TEST_F(LobbyRegionFerryStuckGameTest, AFirstVisitWhoseGameStopsRespondingSaysSoAndTheLobbyGoesOn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(prylruntime::heldthreads::endProcess(boardAFirstVisitWhoseGameIsStuck()),
        ::testing::ExitedWithCode(0), "");
}

TEST_F(LobbyFerryTest, WithoutAJoinedGameTheRegionFerryDoesNotStart)
{
    run(lobby().returnToProfiles());
    ASSERT_FALSE(lobby().player()) << lobby().message();
    run(lobby().startRegionFerry("hoenn-inclement"));
    EXPECT_FALSE(QuorRegionFerryModel::shared().phase());
}

// Johto's game played by a stand-in image, so that a journey to Johto can be begun with its cartridge.
class JohtoStandIn {
public:
    JohtoStandIn() { Region::standIn(Region::johto, platform::sha1Hex(image)); }
    ~JohtoStandIn() { Region::standIn(Region::johto, original); }

    using Region = prylservices::ServiceGameRegion;
    const std::vector<std::uint8_t> image = std::vector<std::uint8_t>(4096, 'J');

private:
    std::string original = Region(Region::johto).romSHA1();
};

// A first visit starts a new game in the destination's game: one whose introduction no driver can play (the
// stand-in's) is refused at the review with words that say why, before anything is sent, and the review
// stays for the player to leave; a return visit continues a save and sails.
TEST_F(LobbyFerryServerTest, AFirstVisitWhoseNewGameCannotStartIsRefusedAtTheReview)
{
    const JohtoStandIn johto;
    const auto requests = fake.requests().size();
    const auto id = presentReview(nullptr, true);
    games[0]->isLoaded = false;

    run(lobby().confirmFerryReview(id));

    const auto refusal = QString::fromStdString(ferryrefusals::newGameUnavailable(
        prylservices::ServiceGameRegion(JohtoStandIn::Region::johto).title()));
    EXPECT_EQ(QString::fromStdString(lobby().message()), refusal);
    EXPECT_TRUE(lobby().ferryReview());
    EXPECT_TRUE(lobby().pendingFerryReview());
    EXPECT_EQ(games[0]->ferryQAPhase, "review ferry trip");
    EXPECT_TRUE(ferry->steps->empty());
    EXPECT_EQ(fake.requests().size(), requests);
    run(lobby().cancelFerryReview(id));
    EXPECT_EQ(departure->abandoned, 1);

    run(lobby().confirmFerryReview(presentReview(nullptr, false)));
    EXPECT_EQ(lobby().message(), "");
    EXPECT_EQ(*ferry->steps, (std::vector<std::string> { "begin JOHTO", "arrive" }));
}

// The lobby's own durable ferry over the fake: journeys begun on another device, adopted, arrived and
// recovered here.
class LobbyDurableFerryTest : public LobbyFerryTest {
protected:
    void SetUp() override
    {
        prepare(offersFerry, false);
        // Red's game was put away: nothing runs that the ferry would have to hold.
        games[0]->isLoaded = false;
    }

    // Red's journey to Johto, begun elsewhere (or journaled in `journal`, as this device's departure does);
    // the service reports Red travelling from then on.
    void beginElsewhere(std::shared_ptr<prylferry::FerryJournal> journal = nullptr)
    {
        const auto server = *lobby().server();
        auto access = lobby().ferryAccess(server, *lobby().login(), red);
        elsewhere = journal ? std::move(journal)
                            : std::make_shared<prylferry::FerryJournal>(folder() / "elsewhere",
                                prylferry::FerryJournalScope::make(server.origin,
                                    server.pathPrefix.value_or(""), lobby().login()->account, red.id));
        const auto quote = run(access->queryDeparture(prylferry::FerryRequest::make(
            access->account(), red.id, prylferry::FerryAction::quote, { { "destination", "johto" } })));
        elsewhere->retainQuote(quote);
        intent = *quote.result().member("intent");
        begin = prylferry::FerryRequest::begin(
            access->account(), red.id, intent, platform::freshIdentifier(), johto.image);
        EXPECT_TRUE(run(access->performDeparture(*begin, elsewhere, johto.image)).transfer());
        run(lobby().refreshAccountAvailability());
        EXPECT_EQ(lobby().selected()->state, prylservices::ServiceGameProfile::State::travelPending);
        red = *lobby().selected();
    }

    // Cancels that journey where it was begun.
    void cancelElsewhere()
    {
        auto access = lobby().ferryAccess(*lobby().server(), *lobby().login(), red);
        const auto cancel
            = prylferry::FerryRequest::make(access->account(), red.id, prylferry::FerryAction::cancel,
                { { "operation", platform::freshIdentifier() }, { "target_operation", *begin->operation() },
                    { "intent_digest", prylferry::FerryCodec::intentDigest(intent) } });
        EXPECT_EQ(run(access->performDeparture(cancel, elsewhere, std::nullopt)).state(), "cancelled");
    }

    std::shared_ptr<prylferry::FerryJournal> redJournal()
    {
        const auto& server = *lobby().server();
        return QuorProfileLobbyModel::ferryJournal(environment.applicationSupport, server.origin,
            server.pathPrefix.value_or(""), lobby().login()->account, red.id);
    }

    // The ferry requests the service received.
    std::size_t ferryRequests() const
    {
        return std::size_t(std::ranges::count_if(
            fake.requests(), [](const auto& request) { return request.path.ends_with("/v2/ferry"); }));
    }

    template <typename Error, typename T> std::optional<typename Error::Case> failureOf(QCoro::Task<T> task)
    {
        try {
            run(std::move(task));
        } catch (const Error& error) {
            return error.errorCase();
        }
        return std::nullopt;
    }

    JohtoStandIn johto;
    bool offersFerry = false;
    std::shared_ptr<prylferry::FerryJournal> elsewhere;
    prylferry::FerryValue intent;
    std::optional<prylferry::FerryRequest> begin;
};

class LobbyDurableFerryServerTest : public LobbyDurableFerryTest {
protected:
    LobbyDurableFerryServerTest() { offersFerry = true; }
};

TEST_F(LobbyDurableFerryServerTest, AnArrivalAdoptsTheJourneyTheServiceHoldsIntoAnEmptyJournalOnce)
{
    beginElsewhere();
    EXPECT_FALSE(redJournal()->hasUnresolvedJourney());
    const auto asked = ferryRequests();

    auto arrival = run(lobby().ferryArrivalCoordinator());
    ASSERT_TRUE(arrival);
    EXPECT_TRUE(redJournal()->hasUnresolvedJourney());
    EXPECT_EQ(ferryRequests(), asked + 2) << "its context and its status";

    // Adopted once: the next arrival works on the journal alone.
    arrival = run(lobby().ferryArrivalCoordinator());
    EXPECT_EQ(ferryRequests(), asked + 2);

    // Johto's game is not in the library, so the arrival cannot play it.
    fake.setFerryMode("recovery");
    EXPECT_EQ(failureOf<prylferry::FerryError>(arrival->resume()),
        prylferry::FerryError::Case::destinationFileRequired);
}

TEST_F(LobbyDurableFerryTest, AnAdoptionWhoseAnswersDoNotMatchTheCharacterWritesNothing)
{
    using Region = prylservices::ServiceGameRegion;
    struct Row {
        const char* name;
        Region destination;
        std::int64_t revisionStep;
    };
    beginElsewhere();
    for (const Row& row :
        { Row { "another destination", Region::hoenn, 0 }, Row { "another revision", Region::johto, 1 } }) {
        SCOPED_TRACE(row.name);
        auto moved = red;
        moved.travel->destination = row.destination;
        moved.regionRevision += row.revisionStep;
        lobby().setSelected(moved);

        EXPECT_EQ(failureOf<prylferry::FerryError>(lobby().ferryArrivalCoordinator()),
            prylferry::FerryError::Case::scopeChanged);
        EXPECT_FALSE(redJournal()->hasUnresolvedJourney());
    }
    lobby().setSelected(red);
    EXPECT_TRUE(run(lobby().ferryArrivalCoordinator()));
}

TEST_F(LobbyDurableFerryTest, AnArrivalNeedsTheRunningGameToBeTheHeldSourceAndARunThatGoesOn)
{
    beginElsewhere();
    const auto asked = ferryRequests();
    games[0]->isLoaded = true;
    EXPECT_EQ(failureOf<prylferry::FerryError>(lobby().ferryArrivalCoordinator()),
        prylferry::FerryError::Case::scopeChanged);

    auto ended = red;
    ended.nuzlockeFlag = true;
    ended.seedVersion = 1;
    ended.rulesVersion = 1;
    ended.runEndedFlag = true;
    games[0]->holdsFerrySource = true;
    lobby().setSelected(ended);
    EXPECT_EQ(failureOf<prylferry::FerryError>(lobby().ferryArrivalCoordinator()),
        prylferry::FerryError::Case::scopeChanged);
    EXPECT_EQ(ferryRequests(), asked) << "refused before asking the service";
    EXPECT_FALSE(redJournal()->hasUnresolvedJourney());

    lobby().setSelected(red);
    EXPECT_TRUE(run(lobby().ferryArrivalCoordinator()));
    EXPECT_TRUE(redJournal()->hasUnresolvedJourney());
}

TEST_F(LobbyDurableFerryTest, AnArrivalWithNoJourneyToFinishIsAConflict)
{
    EXPECT_EQ(failureOf<prylferry::FerryError>(lobby().ferryArrivalCoordinator()),
        prylferry::FerryError::Case::conflict);
    EXPECT_EQ(ferryRequests(), 0u);
}

TEST_F(LobbyDurableFerryTest, ARecoveryIsBuiltWithoutALoadedGameOnly)
{
    games[0]->isLoaded = true;
    EXPECT_EQ(failureOf<prylservices::ferry::ServiceFerrySourceError>(lobby().ferryRecoveryCoordinator()),
        prylservices::ferry::ServiceFerrySourceError::Case::unavailable);

    games[0]->isLoaded = false;
    auto idle = run(lobby().ferryRecoveryCoordinator());
    EXPECT_EQ(idle->state(), prylservices::ferry::ServiceFerryDepartureState::idle);

    beginElsewhere();
    run(lobby().ferryArrivalCoordinator());
    auto recovery = run(lobby().ferryRecoveryCoordinator());
    EXPECT_EQ(recovery->state(), prylservices::ferry::ServiceFerryDepartureState::recoveryRequired);
}

TEST_F(LobbyDurableFerryTest, AJoinAdoptsTheJourneyAndRefusesWhileTheServiceStillRunsIt)
{
    beginElsewhere();
    fake.setFerryMode("recovery");
    const auto joins = games.size();

    run(lobby().joinSelected());

    EXPECT_EQ(lobby().message(),
        "This character has a saved journey to finish. Choose Check Saved Travel before joining.");
    EXPECT_TRUE(redJournal()->hasUnresolvedJourney()) << "kept for the next join";
    EXPECT_EQ(games.size(), joins);
}

TEST_F(LobbyDurableFerryTest, CheckingSavedTravelAsksTheFerryAndRefreshesTheCharacter)
{
    // Not travelling: nothing is asked.
    run(lobby().checkPendingTravel());
    EXPECT_EQ(lobby().message(), "Connect to the internet to access your account.");

    beginElsewhere();
    const auto asked = ferryRequests();
    run(lobby().checkPendingTravel());
    EXPECT_EQ(lobby().message(),
        "Ferry recovery is not available on this server right now. Your journey and Pokémon remain saved.");
    EXPECT_EQ(ferryRequests(), asked);

    // Without ferry travel on this server the journey can only wait; the check journals nothing.
    fake.setFerryMode("recovery");
    const auto joins = games.size();
    run(lobby().checkPendingTravel());
    EXPECT_EQ(lobby().message(),
        "Your journey is saved and still pending. This build cannot complete native ferry arrival yet.");
    ASSERT_EQ(ferryRequests(), asked + 1);
    const auto asking = std::ranges::find_if(fake.requests().rbegin(), fake.requests().rend(),
        [](const auto& request) { return request.path.ends_with("/v2/ferry"); });
    const auto status = nlohmann::json::parse(asking->body);
    EXPECT_EQ(status.value("action", ""), "status");
    EXPECT_EQ(status.value("selector", nlohmann::json()),
        (nlohmann::json { { "transfer", red.travel->transfer } }));
    EXPECT_FALSE(redJournal()->hasUnresolvedJourney());
    EXPECT_EQ(games.size(), joins);
    EXPECT_EQ(lobby().selected()->state, prylservices::ServiceGameProfile::State::travelPending);

    // Cancelled meanwhile: the journey has ended, and the character is reloaded as it stands now.
    cancelElsewhere();
    run(lobby().checkPendingTravel());
    EXPECT_EQ(lobby().message(), "Travel status refreshed. Select Join Server when your character is ready.");
    ASSERT_TRUE(lobby().selected());
    EXPECT_EQ(lobby().selected()->id, red.id);
    EXPECT_NE(lobby().selected()->state, prylservices::ServiceGameProfile::State::travelPending);
}

TEST_F(LobbyDurableFerryServerTest, CheckingSavedTravelStillUnderWayJoinsTheCharacterToFinishItsArrival)
{
    beginElsewhere();
    fake.setFerryMode("recovery");

    run(lobby().checkPendingTravel());

    // The join adopted the journey and went on to the arrival, which the stand-in cartridge cannot play: the
    // journey is kept, and the lobby says how to finish it rather than only its general words.
    EXPECT_TRUE(redJournal()->hasUnresolvedJourney());
    EXPECT_EQ(lobby().message(), keptTravellingText);
    EXPECT_NE(lobby().message(),
        "Your journey is saved and still pending. This build cannot complete native ferry arrival yet.");
}

// A confirmed trip whose arrival fails once its journey reached the service keeps the journey for the next
// join, and lets the game the ferry held go at once, so that any character can be joined; the player is told
// how to finish the journey, and the cause is logged.
TEST_F(LobbyDurableFerryServerTest, AConfirmedTripWhoseArrivalFailsKeepsTheJourneyAndLetsTheHeldGameGo)
{
    beginElsewhere(redJournal());
    // A return to Johto, whose game is not in the library, so the arrival cannot play it.
    fake.setFerryMode("recovery");
    games[0]->isLoaded = true;
    games[0]->holdsFerrySource = true;
    const auto id = presentReview(nullptr, false);
    LoggedMessages logged;

    run(lobby().confirmFerryReview(id));

    EXPECT_EQ(*ferry->steps, (std::vector<std::string> { "begin JOHTO" }));
    EXPECT_TRUE(redJournal()->hasUnresolvedJourney()) << "kept for the next join";
    EXPECT_EQ(departure->abandoned, 0);
    EXPECT_THAT(games[0]->calls, ::testing::Contains("discard ferry source"));
    EXPECT_FALSE(games[0]->holdsFerrySource);
    EXPECT_FALSE(lobby().showingPlayer());
    ASSERT_TRUE(lobby().selected());
    EXPECT_EQ(lobby().selected()->state, prylservices::ServiceGameProfile::State::travelPending);
    EXPECT_EQ(lobby().message(), keptTravellingText);
    const auto messages = logged.take();
    EXPECT_TRUE(std::ranges::any_of(messages, [](const QString& message) {
        return message.startsWith("The confirmed ferry journey failed:");
    })) << messages.join(QStringLiteral("\n")).toStdString();
    EXPECT_FALSE(lobby().busy());
}

class FerryJournalFolderTest : public testsupport::TemporaryFolderTest { };

TEST_F(FerryJournalFolderTest, EachScopeHasItsOwnOwnerOnlyFolderNamedByItsDigest)
{
    const auto support = folder() / "support";
    const auto journal = QuorProfileLobbyModel::ferryJournal(support, "https://o", "", "a", "c");
    // SHA-256 of {"account":"a","origin":"https://o","pathPrefix":"","profile":"c"}.
    EXPECT_EQ(journal->root(),
        support / "Tellurim" / "FerryDepartures"
            / "8273b7648820dca99968913747603f5ed9bd7b5f4d8d10955e790cd460902e34");
    EXPECT_EQ(journal->scope(), prylferry::FerryJournalScope::make("https://o", "", "a", "c"));
    for (const auto& made : { support, support / "Tellurim", support / "Tellurim" / "FerryDepartures" }) {
        SCOPED_TRACE(made.string());
        ASSERT_TRUE(std::filesystem::is_directory(made));
        EXPECT_EQ(std::filesystem::status(made).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
    }
    EXPECT_FALSE(std::filesystem::exists(journal->root())) << "the journal makes its own folder";

    EXPECT_EQ(
        QuorProfileLobbyModel::ferryJournal(support, "https://o", "", "a", "c")->root(), journal->root());
    EXPECT_NE(
        QuorProfileLobbyModel::ferryJournal(support, "https://o", "", "a", "d")->root(), journal->root());
    EXPECT_NE(QuorProfileLobbyModel::ferryJournal(support, "https://o", "/quor", "a", "c")->root(),
        journal->root());
}

TEST_F(FerryJournalFolderTest, ARefusedScopeMakesNoFolder)
{
    struct Refused {
        const char* origin;
        const char* pathPrefix;
        const char* account;
        const char* profile;
    };
    const auto support = folder() / "support";
    for (const Refused& refused :
        { Refused { "http://o", "", "a", "c" }, Refused { "https://o", "quor", "a", "c" },
            Refused { "https://o", "", "a@b", "c" }, Refused { "https://o", "", "a", "" } }) {
        SCOPED_TRACE(std::string(refused.origin) + " " + refused.pathPrefix + " " + refused.account + " "
            + refused.profile);
        try {
            QuorProfileLobbyModel::ferryJournal(
                support, refused.origin, refused.pathPrefix, refused.account, refused.profile);
            ADD_FAILURE() << "accepted";
        } catch (const prylferry::FerryError& error) {
            EXPECT_EQ(error.errorCase(), prylferry::FerryError::Case::invalidRequest);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(support));
}

} // namespace
} // namespace quorhost::testing
