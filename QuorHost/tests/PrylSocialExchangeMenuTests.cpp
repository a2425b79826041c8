/*
 * Runs the exchange menu over a model that is fed scripted service replies, and compares the rows,
 * info lines and titles it yields with literal expectations. Two inputs decide what is shown: the
 * model, which holds the holdings, the offers and any saved exchange, and a small view state with
 * the side being edited, the selected item and its quantity. The menu's choose function edits
 * these and returns an action, but starts no service call, so most tests call the model themselves
 * where one is needed. The last test goes through the overlay view, which does start the calls. A
 * reply has to be queued before the call that consumes it.
 */
#include "QuorHost/social/PrylSocialExchangeOverlayView.hpp"
#include "QuorHost/tests/SocialExchangeScript.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quorhost;
using namespace quorhost::testing;
using Action = PrylSocialExchangeMenu::Action;

// Each option as "id: title", with " (off)" when disabled and " [detail]" when it has one.
QStringList shown(const PrylPanelContent& content)
{
    QStringList list;
    // The detail is tested for presence, not for text, so a present but empty one still prints
    // brackets: Eevee, with no moves or held item to tell of, reads "pokemon:3: EEVEE · Lv. 5 ★
    // []". A row without any detail has no brackets.
    for (const auto& option : content.options)
        list.append(option.id + ": " + option.title + (option.enabled ? "" : " (off)")
            + (option.detail ? " [" + *option.detail + "]" : ""));
    return list;
}

// The model and the view state are separate, so a test that starts over within its body must call
// invalidate() on the model and also assign a fresh state; resetting one alone would carry an
// offer or a selected item into the next case. Between tests googletest builds a new fixture.
class SocialExchangeMenuTest : public ::testing::Test, protected ScriptedExchange {
protected:
    // Built anew from the model and state at each call, so call it again after a change; a result
    // kept from before still shows the earlier screen.
    PrylPanelContent content() const { return PrylSocialExchangeMenu::content(*model, "MISTY", state); }

    // Chooses each id in turn; answers the last choice's action.
    Action choose(const QStringList& ids)
    {
        // Stays none for an empty list. Actions of earlier ids are overwritten, so a test that
        // cares about each one passes them singly.
        Action last = Action::none;
        for (const auto& id : ids)
            last = PrylSocialExchangeMenu::choose(*model, state, id);
        return last;
    }

    // Carries the side, selected item and quantity from one choice to the next. A default state
    // edits this player's own side, which is why a fresh picker's first row offers to switch to
    // what is received.
    PrylSocialExchangeViewState state;
};

// Follows the menu from a model that has loaded nothing, through a load with no reply queued for
// it, to a retry that succeeds.
TEST_F(SocialExchangeMenuTest, beforeTheHoldingsArriveOnlyRetryAndBackAreOffered)
{
    const auto closed = content();
    EXPECT_EQ(closed.title, "GIVE / EXCHANGE");
    EXPECT_EQ(closed.info, QStringList { "Choose Pokémon, items or TMs to give." });
    EXPECT_EQ(shown(closed), (QStringList { "retry: RETRY", "exit: BACK" }));
    EXPECT_EQ(closed.contentID, QString("social-picker"));
    EXPECT_FALSE(closed.compactActions);
    // The pinned set names ids, not rows: send, accept and cancel are in it although this screen
    // shows only retry and exit.
    EXPECT_EQ(closed.pinnedActionIDs, (std::set<QString> { "send", "accept", "cancel", "retry", "exit" }));

    // A failed load shows the generic line last; a retry that then finds nothing loads the holdings.
    testsupport::runTask(model->open("peer-1"));
    EXPECT_EQ(content().info,
        (QStringList { "Choose Pokémon, items or TMs to give.",
            "The exchange is waiting for confirmation. Retry to check saved progress." }));
    EXPECT_EQ(shown(content()), (QStringList { "retry: RETRY", "exit: BACK" }));
    // The retry asks for saved work first and for the inventory only after that, so both replies
    // are queued up front. The empty list is what sends it on to the second request.
    replies["work"].push_back(SocialJSON::object({ { "exchanges", SocialJSON::array({}) } }));
    replies["inventory"].push_back(inventory());
    // This only names the action; the load happens when the test runs the model's retry() next.
    EXPECT_EQ(choose({ "retry" }), Action::retry);
    testsupport::runTask(model->retry());
    EXPECT_EQ(content().info, QStringList { "Choose Pokémon, items or TMs to give." });
    EXPECT_EQ(shown(content()).front(), "side: EDIT WHAT YOU RECEIVE");
}

// From an opened exchange, the choices made in order and the options then shown.
struct PickerCase {
    const char* name;
    // Ids are given in order, and each must answer Action::none, since composing an offer calls no
    // service.
    QStringList chosen;
    QStringList options;
    QStringList info;
};

// Sending needs something on this player's side; what is asked for only changes the label from
// GIFT to EXCHANGE. With Onix asked for and nothing given, the label already says EXCHANGE but the
// row is off, and the reason appears both as the row's detail and as an info line. While this
// player's own side is edited, the reason is in the detail alone.
TEST_F(SocialExchangeMenuTest, thePickerComposesBothSidesOfTheOffer)
{
    const QStringList giving { "Choose Pokémon, items or TMs to give." };
    const QStringList asking { "Choose what you request, or leave empty for a gift." };
    // Whole lists are compared, so the order of rows counts as well: side switch, Pokémon, items,
    // send, exit. The number in a Pokémon's id is its slot on the side being edited, so
    // "pokemon:1" means Onix only after "side". For the Potion, the chooser opens at 1 and two
    // steps up make "Selected ×3". In the last case the unreadable ids end with no Pokémon chosen,
    // although "pokemon:0" was chosen before them.
    const std::vector<PickerCase> cases {
        { "opened", {},
            { "side: EDIT WHAT YOU RECEIVE", "pokemon:none: NO POKÉMON \u2713",
                "pokemon:0: PIKACHU \u00B7 Lv. 12 [Held: ORAN BERRY \u00B7 THUNDERSHOCK \u00B7 GROWL]",
                "pokemon:3: EEVEE \u00B7 Lv. 5 \u2605 []", "item:13: POTION \u00B7 150 available",
                "item:300: TM06 \u00B7 3 available",
                "send: SEND GIFT REQUEST (off) [Choose what you give first.]", "exit: BACK" },
            giving },
        { "a Pokémon given", { "pokemon:3" },
            { "side: EDIT WHAT YOU RECEIVE", "pokemon:none: NO POKÉMON",
                "pokemon:0: PIKACHU \u00B7 Lv. 12 [Held: ORAN BERRY \u00B7 THUNDERSHOCK \u00B7 GROWL]",
                "pokemon:3: EEVEE \u00B7 Lv. 5 \u2605 \u2713 []", "item:13: POTION \u00B7 150 available",
                "item:300: TM06 \u00B7 3 available", "send: SEND GIFT REQUEST", "exit: BACK" },
            giving },
        { "the Pokémon taken back", { "pokemon:3", "pokemon:none" },
            { "side: EDIT WHAT YOU RECEIVE", "pokemon:none: NO POKÉMON \u2713",
                "pokemon:0: PIKACHU \u00B7 Lv. 12 [Held: ORAN BERRY \u00B7 THUNDERSHOCK \u00B7 GROWL]",
                "pokemon:3: EEVEE \u00B7 Lv. 5 \u2605 []", "item:13: POTION \u00B7 150 available",
                "item:300: TM06 \u00B7 3 available",
                "send: SEND GIFT REQUEST (off) [Choose what you give first.]", "exit: BACK" },
            giving },
        { "the peer's side, asking for its Onix", { "pokemon:0", "side", "pokemon:1" },
            { "side: EDIT WHAT YOU GIVE", "pokemon:none: NO POKÉMON",
                "pokemon:1: ONIX \u00B7 Lv. 14 \u2713 [TACKLE]", "item:68: RARE CANDY \u00B7 2 available",
                "send: SEND EXCHANGE REQUEST", "exit: BACK" },
            asking },
        { "asking for its Onix while giving nothing", { "side", "pokemon:1" },
            { "side: EDIT WHAT YOU GIVE", "pokemon:none: NO POKÉMON",
                "pokemon:1: ONIX \u00B7 Lv. 14 \u2713 [TACKLE]", "item:68: RARE CANDY \u00B7 2 available",
                "send: SEND EXCHANGE REQUEST (off) [Nothing is given yet: choose it under EDIT WHAT YOU GIVE "
                "to send.]",
                "exit: BACK" },
            { asking.front(), "Nothing is given yet: choose it under EDIT WHAT YOU GIVE to send." } },
        { "an item given", { "item:13", "qty:plus", "qty:plus", "qty:add" },
            { "side: EDIT WHAT YOU RECEIVE", "pokemon:none: NO POKÉMON \u2713",
                "pokemon:0: PIKACHU \u00B7 Lv. 12 [Held: ORAN BERRY \u00B7 THUNDERSHOCK \u00B7 GROWL]",
                "pokemon:3: EEVEE \u00B7 Lv. 5 \u2605 []",
                "item:13: POTION \u00B7 150 available [Selected \u00D73]",
                "item:300: TM06 \u00B7 3 available", "send: SEND GIFT REQUEST", "exit: BACK" },
            giving },
        { "an item removed", { "item:13", "qty:add", "item:13", "qty:0" },
            { "side: EDIT WHAT YOU RECEIVE", "pokemon:none: NO POKÉMON \u2713",
                "pokemon:0: PIKACHU \u00B7 Lv. 12 [Held: ORAN BERRY \u00B7 THUNDERSHOCK \u00B7 GROWL]",
                "pokemon:3: EEVEE \u00B7 Lv. 5 \u2605 []", "item:13: POTION \u00B7 150 available",
                "item:300: TM06 \u00B7 3 available",
                "send: SEND GIFT REQUEST (off) [Choose what you give first.]", "exit: BACK" },
            giving },
        { "the quantity chooser left", { "item:300", "qty:plus", "itemBack" },
            { "side: EDIT WHAT YOU RECEIVE", "pokemon:none: NO POKÉMON \u2713",
                "pokemon:0: PIKACHU \u00B7 Lv. 12 [Held: ORAN BERRY \u00B7 THUNDERSHOCK \u00B7 GROWL]",
                "pokemon:3: EEVEE \u00B7 Lv. 5 \u2605 []", "item:13: POTION \u00B7 150 available",
                "item:300: TM06 \u00B7 3 available",
                "send: SEND GIFT REQUEST (off) [Choose what you give first.]", "exit: BACK" },
            giving },
        { "an unknown id", { "pokemon:0", "bogus", "pokemon:x" },
            { "side: EDIT WHAT YOU RECEIVE", "pokemon:none: NO POKÉMON \u2713",
                "pokemon:0: PIKACHU \u00B7 Lv. 12 [Held: ORAN BERRY \u00B7 THUNDERSHOCK \u00B7 GROWL]",
                "pokemon:3: EEVEE \u00B7 Lv. 5 \u2605 []", "item:13: POTION \u00B7 150 available",
                "item:300: TM06 \u00B7 3 available",
                "send: SEND GIFT REQUEST (off) [Choose what you give first.]", "exit: BACK" },
            giving },
    };
    for (const auto& item : cases) {
        model->invalidate();
        state = {};
        open();
        // One id at a time, so that each answer is checked and not just the last. The "opened"
        // case has no ids and skips this loop.
        for (const auto& id : item.chosen)
            EXPECT_EQ(choose({ id }), Action::none) << item.name;
        // Taken once, so the rows, info, title and id checked below belong to the same screen.
        const auto shownNow = content();
        EXPECT_EQ(shown(shownNow), item.options) << item.name;
        EXPECT_EQ(shownNow.info, item.info) << item.name;
        EXPECT_EQ(shownNow.title, "GIVE / EXCHANGE") << item.name;
        EXPECT_EQ(shownNow.contentID, QString("social-picker")) << item.name;
    }
}

// Two Pokémon that read alike, as a party of two Bulbasaurs of one level, are told apart by their slots in
// the party; one that reads like no other keeps its plain row.
TEST_F(SocialExchangeMenuTest, pokemonThatReadAlikeAreToldApartByTheirSlots)
{
    // Builds one side's holdings, with the profile doubling as the name. Both sides get the same
    // rom and no items, so only Pokémon rows vary here.
    const auto owner = [](const std::string& profile, SocialJSON::Array pokemon) {
        return SocialJSON::object({ { "profile", profile }, { "name", profile }, { "rom", "rom-1" },
            { "pokemon", SocialJSON::array(pokemon) }, { "items", SocialJSON::array({}) } });
    };
    // The slots 0, 1 and 4 leave a gap on purpose to the check: the label is the slot plus one,
    // not the place in the list. The second Bulbasaur is third in the list, yet reads SLOT 5,
    // while its id stays "pokemon:4".
    replies["inventory"].push_back(SocialJSON::object({
        { "self",
            owner("me",
                { pokemon(0, "BULBASAUR", 8, false, {}), pokemon(1, "CHARMANDER", 9, false, {}),
                    pokemon(4, "BULBASAUR", 8, false, {}) }) },
        { "peer", owner("peer-1", { pokemon(0, "ONIX", 14, false, {}) }) },
    }));
    testsupport::runTask(model->open("peer-1"));
    const auto rows = shown(content());
    EXPECT_TRUE(rows.contains("pokemon:0: BULBASAUR \u00B7 Lv. 8 \u00B7 SLOT 1 []"))
        << rows.join(" | ").toStdString();
    EXPECT_TRUE(rows.contains("pokemon:1: CHARMANDER \u00B7 Lv. 9 []")) << rows.join(" | ").toStdString();
    EXPECT_TRUE(rows.contains("pokemon:4: BULBASAUR \u00B7 Lv. 8 \u00B7 SLOT 5 []"))
        << rows.join(" | ").toStdString();
}

// The quantity chooser's options after the choices, for an item held `held` times.
struct QuantityCase {
    const char* name;
    QStringList chosen;
    QStringList options;
    // Compared with the state's own itemQuantity, so that the number kept and the number in the
    // ADD label cannot drift apart.
    std::int64_t quantity;
};

// The upper limit is the smaller of the amount held and 99: Potions, 150 held, stop at 99, and
// TM06, 3 held, stops at 3. A step past either end leaves the quantity as it is, and the row for
// that step is off at the limit.
TEST_F(SocialExchangeMenuTest, theQuantityChooserStaysWithinWhatIsHeldAndNinetyNine)
{
    QStringList ninetyEight;
    // The chooser opens at 1, so 97 steps reach 98, one short of the limit. The next case adds two
    // more steps: the first gives 99 and the second changes nothing.
    for (int step = 0; step < 97; ++step)
        ninetyEight.append("qty:plus");
    // The last case has to stay last, because the checks after the loop go on from the screen it
    // leaves: TM06 offered twice, then selected again with the quantity back at 1.
    const std::vector<QuantityCase> cases {
        { "opened at one", { "item:13" },
            { "qty:add: ADD POTION \u00D71", "qty:plus: +1", "qty:minus: \u20121 (off)", "qty:0: REMOVE ITEM",
                "itemBack: BACK" },
            1 },
        { "ninety-eight of 150", QStringList { "item:13" } + ninetyEight,
            { "qty:add: ADD POTION \u00D798", "qty:plus: +1", "qty:minus: \u20121", "qty:0: REMOVE ITEM",
                "itemBack: BACK" },
            98 },
        { "ninety-nine of 150 is the most",
            QStringList { "item:13" } + ninetyEight + QStringList { "qty:plus", "qty:plus" },
            { "qty:add: ADD POTION \u00D799", "qty:plus: +1 (off)", "qty:minus: \u20121",
                "qty:0: REMOVE ITEM", "itemBack: BACK" },
            99 },
        { "all three held", { "item:300", "qty:plus", "qty:plus" },
            { "qty:add: ADD TM06 \u00D73", "qty:plus: +1 (off)", "qty:minus: \u20121", "qty:0: REMOVE ITEM",
                "itemBack: BACK" },
            3 },
        { "never below one", { "item:300", "qty:plus", "qty:minus", "qty:minus" },
            { "qty:add: ADD TM06 \u00D71", "qty:plus: +1", "qty:minus: \u20121 (off)", "qty:0: REMOVE ITEM",
                "itemBack: BACK" },
            1 },
        { "an item already offered starts again at one", { "item:300", "qty:plus", "qty:add", "item:300" },
            { "qty:add: ADD TM06 \u00D71", "qty:plus: +1", "qty:minus: \u20121 (off)", "qty:0: REMOVE ITEM",
                "itemBack: BACK" },
            1 },
    };
    for (const auto& item : cases) {
        model->invalidate();
        state = {};
        open();
        choose(item.chosen);
        EXPECT_EQ(shown(content()), item.options) << item.name;
        EXPECT_EQ(state.itemQuantity, item.quantity) << item.name;
    }

    // "ADD" replaces the quantity offered before.
    choose({ "qty:add" });
    // An assertion that stops the test, since front() on an empty list is undefined. TM06 stood at
    // 2 and is now added at 1: a sum would read 3 and a second entry would make the size 2, so one
    // entry of 1 proves replacement.
    ASSERT_EQ(model->ownOffer().items.size(), 1u);
    EXPECT_EQ(model->ownOffer().items.front().quantity, 1);
    // Adding also clears the selection, which closes the chooser and brings the picker back.
    EXPECT_FALSE(state.selectedItem);
}

// The selection outlives a change of side, but the chooser shows only while the composed side
// holds the selected item. The peer has Rare Candy and no Potion, so item 13 gives the picker
// there and the chooser again on return.
TEST_F(SocialExchangeMenuTest, theChooserGivesWayToThePickerWhenItsItemIsNotOnTheComposedSide)
{
    open();
    // The chooser lists no "side" row, yet the id is still obeyed while it is open.
    choose({ "item:13", "side" });
    EXPECT_EQ(state.selectedItem, 13);
    EXPECT_EQ(shown(content()).front(), "side: EDIT WHAT YOU GIVE");
    choose({ "side" });
    EXPECT_EQ(shown(content()).front(), "qty:add: ADD POTION \u00D71");
    // An item id that is no number selects nothing.
    choose({ "item:x" });
    EXPECT_FALSE(state.selectedItem);
    EXPECT_EQ(state.itemQuantity, 1);
}

// When the two sides' roms differ, item rows disappear from the picker and item choices have no
// effect on either offer, while Pokémon can still be asked for.
TEST_F(SocialExchangeMenuTest, betweenDifferentCartridgesNoItemsAreListedOrOffered)
{
    open("rom-2");
    const QStringList options = shown(content());
    EXPECT_EQ(options,
        (QStringList { "side: EDIT WHAT YOU RECEIVE", "pokemon:none: NO POKÉMON \u2713",
            "pokemon:0: PIKACHU \u00B7 Lv. 12 [Held: ORAN BERRY \u00B7 THUNDERSHOCK \u00B7 GROWL]",
            "pokemon:3: EEVEE \u00B7 Lv. 5 \u2605 []",
            "send: SEND GIFT REQUEST (off) [Choose what you give first.]", "exit: BACK" }));
    // An item chosen anyway (an id from an older screen) changes no offer.
    choose({ "item:13", "qty:add", "side", "item:68", "qty:add" });
    // Both offers are checked because the choices above tried an item on each side.
    EXPECT_TRUE(model->ownOffer().isEmpty());
    EXPECT_TRUE(model->peerOffer().isEmpty());
    // The side switch above is still in force, so this asks for the peer's Onix and sets
    // peerOffer(), not ownOffer().
    choose({ "pokemon:1" });
    EXPECT_EQ(model->peerOffer().pokemon->slot, 1);
}

// The request screen for an exchange the service holds: the record found, and the options then shown.
struct RequestCase {
    const char* name;
    std::string state;
    std::string stage;
    // This player's side of the record: "left" made the request and "right" received it.
    std::string side;
    QStringList options;
    // Expected as the last info line; an empty one would mean that only the two lines of goods are
    // shown.
    QString message;
};

// While offered, the receiver may accept or decline and the proposer may only cancel; decline and
// cancel share the id "cancel" under different titles. At staged, committed and delivered the exit
// is off, so the player cannot leave a half-finished exchange. Once complete or cancelled, it is
// on again.
TEST_F(SocialExchangeMenuTest, theRequestScreenOffersWhatTheExchangesStageAllows)
{
    const std::vector<RequestCase> cases {
        { "addressed to this player", "offered", "offered", "right",
            { "accept: ACCEPT", "cancel: DECLINE", "exit: RETURN TO GAME" },
            // The retry that found it leaves its own line.
            "Checking saved exchange progress…" },
        { "proposed by this player", "offered", "offered", "left",
            { "cancel: CANCEL REQUEST", "exit: RETURN TO GAME" }, "Checking saved exchange progress…" },
        { "staged", "accepted", "staged", "left",
            { "retry: CHECK SAVED PROGRESS", "exit: RETURN TO GAME (off)" },
            "Your game is saved. Waiting for the other player's save…" },
        { "committed", "accepted", "committed", "right",
            { "retry: CHECK SAVED PROGRESS", "exit: RETURN TO GAME (off)" }, "Finishing saved exchange…" },
        { "delivered", "accepted", "delivered", "left",
            { "retry: CHECK SAVED PROGRESS", "exit: RETURN TO GAME (off)" }, "Finishing saved exchange…" },
        // A completed exchange leaves nothing to check.
        { "complete", "complete", "complete", "left",
            { "retry: CHECK SAVED PROGRESS (off)", "exit: RETURN TO GAME" },
            "Exchange complete. Saved and synchronized." },
        { "declined", "cancelled", "cancelled", "right",
            { "retry: CHECK SAVED PROGRESS", "exit: RETURN TO GAME" },
            "Request ended. No assets were exchanged." },
    };
    for (const auto& item : cases) {
        // Drops the previous case's record. The view state needs no reset here, because no choice
        // in this loop changes it.
        model->invalidate();
        hold(record(item.state, item.stage, item.side));
        const auto shownNow = content();
        EXPECT_EQ(shown(shownNow), item.options) << item.name;
        EXPECT_EQ(shownNow.title, "EXCHANGE WITH MISTY") << item.name;
        // A held exchange uses its own id as the content id, where the picker uses
        // "social-picker".
        EXPECT_EQ(shownNow.contentID, QString::fromStdString(exchangeID)) << item.name;
        // The Pokémon comes first; how an item's line reads is the model's.
        const QString sparky = "SPARKY \u00B7 Lv. 12, "
            + QString::fromStdString(model->lines(item.side == "right" ? "peer" : "own").back());
        // Part of the expected text comes from the model itself, so this makes sure the borrowed
        // line really names the item; otherwise a wrong line would match itself.
        EXPECT_TRUE(sparky.contains("POTION")) << item.name;
        // The record's left side gives Sparky and the item, and its right side gives Onix. The
        // same record therefore reads the other way round for a "right" player.
        QStringList info { "You give: " + (item.side == "right" ? "ONIX \u00B7 Lv. 14" : sparky),
            "You receive: " + (item.side == "right" ? sparky : "ONIX \u00B7 Lv. 14") };
        if (!item.message.isEmpty())
            info.append(item.message);
        EXPECT_EQ(shownNow.info, info) << item.name;
    }
}

TEST_F(SocialExchangeMenuTest, whileAnActionRunsNothingElseCanStartAndTheGameCannotBeReturnedTo)
{
    hold(record("offered", "offered", "right"));
    // The unfinished promise keeps the accept call waiting, which gives the test time to read the
    // busy screen. Without it the call could complete before anything is checked.
    held = std::make_shared<QPromise<void>>();
    held->start();
    replies["accept"].push_back(record("accepted", "offered", "right"));
    EXPECT_EQ(choose({ "accept" }), Action::accept);
    auto accepting = model->accept();
    EXPECT_TRUE(model->busy());
    // The rows stay in place and are only switched off, the exit among them.
    EXPECT_EQ(shown(content()),
        (QStringList { "accept: ACCEPT (off)", "cancel: DECLINE (off)", "exit: RETURN TO GAME (off)" }));
    EXPECT_EQ(content().info.back(), "Confirming and saving exchange…");
    held->finish();
    // Runs the accept to its end, now that the promise is finished, so the checks below see the
    // settled state.
    testsupport::runTask(std::move(accepting));
    EXPECT_FALSE(model->busy());
    // The exchange is accepted but its stage is still "offered": there is nothing left to answer,
    // and the exit is open until the stage becomes staged.
    EXPECT_EQ(shown(content()), (QStringList { "retry: CHECK SAVED PROGRESS", "exit: RETURN TO GAME" }));
}

// No exchange is open here, so the id alone decides the action, whether or not such a row is on
// offer or enabled. Ids match by exact case: "Exit" names nothing.
TEST_F(SocialExchangeMenuTest, aChoiceNamesItsServiceActionOrTheExit)
{
    for (const auto& [id, action] : std::vector<std::pair<QString, Action>> { { "exit", Action::exit },
             { "send", Action::send }, { "accept", Action::accept }, { "cancel", Action::cancel },
             { "retry", Action::retry }, { "side", Action::none }, { "Exit", Action::none } })
        EXPECT_EQ(choose({ id }), action) << id.toStdString();
}

TEST_F(SocialExchangeMenuTest, theOverlayViewFollowsTheModelAndStartsItsActions)
{
    int exits = 0;
    bool chained = false;
    // Set before the view is built, because the view puts its own callback on the model and has to
    // pass each change on to the one it found.
    model->onChange = [&] { chained = true; };
    auto view = std::make_unique<PrylSocialExchangeOverlayView>(model, "MISTY", [&] { ++exits; });
    int changes = 0;
    QObject::connect(view.get(), &PrylSocialExchangeOverlayView::changed, [&] { ++changes; });
    open();
    EXPECT_TRUE(chained);
    EXPECT_GT(changes, 0);
    EXPECT_EQ(view->options().size(), 8);
    // Index 2 follows the side switch and the NO POKÉMON row.
    const QVariantMap pikachu = view->options()[2].toMap();
    EXPECT_EQ(pikachu.value("id"), "pokemon:0");
    EXPECT_EQ(pikachu.value("detail"), "Held: ORAN BERRY \u00B7 THUNDERSHOCK \u00B7 GROWL");
    // A row without a detail lacks the key altogether, rather than holding an empty value.
    EXPECT_FALSE(view->options()[0].toMap().contains("detail"));
    // Sorted by name, as the std::set behind it is, and not in the order of the rows.
    EXPECT_EQ(view->pinnedActionIDs(), (QStringList { "accept", "cancel", "exit", "retry", "send" }));

    // Choices that change only the view's state redraw it too.
    changes = 0;
    view->choose("side");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(view->title(), "GIVE / EXCHANGE");
    EXPECT_EQ(view->info(),
        (QStringList { "Choose what you request, or leave empty for a gift.",
            "Nothing is given yet: choose it under EDIT WHAT YOU GIVE to send." }));
    // Back to this player's side; otherwise the next id would be looked up among the peer's
    // Pokémon.
    view->choose("side");

    view->choose("pokemon:0");
    // Queued first, because choosing "send" on the view starts the proposal at once.
    replies["propose"].push_back(record("offered", "offered", "left"));
    view->choose("send");
    // The view's choose returns without waiting for the service, so the test waits for the saved
    // request to appear and for the model to be idle before reading the screen.
    ASSERT_TRUE(testsupport::waitUntil([&] { return model->review().has_value() && !model->busy(); }));
    // Switching sides and picking Pokémon sent nothing: only the load and the proposal reached the
    // service.
    EXPECT_EQ(sent, (std::vector<std::string> { "inventory", "propose" }));
    EXPECT_EQ(view->title(), "EXCHANGE WITH MISTY");
    EXPECT_EQ(view->contentID(), QString::fromStdString(exchangeID));
    EXPECT_EQ(view->info().back(), "Request sent. Waiting for the other player to accept.");

    replies["cancel"].push_back(record("cancelled", "cancelled", "left"));
    view->choose("cancel");
    ASSERT_TRUE(testsupport::waitUntil([&] { return model->message() == "Request cancelled."; }));
    view->choose("exit");
    EXPECT_EQ(exits, 1);

    // Gone, the view leaves the model's callback as it found it.
    view.reset();
    // Cleared after the view is destroyed, so that only the change made by invalidate() can set it
    // again, through the restored callback.
    chained = false;
    model->invalidate();
    EXPECT_TRUE(chained);
}

} // namespace
