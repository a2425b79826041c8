#include "FireRedProgressSave.hpp"
#include "ProfileClientFixture.hpp"
#include "tests/support/TravellerSave.hpp"

#include "Platform/Digest.hpp"
#include "PrylServices/ferry/ServiceRegionFerryClient.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeFields.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradePreparation.hpp"
#include "tests/service/FakeRegionCargo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace fakeservice {
namespace {

using namespace prylservices;
using namespace prylservices::ferry;
using FerryCase = RegionFerryError::Case;

using prylruntime::GameSaveProfile;
using testsupport::pokemon;
using Bytes = std::vector<std::uint8_t>;
using Json = nlohmann::json;

// Red's Kanto save: two Pokémon in the party, one in the PC, ₽4321, and in the bag three Potions, five
// Poké Balls, a Bicycle and a TM.
const Bytes kantoSave = testsupport::travellerSave(GameSaveProfile::fireRed10(),
    { .counter = 4,
        .party = { pokemon(11, 25, 12), pokemon(12, 1, 8) },
        .boxes = { pokemon(13, 4) },
        .key = 0x12345678,
        .money = 4321,
        .bag = { { testsupport::fireRedItems, 13, 3 }, { testsupport::fireRedBalls, 4, 5 },
            { testsupport::fireRedKeyItems, 360, 1 }, { testsupport::fireRedMachines, 289, 1 } } });
// The new game the device makes for a first visit to Johto: its own partner and a Town Map.
const Bytes freshSave = testsupport::travellerSave(GameSaveProfile::liquidCrystal(),
    { .counter = 1,
        .trainer = { 9, 8, 7, 6 },
        .party = { pokemon(21, 152) },
        .key = 0x0F0F0F0F,
        .bag = { { testsupport::fireRedKeyItems, 361, 1 } } });

// The new game of a first visit to Hoenn.
const Bytes hoennFreshSave = testsupport::travellerSave(
    GameSaveProfile::emerald(), { .counter = 1, .trainer = { 9, 8, 7, 6 }, .party = { pokemon(31, 252) } });

const Bytes& freshSaveOf(const std::string& destination)
{
    return destination == "hoenn" ? hoennFreshSave : freshSave;
}

// What a save of the region `region` holds, as the region ferry reads it: each Pokémon of its party and
// PC by its personality, its bag and its money.
struct Held {
    std::vector<std::uint32_t> party;
    std::vector<std::uint32_t> boxes;
    std::vector<std::tuple<RegionPocket, int, int>> bag;
    std::int64_t money = 0;

    bool operator==(const Held&) const = default;
};
Held heldIn(ServiceGameRegion region, const QByteArray& image)
{
    const auto holdings = regionHoldings(image, *RegionFerryGame::of(region.romSHA1()));
    EXPECT_TRUE(holdings);
    Held held;
    const auto personality = [](const QByteArray& record) {
        return std::uint32_t(
                   std::uint8_t(record[0]) | std::uint8_t(record[1]) << 8 | std::uint8_t(record[2]) << 16)
            | std::uint32_t(std::uint8_t(record[3])) << 24;
    };
    for (const auto& record : holdings ? holdings->party : std::vector<QByteArray> {})
        held.party.push_back(personality(record));
    for (const auto& record : holdings ? holdings->boxes : std::vector<QByteArray> {})
        held.boxes.push_back(personality(record));
    for (const auto& item : holdings ? holdings->bag : std::vector<RegionFerryHoldings::Item> {})
        held.bag.emplace_back(item.pocket, item.id, item.quantity);
    held.money = holdings ? holdings->money : 0;
    return held;
}

class RegionFerryEndToEndTest : public ProfileClientEndToEndTest {
protected:
    void SetUp() override
    {
        profiles = signedIn("ash_k");
        red = create(*profiles, "red").id;
        testing::holdKantoSave(fake, profiles->session()->account, red, kantoSave);
    }

    std::optional<QByteArray> savedIn(ServiceGameRegion region)
    {
        return fake.devices().saves.headImage(red, region.romSHA1());
    }

    // A new client for each request, as the lobby makes them.
    ServiceRegionFerryClient ferry()
    {
        return ServiceRegionFerryClient(fake.serverProfile(), *profiles->session(), http);
    }

    RegionFerryQuote quote(const std::string& profile)
    {
        auto client = ferry();
        return testsupport::runTask(client.quote(profile));
    }

    RegionFerryArrival travel(
        const RegionFerryQuote& quote, const std::string& destination, const std::string& operation)
    {
        const auto there = std::find_if(quote.destinations.begin(), quote.destinations.end(),
            [&](const RegionFerryDestination& offered) { return offered.region == destination; });
        if (there == quote.destinations.end())
            throw std::runtime_error("The quote does not offer " + destination + ".");
        auto client = ferry();
        return testsupport::runTask(client.travel(red, destination, operation, quote.source, there->head,
            there->firstVisit ? std::optional(freshSaveOf(destination)) : std::nullopt));
    }

    template <typename Result> RegionFerryError failure(QCoro::Task<Result> task)
    {
        try {
            testsupport::runTask(std::move(task));
        } catch (const RegionFerryError& error) {
            return error;
        }
        throw std::runtime_error("The ferry did what it should refuse.");
    }

    std::string currentRegion()
    {
        return expect<ServiceProfileReply::Profiles>(*profiles, ServiceProfileAction::Profiles {})
            .profiles.at(0)
            .region.rawValue();
    }

    std::shared_ptr<ServiceProfileClient> profiles;
    std::string red;
};

// The quote plans each journey from the save the service holds: the party, the bag's items that travel and
// those that stay, the money and the PC. The journey carries them into the destination's save, the new game
// the device made on a first visit and the character's own save there on a return, which the save custody
// then holds under the journey's receipt; each region's game keeps its key items and machines.
TEST_F(RegionFerryEndToEndTest, sailsThereAndBackCarryingThePartyTheBagTheMoneyAndThePC)
{
    using enum RegionPocket;
    const RegionFerryQuote fromKanto = quote(red);
    EXPECT_EQ(fromKanto.region, "kanto");
    const Json kantoHead
        = *fake.devices().saves.headReceipt(red, ServiceGameRegion(ServiceGameRegion::kanto).romSHA1());
    EXPECT_EQ(fromKanto.source, (RegionFerryHead { kantoHead.at("revision"), kantoHead.at("digest") }));
    std::vector<std::string> offered;
    for (const auto& destination : fromKanto.destinations) {
        offered.push_back(destination.region);
        EXPECT_TRUE(destination.firstVisit);
        EXPECT_TRUE(destination.canTravel);
        EXPECT_FALSE(destination.head);
    }
    EXPECT_EQ(offered, (std::vector<std::string> { "johto", "hoenn" }));
    const RegionFerryPlan& plan = *fromKanto.destinations.at(0).plan;
    EXPECT_EQ(plan.pokemon,
        (std::vector<RegionFerryPokemon> {
            { 1, "No. 25", "No. 25", 12, false, false, {} }, { 2, "No. 1", "No. 1", 8, false, false, {} } }));
    EXPECT_EQ(plan.items.carried,
        (std::vector<RegionFerryItem> { { "Item No. 13", 3, std::nullopt, std::nullopt },
            { "Item No. 4", 5, std::nullopt, std::nullopt } }));
    EXPECT_EQ(plan.items.stay,
        (std::vector<RegionFerryItem> {
            { "Item No. 360", 1, std::nullopt, "Key items stay in their region." },
            { "Item No. 289", 1, std::nullopt, "TMs and HMs stay in their region." } }));
    EXPECT_EQ(plan.money, 4321);
    EXPECT_EQ(plan.pc, "Your PC's Pokémon travels with you.");

    const std::string operation = ServiceRegionFerryClient::operationID();
    const RegionFerryArrival arrival = travel(fromKanto, "johto", operation);
    EXPECT_EQ(arrival.operation, operation);
    EXPECT_EQ(arrival.region, "johto");
    EXPECT_TRUE(arrival.firstVisit);
    EXPECT_EQ(arrival.regionRevision, 2);
    EXPECT_EQ(currentRegion(), "johto");
    const Json johtoHead
        = *fake.devices().saves.headReceipt(red, ServiceGameRegion(ServiceGameRegion::johto).romSHA1());
    EXPECT_EQ(arrival.receipt,
        (RegionFerryArrival::Receipt { ServiceGameRegion(ServiceGameRegion::johto).romSHA1(),
            johtoHead.at("campaign"), 1, johtoHead.at("digest") }));
    const QByteArray inJohto = *savedIn(ServiceGameRegion::johto);
    EXPECT_EQ(arrival.receipt.digest,
        platform::sha256Hex(
            std::span(reinterpret_cast<const std::uint8_t*>(inJohto.data()), std::size_t(inJohto.size()))));
    const Held carried { { 11, 12 }, { 13 }, { { items, 13, 3 }, { keyItems, 361, 1 }, { balls, 4, 5 } },
        4321 };
    EXPECT_EQ(heldIn(ServiceGameRegion::johto, inJohto), carried);

    const RegionFerryQuote fromJohto = quote(red);
    EXPECT_EQ(fromJohto.region, "johto");
    EXPECT_EQ(fromJohto.source, (RegionFerryHead { arrival.receipt.revision, arrival.receipt.digest }));
    const auto kanto = std::find_if(fromJohto.destinations.begin(), fromJohto.destinations.end(),
        [](const auto& destination) { return destination.region == "kanto"; });
    ASSERT_NE(kanto, fromJohto.destinations.end());
    EXPECT_FALSE(kanto->firstVisit);
    EXPECT_EQ(kanto->head, (RegionFerryHead { kantoHead.at("revision"), kantoHead.at("digest") }));
    const RegionFerryArrival back = travel(fromJohto, "kanto", ServiceRegionFerryClient::operationID());
    EXPECT_FALSE(back.firstVisit);
    EXPECT_EQ(back.regionRevision, 3);
    EXPECT_EQ(back.receipt.revision, kantoHead.at("revision").get<std::int64_t>() + 1);
    EXPECT_EQ(currentRegion(), "kanto");
    EXPECT_EQ(heldIn(ServiceGameRegion::kanto, *savedIn(ServiceGameRegion::kanto)),
        (Held { { 11, 12 }, { 13 },
            { { items, 13, 3 }, { keyItems, 360, 1 }, { balls, 4, 5 }, { machines, 289, 1 } }, 4321 }));
    EXPECT_EQ(fake.devices()
                  .saves.headReceipt(red, ServiceGameRegion(ServiceGameRegion::kanto).romSHA1())
                  ->at("base_digest"),
        kantoHead.at("digest"));
}

// A save the ledger trades is the one of the game the character plays: the journey takes Kanto's save back
// into the custody's own keeping with the preparations made for it ended, unnamed by anyone, and once Red
// is back the ledger trades the save the return continued.
TEST_F(RegionFerryEndToEndTest, theSaveTheLedgerTradesFollowsTheJourneyAndItsPreparationsEnd)
{
    const std::string kantoROM = ServiceGameRegion(ServiceGameRegion::kanto).romSHA1();
    fake.devices().saves.admitForTrades(red, kantoROM);
    const pryltrade::ServiceSaveReceipt traded = fake.ledger().current(red);
    pryltrade::ServiceSaveReceipt peer = traded;
    peer.scope.playerID = "misty";
    const std::string preparationID(32, 'a');
    FakeLedgerState ledger = fake.ledger().held();
    ledger.preparations[preparationID] = pryltrade::ServiceLedgerTradeCodec::preparationJSON(
        { preparationID, peer, traded, std::nullopt, std::nullopt, std::numeric_limits<std::int32_t>::max(),
            pryltrade::ServiceLedgerTradePreparationState::ready, std::nullopt, std::nullopt });
    fake.ledger().restore(ledger);

    travel(quote(red), "hoenn", ServiceRegionFerryClient::operationID());
    EXPECT_FALSE(fake.ledger().held().saves.contains(red));
    EXPECT_EQ(fake.ledger().held().preparations.at(preparationID).at("state"), "expired");
    EXPECT_EQ(fake.devices().saves.headRevision(red, kantoROM), traded.revision);

    const RegionFerryArrival back = travel(quote(red), "kanto", ServiceRegionFerryClient::operationID());
    fake.devices().saves.admitForTrades(red, kantoROM);
    EXPECT_EQ(fake.ledger().current(red).revision, back.receipt.revision);
    EXPECT_EQ(fake.ledger().current(red).digest, back.receipt.digest);
}

// Red's Kanto bag holds more kinds of item than Hoenn's pocket has slots: those without room stay in Kanto,
// and Kanto's save holds them through every later journey, the carried items beside them when Red returns.
TEST_F(RegionFerryEndToEndTest, itemsThatStayAreStillInTheirRegionAfterEveryLaterJourney)
{
    using Item = std::tuple<RegionPocket, int, int>;
    std::vector<testsupport::BagSlot> bag;
    std::vector<Item> all;
    for (std::uint16_t item = 13; item < 13 + 32; ++item) {
        bag.push_back({ testsupport::fireRedItems, item, 2 });
        all.emplace_back(RegionPocket::items, item, 2);
    }
    testing::holdKantoSave(fake, profiles->session()->account, red,
        testsupport::travellerSave(GameSaveProfile::fireRed10(),
            { .counter = 5, .party = { pokemon(11, 25, 12) }, .key = 0x00C0FFEE, .bag = bag }));
    const auto itemsIn = [&](ServiceGameRegion region) {
        auto held = heldIn(region, *savedIn(region)).bag;
        std::erase_if(held, [](const Item& item) { return std::get<0>(item) != RegionPocket::items; });
        std::ranges::sort(held);
        return held;
    };

    const RegionFerryQuote fromKanto = quote(red);
    const auto& toHoenn = *fromKanto.destinations.at(1).plan;
    ASSERT_EQ(fromKanto.destinations.at(1).region, "hoenn");
    EXPECT_EQ(toHoenn.items.carried.size(), 30u);
    const std::string noRoom
        = "No room for it in the bag in " + ServiceGameRegion(ServiceGameRegion::hoenn).title() + ".";
    EXPECT_EQ(toHoenn.items.stay,
        (std::vector<RegionFerryItem> {
            { "Item No. 43", 2, std::nullopt, noRoom }, { "Item No. 44", 2, std::nullopt, noRoom } }));
    travel(fromKanto, "hoenn", ServiceRegionFerryClient::operationID());
    EXPECT_EQ(itemsIn(ServiceGameRegion::hoenn), std::vector(all.begin(), all.begin() + 30));

    // On to Johto, and home, the service's state read back from its document between: Kanto holds what
    // stayed and what came back.
    travel(quote(red), "johto", ServiceRegionFerryClient::operationID());
    const Json kept = fake.regionFerry().state();
    fake.regionFerry().restore(kept);
    EXPECT_EQ(fake.regionFerry().state(), kept);
    const RegionFerryQuote fromJohto = quote(red);
    const auto home
        = std::ranges::find(fromJohto.destinations, std::string("kanto"), &RegionFerryDestination::region);
    ASSERT_NE(home, fromJohto.destinations.end());
    EXPECT_EQ(home->plan->items.carried.size(), 30u);
    travel(fromJohto, "kanto", ServiceRegionFerryClient::operationID());
    EXPECT_EQ(itemsIn(ServiceGameRegion::kanto), all);

    // And once more there and back.
    travel(quote(red), "hoenn", ServiceRegionFerryClient::operationID());
    travel(quote(red), "kanto", ServiceRegionFerryClient::operationID());
    EXPECT_EQ(itemsIn(ServiceGameRegion::kanto), all);
}

// Red's games share one Pokédex: the service's profile of Red carries what its saves of every region show,
// and each journey brings it into the save of the original game it arrives in.
TEST_F(RegionFerryEndToEndTest, thePokedexIsSharedBetweenTheCharactersRegions)
{
    testing::holdKantoSave(fake, profiles->session()->account, red,
        testsupport::travellerSave(GameSaveProfile::fireRed10(),
            { .counter = 5, .party = { pokemon(11, 25, 12) }, .caught = { 1, 25 } }));
    const auto shown = [&] {
        const auto profile
            = expect<ServiceProfileReply::Profiles>(*profiles, ServiceProfileAction::Profiles {})
                  .profiles.at(0);
        EXPECT_TRUE(profile.sharedDex && profile.sharedDex->isValid());
        const auto flags = profile.sharedDex ? profile.sharedDex->caughtBytes() : std::nullopt;
        std::vector<int> caught;
        for (int national = 1; flags && national <= 493; ++national)
            if ((*flags)[std::size_t(national - 1) / 8] >> ((national - 1) % 8) & 1)
                caught.push_back(national);
        return std::pair(caught, profile.stats.pokedexCaught.value_or(0));
    };
    EXPECT_EQ(shown(), std::pair(std::vector { 1, 25 }, std::int64_t(2)));

    const RegionFerryQuote fromKanto = quote(red);
    EXPECT_EQ(fromKanto.destinations.at(1).plan->pokedex, "Your Pokédex is shared across regions.");
    // Hoenn's new game caught a Pokémon of its own before it sailed in.
    auto client = ferry();
    testsupport::runTask(client.travel(red, "hoenn", ServiceRegionFerryClient::operationID(),
        fromKanto.source, std::nullopt,
        testsupport::travellerSave(GameSaveProfile::emerald(),
            { .counter = 1, .trainer = { 9, 8, 7, 6 }, .party = { pokemon(31, 252) }, .caught = { 252 } })));
    EXPECT_EQ(shown(), std::pair(std::vector { 1, 25, 252 }, std::int64_t(3))) << "in Hoenn";

    travel(quote(red), "kanto", ServiceRegionFerryClient::operationID());
    EXPECT_EQ(shown(), std::pair(std::vector { 1, 25, 252 }, std::int64_t(3))) << "back in Kanto";
}

// A Pokémon the destination's game has no such species for keeps the party from sailing there, in words.
TEST_F(RegionFerryEndToEndTest, aPartyTheDestinationCannotHoldIsRefusedInWords)
{
    testing::holdKantoSave(fake, profiles->session()->account, red,
        testsupport::travellerSave(
            GameSaveProfile::fireRed10(), { .counter = 5, .party = { pokemon(11, 420) } }));
    const RegionFerryQuote fromKanto = quote(red);
    const std::string refusal
        = "No. 420 cannot live in Classic Johto's game, so your party cannot sail there.";
    const auto& johto = fromKanto.destinations.at(0);
    EXPECT_FALSE(johto.canTravel);
    EXPECT_EQ(johto.refusal, refusal);
    auto client = ferry();
    EXPECT_EQ(failure(client.travel(red, "johto", ServiceRegionFerryClient::operationID(), fromKanto.source,
                          std::nullopt, freshSave))
                  .message(),
        refusal);
    EXPECT_EQ(currentRegion(), "kanto");
}

TEST_F(RegionFerryEndToEndTest, aJourneyWhoseReplyWasLostIsFoundByItsOperationAndMadeOnce)
{
    const RegionFerryQuote fromKanto = quote(red);
    const std::string operation = ServiceRegionFerryClient::operationID();
    fake.regionFerry().dropReplies(1);
    auto client = ferry();
    const RegionFerryError lost
        = failure(client.travel(red, "hoenn", operation, fromKanto.source, std::nullopt, hoennFreshSave));
    EXPECT_EQ(lost, RegionFerryError(FerryCase::network));
    EXPECT_EQ(lost.message(), "The ferry office could not be reached. Check your connection and try again.");

    const RegionFerryArrival found = testsupport::runTask(client.status(red, operation));
    EXPECT_EQ(found.operation, operation);
    EXPECT_EQ(found.region, "hoenn");
    EXPECT_EQ(found.regionRevision, 2);
    EXPECT_EQ(currentRegion(), "hoenn");

    // Sending the same journey again answers it as it was made.
    const RegionFerryArrival repeated = testsupport::runTask(
        client.travel(red, "hoenn", operation, fromKanto.source, std::nullopt, hoennFreshSave));
    EXPECT_EQ(repeated, found);
    EXPECT_EQ(quote(red).region, "hoenn");
}

TEST_F(RegionFerryEndToEndTest, refusalsReachThePlayerInTheirOwnWords)
{
    const RegionFerryQuote fromKanto = quote(red);
    auto client = ferry();
    const auto refusal = [&](const std::string& destination, const RegionFerryHead& source,
                             std::optional<std::vector<std::uint8_t>> fresh) {
        return failure(client.travel(red, destination, ServiceRegionFerryClient::operationID(), source,
            std::nullopt, std::move(fresh)));
    };

    const RegionFerryError already = refusal("kanto", fromKanto.source, std::nullopt);
    EXPECT_EQ(already.errorCase(), FerryCase::refused);
    EXPECT_EQ(already.message(), "You are already in Classic Kanto.");
    EXPECT_EQ(refusal("kanto-radical", fromKanto.source, freshSave).message(),
        "The ferry does not sail from Classic Kanto to Kanto.");
    EXPECT_EQ(
        refusal("johto", { fromKanto.source.revision + 1, fromKanto.source.digest }, freshSave).message(),
        "Your save changed. Open the ferry again.");
    EXPECT_EQ(refusal("johto", fromKanto.source, std::nullopt).message(),
        "The new region could not be prepared. Try again.");
    const RegionFerryError unknown = failure(client.status(red, ServiceRegionFerryClient::operationID()));
    EXPECT_EQ(unknown, RegionFerryError::server(404, "operation_not_found"));
    EXPECT_EQ(unknown.message(), "The ferry is not available right now (operation_not_found).");
    EXPECT_EQ(currentRegion(), "kanto");

    // A character that never saved has nothing the ferry could carry.
    const std::string unsaved = create(*profiles, "blue").id;
    EXPECT_EQ(failure(ferry().quote(unsaved)).message(),
        "Board at your region's harbor: stand next to the ferry attendant and save first.");
}

// The quote stands the character where its newest save left it: a save made away from the harbour (Pallet
// Town's map) is quoted away from it, and no journey sails from it.
TEST_F(RegionFerryEndToEndTest, aSaveAwayFromTheHarbourIsQuotedThereAndCannotSail)
{
    EXPECT_TRUE(quote(red).atPort);
    testing::holdKantoSave(fake, profiles->session()->account, red,
        testsupport::travellerSave(GameSaveProfile::fireRed10(),
            { .counter = 5, .party = { pokemon(11, 25, 12) }, .map = std::pair(3, 0) }));
    const RegionFerryQuote away = quote(red);
    EXPECT_FALSE(away.atPort);
    EXPECT_EQ(away.port, "Vermilion Harbor");
    auto client = ferry();
    const RegionFerryError refused = failure(client.travel(
        red, "johto", ServiceRegionFerryClient::operationID(), away.source, std::nullopt, freshSave));
    EXPECT_EQ(refused.message(),
        "Board at your region's harbor: stand next to the ferry attendant and save first.");
    EXPECT_EQ(currentRegion(), "kanto");
}

TEST_F(RegionFerryEndToEndTest, aNuzlockeRunIsQuotedClosedAndRefused)
{
    const std::string run = create(*profiles, "blue", ServiceGameRegion::kanto, true).id;
    testing::holdKantoSave(fake, profiles->session()->account, run, kantoSave);
    const RegionFerryQuote closed = quote(run);
    EXPECT_EQ(closed.blocked, "nuzlocke_run");
    EXPECT_EQ(RegionFerryError::server(409, *closed.blocked).message(),
        "The ferry is not available right now (nuzlocke_run).");
    auto client = ferry();
    const RegionFerryError refused = failure(client.travel(
        run, "johto", ServiceRegionFerryClient::operationID(), closed.source, std::nullopt, freshSave));
    EXPECT_EQ(refused.message(), "A nuzlocke run stays in the region where it began.");
}

TEST_F(RegionFerryEndToEndTest, anEndedSignInIsRejected)
{
    auto client = ferry();
    fake.revokeSessions();
    const RegionFerryError rejected = failure(client.quote(red));
    EXPECT_EQ(rejected, RegionFerryError(FerryCase::credentialRejected));
    EXPECT_EQ(rejected.message(), "Sign in again to take the ferry.");
}

} // namespace
} // namespace fakeservice
