#include "QuorHost/screens/PrylMeetingMenus.hpp"

#include <gtest/gtest.h>

namespace {

using quorhost::EvolutionMoveChoice;
using quorhost::PrylInteractionAction;
using quorhost::PrylPanelContent;
using quorhost::QuorEvolutionMovePrompt;
namespace menus = quorhost::PrylMeetingMenus;

QStringList ids(const PrylPanelContent& content)
{
    QStringList list;
    for (const auto& option : content.options)
        list.append(option.id + (option.enabled ? "" : " (disabled)"));
    return list;
}

TEST(PrylMeetingMenus, theMeetingMenuOffersTradingOnlyWhenAllowed)
{
    const auto open = menus::interaction("MISTY", { "$500" }, true);
    EXPECT_EQ(ids(open), (QStringList { "TRADE", "GIVE / EXCHANGE", "BATTLE", "CARD", "EXIT" }));
    EXPECT_TRUE(open.compactActions);
    EXPECT_EQ(open.title, "MISTY");
    EXPECT_EQ(open.info, QStringList { "$500" });
    EXPECT_EQ(ids(menus::interaction("MISTY", {}, false)), (QStringList { "BATTLE", "CARD", "EXIT" }));

    struct Case {
        QString id;
        bool allowsTrade;
        std::optional<PrylInteractionAction> chosen;
    };
    for (const auto& item : std::vector<Case> {
             { "TRADE", true, PrylInteractionAction::trade },
             { "GIVE / EXCHANGE", true, PrylInteractionAction::social },
             { "TRADE", false, std::nullopt },
             { "GIVE / EXCHANGE", false, std::nullopt },
             { "BATTLE", false, PrylInteractionAction::battle },
             { "CARD", false, PrylInteractionAction::card },
             { "EXIT", false, PrylInteractionAction::exit },
             { "trade", true, std::nullopt },
         })
        EXPECT_EQ(menus::chooseInteraction(item.id, item.allowsTrade), item.chosen)
            << item.id.toStdString() << " allowed " << item.allowsTrade;
}

TEST(PrylMeetingMenus, theMoveChoiceRefusesProtectedAndUnknownSlots)
{
    const QuorEvolutionMovePrompt prompt { QUuid::createUuid(), "FLAMETHROWER",
        { "EMBER", "SCRATCH", "CUT", "GROWL" }, { 2 } };
    const auto content = menus::evolutionMove(prompt);
    EXPECT_EQ(ids(content), (QStringList { "0", "1", "2 (disabled)", "3", "keep", "cancel" }));
    EXPECT_EQ(content.options[2].detail, QString("HM moves cannot be forgotten here."));
    EXPECT_EQ(content.info.front(), "After trading, your received Pokémon can learn FLAMETHROWER.");
    EXPECT_EQ(content.contentID, prompt.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(content.pinnedActionIDs, (std::set<QString> { "keep", "cancel" }));

    struct Case {
        QString id;
        std::optional<EvolutionMoveChoice> choice;
    };
    for (const auto& item : std::vector<Case> {
             { "1", EvolutionMoveChoice { false, 1 } },
             { "2", std::nullopt },
             { "4", std::nullopt },
             { "-1", std::nullopt },
             { "keep", EvolutionMoveChoice { false, std::nullopt } },
             { "cancel", EvolutionMoveChoice { true, std::nullopt } },
             { "EXIT", std::nullopt },
         })
        EXPECT_EQ(menus::chooseEvolutionMove(prompt, item.id), item.choice) << item.id.toStdString();

    const QuorEvolutionMovePrompt empty { QUuid::createUuid(), "SURF", {}, {} };
    EXPECT_EQ(ids(menus::evolutionMove(empty)), (QStringList { "keep", "cancel" }));
}

TEST(PrylMeetingMenus, theResultAndFollowerMessagesCloseWithOneRow)
{
    const auto result = menus::tradeResult("MISTY's STARYU evolved!");
    EXPECT_EQ(result.title, "TRADE COMPLETE");
    EXPECT_EQ(result.info, (QStringList { "MISTY's STARYU evolved!", "Saved and synchronized." }));
    EXPECT_EQ(ids(result), QStringList { "exit" });
    EXPECT_EQ(result.options.front().title, "RETURN TO GAME");

    const auto talk
        = menus::followerTalk("PIKACHU", { "PIKACHU is feeling playful.", "RED tickled PIKACHU!" });
    EXPECT_EQ(talk.title, "PIKACHU");
    EXPECT_EQ(talk.info.size(), 2);
    EXPECT_EQ(talk.options.front().title, "OK");
}

} // namespace
