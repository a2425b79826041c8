/*
 * Tests the exchange and gift of party members between two players, from proposal to collected
 * delivery, against a fake ledger. The fixture joins Ash and Gary, each with a party of two, and
 * its helpers build a request, send it and return either the result or the refusal. An exchange
 * runs in a fixed order: both ready a preparation, one proposes, the other accepts the plan by its
 * digest, and then each delivers a new save and collects it. Tests read the ledger directly to see
 * what moved, and tell operations and preparations apart by small numbers turned into ids.
 */
#include "JoinedPlayerFixture.hpp"

#include "PrylFeatures/text/GameTextReader.hpp"
#include "PrylServices/social/QuorSocialInventory.hpp"
#include "PrylServices/social/ServiceSocialExchangeClient.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradePreparation.hpp"
#include "tests/service/SocialExchangeRefusals.hpp"

#include <QByteArray>

#include <gtest/gtest.h>

namespace fakeservice {
namespace socialexchange {

using namespace prylservices;
using namespace prylservices::social;
using pryltrade::PartyMon;
using ErrorCase = ServiceSocialExchangeError::Case;
using Action = pryltrade::ServiceLedgerTradeAction;
using Preparation = pryltrade::ServiceLedgerTradePreparation;
using PreparationState = pryltrade::ServiceLedgerTradePreparationState;

// A signed-in player with a joined character whose save the fake holds, and a social exchange client and a
// ledger client on the character's device credential.
struct Player {
    std::string id;
    // Goes along only with requests that ask for a session, and with every ledger request made
    // through these helpers.
    std::string session;
    std::shared_ptr<ServiceAccount> credential;
    std::shared_ptr<social::ServiceSocialExchangeClient> client;
    std::shared_ptr<trade::ServiceLedgerTradeClient> ledger;
};

class SocialExchangeEndToEndTest : public JoinedPlayerTest {
protected:
    // The party's order is its slot order. Braced initialisers run from left to right, so the
    // character's save is enrolled before either client is created on the credential.
    Player join(const std::string& login, std::uint64_t seed, std::vector<PartyMon> party)
    {
        const JoinedCharacter character = joinCharacter(login);
        Player player { character.id, enrolWithSession(character, seed, std::move(party)),
            character.credential,
            social::ServiceSocialExchangeClient::create(character.credential, http, clock),
            trade::ServiceLedgerTradeClient::create(character.credential, http, clock) };
        player.client->setActive(true);
        player.ledger->setActive(true);
        return player;
    }

    // The preparation the ledger answers `action` with; none when it holds none for the player.
    std::optional<Preparation> preparation(Player& player, Action action)
    {
        return expectLedger<pryltrade::ServiceLedgerTradeReply::Preparation>(
            *player.ledger, player.session, std::move(action))
            .preparation;
    }

    // The id of a preparation of `purpose` that `from` opened towards `to` and both readied.
    std::string readied(
        Player& from, Player& to, std::uint64_t seed, std::optional<std::string> purpose = "social")
    {
        // The seed is the id, so each preparation within a test needs a number of its own. Passing
        // no purpose makes a trade preparation, which an exchange does not accept.
        const std::string id = hexID(seed);
        readyPreparation({ *from.ledger, from.session, from.id }, { *to.ledger, to.session, to.id }, id,
            std::move(purpose));
        return id;
    }

    std::optional<Preparation> inspected(Player& player, const std::string& id)
    {
        // Asks by id, so it also finds a preparation that is already consumed or expired, which
        // `polled` does not return.
        return preparation(
            player, Action { Action::InspectPreparation { fake.ledger().current(player.id).scope, id } });
    }

    std::optional<Preparation> polled(Player& player)
    {
        // Asks for whatever is open for the player without naming it. Either participant can poll,
        // not only the one who opened it.
        return preparation(player, Action { Action::Preparation {} });
    }

    ServiceSocialExchangeOutcome send(Player& player, const ServiceSocialExchangeRequest& request)
    {
        // Left empty when the request does not call for a session.
        std::optional<std::string> session;
        if (request.requiresSession())
            session = player.session;
        return awaitOutcome<ServiceSocialExchangeOutcome>([&](auto completion) {
            // When no outcome arrives in time, the missing value becomes a `timedOut` error, so
            // callers have just a reply or an error to handle.
            player.client->start(request, session, std::move(completion));
        }).value_or(ServiceSocialExchangeError(ErrorCase::timedOut));
    }

    // Each call takes a new number from `nonces`, even when it repeats earlier fields. A resent
    // proposal is therefore a new request that can be recognised by its operation alone.
    SocialJSON result(Player& player, const std::string& action, SocialJSON::Object fields = {})
    {
        auto outcome
            = send(player, ServiceSocialExchangeRequest::make(action, std::move(fields), hexID(++nonces)));
        // Throws with the code and the reason, since there is no result to hand back and the test
        // cannot go on.
        if (const auto* error = std::get_if<ServiceSocialExchangeError>(&outcome))
            throw std::runtime_error(std::string("The exchange refused: ") + error->what() + " "
                + std::to_string(error->code()) + " " + error->reason());
        return std::get<ServiceSocialExchangeReply>(outcome).result;
    }

    // The reverse of `result`: an accepted request throws. Which refusal it was is left to the
    // caller to compare.
    ServiceSocialExchangeError refusal(Player& player, const std::string& action, SocialJSON::Object fields)
    {
        auto outcome
            = send(player, ServiceSocialExchangeRequest::make(action, std::move(fields), hexID(++nonces)));
        if (!std::holds_alternative<ServiceSocialExchangeError>(outcome))
            throw std::runtime_error("The exchange accepted what it should refuse.");
        return std::get<ServiceSocialExchangeError>(outcome);
    }

    // The digest the inventory lists for `player`'s slot.
    std::string listed(Player& asking, const Player& player, std::int64_t slot)
    {
        // An inventory request always names a peer. `listed(ash, ash, 0)` therefore asks with Gary
        // as the peer and reads the "self" side, while `listed(ash, gary, 1)` sends the same
        // request and reads "peer".
        const SocialJSON inventory = result(
            asking, "inventory", { { "peer", player.id == asking.id ? other(asking).id : player.id } });
        for (const SocialJSON& pokemon :
            inventory[player.id == asking.id ? "self" : "peer"]["pokemon"].array()) {
            // Matches the slot number in the entry rather than its place in the array.
            if (pokemon["slot"].integer() == slot)
                return *pokemon["sha256"].string();
        }
        throw std::runtime_error("The inventory does not list the slot.");
    }

    // Works because the fixture has exactly two players. Ids are compared, not addresses, so a
    // copy of a player works as well.
    const Player& other(const Player& player) const { return player.id == ash.id ? gary : ash; }

    // Ash's proposal to Gary under `operation`, naming `preparation` (by default one both readied for it).
    SocialJSON::Object proposal(SocialOffer left, SocialOffer right, std::uint64_t operation,
        std::optional<std::string> preparation = std::nullopt)
    {
        // Left is what Ash gives and right what Gary gives; an empty offer on the right makes it a
        // gift. By default the preparation takes the next number, so operation 10 uses up 10 and
        // 11, and tests have to space their numbers accordingly.
        return { { "peer", gary.id }, { "left", left.wire() }, { "right", right.wire() },
            { "operation", hexID(operation) },
            { "preparation", preparation ? *preparation : readied(ash, gary, operation + 1) } };
    }

    // Gary accepts Ash's `proposed` exchange and both deliver and collect their shares.
    void complete(const SocialJSON& proposed)
    {
        // The digest ties the acceptance to the plan that was proposed. Each player delivers
        // before collecting, because collecting names the transaction of the receipt that the
        // delivery returned.
        const std::string exchange = *proposed["exchange"].string();
        result(gary, "accept", { { "exchange", exchange }, { "plan_digest", proposed["plan_digest"] } });
        for (Player* player : { &ash, &gary }) {
            const SocialJSON delivered
                = result(*player, "deliver", { { "exchange", exchange }, { "candidate", candidate('c') } });
            result(*player, "collect",
                { { "exchange", exchange },
                    { "receipt_operation",
                        ServiceSocialExchangeCodec::receipt(delivered["receipt"]).transactionID } });
        }
    }

    // A save of 131072 equal bytes in base64, which comes to 174764 characters. Different fill
    // letters give saves with different digests.
    std::string candidate(char fill) const { return QByteArray(131072, fill).toBase64().toStdString(); }

    // Starts far above the numbers the tests choose for operations and preparations, so ids made
    // from it do not meet theirs.
    std::uint64_t nonces = 1000;
    // The players join while the fixture is being constructed, so everything `join` uses has to be
    // ready once the base class is constructed. Ash holds species 25 and 1 in slots 0 and 1, Gary
    // 7 and 133.
    Player ash = join("ash_s", 1, { monster(25, 0x10), monster(1, 0x20) });
    Player gary = join("gary_s", 2, { monster(7, 0x30), monster(133, 0x40) });
};

// Follows a two-way exchange from proposal to the end and compares the service's records with the
// ledger at each delivery.
TEST_F(SocialExchangeEndToEndTest, TwoPlayersExchangePokemonAndCollectTheirDeliveries)
{
    // An offer names the slot together with the digest listed for it, so it refers to one
    // particular record and not to whatever the slot holds.
    const SocialOffer left { SocialOffer::Pokemon { 0, listed(ash, ash, 0) }, {} };
    const SocialOffer right { SocialOffer::Pokemon { 1, listed(ash, gary, 1) }, {} };
    const SocialJSON proposed = result(ash, "propose", proposal(left, right, 10));
    const std::string exchange = *proposed["exchange"].string();
    EXPECT_EQ(proposed["state"], SocialJSON("offered"));
    EXPECT_EQ(proposed["left"], left.wire());

    // The addressee finds the same exchange, seen from its side.
    const auto pending = result(gary, "work")["exchanges"].array();
    ASSERT_EQ(pending.size(), 1u);
    // Works on a copy. After `side` and `peer` are taken from Ash's view, everything else has to
    // be equal, so those two are the only fields that depend on who is asking.
    SocialJSON::Object seen = pending.front().members();
    EXPECT_EQ(seen["side"], SocialJSON("right"));
    EXPECT_EQ(proposed["side"], SocialJSON("left"));
    for (const char* key : { "side", "peer" })
        seen[key] = proposed[key];
    EXPECT_EQ(SocialJSON::object(seen), proposed);
    const SocialJSON accepted
        = result(gary, "accept", { { "exchange", exchange }, { "plan_digest", proposed["plan_digest"] } });
    EXPECT_EQ(accepted["state"], SocialJSON("accepted"));

    // Both records are copied before any delivery, because delivering changes the parties they are
    // read from.
    const PartyMon pikachu = *fake.ledger().record(ash.id, 0);
    const PartyMon eevee = *fake.ledger().record(gary.id, 1);
    // What comes in takes the slot of what went out: Ash's slot 0 receives the Eevee and Gary's
    // slot 1 the Pikachu.
    for (auto [player, slot, received] :
        { std::tuple { &ash, 0, eevee }, std::tuple { &gary, 1, pikachu } }) {
        const SocialJSON delivered
            = result(*player, "deliver", { { "exchange", exchange }, { "candidate", candidate('z') } });
        const auto receipt = ServiceSocialExchangeCodec::receipt(delivered["receipt"]);
        EXPECT_EQ(receipt.purpose, pryltrade::ServiceSavePurpose::socialDelivery);
        // The digest covers the decoded bytes, not the base64 text that was sent.
        EXPECT_EQ(receipt.digest, platform::sha256Hex(std::string(131072, 'z')));
        // The delivery is itself a save: its receipt becomes the player's current one in the
        // ledger.
        EXPECT_EQ(fake.ledger().current(player->id), receipt);
        EXPECT_EQ(fake.ledger().record(player->id, slot), received);
        result(
            *player, "collect", { { "exchange", exchange }, { "receipt_operation", receipt.transactionID } });
    }
    EXPECT_EQ(result(ash, "recover", { { "exchange", exchange } })["state"], SocialJSON("collected"));
    // Work lists only what is still pending, so an exchange that both have collected is gone from
    // it, while `recover` still finds it by id.
    EXPECT_TRUE(result(ash, "work")["exchanges"].array().empty());
}

// A gift moves one Pokémon one way: the giver's party closes up behind it, the receiver's takes it at its
// end, as the games keep their parties.
TEST_F(SocialExchangeEndToEndTest, AGiftLeavesTheGiversPartyClosedUpAndJoinsTheReceiversAtItsEnd)
{
    // Both of Ash's records are kept from before the gift, one to find at Gary's and one to find
    // moved up.
    const PartyMon pikachu = *fake.ledger().record(ash.id, 0);
    const PartyMon bulbasaur = *fake.ledger().record(ash.id, 1);
    const SocialJSON proposed
        = result(ash, "propose", proposal({ SocialOffer::Pokemon { 0, listed(ash, ash, 0) }, {} }, {}, 70));
    const std::string exchange = *proposed["exchange"].string();
    result(gary, "accept", { { "exchange", exchange }, { "plan_digest", proposed["plan_digest"] } });
    // Delivery alone moves the record in the ledger; neither player collects in this test.
    for (Player* player : { &ash, &gary })
        result(*player, "deliver", { { "exchange", exchange }, { "candidate", candidate('g') } });

    // Ash's party goes from 25, 1 to just 1, which moves up to slot 0. Gary had two, so the gift
    // lands in slot 2.
    EXPECT_EQ(fake.ledger().record(ash.id, 0), bulbasaur);
    EXPECT_EQ(fake.ledger().record(ash.id, 1), std::nullopt);
    EXPECT_EQ(fake.ledger().record(gary.id, 2), pikachu);
    EXPECT_EQ(fake.ledger().socialDeliveries(ash.id), 1u);
    // The receiver delivers as well, although he gave nothing, because his save changes too.
    EXPECT_EQ(fake.ledger().socialDeliveries(gary.id), 1u);
}

// Holdings and exchanges as each player sees them: its own side first, the stage the exchange has reached
// for it, and what each participant receives.
TEST_F(SocialExchangeEndToEndTest, EachPlayerSeesTheHoldingsAndTheExchangeFromItsOwnSide)
{
    // Ash asks here, so "self" is Ash and "peer" is Gary throughout the checks that follow.
    const SocialJSON holdings = result(ash, "inventory", { { "peer", gary.id } });
    const std::string kanto = ServiceGameRegion(ServiceGameRegion::kanto).romSHA1();
    EXPECT_EQ(holdings["self"]["profile"], SocialJSON(ash.id));
    EXPECT_EQ(holdings["self"]["name"], SocialJSON("ash_s_trainer"));
    EXPECT_EQ(holdings["peer"]["name"], SocialJSON("gary_s_trainer"));
    EXPECT_EQ(holdings["peer"]["rom"], SocialJSON(kanto));
    const SocialJSON eevee = holdings["peer"]["pokemon"].array().at(1);
    // No cartridge names have been set in this test, so the species number stands in for the name.
    EXPECT_EQ(eevee["name"], SocialJSON("No. 133"));
    EXPECT_EQ(eevee["species"], SocialJSON(133));
    // Compared with the ledger's own record, so the listing has to be computed from the stored
    // data.
    EXPECT_EQ(eevee["level"], SocialJSON(fake.ledger().record(gary.id, 1)->level()));
    EXPECT_EQ(eevee["shiny"].kind(), SocialJSON::Kind::boolean);
    EXPECT_EQ(eevee["moves"].kind(), SocialJSON::Kind::array);
    EXPECT_TRUE(holdings["self"]["items"].array().empty());
    // The typed decoding has to accept the same JSON, with "self" arriving as `own`. Both play the
    // same game, so the two hashes agree.
    const auto decoded = holdings.decode<QuorSocialInventory>();
    EXPECT_EQ(decoded.own.pokemon.size(), 2u);
    EXPECT_EQ(decoded.own.rom, decoded.peer.rom);

    // Ash gives its Pikachu for Gary's Eevee.
    const SocialOffer left { SocialOffer::Pokemon { 0, listed(ash, ash, 0) }, {} };
    const SocialOffer right { SocialOffer::Pokemon { 1, listed(ash, gary, 1) }, {} };
    const SocialJSON proposed = result(ash, "propose", proposal(left, right, 60));
    const std::string exchange = *proposed["exchange"].string();
    // Participant 0 is the left side, Ash, and 1 is Gary. The field tells what that participant
    // receives, so the names appear crossed over.
    const auto received = [](const SocialJSON& record, std::size_t participant) {
        return record["review"]["participants"].array().at(participant)["incoming_pokemon"]["species_name"];
    };
    EXPECT_EQ(received(proposed, 0), SocialJSON("No. 133"));
    EXPECT_EQ(received(proposed, 1), SocialJSON("No. 25"));
    EXPECT_EQ(proposed["peer"], SocialJSON::object({ { "profile", gary.id }, { "name", "gary_s_trainer" } }));
    // Asks both players afresh on each call and puts Ash's stage first, so every step below can be
    // checked from both sides.
    const auto stages = [&] {
        return std::pair { result(ash, "recover", { { "exchange", exchange } })["stage"],
            result(gary, "recover", { { "exchange", exchange } })["stage"] };
    };
    const auto pair = [](const char* first, const char* second) {
        return std::pair { SocialJSON(first), SocialJSON(second) };
    };
    EXPECT_EQ(stages(), pair("offered", "offered"));
    result(gary, "accept", { { "exchange", exchange }, { "plan_digest", proposed["plan_digest"] } });
    // Acceptance commits both at once. From here each stage follows that player's own progress:
    // Ash moves on to delivered and collected while Gary stays committed.
    EXPECT_EQ(stages(), pair("committed", "committed"));
    const SocialJSON delivered
        = result(ash, "deliver", { { "exchange", exchange }, { "candidate", candidate('a') } });
    EXPECT_EQ(delivered["stage"], SocialJSON("delivered"));
    EXPECT_EQ(stages(), pair("delivered", "committed"));
    // What moved is described as it was accepted, though the parties have changed since.
    EXPECT_EQ(received(delivered, 0), SocialJSON("No. 133"));
    const auto receipt = ServiceSocialExchangeCodec::receipt(delivered["receipt"]);
    EXPECT_EQ(result(ash, "collect",
                  { { "exchange", exchange }, { "receipt_operation", receipt.transactionID } })["stage"],
        SocialJSON("collected"));
    EXPECT_EQ(stages(), pair("collected", "committed"));
    const auto garys = ServiceSocialExchangeCodec::receipt(
        result(gary, "deliver", { { "exchange", exchange }, { "candidate", candidate('b') } })["receipt"]);
    result(gary, "collect", { { "exchange", exchange }, { "receipt_operation", garys.transactionID } });
    // "complete" appears for both only when the second player has collected; until then Ash's
    // finished side reads "collected".
    EXPECT_EQ(stages(), pair("complete", "complete"));
}

// The service names each Pokémon as a trade does, by its species' name in the game it is in: the holdings
// by the owner's game, what a participant receives by the receiving game. A species that game has no name
// for, or a game whose cartridge the service holds no image of, goes by its species' number.
TEST_F(SocialExchangeEndToEndTest, PokemonAreNamedByTheirGamesSpeciesNames)
{
    // The table maps a species to its name in the game's own text encoding and leaves out species
    // 1 and 7, so both kinds of answer can be seen in each party.
    std::map<int, std::vector<std::uint8_t>> names;
    for (const auto& [species, name] : { std::pair { 25, "PIKACHU" }, std::pair { 133, "EEVEE" } })
        names[species] = *prylfeatures::GameTextReader::encode(name);
    const std::string kanto = ServiceGameRegion(ServiceGameRegion::kanto).romSHA1();
    // `nullopt` stands for a game with no cartridge image, which is a different case from a table
    // that merely lacks a species. Both end in the number.
    fake.ledger().setCartridgeNames(
        [&](const std::string& rom) { return rom == kanto ? std::optional(names) : std::nullopt; });
    // Always asks as Ash; `owner` selects the side of the answer, "self" or "peer".
    const auto listedNames = [&](const char* owner) {
        std::vector<SocialJSON> shown;
        for (const SocialJSON& pokemon :
            result(ash, "inventory", { { "peer", gary.id } })[owner]["pokemon"].array())
            shown.push_back(pokemon["name"]);
        return shown;
    };
    EXPECT_EQ(listedNames("self"), (std::vector { SocialJSON("PIKACHU"), SocialJSON("No. 1") }))
        << "Bulbasaur has no name in the game";
    EXPECT_EQ(listedNames("peer"), (std::vector { SocialJSON("No. 7"), SocialJSON("EEVEE") }));

    const SocialOffer left { SocialOffer::Pokemon { 0, listed(ash, ash, 0) }, {} };
    const SocialOffer right { SocialOffer::Pokemon { 1, listed(ash, gary, 1) }, {} };
    const SocialJSON proposed = result(ash, "propose", proposal(left, right, 80));
    const auto received = [](const SocialJSON& record, std::size_t participant) {
        return record["review"]["participants"].array().at(participant)["incoming_pokemon"]["species_name"];
    };
    // Each participant is shown the name of what comes in, so Ash, at index 0, reads the name of
    // Gary's offer.
    EXPECT_EQ(received(proposed, 0), SocialJSON("EEVEE"));
    EXPECT_EQ(received(proposed, 1), SocialJSON("PIKACHU"));
    const auto decoded = result(gary, "work")["exchanges"].array().at(0);
    EXPECT_EQ(received(decoded, 1), SocialJSON("PIKACHU")) << "the addressee reads the same names";

    // With the cartridge gone, the exchange already open changes from EEVEE to "No. 133". Names
    // are thus looked up when a record is read and not stored with the proposal.
    fake.ledger().setCartridgeNames([](const std::string&) { return std::nullopt; });
    EXPECT_EQ(listedNames("self"), (std::vector { SocialJSON("No. 25"), SocialJSON("No. 1") }));
    EXPECT_EQ(
        received(result(ash, "recover", { { "exchange", proposed["exchange"] } }), 0), SocialJSON("No. 133"));
}

struct RefusalCase {
    const char* name;
    const char* reason;
};

// One open proposal serves as the target for most rows. It has to stay in the offered state
// throughout, which the cancellation at the end confirms.
TEST_F(SocialExchangeEndToEndTest, TheExchangeRefusesWhatItsRulesRefuse)
{
    const SocialOffer left { SocialOffer::Pokemon { 0, listed(ash, ash, 0) }, {} };
    // Kept in a variable because its preparation, number 21, is needed again below as one that has
    // been used.
    const SocialJSON::Object first = proposal(left, {}, 20);
    const SocialJSON proposed = result(ash, "propose", first);
    const std::string exchange = *proposed["exchange"].string();
    // Each row breaks one rule: the proposer accepts its own offer, the digest is wrong, delivery
    // comes before acceptance, the id is unknown, the slot's digest does not match, or the item is
    // not held. The two proposals get readied preparations of their own, 31 and 41, so they are
    // refused for the offer alone.
    std::vector<std::tuple<Player*, std::string, SocialJSON::Object, std::string>> cases {
        { &ash, "accept", { { "exchange", exchange }, { "plan_digest", proposed["plan_digest"] } },
            socialrefusals::notAcceptable },
        { &gary, "accept", { { "exchange", exchange }, { "plan_digest", std::string(64, '0') } },
            socialrefusals::planChanged },
        { &gary, "deliver", { { "exchange", exchange }, { "candidate", candidate('a') } },
            socialrefusals::notAccepted },
        { &gary, "recover", { { "exchange", hexID(99) } }, socialrefusals::unknownExchange },
        { &ash, "propose", proposal({ SocialOffer::Pokemon { 0, std::string(64, 'f') }, {} }, {}, 30),
            socialrefusals::pokemonUnavailable },
        { &ash, "propose", proposal({ std::nullopt, { { 13, 1 } } }, {}, 40),
            socialrefusals::itemsUnavailable },
    };
    // A proposal uses a social preparation that Ash opened towards Gary and both readied, and no other.
    const auto opened = preparation(ash,
        Action {
            Action::Prepare { fake.ledger().current(ash.id), gary.id, hexID(61), std::string("social") } });
    const std::string unready = opened->preparationID;
    const std::string forTrade = readied(ash, gary, 62, std::nullopt);
    const std::string fromGary = readied(gary, ash, 63);
    const std::string used = *first.at("preparation").string();
    // Five ways to be unusable: never opened, not readied, meant for a trade, opened by the other
    // player, or already used by the first proposal. Operation 65 can serve them all because none
    // of them goes through.
    for (const std::string& named : { hexID(64), unready, forTrade, fromGary, used })
        cases.push_back(
            { &ash, "propose", proposal(left, {}, 65, named), socialrefusals::preparationUnavailable });
    // Comparing the whole error checks the reason as well, so a row refused under another rule
    // fails.
    for (auto& [player, action, fields, reason] : cases)
        EXPECT_EQ(refusal(*player, action, fields), ServiceSocialExchangeError::refused(reason))
            << action << reason;
    // The addressee may cancel too, not only the player who proposed.
    EXPECT_EQ(result(gary, "cancel", { { "exchange", exchange } })["state"], SocialJSON("cancelled"));
    EXPECT_TRUE(result(gary, "work")["exchanges"].array().empty());
}

// The connection drops after the exchange took the proposal: sent again under the same operation, the
// proposal is answered with the same exchange and no second one is made.
TEST_F(SocialExchangeEndToEndTest, AProposalSentAgainAfterALostReplyMakesOneExchange)
{
    // The fields are built once and sent twice, so both requests carry operation 50 and
    // preparation 51. Building them also readies the preparation, which has to be done before the
    // drop is set, or its replies would be the ones lost.
    const auto fields = proposal({ SocialOffer::Pokemon { 1, listed(ash, ash, 1) }, {} }, {}, 50);
    fake.ledger().dropReplies(1);
    // Ash sees a network failure, though the exchange already exists on the service.
    EXPECT_EQ(refusal(ash, "propose", fields).errorCase(), ErrorCase::network);
    const SocialJSON again = result(ash, "propose", fields);
    const auto pending = result(ash, "work")["exchanges"].array();
    ASSERT_EQ(pending.size(), 1u);
    // Both records are Ash's own view, so they can be compared without adjusting the side.
    EXPECT_EQ(pending.front(), again);
}

// The exchange uses up the preparation it names: afterwards neither player's poll finds it open, it serves no
// second exchange, and a trade between the same two players prepares and is quoted.
TEST_F(SocialExchangeEndToEndTest, AnExchangeUsesUpItsPreparationAndTheSamePlayersTradeNext)
{
    const SocialJSON::Object fields
        = proposal({ SocialOffer::Pokemon { 0, listed(ash, ash, 0) }, {} }, {}, 80);
    // The fields use operation 80, so this is preparation 81. The trade below takes 82 to stay
    // clear of both.
    const std::string used = *fields.at("preparation").string();
    const SocialJSON proposed = result(ash, "propose", fields);
    complete(proposed);
    ASSERT_EQ(
        result(ash, "recover", { { "exchange", proposed["exchange"] } })["state"], SocialJSON("collected"));

    // A consumed preparation is still kept and found by its id, and its request id names the
    // exchange that used it.
    const auto consumed = inspected(ash, used);
    EXPECT_EQ(consumed->state, PreparationState::consumed);
    EXPECT_EQ(consumed->requestID, proposed["exchange"].string());
    // Checked for both players, because a leftover preparation on either side could stand in the
    // way of their next one.
    for (Player* player : { &ash, &gary })
        EXPECT_FALSE(polled(*player)) << player->id;

    const std::string trade = readied(ash, gary, 82, std::nullopt);
    EXPECT_EQ(polled(gary)->preparationID, trade);
    // The current receipt is read again at this point, since the delivery has replaced the one
    // from enrolment.
    const auto quote = expectLedger<pryltrade::ServiceLedgerTradeQuote>(*ash.ledger, ash.session,
        Action { Action::Quote { fake.ledger().current(ash.id), gary.id, 0, 1, trade } });
    EXPECT_EQ(quote.preparationID, trade);
}

// A preparation whose expiry passed is over, even one both players readied: no poll answers it, it serves no
// exchange and a fresh one does.
TEST_F(SocialExchangeEndToEndTest, APreparationPastItsExpiryServesNothingAndBlocksNoOther)
{
    // Readied by both, so nothing but its expiry can make it unusable.
    const std::string stale = readied(ash, gary, 90);
    // Edits a copy of the ledger's state and puts it back, which lets the preparation expire
    // without waiting. An expiry of 1 lies in the past.
    FakeLedgerState held = fake.ledger().held();
    held.preparations.at(stale)["expires"] = 1;
    fake.ledger().restore(held);

    for (Player* player : { &ash, &gary })
        EXPECT_FALSE(polled(*player)) << player->id;
    // Like a consumed one, an expired preparation can still be inspected by id and reports its
    // state.
    EXPECT_EQ(inspected(gary, stale)->state, PreparationState::expired);
    const SocialOffer left { SocialOffer::Pokemon { 0, listed(ash, ash, 0) }, {} };
    // The offer itself is good: the same one succeeds right after this with a fresh preparation,
    // number 93.
    EXPECT_EQ(refusal(ash, "propose", proposal(left, {}, 91, stale)),
        ServiceSocialExchangeError::refused(socialrefusals::preparationUnavailable));
    EXPECT_EQ(result(ash, "propose", proposal(left, {}, 92))["state"], SocialJSON("offered"));
}

} // namespace socialexchange
} // namespace fakeservice
