#include "QuorHost/tests/TradeModelFixture.hpp"
#include "QuorHost/trading/QuorTradeMenu.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace quorhost;
using namespace quorhost::testing;
using Tone = QuorTradeStatus::Tone;

QStringList enabledIDs(const PrylPanelContent& content)
{
    QStringList ids;
    for (const auto& option : content.options)
        if (option.enabled)
            ids.append(option.id);
    return ids;
}

// The screen's state without choices, and the options it offers.
TEST(TradeMenu, aStatusWithoutChoicesOffersWhatItAllows)
{
    const struct {
        const char* state;
        std::function<void(QuorTradeStatus&)> status;
        QStringList offered;
    } cases[] = {
        { "loading",
            [](auto& s) {
                s = { .title = "Loading trade",
                    .detail = "Checking for trade requests…",
                    .tone = Tone::waiting,
                    .canRefresh = true,
                    .canRetry = true };
            },
            { "refresh", "exit" } },
        { "recovery",
            [](auto& s) {
                s.tone = Tone::recovery;
                s.canPrepare = false;
            },
            { "retry", "refresh", "exit" } },
        { "ready to prepare", [](auto& s) { s.tone = Tone::waiting; }, { "prepare", "refresh", "exit" } },
        { "empty party", [](auto& s) { s = QuorTradeStatus::emptyParty(); }, { "exit" } },
    };
    for (const auto& each : cases) {
        auto snapshot = readySnapshot();
        each.status(snapshot.status);
        ScriptedTradeActions scripted;
        const QuorTradeModel model(snapshot, scripted.actions());
        const auto content = QuorTradeMenu::content(model, {});
        EXPECT_EQ(enabledIDs(content), each.offered) << each.state;
        EXPECT_EQ(content.title.toStdString(), snapshot.status.title) << each.state;
        EXPECT_EQ(content.info.value(0).toStdString(), snapshot.status.detail) << each.state;
    }
}

// A choice, what it does to the model, and the action it asks for.
TEST(TradeMenu, choicesSelectOnTheModelAndNameTheirAction)
{
    ScriptedTradeActions scripted;
    QuorTradeModel model(readySnapshot(), scripted.actions());
    QuorTradeViewState state;
    using Action = QuorTradeMenu::Action;
    EXPECT_EQ(QuorTradeMenu::choose(model, state, "own:own-1"), Action::none);
    EXPECT_EQ(model.selectedOwnPokemonID(), "own-1");
    EXPECT_EQ(QuorTradeMenu::choose(model, state, "peer:misty"), Action::none);
    EXPECT_EQ(QuorTradeMenu::choose(model, state, "their:peer-0"), Action::none);
    EXPECT_EQ(model.selectedPeerPokemonID(), "peer-0");
    const auto choosing = QuorTradeMenu::content(model, state);
    EXPECT_TRUE(enabledIDs(choosing).contains("review"));

    EXPECT_EQ(QuorTradeMenu::choose(model, state, "card-their:peer-0"), Action::none);
    EXPECT_TRUE(model.isViewingPokemonDetails());
    EXPECT_EQ(QuorTradeMenu::content(model, state).contentID, "trade-details");
    EXPECT_EQ(QuorTradeMenu::choose(model, state, "back"), Action::none);
    EXPECT_FALSE(model.isViewingPokemonDetails());

    for (const auto& [id, action] : std::vector<std::pair<QString, Action>> { { "review", Action::review },
             { "send", Action::send }, { "accept", Action::accept }, { "decline", Action::decline },
             { "cancel", Action::cancel }, { "prepare", Action::prepare }, { "refresh", Action::refresh },
             { "retry", Action::retry }, { "exit", Action::exit }, { "nothing", Action::none } })
        EXPECT_EQ(QuorTradeMenu::choose(model, state, id), action) << id.toStdString();
}

} // namespace
