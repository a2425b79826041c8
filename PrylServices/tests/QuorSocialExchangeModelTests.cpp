/*
 * Checks how QuorSocialExchangeModel carries a trade between two players, from loading both
 * inventories through proposal, consent and delivery to completion. The fixture replaces the
 * model's service and game preparation with coroutines that take scripted replies and record what
 * was asked. A typical test queues replies by action name, runs a model coroutine, then compares
 * the model's message and state with the recorded requests. Time comes from a clock the tests move
 * by hand, because a poll is limited by elapsed time. Parameterised suites cover item limits,
 * service stages, work listings and summary lines.
 */
#include "PrylServices/social/QuorSocialExchangeModel.hpp"

#include "tests/support/RunTask.hpp"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string_view>

namespace prylservices::social {
namespace {

using ErrorCase = ServiceSocialExchangeError::Case;
using Object = SocialJSON::Object;

// Shown when a failure carries no refusal text of its own, such as a malformed reply or a
// completion that throws. The comparison is exact, so a change of wording in the model must be
// repeated here.
const std::string generic = "The exchange is waiting for confirmation. Retry to check saved progress.";
// Put into every record as its plan digest; accepting an exchange must send the same 64 characters
// back.
const std::string digest(64, 'a');

// Each owner's party holds the first `ownParty` and `peerParty` of three Pokémon, in slots 0, 0 and 2.
SocialJSON inventoryReply(
    const std::string& peerRom = "rom-1", std::size_t ownParty = 3, std::size_t peerParty = 3)
{
    // The slot also picks the hash letter: slot 0 gives 64 times 'a' and slot 2 gives 64 times
    // 'c'. A test can therefore tell from the hash which Pokémon went into an offer.
    const auto pokemon = [](std::int64_t slot, const std::string& name) {
        return SocialJSON::object({ { "slot", SocialJSON(slot) },
            { "sha256", SocialJSON(std::string(64, 'a' + slot)) }, { "name", name }, { "species", 1 },
            { "level", 5 }, { "shiny", false }, { "moves", SocialJSON::array({ "Tackle" }) } });
    };
    // Ten kinds of item leave a ninth and tenth to try once an offer holds eight. Item 1 is held
    // 150 times, so the limit of 99 is met before the stock runs out; the others are held five
    // times, so there the stock is the limit.
    SocialJSON::Array items;
    for (std::int64_t number = 1; number <= 10; ++number)
        items.push_back(SocialJSON::object({ { "item", SocialJSON(number) }, { "name", "Item" },
            { "quantity", SocialJSON(number == 1 ? std::int64_t(150) : std::int64_t(5)) },
            { "pocket", "items" } }));
    const auto owner = [&](const std::string& profile, const std::string& rom, std::size_t party) {
        SocialJSON::Array held { pokemon(0, "first"), pokemon(0, "second"), pokemon(2, "third") };
        // Cuts the party from the end: a size of 1 keeps "first" alone, and 3 keeps all. Sizes
        // above 3 would append default values that are not Pokémon.
        held.resize(party);
        return SocialJSON::object({ { "profile", profile }, { "name", profile }, { "rom", rom },
            { "pokemon", SocialJSON::array(held) }, { "items", SocialJSON::array(items) } });
    };
    // The player's own cartridge is fixed at "rom-1", so passing another value for the peer is
    // what makes the two cartridges differ.
    return SocialJSON::object(
        { { "self", owner("me", "rom-1", ownParty) }, { "peer", owner("peer-1", peerRom, peerParty) } });
}

// Builds the service's view of one exchange. The side is this player's: "left" made the proposal
// and "right" is its addressee. The letter is repeated 32 times to form the id, which lets several
// exchanges in one listing be told apart.
SocialJSON record(const std::string& stage, const std::string& state = "", const std::string& side = "left",
    char exchange = 'e')
{
    Object members { { "exchange", SocialJSON(std::string(32, exchange)) }, { "stage", stage },
        { "side", side }, { "plan_digest", SocialJSON(digest) },
        { "peer", SocialJSON::object({ { "profile", "peer-1" } }) } };
    // An empty state leaves the key out altogether instead of sending an empty string, so such a
    // record has to be judged by its stage.
    if (!state.empty())
        members["state"] = state;
    return SocialJSON::object(members);
}

// Wraps records as the answer to "work", the request the model makes while it holds no exchange.
// An empty list means that nothing is pending.
SocialJSON work(std::vector<SocialJSON> exchanges)
{
    return SocialJSON::object({ { "exchanges", SocialJSON::array(exchanges) } });
}

// Holds a model together with its scripted service. The callbacks capture the fixture and read its
// members at call time, so a test may queue replies or move the clock after construction.
class SocialExchangeModelTest : public ::testing::Test {
protected:
    SocialExchangeModelTest()
    {
        // The request is recorded before its reply is looked up, so failed requests count in
        // `sent` too. An action with nothing queued throws, which makes an unexpected request show
        // up as a failure instead of leaving the test waiting.
        model->perform = [this](ServiceSocialExchangeRequest request) -> QCoro::Task<SocialJSON> {
            sent.push_back(request);
            auto& queue = replies[request.action()];
            if (queue.empty())
                throw ServiceSocialExchangeError(ErrorCase::invalidResponse);
            // Copied out before the pop, since a reference to the front would dangle once the
            // element is removed.
            auto reply = queue.front();
            queue.pop_front();
            // Thrown inside the coroutine, the error reaches the model where it awaits the task,
            // just as a failed service call would.
            if (const auto* error = std::get_if<ServiceSocialExchangeError>(&reply))
                throw *error;
            co_return std::get<SocialJSON>(reply);
        };
        // Notes the peer and returns a fixed token. The proposal must carry that token as its
        // "preparation", which shows that preparing came before proposing.
        model->prepare = [this](std::string peer) -> QCoro::Task<std::string> {
            prepared.push_back(peer);
            co_return "prep-1";
        };
    }

    // Replies queue separately for each action and are used first in, first out. Their order
    // matters within one action but not between two different ones.
    void reply(const std::string& action, std::variant<SocialJSON, ServiceSocialExchangeError> value)
    {
        replies[action].push_back(std::move(value));
    }

    void open()
    {
        reply("inventory", inventoryReply());
        testsupport::runTask(model->open("peer-1"));
    }

    // Opens for parties of the given sizes and offers the first Pokémon, or else an item, asking for the
    // peer's first Pokémon when `asksPokemon`.
    void compose(std::size_t ownParty, std::size_t peerParty, bool givesPokemon, bool asksPokemon)
    {
        // The inventory is queued before opening because open() requests it straight away. The
        // item offered otherwise is one of item 2, of which five are held.
        reply("inventory", inventoryReply("rom-1", ownParty, peerParty));
        testsupport::runTask(model->open("peer-1"));
        if (givesPokemon)
            model->selectPokemon(0, true);
        else
            model->setItem(2, 1, true);
        if (asksPokemon)
            model->selectPokemon(0, false);
    }

    // The model's clock reads this member through its closure, so adding a second here is enough
    // to let the next poll through.
    std::chrono::steady_clock::time_point now { std::chrono::seconds(100) };
    std::shared_ptr<QuorSocialExchangeModel> model = QuorSocialExchangeModel::create([this] { return now; });
    // Each queued entry is either a reply to return or an error to throw, in the order the test
    // expects the requests.
    std::map<std::string, std::deque<std::variant<SocialJSON, ServiceSocialExchangeError>>> replies;
    std::vector<ServiceSocialExchangeRequest> sent;
    // Peers the model prepared a game for. An empty list after send() shows that an offer was
    // turned down before that step.
    std::vector<std::string> prepared;
};

TEST_F(SocialExchangeModelTest, opensForAPeerWithItsHoldings)
{
    open();
    ASSERT_TRUE(model->inventory());
    EXPECT_EQ(model->inventory()->peer.profile, "peer-1");
    EXPECT_FALSE(model->message());
    EXPECT_FALSE(model->busy());
    EXPECT_TRUE(model->active());
    EXPECT_EQ(model->peerID(), "peer-1");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].action(), "inventory");
    // Comparing the whole object also proves that no further field is sent. The nonce is kept
    // outside the fields and is checked by its length of 32.
    EXPECT_EQ(sent[0].fields(), (Object { { "peer", "peer-1" } }));
    EXPECT_EQ(sent[0].nonce().size(), 32u);
}

// A refusal's own text is shown word for word, while a reply that cannot be read falls back to the
// generic line.
TEST_F(SocialExchangeModelTest, failuresShowTheRefusalOrTheGenericLine)
{
    reply("inventory", ServiceSocialExchangeError::refused("The other player left."));
    testsupport::runTask(model->open("peer-1"));
    EXPECT_EQ(model->message(), "The other player left.");
    EXPECT_FALSE(model->busy());

    // Valid holdings under the key "own" where the model expects "self": the reply must be
    // rejected as a whole, leaving no inventory, and its line must replace the earlier refusal.
    reply("inventory",
        SocialJSON::object({ { "own", inventoryReply()["self"] }, { "peer", inventoryReply()["peer"] } }));
    testsupport::runTask(model->open("peer-1"));
    EXPECT_EQ(model->message(), generic);
    EXPECT_FALSE(model->inventory());
}

// The pairs are item number and quantity. `before` is applied first, then the single change under
// test, and `after` lists the offer in its expected order. The name becomes part of the test's
// name, so GoogleTest needs it unique and made of letters, digits or underscores.
struct ItemCase {
    const char* name;
    std::vector<std::pair<std::int64_t, std::int64_t>> before;
    std::int64_t item;
    std::int64_t quantity;
    std::vector<std::pair<std::int64_t, std::int64_t>> after;
    std::optional<std::string> message;
};

class SocialExchangeItems : public SocialExchangeModelTest,
                            public ::testing::WithParamInterface<ItemCase> { };

TEST_P(SocialExchangeItems, setTheOfferWithinTheHeldCountAndEightItems)
{
    open();
    // The starting offer goes through setItem as well, so its entries must themselves be
    // acceptable or the case would start from a different offer.
    for (const auto& [item, quantity] : GetParam().before)
        model->setItem(item, quantity, true);
    model->setItem(GetParam().item, GetParam().quantity, true);
    std::vector<std::pair<std::int64_t, std::int64_t>> after;
    for (const auto& item : model->ownOffer().items)
        after.emplace_back(item.item, item.quantity);
    // Vectors compare in order, so this also pins that a changed item moves to the end of the
    // offer.
    EXPECT_EQ(after, GetParam().after);
    EXPECT_EQ(model->message(), GetParam().message);
    EXPECT_TRUE(model->peerOffer().items.empty());
}

// Fills an offer to its limit of eight different items, one of each.
const std::vector<std::pair<std::int64_t, std::int64_t>> eight { { 1, 1 }, { 2, 1 }, { 3, 1 }, { 4, 1 },
    { 5, 1 }, { 6, 1 }, { 7, 1 }, { 8, 1 } };

// Quantities out of range are dropped without a message: 100 of item 1 although 150 are held, 6 of
// item 2 when 5 are held, a negative count, or item 11, which is not held. A ninth kind is the one
// case that explains itself. With eight chosen, changing item 3 still works, because the number of
// kinds stays at eight.
INSTANTIATE_TEST_SUITE_P(Cases, SocialExchangeItems,
    ::testing::Values(ItemCase { "added", {}, 2, 3, { { 2, 3 } }, std::nullopt },
        ItemCase { "zeroRemoves", { { 2, 3 }, { 3, 1 } }, 2, 0, { { 3, 1 } }, std::nullopt },
        ItemCase {
            "changedMovesToTheEnd", { { 2, 3 }, { 3, 1 } }, 2, 4, { { 3, 1 }, { 2, 4 } }, std::nullopt },
        ItemCase { "ninetyNineOfAHundredFifty", {}, 1, 99, { { 1, 99 } }, std::nullopt },
        ItemCase { "hundredIgnored", {}, 1, 100, {}, std::nullopt },
        ItemCase { "moreThanHeldIgnored", {}, 2, 6, {}, std::nullopt },
        ItemCase { "negativeIgnored", {}, 2, -1, {}, std::nullopt },
        ItemCase { "notHeldIgnored", {}, 11, 1, {}, std::nullopt },
        ItemCase { "changeWithinEight", eight, 3, 2,
            { { 1, 1 }, { 2, 1 }, { 4, 1 }, { 5, 1 }, { 6, 1 }, { 7, 1 }, { 8, 1 }, { 3, 2 } },
            std::nullopt },
        ItemCase { "ninthRefused", eight, 9, 1, eight, "Choose up to eight different items." }),
    [](const auto& info) { return info.param.name; });

// With "rom-1" against "rom-2" setting an item leaves the offer empty, yet a Pokémon can still be
// chosen. A choice that matches nothing in the peer's party, here 5, leaves that side without a
// Pokémon.
TEST_F(SocialExchangeModelTest, itemsStayBetweenDifferentCartridgesWhilePokemonMove)
{
    reply("inventory", inventoryReply("rom-2"));
    testsupport::runTask(model->open("peer-1"));
    EXPECT_FALSE(model->sameRegion());
    model->setItem(2, 1, true);
    EXPECT_TRUE(model->ownOffer().items.empty());
    model->selectPokemon(0, true);
    ASSERT_TRUE(model->ownOffer().pokemon);
    EXPECT_EQ(model->ownOffer().pokemon->sha256, std::string(64, 'a'));
    model->selectPokemon(5, false);
    EXPECT_FALSE(model->peerOffer().pokemon);
}

// An offer that would leave either party without a Pokémon is refused before either game is prepared.
TEST_F(SocialExchangeModelTest, refusesAnOfferThatWouldEmptyAParty)
{
    struct Case {
        std::size_t ownParty, peerParty;
        bool givesPokemon, asksPokemon;
        std::optional<std::string> refusal;
    };
    const std::string own = "Your party keeps at least one Pokémon that is not an egg. Ask for a Pokémon in "
                            "return, or give another one.";
    // The line opens with the peer's name; inventoryReply uses "peer-1" for both the profile and
    // the name.
    const std::string peer
        = "peer-1's party keeps at least one Pokémon that is not an egg. Offer a Pokémon in "
          "return, or ask for another one.";
    // What counts is the party after the trade. Giving one of 1 leaves 0 and is refused, but
    // asking for one in return gives 1 - 1 + 1 = 1, and giving one of 2 leaves 1. The last two
    // cases repeat this for a peer who holds a single Pokémon.
    for (const Case& offer : { Case { 1, 3, true, false, own }, Case { 1, 3, true, true, std::nullopt },
             Case { 2, 3, true, false, std::nullopt }, Case { 3, 1, false, true, peer },
             Case { 3, 1, true, true, std::nullopt } }) {
        SCOPED_TRACE(testing::Message() << offer.ownParty << " for " << offer.peerParty);
        // Both lists start empty in each round, so the counts below cover this offer's requests
        // alone.
        sent.clear();
        prepared.clear();
        compose(offer.ownParty, offer.peerParty, offer.givesPokemon, offer.asksPokemon);
        reply("propose", record("offered", "offered"));
        testsupport::runTask(model->send());
        EXPECT_EQ(model->message(),
            offer.refusal.value_or("Request sent. Waiting for the other player to accept."));
        EXPECT_EQ(prepared.empty(), offer.refusal.has_value());
        EXPECT_EQ(sent.size(), offer.refusal ? 1u : 2u) << "the inventory, and the proposal unless refused";
        // A refused offer never uses its queued "propose" reply, which would otherwise be left
        // over for a later round. Invalidating then drops the exchange held, so that the same
        // model can be opened again.
        replies.clear();
        model->invalidate();
    }
}

// The refusal of an offer that would empty a party goes as soon as the offer is mended, and an offer changed
// but still refused keeps it; another send refuses again.
TEST_F(SocialExchangeModelTest, theRefusalOfAnOfferThatWouldEmptyAPartyGoesOnceTheOfferIsValid)
{
    struct Case {
        const char* what;
        std::size_t ownParty, peerParty;
        bool givesPokemon;
        // The Pokémon chosen to mend the offer: asked for (false) or given (true).
        bool mendsOwnSide;
    };
    // One case empties the player's own party of one by giving without asking, the other empties
    // the peer's by asking without giving. The mending choice fills in the missing side of the
    // trade.
    for (const Case& offer : { Case { "ask for one in return", 1, 3, true, false },
             Case { "give one in return", 3, 1, false, true } }) {
        SCOPED_TRACE(offer.what);
        compose(offer.ownParty, offer.peerParty, offer.givesPokemon, !offer.givesPokemon);
        testsupport::runTask(model->send());
        const auto refusal = model->message();
        ASSERT_TRUE(refusal && refusal->find("keeps at least one Pokémon") != std::string::npos);
        // This has to be a real change in both cases. Where a Pokémon is given, item 2 is not yet
        // offered and is added once; in the other case one is already offered, so the quantity
        // becomes 2.
        model->setItem(2, offer.givesPokemon ? 1 : 2, true);
        EXPECT_EQ(model->message(), refusal) << "the offer still empties a party";
        model->selectPokemon(0, offer.mendsOwnSide);
        EXPECT_EQ(model->message(), std::nullopt) << "the refusal stayed";
        // Taking the mending Pokémon back makes the offer invalid again, but the refusal returns
        // with the next send, not with the edit.
        model->selectPokemon(std::nullopt, offer.mendsOwnSide);
        EXPECT_EQ(model->message(), std::nullopt) << "a refusal before any send";
        testsupport::runTask(model->send());
        EXPECT_EQ(model->message(), refusal);
        replies.clear();
        model->invalidate();
    }
}

TEST_F(SocialExchangeModelTest, sendsAGiftAfterPreparingBothGames)
{
    open();
    // With nothing chosen, send() stops before preparing, so the inventory request stays the only
    // one.
    testsupport::runTask(model->send());
    EXPECT_TRUE(sent.size() == 1 && prepared.empty()) << "An empty offer must send nothing.";

    model->selectPokemon(2, true);
    reply("propose", record("offered", "offered"));
    testsupport::runTask(model->send());
    EXPECT_EQ(prepared, (std::vector<std::string> { "peer-1" }));
    ASSERT_EQ(sent.size(), 2u);
    const auto& fields = sent[1].fields();
    EXPECT_EQ(sent[1].action(), "propose");
    // Comparing the serialised text fixes the exact shape of each side: "left" is what the
    // proposer gives, with slot 2 and its 'c' hash, and a side without a Pokémon holds an explicit
    // null instead of lacking the key.
    EXPECT_EQ(fields.at("left").dump(),
        R"({"items":[],"pokemon":{"sha256":")" + std::string(64, 'c') + R"(","slot":2}})");
    EXPECT_EQ(fields.at("right").dump(), R"({"items":[],"pokemon":null})");
    EXPECT_EQ(fields.at("preparation"), SocialJSON("prep-1"));
    EXPECT_EQ(fields.at("operation").string()->size(), 32u);
    EXPECT_EQ(model->message(), "Request sent. Waiting for the other player to accept.");
    EXPECT_TRUE(model->pendingConsent());
    EXPECT_TRUE(model->canExit());
    EXPECT_FALSE(model->incoming());

    // The proposer cannot accept its own request.
    testsupport::runTask(model->accept());
    // Still the inventory and the proposal: accept() from the proposing side must not reach the
    // service.
    EXPECT_EQ(sent.size(), 2u);
}

// `stage` is what the service reports and `delivered` the stage that the delivery callback
// returns. An empty `delivered` means that no delivery may take place. The message, the exit
// permission and the number of completions are those expected after one retry.
struct StageCase {
    const char* name;
    std::string stage;
    bool withDelivery;
    std::optional<std::string> delivered;
    std::optional<std::string> message;
    bool canExit;
    int completions;
};

class SocialExchangeStages : public SocialExchangeModelTest,
                             public ::testing::WithParamInterface<StageCase> { };

// The record retry() reads of the exchange held is carried on: delivered where its stage asks, and the line
// set by the stage of the record that results.
TEST_P(SocialExchangeStages, advanceByTheRecordsStage)
{
    int deliveries = 0;
    int completions = 0;
    // Without this the delivery callback stays unset, and a staged exchange must then wait instead
    // of moving on.
    if (GetParam().withDelivery) {
        model->deliver = [&](SocialJSON) -> QCoro::Task<SocialJSON> {
            ++deliveries;
            co_return record(*GetParam().delivered);
        };
    }
    model->completed = [&]() -> QCoro::Task<> {
        ++completions;
        co_return;
    };
    // The request held first, then the service's record of it at that stage.
    reply("work", work({ record("offered", "offered") }));
    // Holding no exchange yet, this retry asks for "work" and takes up the request listed. The
    // next one asks "recover" about the exchange now held.
    testsupport::runTask(model->retry());
    reply("recover", record(GetParam().stage));
    testsupport::runTask(model->retry());
    // One delivery at most for each retry: a staged exchange delivered to "committed" is not
    // delivered again in the same pass.
    EXPECT_EQ(deliveries, GetParam().delivered ? 1 : 0);
    EXPECT_EQ(model->message(), GetParam().message);
    EXPECT_EQ(model->canExit(), GetParam().canExit);
    EXPECT_EQ(completions, GetParam().completions);
}

const std::string checking = "Checking saved exchange progress…";

// Staged and committed ask for a delivery; the other stages do not. The line follows the record
// that comes back, so staged returning "committed" shows the finishing line. Complete and
// collected both run the completion. A stage the model does not know, such as "paused", keeps the
// checking line and must not allow leaving.
INSTANTIATE_TEST_SUITE_P(Cases, SocialExchangeStages,
    ::testing::Values(StageCase { "offered", "offered", true, std::nullopt, checking, true, 0 },
        StageCase { "stagedWithoutDelivery", "staged", false, std::nullopt,
            "Your game is saved. Waiting for the other player's save…", false, 0 },
        StageCase { "stagedDeliveredToCommitted", "staged", true, "committed", "Finishing saved exchange…",
            false, 0 },
        StageCase { "committedDeliveredToComplete", "committed", true, "complete",
            "Exchange complete. Saved and synchronized.", true, 1 },
        StageCase { "collected", "collected", true, std::nullopt,
            "Exchange complete. Saved and synchronized.", true, 1 },
        StageCase {
            "expired", "expired", true, std::nullopt, "Request ended. No assets were exchanged.", true, 0 },
        StageCase { "unknown", "paused", true, std::nullopt, checking, false, 0 }),
    [](const auto& info) { return info.param.name; });

TEST_F(SocialExchangeModelTest, aCompleteExchangeRunsItsCompletionOnceAndAFailedOneAgain)
{
    int completions = 0;
    bool fail = true;
    model->completed = [&]() -> QCoro::Task<> {
        ++completions;
        // Throws on the first call and clears the flag in the same step, so later calls succeed.
        if (std::exchange(fail, false))
            throw ServiceSocialExchangeError(ErrorCase::busy);
        co_return;
    };
    model->deliver = [](SocialJSON) -> QCoro::Task<SocialJSON> { co_return record("complete"); };
    reply("work", work({ record("committed") }));
    testsupport::runTask(model->retry());
    EXPECT_EQ(model->message(), generic);
    // The failed first attempt makes the count 1. The first round runs the completion again and
    // makes it 2, and the second finds it already done and leaves it at 2.
    for (int round = 0; round < 2; ++round) {
        reply("recover", record("complete"));
        testsupport::runTask(model->retry());
        EXPECT_EQ(model->message(), "Exchange complete. Saved and synchronized.");
    }
    EXPECT_EQ(completions, 2);
}

// An exchange a poll found with no menu open on it holds the game, and with it the trades, only until it
// settles: collected with its completion run (not while that fails), or ended.
TEST_F(SocialExchangeModelTest, anExchangeAPollFoundHoldsTheGameUntilItSettles)
{
    model->deliver = [](SocialJSON) -> QCoro::Task<SocialJSON> { co_return record("collected"); };
    bool fail = true;
    model->completed = [&]() -> QCoro::Task<> {
        if (std::exchange(fail, false))
            throw ServiceSocialExchangeError(ErrorCase::busy);
        co_return;
    };
    // Delivery reaches "collected" in this first poll, but the completion throws, so the exchange
    // still counts as held and unsettled.
    reply("work", work({ record("committed") }));
    testsupport::runTask(model->poll());
    EXPECT_TRUE(model->held()) << "its completion failed";
    EXPECT_FALSE(model->settled());

    // Without moving the clock the next poll would fall within the same second and send nothing.
    now += std::chrono::seconds(1);
    reply("recover", record("collected"));
    testsupport::runTask(model->poll());
    EXPECT_TRUE(model->settled());
    EXPECT_FALSE(model->held());
    EXPECT_EQ(model->message(), "Exchange complete. Saved and synchronized.");

    // Lets go of the finished exchange, so that the next poll asks for "work" again instead of
    // recovering the old one.
    model->invalidate();
    now += std::chrono::seconds(1);
    reply("work", work({ record("cancelled", "cancelled") }));
    testsupport::runTask(model->poll());
    EXPECT_FALSE(model->active()) << "an ended exchange is not taken up";
    EXPECT_FALSE(model->review());
    EXPECT_FALSE(model->held());
}

// A request a poll finds after an earlier exchange completed shows none of that exchange's words.
TEST_F(SocialExchangeModelTest, aNewRequestAfterACompletedExchangeShowsNoCompletion)
{
    model->deliver = [](SocialJSON) -> QCoro::Task<SocialJSON> { co_return record("collected"); };
    reply("work", work({ record("committed") }));
    testsupport::runTask(model->poll());
    ASSERT_EQ(model->message(), "Exchange complete. Saved and synchronized.");

    model->invalidate();
    now += std::chrono::seconds(1);
    reply("work", work({ record("offered", "offered", "right") }));
    testsupport::runTask(model->poll());
    EXPECT_TRUE(model->pendingConsent());
    // The completion line from the earlier exchange must be gone, or the new request would look
    // already finished.
    EXPECT_FALSE(model->message());
}

TEST_F(SocialExchangeModelTest, theAddresseeAcceptsOrDeclines)
{
    reply("work", work({ record("offered", "offered", "right") }));
    testsupport::runTask(model->retry());
    EXPECT_TRUE(model->incoming());
    reply("cancel", record("cancelled", "cancelled", "right"));
    testsupport::runTask(model->cancel());
    // Cancelling names the exchange and nothing else, while accepting also sends the plan digest,
    // tying the consent to the plan that was shown.
    EXPECT_EQ(sent.back().fields(), (Object { { "exchange", SocialJSON(std::string(32, 'e')) } }));
    EXPECT_EQ(model->message(), "Request cancelled.");
    EXPECT_FALSE(model->pendingConsent());

    model->invalidate();
    reply("work", work({ record("offered", "offered", "right") }));
    testsupport::runTask(model->retry());
    // No delivery callback is set in this test, so the staged record ends at the waiting line.
    reply("accept", record("staged", "accepted", "right"));
    testsupport::runTask(model->accept());
    EXPECT_EQ(sent.back().action(), "accept");
    EXPECT_EQ(sent.back().fields().at("plan_digest"), SocialJSON(digest));
    EXPECT_EQ(model->message(), "Your game is saved. Waiting for the other player's save…");
}

// A "work" listing: each entry's exchange id is its letter repeated, and this player its addressee.
struct WorkCase {
    const char* name;
    std::vector<std::pair<char, std::string>> listed;
    // The exchange taken up, none when nothing listed needs this player.
    std::optional<char> taken;
};

// Runs each listing through both poll() and retry(), which must choose the same exchange from it.
class SocialExchangeWork : public SocialExchangeModelTest, public ::testing::WithParamInterface<WorkCase> {
protected:
    SocialJSON listing() const
    {
        std::vector<SocialJSON> entries;
        for (const auto& [exchange, stage] : GetParam().listed) {
            // Just "offered" and "cancelled" repeat the stage as the state. An expired entry is
            // therefore listed as "accepted", and the model must pass it over by its stage.
            const std::string state = stage == "offered" || stage == "cancelled" ? stage : "accepted";
            entries.push_back(record(stage, state, "right", exchange));
        }
        return work(entries);
    }
};

// Whatever the order of the service's listing, a poll and a retry take up the exchange that needs this
// player, one awaiting his delivery before a request; one he already collected, or one that ended, is never
// taken up, nor announced, nor hides another.
TEST_P(SocialExchangeWork, takeUpTheExchangeThatNeedsThisPlayer)
{
    std::vector<std::string> delivered;
    // Returns the record unchanged, so its stage never reaches completion and the completion count
    // must stay 0.
    model->deliver = [&](SocialJSON found) -> QCoro::Task<SocialJSON> {
        delivered.push_back(*found["exchange"].string());
        co_return found;
    };
    int announced = 0;
    model->onIncoming = [&](std::string, std::string) -> QCoro::Task<> {
        ++announced;
        co_return;
    };
    int completions = 0;
    model->completed = [&]() -> QCoro::Task<> {
        ++completions;
        co_return;
    };
    const std::optional<std::string> taken
        = GetParam().taken ? std::optional(std::string(32, *GetParam().taken)) : std::nullopt;
    // The letter 'o' marks a request in the case table. It awaits consent, so it is taken up
    // without a delivery.
    const bool delivering = taken && *taken != std::string(32, 'o');
    for (const char* step : { "poll", "retry" }) {
        SCOPED_TRACE(step);
        // Forgets what the previous step took up, so this step asks for "work" too. `announced` is
        // not reset, because its total over both steps is checked after the loop.
        model->invalidate();
        delivered.clear();
        now += std::chrono::seconds(1);
        reply("work", listing());
        const bool polled = std::string_view(step) == "poll";
        testsupport::runTask(polled ? model->poll() : model->retry());
        EXPECT_EQ(model->review() ? (*model->review())["exchange"].string() : std::nullopt, taken);
        EXPECT_EQ(delivered, delivering ? std::vector { *taken } : std::vector<std::string> {});
        EXPECT_EQ(model->incoming(), taken.has_value());
        if (polled)
            EXPECT_EQ(model->active(), taken.has_value());
    }
    EXPECT_EQ(announced, taken ? 1 : 0) << "only a poll announces, and only what it takes up";
    EXPECT_EQ(completions, 0);
}

// Position in the list must not decide the choice. With 'o' offered first and 'b' committed last,
// 'b' is taken because a delivery goes before a request; with 'a' collected and 'o' offered, 'o'
// is taken since nothing is left to do for 'a'.
INSTANTIATE_TEST_SUITE_P(Cases, SocialExchangeWork,
    ::testing::Values(WorkCase { "collectedFirst", { { 'a', "collected" }, { 'b', "committed" } }, 'b' },
        WorkCase { "collectedLast", { { 'b', "committed" }, { 'a', "collected" } }, 'b' },
        WorkCase { "completeAndCancelledAroundDelivered",
            { { 'c', "complete" }, { 'b', "delivered" }, { 'd', "cancelled" } }, 'b' },
        WorkCase { "requestBeforeDelivery",
            { { 'o', "offered" }, { 'a', "collected" }, { 'b', "committed" } }, 'b' },
        WorkCase { "requestBehindCollected", { { 'a', "collected" }, { 'o', "offered" } }, 'o' },
        WorkCase {
            "onlyEnded", { { 'a', "collected" }, { 'e', "expired" }, { 'd', "cancelled" } }, std::nullopt }),
    [](const auto& info) { return info.param.name; });

TEST_F(SocialExchangeModelTest, pollsAtMostOnceASecondAndAnnouncesAnIncomingExchange)
{
    std::vector<std::pair<std::string, std::string>> announced;
    model->onIncoming = [&](std::string peer, std::string name) -> QCoro::Task<> {
        announced.emplace_back(peer, name);
        EXPECT_EQ(model->message(), std::nullopt) << "Announced before advancing.";
        co_return;
    };
    reply("work", work({}));
    testsupport::runTask(model->poll());
    // The clock has not moved since the first poll, so this one sends nothing and the count stays
    // at one.
    testsupport::runTask(model->poll());
    EXPECT_EQ(sent.size(), 1u);

    now += std::chrono::seconds(1);
    reply("work", work({ record("offered", "offered", "right") }));
    testsupport::runTask(model->poll());
    // The record names the peer's profile but gives no name, so "Player" stands in for it.
    EXPECT_EQ(announced, (std::vector<std::pair<std::string, std::string>> { { "peer-1", "Player" } }));
    EXPECT_TRUE(model->active());
    EXPECT_TRUE(model->incoming());
    EXPECT_EQ(model->peerID(), "peer-1");
}

TEST_F(SocialExchangeModelTest, invalidatingDuringARequestDropsItsReplyAndKeepsTheLine)
{
    open();
    auto promise = std::make_shared<QPromise<SocialJSON>>();
    promise->start();
    // Replaces the scripted service with a request that stays open until the promise finishes,
    // which lets the test act in the middle of it.
    model->perform = [promise](ServiceSocialExchangeRequest) -> QCoro::Task<SocialJSON> {
        co_return co_await promise->future();
    };
    reply("work", work({}));
    // The coroutine runs up to its first real wait before returning, so the model is already busy
    // although the task has not been awaited.
    auto running = model->retry();
    EXPECT_TRUE(model->busy());
    model->invalidate();
    // This reply would be taken up if it were still wanted. After the invalidation it must leave
    // no review, and the line set when the retry began must remain.
    promise->addResult(work({ record("offered") }));
    promise->finish();
    testsupport::runTask(std::move(running));
    EXPECT_FALSE(model->busy());
    EXPECT_FALSE(model->review());
    EXPECT_EQ(model->message(), checking);
}

// A poll under way when the menu opens for a peer is dropped by the opening; its late failure leaves the
// opened exchange's line alone.
TEST_F(SocialExchangeModelTest, aPollDroppedByOpeningKeepsTheOpenedLine)
{
    auto pollReply = std::make_shared<QPromise<SocialJSON>>();
    pollReply->start();
    // "work" hangs on the promise while any other action gets the inventory at once, so open() can
    // finish while the poll is still waiting.
    model->perform = [pollReply](ServiceSocialExchangeRequest request) -> QCoro::Task<SocialJSON> {
        if (request.action() == "work")
            co_return co_await pollReply->future();
        co_return inventoryReply();
    };
    auto polling = model->poll();
    testsupport::runTask(model->open("peer-1"));
    pollReply->addResult(work({}));
    pollReply->finish();
    testsupport::runTask(std::move(polling));
    EXPECT_TRUE(model->inventory());
    EXPECT_EQ(model->message(), std::nullopt);
}

// `participants` holds what each side gets, the proposer first and the addressee second. `own` is
// what leaves this player and `received` is what comes to him, so swapping the side swaps the two
// lists.
struct LinesCase {
    const char* name;
    std::string side;
    SocialJSON participants;
    std::vector<std::string> own;
    std::vector<std::string> received;
};

class SocialExchangeLines : public SocialExchangeModelTest,
                            public ::testing::WithParamInterface<LinesCase> { };

TEST_P(SocialExchangeLines, summariseWhatEachSideReceives)
{
    // A normal record has no review, so its members are copied, the review is added and the object
    // is rebuilt.
    Object members = record("offered", "offered", GetParam().side).members();
    members["review"] = SocialJSON::object({ { "participants", GetParam().participants } });
    reply("work", work({ SocialJSON::object(members) }));
    testsupport::runTask(model->retry());
    EXPECT_EQ(model->lines("own"), GetParam().own);
    EXPECT_EQ(model->lines("peer"), GetParam().received);
}

// Covers two gaps in the data: the item without a quantity is left out of the lines, and an empty
// nickname falls back to the species name, giving "Eevee · Lv. 12". The Pokémon is listed before
// the items.
const SocialJSON proposerGets = SocialJSON::object(
    { { "incoming_items",
          SocialJSON::array({ SocialJSON::object({ { "name", "Potion" }, { "quantity", 3 } }),
              SocialJSON::object({ { "name", "Broken" } }) }) },
        { "incoming_pokemon",
            SocialJSON::object({ { "nickname", "" }, { "species_name", "Eevee" }, { "level", 12 } }) } });
// The nickname is preferred over the species here, and the missing level is shown as 0, giving
// "Sparky · Lv. 0".
const SocialJSON addresseeGets = SocialJSON::object({ { "incoming_items", SocialJSON::array({}) },
    { "incoming_pokemon",
        SocialJSON::object({ { "nickname", "Sparky" }, { "species_name", "Pikachu" } }) } });
// No items and a null Pokémon: the side that gets this is summarised as "Nothing (gift)", not as
// an empty list.
const SocialJSON nothing
    = SocialJSON::object({ { "incoming_items", SocialJSON::array({}) }, { "incoming_pokemon", nullptr } });

// A review must have one participant for each of the two sides. With three, both summaries stay
// empty, without even the gift line.
INSTANTIATE_TEST_SUITE_P(Cases, SocialExchangeLines,
    ::testing::Values(LinesCase { "proposer", "left", SocialJSON::array({ proposerGets, addresseeGets }),
                          { "Sparky · Lv. 0" }, { "Eevee · Lv. 12", "Potion × 3" } },
        LinesCase { "addressee", "right", SocialJSON::array({ proposerGets, addresseeGets }),
            { "Eevee · Lv. 12", "Potion × 3" }, { "Sparky · Lv. 0" } },
        LinesCase { "gift", "left", SocialJSON::array({ nothing, addresseeGets }), { "Sparky · Lv. 0" },
            { "Nothing (gift)" } },
        LinesCase { "threeParticipants", "left", SocialJSON::array({ nothing, nothing, nothing }), {}, {} }),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace prylservices::social
