// The durable ferry in the app, as a player takes it: a character of Kanto (the world cartridge standing in
// for its game, with a harbour of the tests' build) walks to the harbour's ticket and opens it with A; picks
// Johto (the cartridge's second region build, with a harbour of its own), reviews the trip and continues,
// and once the destination's game was played to its save and the journey arrived, joins in Johto; from
// Johto's harbour it sails back to Kanto. The same journeys, there and back, with the app killed at each
// step its ferry journal takes end in exactly one region.

#include "QuorHost/tests/twoapps/FerryServiceOptions.hpp"
#include "QuorHost/tests/twoapps/TwoPlayersFixture.hpp"

#include "PrylFerry/FerryJournalRecords.hpp"
#include "PrylTrade/tests/RecordFixtures.hpp"
#include "QuorHost/ferry/FerryRefusals.hpp"
#include "QuorHost/tests/RegionStandIn.hpp"
#include "QuorHost/tests/WorldCartridgeSave.hpp"
#include "QuorHost/tests/worldapp/JournaledStepKill.hpp"

#include <QFile>

#include <map>

namespace quorhost::twoapps {
namespace {

namespace game = veskcore::worldcartridge;
namespace build = worldtestbuild;

// Whether every ferry journal the app keeps holds no journey under way: none journaled, or the one journaled
// retired.
bool ferryJournalsSettled(const PlayerMachine& player)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(player.dataFolder(), error)) {
        if (entry.path().filename() != "journal.json"
            || entry.path().parent_path().parent_path().filename() != "FerryDepartures")
            continue;
        QFile file(QString::fromStdString(entry.path().string()));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const auto bytes = file.readAll();
        try {
            const auto journal = prylferry::FerryJournalSnapshot::fromEnvelope(std::span(
                reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
            if (!journal.retirement && (!journal.entries.empty() || journal.adoption))
                return false;
        } catch (const std::exception&) {
            return false;
        }
    }
    return true;
}

// The Pokémon a save of the world cartridge holds, each known by its personality and original trainer (the
// first eight bytes of its record): the party's slot by slot, then the PC's box by box.
struct Held {
    std::vector<std::uint64_t> party;
    std::vector<std::uint64_t> boxes;

    bool operator==(const Held&) const = default;
};

std::uint64_t individualOf(std::span<const std::uint8_t> record)
{
    std::uint64_t individual = 0;
    for (std::size_t at = 0; at < 8; ++at)
        individual |= std::uint64_t(record[at]) << (8 * at);
    return individual;
}

// What the save the app keeps of the game `romSHA1` holds; nothing while it keeps none.
Held heldIn(const PlayerMachine& app, const std::string& romSHA1)
{
    Held held;
    const auto image = app.savedImage(romSHA1);
    if (!image)
        return held;
    for (const auto& record : savedParty(*image))
        held.party.push_back(individualOf(record.bytes()));
    // The PC: sections 5 to 13, the current box's number first, then the boxes' slots of 80 bytes.
    const auto validated = worldprofile::saveProfile().validate(*image);
    std::vector<std::uint8_t> storage;
    for (int section = 5; section <= 13; ++section) {
        const auto payload = validated.logicalPayload(
            section, 0, worldprofile::saveProfile().payloadLengths()[std::size_t(section)]);
        storage.insert(storage.end(), payload.begin(), payload.end());
    }
    constexpr std::size_t slotBytes = 80;
    for (std::size_t at = 4; at + slotBytes <= 4 + 14 * 30 * slotBytes; at += slotBytes) {
        const std::span slot(storage.data() + at, slotBytes);
        if (std::ranges::any_of(slot, [](std::uint8_t byte) { return byte != 0; }))
            held.boxes.push_back(individualOf(slot));
    }
    return held;
}

// A journey of a traveller who played its destination before, by the region it sets out from.
struct Voyage {
    prylservices::ServiceGameRegion home;
    prylservices::ServiceGameRegion destination;
    // How the kill tests name it.
    const char* name;
};
const Voyage toJohto { build::durableRegion, build::durableFerryRegion, "toJohto" };
const Voyage backToKanto { build::durableFerryRegion, build::durableRegion, "backToKanto" };

// The cartridge that stands in for the durable ferry's region `region`, and the group and number of its map.
const std::string& romOf(prylservices::ServiceGameRegion region)
{
    return region == build::durableRegion ? worldprofile::romSHA1() : worldprofile::secondregion::romSHA1();
}
std::pair<std::int64_t, std::int64_t> mapIn(prylservices::ServiceGameRegion region)
{
    return region == build::durableRegion
        ? std::pair(game::mapGroup, game::mapNum)
        : std::pair(game::secondregion::mapGroup, game::secondregion::mapNum);
}

// That map as the fake's presence rooms are told it.
QString mapOf(prylservices::ServiceGameRegion region)
{
    const auto [group, number] = mapIn(region);
    return QStringLiteral("%1.%2").arg(group).arg(number);
}

class FerryHarbourTest : public TwoPlayersTest {
protected:
    // With the further options of the service fake's command line.
    explicit FerryHarbourTest(const QStringList& serviceOptions = {})
        : TwoPlayersTest(durableFerryOptions() + serviceOptions)
    {
        traveller.settings = { { QString::fromLatin1(build::durableFerryVariable), QStringLiteral("1") } };
    }

    // The test's own service client reads Kanto's and Johto's characters as the fake and the app do.
    const quorhost::testing::RegionStandIn kanto { build::durableRegion, worldprofile::romSHA1() };
    const quorhost::testing::RegionStandIn johto { build::durableFerryRegion,
        worldprofile::secondregion::romSHA1() };
    Player& traveller = players[0];

    // Makes the account and its character of Kanto, which the lobby does not offer, starts the app, signs in,
    // joins the character, picks the partners and saves, as a player does.
    void joinInKanto(ServiceAccounts& accounts) { joinIn(accounts, build::durableRegion); }

    // The same with a character of `region`, whose game the world cartridge stands in for.
    void joinIn(ServiceAccounts& accounts, prylservices::ServiceGameRegion region)
    {
        accounts.create(traveller.login, password);
        traveller.id = accounts.createCharacter(traveller.login, traveller.username, region).id;
        traveller.machine = std::make_unique<PlayerMachine>(
            folder() / traveller.login, *service.profile(), traveller.settings);
        ASSERT_NO_FATAL_FAILURE(joinAndSave(traveller));
    }

    // Walks west to the tile before the harbour's ticket on the map `map` (Kanto's unless told), facing it,
    // and opens the ticket's menu with A.
    void walkToTheTicket(const QString& map = mapOf(build::durableRegion))
    {
        auto& app = *traveller.machine;
        for (const auto* key : { "Left", "Left" })
            ASSERT_TRUE(app.hold(QString::fromLatin1(key))) << app.errors().toStdString();
        ASSERT_TRUE(toldStanding(traveller.id,
            static_cast<int>(build::harbourTicketX + 1 + game::objectCoordinateOffset),
            static_cast<int>(build::harbourTicketY + game::objectCoordinateOffset), west, map));
        app.keepScreenshot(QStringLiteral("ferry-2-at-the-ticket"));
        ASSERT_TRUE(meetWithA(app, "ticketPresses"));
        ASSERT_TRUE(menuTitled(app, QStringLiteral("Ferry Transport"))) << app.errors().toStdString();
        app.keepScreenshot(QStringLiteral("ferry-3-ticket-menu"));
    }

    // Opens the harbour's ticket, picks Johto, reviews the trip and continues.
    void boardForJohto() { board(mapOf(build::durableRegion), build::durableFerryRegion); }

    // The same at Johto's harbour, for Kanto.
    void boardForKanto() { board(mapOf(build::durableFerryRegion), build::durableRegion); }

    // Opens the ticket of the harbour on `map`, picks `destination`, reviews the trip and continues.
    void board(const QString& map, prylservices::ServiceGameRegion destination)
    {
        auto& app = *traveller.machine;
        ASSERT_NO_FATAL_FAILURE(walkToTheTicket(map));
        ASSERT_TRUE(app.chooseInMenu(QStringLiteral("transport"))) << app.errors().toStdString();
        ASSERT_TRUE(app.chooseInMenu(QString::fromStdString(destination.rawValue())))
            << app.errors().toStdString();
        ASSERT_TRUE(waitFor([&] { return app.locate(QStringLiteral("ferryContinueButton")).has_value(); }))
            << "no review; the lobby says " << lobbyMessage(app) << "; " << app.errors().toStdString();
        app.keepScreenshot(QStringLiteral("ferry-4-review"));
        ASSERT_TRUE(app.click(QStringLiteral("ferryContinueButton"))) << app.errors().toStdString();
    }

    // What the lobby tells the player, read once the player went back to it, for a failure to say what went
    // wrong.
    static std::string lobbyMessage(PlayerMachine& app)
    {
        app.keepScreenshot(QStringLiteral("ferry-failed"));
        if (app.locate(QStringLiteral("profileHomeButton")))
            app.click(QStringLiteral("profileHomeButton"));
        std::optional<QStringList> told;
        waitFor(
            [&] { return (told = app.drawnTexts(QStringLiteral("profile-service-message"))).has_value(); },
            std::chrono::seconds(20));
        return told ? told->join(QStringLiteral(" ")).toStdString() : std::string("nothing");
    }

    // Waits, once the journey began, until the service moved the character to Johto (or `region`) and the app
    // shows its game there.
    void waitUntilArrived(
        ServiceAccounts& accounts, prylservices::ServiceGameRegion region = build::durableFerryRegion)
    {
        auto& app = *traveller.machine;
        ASSERT_TRUE(waitFor([&] { return regionOf(accounts) == region.rawValue(); }, 2 * deadline))
            << "the service keeps the character in " << regionOf(accounts) << "; the lobby says "
            << lobbyMessage(app) << "; " << app.errors().toStdString();
        ASSERT_TRUE(showsTheGame(app))
            << "the lobby says " << lobbyMessage(app) << "; " << app.errors().toStdString();
    }

    // The character plays in Johto (or `region`) after `journeys` journeys: the service moved it with the
    // last, which arrived, the window shows the game with nothing over it, and the ferry journal is settled.
    void expectJourneyArrived(ServiceAccounts& accounts,
        prylservices::ServiceGameRegion region = build::durableFerryRegion, std::size_t journeys = 1)
    {
        auto& app = *traveller.machine;
        EXPECT_TRUE(waitFor([&] { return regionOf(accounts) == region.rawValue(); }))
            << "the service keeps the character in " << regionOf(accounts);
        const auto taken = ferryJourneysOf(service, traveller.id);
        ASSERT_EQ(taken.size(), journeys);
        for (const auto& journey : taken) {
            const auto& arrival = journey.at("arrival");
            EXPECT_EQ(arrival.is_object() ? arrival.value("state", "") : "", "arrived");
            EXPECT_FALSE(journey.at("cancelled").get<bool>());
        }
        EXPECT_TRUE(showsTheGame(app)) << app.errors().toStdString();
        EXPECT_TRUE(waitFor([&] { return ferryJournalsSettled(app); }))
            << "the ferry journal keeps a journey";
    }

    // The character's region as the service holds it; empty while it could not be read.
    std::string regionOf(ServiceAccounts& accounts)
    {
        const auto found = character(accounts, traveller.login, traveller.username);
        return found ? found->region.rawValue() : std::string();
    }
};

// The file of the save of `region`'s game of a traveller who played there before: the world cartridge's
// trainer on that game's map with a Squirtle and a Charmander, whose place the journey's party takes.
QString earlierSave(prylservices::ServiceGameRegion region)
{
    namespace records = pryltrade::fixtures;
    static const testsupport::TemporaryFolder folder;
    constexpr std::uint8_t trainer[] { 0xBB, 0xCD, 0xC2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0x39, 0x30, 0x31,
        0xD4 }; // "ASH", gender 0, game::trainerId
    std::vector<pryltrade::PartyMon> party;
    for (const auto& member : { game::squirtle, game::charmander }) {
        records::MonFields fields;
        fields.species = static_cast<std::uint16_t>(member.species);
        fields.otId = game::trainerId;
        fields.personality = 0x52000000u + fields.species;
        party.push_back(records::encryptedMon(fields));
    }
    const auto [group, number] = mapIn(region);
    const auto image = quorhosttests::worldCartridgeSave(1, 0, trainer, party, group, number);
    const auto path = folder.path() / (region.rawValue() + ".sav");
    QFile out(QString::fromStdString(path.string()));
    if (!out.open(QIODevice::WriteOnly)
        || out.write(reinterpret_cast<const char*>(image.data()), qint64(image.size()))
            != qint64(image.size()))
        throw std::runtime_error("could not write " + path.string());
    return QString::fromStdString(path.string());
}

// A character that played its destination before travels back there: one of Kanto to Johto unless told.
class FerryJourneyTest : public FerryHarbourTest {
protected:
    explicit FerryJourneyTest(const Voyage& voyage = toJohto)
        : FerryHarbourTest({ QStringLiteral("--visited"),
            QString::fromStdString(voyage.destination.rawValue()), earlierSave(voyage.destination) })
        , voyage(voyage)
    {
    }

    const Voyage& voyage;

    // Opens the ticket of the home region's harbour, picks the destination, reviews the trip and continues.
    void boardForTheDestination() { board(mapOf(voyage.home), voyage.destination); }

    // The party the traveller keeps, as the game holds it by species.
    const std::vector<std::int64_t> party { game::pikachu.species, game::bulbasaur.species };

    // Starts the app again after it was killed and joins the character: signs in, picks it, checks its saved
    // travel when the lobby offers only that, and joins when it offers that, until the game shows. Whether
    // the lobby offered the check.
    bool joinAgain()
    {
        auto& app = *traveller.machine;
        bool checked = false;
        [&] { ASSERT_NO_FATAL_FAILURE(startAgainAndPick(traveller, traveller.settings)); }();
        if (::testing::Test::HasFatalFailure())
            return checked;
        const auto offers = [&](const QString& name) {
            const auto item = app.locate(name);
            return item && item->enabled;
        };
        for (const QDeadlineTimer joining(2 * deadline); !joining.hasExpired();) {
            if (offers(QStringLiteral("checkSavedTravelButton"))) {
                checked = true;
                app.click(QStringLiteral("checkSavedTravelButton"));
            } else if (offers(QStringLiteral("join-game-profile"))) {
                app.click(QStringLiteral("join-game-profile"));
            }
            if (waitFor([&] { return gamePicture(app).has_value(); }, std::chrono::seconds(10)))
                return checked;
        }
        ADD_FAILURE() << "the character did not join again; the lobby says " << lobbyMessage(app) << "; "
                      << app.errors().toStdString();
        return checked;
    }

    // The character arrived in its destination and plays there with its party: the journey arrived and the
    // destination's save holds the party the home region's held.
    void expectArrived(ServiceAccounts& accounts)
    {
        expectJourneyArrived(accounts, voyage.destination);
        EXPECT_TRUE(holdsTheParty(romOf(voyage.destination))) << traveller.machine->errors().toStdString();
    }

    // Whether the app keeps a save of the game `romSHA1` that holds the party, in time.
    ::testing::AssertionResult holdsTheParty(const std::string& romSHA1)
    {
        std::vector<std::int64_t> saved;
        if (waitFor([&] {
                const auto image = traveller.machine->savedImage(romSHA1);
                saved = image ? savedSpecies(*image) : std::vector<std::int64_t> {};
                return saved == party;
            }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the game's save holds " << ::testing::PrintToString(saved);
    }
};

// A at the ticket opens the destination menu over the held game, which offers the other regions with the
// durable ferry, Kanto shown as the current one, and its exit gives the game back.
TEST_F(FerryHarbourTest, AtTheHarboursTicketAOpensTheFerryMenuWithTheOtherRegions)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ServiceAccounts accounts(*service.profile());
    ASSERT_NO_FATAL_FAILURE(joinInKanto(accounts));
    auto& app = *traveller.machine;
    ASSERT_NO_FATAL_FAILURE(walkToTheTicket());
    ASSERT_TRUE(app.chooseInMenu(QStringLiteral("transport"))) << app.errors().toStdString();
    const auto offered = [](const PlayerMachine::Menu& menu) {
        std::map<QString, bool> rows;
        for (const auto& row : menu.rows)
            rows[row.id] = row.enabled;
        return rows
            == std::map<QString, bool> { { QStringLiteral("kanto"), false },
                   { QStringLiteral("johto"), true }, { QStringLiteral("hoenn"), true },
                   { QStringLiteral("exit"), true } };
    };
    ASSERT_TRUE(menuShows(app, offered, "Johto and Hoenn offered, Kanto current"))
        << app.errors().toStdString();
    // The list opens with the cursor on the first destination, past the current region.
    const auto opened = app.menu();
    ASSERT_TRUE(opened);
    ASSERT_GE(opened->highlighted, 0) << "no cursor";
    EXPECT_EQ(opened->rows.at(static_cast<std::size_t>(opened->highlighted)).id, QStringLiteral("johto"));
    app.keepScreenshot(QStringLiteral("ferry-4-destinations"));
    ASSERT_TRUE(app.chooseInMenu(QStringLiteral("exit"))) << app.errors().toStdString();
    EXPECT_TRUE(waitFor([&] { return !app.menu().has_value(); })) << "the menu stayed open";
    // The game takes keys again, and none the menu took (the A that opened it): the player turns east and
    // then holds nothing.
    ASSERT_TRUE(app.hold(QStringLiteral("Right"))) << app.errors().toStdString();
    EXPECT_TRUE(
        toldStanding(traveller.id, static_cast<int>(build::harbourTicketX + 1 + game::objectCoordinateOffset),
            static_cast<int>(build::harbourTicketY + game::objectCoordinateOffset), east));
    EXPECT_EQ(app.gameMemory(game::keysAddress, 4), std::optional<std::uint32_t>(0));
}

// The README's ferry section, step by step: the fake started as it says (its replacement regions not open,
// so that the lobby offers Classic Kanto, and no earlier save of any other region), a new account and a
// Classic Kanto character made in the lobby, joined, its introduction ended and saved.
class ReadmeFerryTest : public FerryHarbourTest {
protected:
    ReadmeFerryTest()
        : FerryHarbourTest({ QStringLiteral("--classic-regions") })
    {
    }

    void joinANewCharacter(ServiceAccounts& accounts)
    {
        accounts.create(traveller.login, password);
        traveller.machine = std::make_unique<PlayerMachine>(
            folder() / traveller.login, *service.profile(), traveller.settings);
        auto& app = *traveller.machine;
        ASSERT_FALSE(app.window().isEmpty()) << app.errors().toStdString();
        signIn(app, traveller.login);
        ASSERT_NO_FATAL_FAILURE(createCharacter(app, traveller.username, build::durableRegion));
        const auto created = character(accounts, traveller.login, traveller.username);
        app.keepScreenshot(QStringLiteral("readme-ferry-created"));
        ASSERT_TRUE(created) << app.errors().toStdString();
        EXPECT_EQ(created->region, build::durableRegion);
        traveller.id = created->id;
        ASSERT_TRUE(app.click(QStringLiteral("join-game-profile"))) << app.errors().toStdString();
        ASSERT_TRUE(showsTheGame(app)) << app.errors().toStdString();
        ASSERT_TRUE(app.hold(QString::fromLatin1(traveller.partnerKey))) << app.errors().toStdString();
        ASSERT_TRUE(saveInTheGame(app)) << app.errors().toStdString();
    }
};

TEST_F(ReadmeFerryTest, AClassicKantoCharacterMadeInTheLobbyOpensTheHarboursTicket)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ServiceAccounts accounts(*service.profile());
    ASSERT_NO_FATAL_FAILURE(joinANewCharacter(accounts));
    ASSERT_NO_FATAL_FAILURE(walkToTheTicket());
}

// Johto, which the character never played: Ticket, FERRY TRANSPORT, Johto and Continue start a new game in
// Johto's game, played through its own introduction to its first save, and the character arrives and plays
// there with the new game's own partners, the party it brought in the PC. From Johto's harbour it sails back
// to Kanto, which resumes its saved story with the party that left Johto, and the PC with it: every
// Pokémon the character caught is in Kanto's game once, none in two places, none lost.
TEST_F(ReadmeFerryTest, AClassicKantoCharacterSailsToJohtoOnItsFirstVisitAndBackToKanto)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ServiceAccounts accounts(*service.profile());
    ASSERT_NO_FATAL_FAILURE(joinANewCharacter(accounts));
    auto& app = *traveller.machine;
    const auto kanto = heldIn(app, worldprofile::romSHA1());
    ASSERT_EQ(kanto.party.size(), 2u);
    ASSERT_TRUE(kanto.boxes.empty());

    ASSERT_NO_FATAL_FAILURE(boardForJohto());
    ASSERT_NO_FATAL_FAILURE(waitUntilArrived(accounts));
    app.keepScreenshot(QStringLiteral("readme-ferry-joined-johto"));
    expectJourneyArrived(accounts);
    const auto johto = heldIn(app, worldprofile::secondregion::romSHA1());
    EXPECT_EQ(johto.boxes, kanto.party) << "the party did not move into the PC";
    ASSERT_EQ(johto.party.size(), 2u) << "Johto's new game holds no partners of its own";
    for (const auto individual : johto.party)
        EXPECT_EQ(std::ranges::count(kanto.party, individual), 0);

    ASSERT_NO_FATAL_FAILURE(boardForKanto());
    ASSERT_NO_FATAL_FAILURE(waitUntilArrived(accounts, build::durableRegion));
    app.keepScreenshot(QStringLiteral("readme-ferry-back-in-kanto"));
    expectJourneyArrived(accounts, build::durableRegion, 2);
    std::optional<Held> back;
    EXPECT_TRUE(waitFor([&] { return (back = heldIn(app, worldprofile::romSHA1())) == johto; }))
        << "Kanto's game holds "
        << ::testing::PrintToString(back ? back->party : std::vector<std::uint64_t> {})
        << " in its party and "
        << ::testing::PrintToString(back ? back->boxes : std::vector<std::uint64_t> {}) << " in its PC";
    // The log follows both journeys: each review, its beginning and its arrival.
    const auto log = app.log();
    const auto journey = [&](const char* region) {
        return QStringLiteral("the journey of %1 to %2")
            .arg(QString::fromStdString(traveller.username), QString::fromLatin1(region));
    };
    for (const auto& line : { QStringLiteral("The ferry reviews %1, a first visit.").arg(journey("johto")),
             QStringLiteral("The ferry begins %1.").arg(journey("johto")),
             QStringLiteral("The ferry arrived: %1 ended.").arg(journey("johto")),
             QStringLiteral("The ferry reviews %1, a return.").arg(journey("kanto")),
             QStringLiteral("The ferry begins %1.").arg(journey("kanto")),
             QStringLiteral("The ferry arrived: %1 ended.").arg(journey("kanto")) })
        EXPECT_TRUE(log.contains(QStringLiteral("tellurim.ferry: ") + line)) << line.toStdString();
}

// Radical Red's Kanto, which the tests' build plays on the same cartridge, meets the durable ferry's harbour:
// picking Johto there closes the ticket and says why its character cannot sail from it, before anything is
// sent, and "Back to the game" gives the game back as it was.
TEST_F(FerryHarbourTest, ARadicalKantoCharacterIsToldWhyTheHarbourCannotTakeItAndGoesBackToItsGame)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ServiceAccounts accounts(*service.profile());
    ASSERT_NO_FATAL_FAILURE(joinIn(accounts, build::region));
    auto& app = *traveller.machine;
    ASSERT_NO_FATAL_FAILURE(walkToTheTicket());
    ASSERT_TRUE(app.chooseInMenu(QStringLiteral("transport"))) << app.errors().toStdString();
    ASSERT_TRUE(app.chooseInMenu(QString::fromStdString(build::durableFerryRegion.rawValue())))
        << app.errors().toStdString();
    std::optional<QStringList> told;
    ASSERT_TRUE(waitFor([&] {
        return (told = app.drawnTexts(QStringLiteral("region-ferry-notice"))).has_value();
    })) << app.errors().toStdString();
    EXPECT_EQ(
        told->join(QStringLiteral(" ")).toStdString(), ferryrefusals::otherFerry(build::region.title()));
    app.keepScreenshot(QStringLiteral("ferry-refused"));
    ASSERT_TRUE(app.click(QStringLiteral("region-ferry-back"))) << app.errors().toStdString();
    EXPECT_TRUE(waitFor([&] { return !app.locate(QStringLiteral("region-ferry-notice")).has_value(); }))
        << "the notice stayed up";
    EXPECT_TRUE(showsTheGame(app)) << app.errors().toStdString();
    ASSERT_TRUE(app.hold(QStringLiteral("Right"))) << app.errors().toStdString();
    EXPECT_TRUE(
        toldStanding(traveller.id, static_cast<int>(build::harbourTicketX + 1 + game::objectCoordinateOffset),
            static_cast<int>(build::harbourTicketY + game::objectCoordinateOffset), east));
    EXPECT_TRUE(ferryJourneysOf(service, traveller.id).empty());
}

// The journey as a player takes it: the lobby shows it while the destination's game is played to its save,
// then joins Johto's game with the party Kanto's save held.
TEST_F(FerryJourneyTest, AKantoCharacterBoardsAtTheHarbourAndJoinsInJohtoWithItsParty)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ServiceAccounts accounts(*service.profile());
    ASSERT_NO_FATAL_FAILURE(joinInKanto(accounts));
    ASSERT_NO_FATAL_FAILURE(boardForJohto());
    auto& app = *traveller.machine;
    EXPECT_TRUE(waitFor([&] { return !app.locate(QStringLiteral("gameDisplay")).has_value(); }))
        << "the game stayed on screen";
    app.keepScreenshot(QStringLiteral("ferry-5-arriving"));
    ASSERT_NO_FATAL_FAILURE(waitUntilArrived(accounts));
    app.keepScreenshot(QStringLiteral("ferry-6-joined-johto"));
    expectArrived(accounts);
}

// A step the ferry journal takes, as the tests' build names it (JournaledStepKill.hpp), and whether the
// service holds the journey under way once the app died there, so that the lobby offers only the check of
// the saved travel.
struct FerryKillPoint {
    const char* step;
    bool travelling;
};

// Every step the journal of a return journey takes, in order.
const FerryKillPoint ferryKillPoints[] = {
    { "ferry quote", false },
    { "ferry begin", false },
    { "ferry begin answered", true },
    { "ferry arrive", true },
    { "ferry arrive answered", false },
    { "ferry retired", false },
};

// A journey killed at one of its steps. Every run kills at one (the others only when
// TELLURIM_FERRY_ALL_KILL_POINTS is 1): Kanto to Johto once its arrive is journaled and not yet answered,
// where the character could end in two regions at once.
struct FerryKill {
    const Voyage* voyage;
    FerryKillPoint point;

    bool everyRun() const { return voyage == &toJohto && point.step == std::string_view("ferry arrive"); }
};

std::vector<FerryKill> ferryKills()
{
    std::vector<FerryKill> kills;
    for (const auto* voyage : { &toJohto, &backToKanto })
        for (const auto& point : ferryKillPoints)
            kills.push_back({ voyage, point });
    return kills;
}

void PrintTo(const FerryKill& kill, std::ostream* out)
{
    *out << kill.voyage->name << " at " << kill.point.step;
}

bool allFerryKillPoints()
{
    const char* all = std::getenv("TELLURIM_FERRY_ALL_KILL_POINTS");
    return all && std::string_view(all) == "1";
}

class FerryKillTest : public FerryJourneyTest, public ::testing::WithParamInterface<FerryKill> {
protected:
    FerryKillTest()
        : FerryJourneyTest(*GetParam().voyage)
    {
    }
};

// Killed at a journaled step and started again, the app finishes or undoes the journey when the character
// joins: it ends in exactly one region with one copy of its party, the fake agreeing, the journal settled.
TEST_P(FerryKillTest, TheAppKilledAtAJournaledStepEndsTheJourneyInOneRegionWithOneParty)
{
    const auto& point = GetParam().point;
    if (!GetParam().everyRun() && !allFerryKillPoints())
        GTEST_SKIP() << "killed at this step only with TELLURIM_FERRY_ALL_KILL_POINTS=1";
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    traveller.settings[QString::fromLatin1(worldtestbuild::killAtJournaledStepVariable)]
        = QString::fromLatin1(point.step);
    ServiceAccounts accounts(*service.profile());
    ASSERT_NO_FATAL_FAILURE(joinIn(accounts, voyage.home));
    ASSERT_NO_FATAL_FAILURE(boardForTheDestination());
    auto& app = *traveller.machine;
    ASSERT_TRUE(app.killedBySignal(SIGKILL, 2 * deadline))
        << "the app did not die at " << point.step << "; " << app.errors().toStdString();

    traveller.settings.erase(QString::fromLatin1(worldtestbuild::killAtJournaledStepVariable));
    const bool checked = joinAgain();
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(checked, point.travelling) << "the lobby offered the check of the saved travel";
    app.keepScreenshot(QStringLiteral("ferry-joined-after-") + QString::fromLatin1(point.step));
    if (regionOf(accounts) == voyage.home.rawValue()) {
        // The journey never reached the service: the character stays at home with its party.
        EXPECT_TRUE(ferryJourneysOf(service, traveller.id).empty());
        EXPECT_TRUE(holdsTheParty(romOf(voyage.home))) << app.errors().toStdString();
        EXPECT_TRUE(waitFor([&] { return ferryJournalsSettled(app); }))
            << "the ferry journal keeps a journey";
    } else {
        expectArrived(accounts);
    }
}

INSTANTIATE_TEST_SUITE_P(FerrySteps, FerryKillTest, ::testing::ValuesIn(ferryKills()),
    [](const ::testing::TestParamInfo<FerryKill>& info) {
        return std::string(info.param.voyage->name) + "_" + stepTestName(info.param.point.step);
    });

} // namespace
} // namespace quorhost::twoapps
