/*
 * Checks which rows the meeting, move, trade result, follower and ferry menus offer, and what a
 * chosen row's id is turned back into. The builders return a `PrylPanelContent`, which `ids` and
 * `rows` flatten into strings so that order, wording and enabled state are compared in one step.
 * The choosers work from the id, for some menus together with the state the menu was built from.
 * They are therefore also tried with ids that the menu would not have offered.
 */
#include "QuorHost/screens/PrylMeetingMenus.hpp"

#include <gtest/gtest.h>

namespace {

using quorhost::EvolutionMoveChoice;
using quorhost::FerryTicketChoice;
using quorhost::PrylInteractionAction;
using quorhost::PrylPanelContent;
using quorhost::QuorEvolutionMovePrompt;
namespace menus = quorhost::PrylMeetingMenus;

QStringList ids(const PrylPanelContent& content)
{
    // The suffix makes a disabled row differ from an enabled one with the same id, so one list
    // comparison covers both.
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

    // The chooser is given the permission as well as the id, so TRADE yields nothing when trading
    // is not allowed, even though the id itself is known. Ids match by exact case: "trade" is not
    // TRADE.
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
    // Slots count from zero, so the protected slot 2 is the third move, CUT. Its row stays in the
    // list but is disabled.
    const QuorEvolutionMovePrompt prompt { QUuid::createUuid(), "FLAMETHROWER",
        { "EMBER", "SCRATCH", "CUT", "GROWL" }, { 2 } };
    const auto content = menus::evolutionMove(prompt);
    EXPECT_EQ(ids(content), (QStringList { "0", "1", "2 (disabled)", "3", "keep", "cancel" }));
    // Indexing by slot works because the move rows come first and in slot order, ahead of keep and
    // cancel.
    EXPECT_EQ(content.options[2].detail, QString("HM moves cannot be forgotten here."));
    EXPECT_EQ(content.info.front(), "After trading, your received Pokémon can learn FLAMETHROWER.");
    // The id follows the prompt's UUID, so two prompts have different content ids even when they
    // list the same moves.
    EXPECT_EQ(content.contentID, prompt.id.toString(QUuid::WithoutBraces).toUpper());
    // Only the two answers that are not moves are pinned.
    EXPECT_EQ(content.pinnedActionIDs, (std::set<QString> { "keep", "cancel" }));

    struct Case {
        QString id;
        std::optional<EvolutionMoveChoice> choice;
    };
    // Slot 2 is refused as protected, 4 is one past the last of four moves and −1 lies below the
    // first. Keeping and cancelling both carry no slot; the flag tells them apart. EXIT belongs to
    // the meeting menu and means nothing here.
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

    // Without known moves there are no slot rows, but the prompt can still be answered.
    const QuorEvolutionMovePrompt empty { QUuid::createUuid(), "SURF", {}, {} };
    EXPECT_EQ(ids(menus::evolutionMove(empty)), (QStringList { "keep", "cancel" }));
}

TEST(PrylMeetingMenus, theResultAndFollowerMessagesCloseWithOneRow)
{
    // The builder adds its closing line after the message, so one line of message gives two lines
    // of info, and the message with a line break further down gives three.
    const auto result = menus::tradeResult("MISTY's STARYU evolved!");
    EXPECT_EQ(result.title, "TRADE COMPLETE");
    EXPECT_EQ(result.info, (QStringList { "MISTY's STARYU evolved!", "Saved and synchronized." }));
    EXPECT_EQ(ids(result), QStringList { "exit" });
    EXPECT_EQ(result.options.front().title, "RETURN TO GAME");
    EXPECT_EQ(menus::tradeResult("Trade complete.\nYou received PIKACHU and Misty received BULBASAUR.").info,
        (QStringList { "Trade complete.", "You received PIKACHU and Misty received BULBASAUR.",
            "Saved and synchronized." }))
        << "each line of the message is a line of its own";

    const auto talk
        = menus::followerTalk("PIKACHU", { "PIKACHU is feeling playful.", "RED tickled PIKACHU!" });
    EXPECT_EQ(talk.title, "PIKACHU");
    // The follower's two lines come through as given, with no closing line added.
    EXPECT_EQ(talk.info.size(), 2);
    EXPECT_EQ(talk.options.front().title, "OK");
}

// Each row as "id: title", with " (disabled)" for a row that cannot be chosen.
QStringList rows(const PrylPanelContent& content)
{
    // Titles are included here because the ferry marks the current region in the title as well as
    // by disabling the row.
    QStringList list;
    for (const auto& option : content.options)
        list.append(option.id + ": " + option.title + (option.enabled ? "" : " (disabled)"));
    return list;
}

prylfeatures::FerryDestinationRequest ferryRequest(
    prylfeatures::FerryService service, prylfeatures::FerryRegion region)
{
    prylfeatures::FerryDestinationRequest request;
    request.dock.id = "harbour";
    request.dock.region = region;
    request.dock.service = service;
    // The ticket is created in place and given the request's own dock, so harbour and ticket agree
    // on region and service.
    request.ticket.emplace().dock = request.dock;
    return request;
}

TEST(PrylMeetingMenus, theFerryTicketMenuOffersTransportThenTheRegionsBesideTheHarbours)
{
    using prylfeatures::FerryRegion;
    using prylfeatures::FerryService;
    const QString regionOffer
        = "Your party, money and supported bag items travel. Your PC Pokémon and Pokédex "
          "are shared across regions.";
    const QString retailOffer = "First visit: start a new adventure and retrieve your party from the shared "
                                "PC. Returning visits resume that region’s progress.";
    struct Case {
        const char* what;
        prylfeatures::FerryDestinationRequest request;
        // Picks the page of the same menu: false shows the offer with its transport row, true the
        // list of regions.
        bool destinations;
        QString info;
        QStringList rows;
    };
    // The service decides which set of regions is listed, such as `kanto-radical` against plain
    // `kanto`. The dock's region decides which row is disabled: the two retail requests differ in
    // nothing else, and the disabled row moves from johto to kanto.
    const auto hackHarbour = ferryRequest(FerryService::region, FerryRegion::kanto);
    const auto johtoRetail = ferryRequest(FerryService::retail, FerryRegion::johto);
    const auto kantoRetail = ferryRequest(FerryService::retail, FerryRegion::kanto);
    for (const auto& item : std::vector<Case> {
             { "region offer", hackHarbour, false, regionOffer,
                 { "transport: FERRY TRANSPORT", "exit: EXIT" } },
             { "region destinations", hackHarbour, true,
                 "Choose a region. The next screen shows what travels and what stays before you board.",
                 { "kanto-radical: Kanto · Current region (disabled)", "johto-redux: Johto",
                     "hoenn-inclement: Hoenn", "exit: EXIT" } },
             { "retail offer", johtoRetail, false, retailOffer,
                 { "transport: FERRY TRANSPORT", "exit: EXIT" } },
             { "retail destinations in Johto", johtoRetail, true,
                 "First visit: party moves to your shared PC. Travel is free during testing.",
                 { "kanto: Kanto", "johto: Johto · Current region (disabled)", "hoenn: Hoenn",
                     "exit: EXIT" } },
             { "retail destinations in Kanto", kantoRetail, true,
                 "First visit: party moves to your shared PC. Travel is free during testing.",
                 { "kanto: Kanto · Current region (disabled)", "johto: Johto", "hoenn: Hoenn",
                     "exit: EXIT" } },
         }) {
        SCOPED_TRACE(item.what);
        const auto menu = prylfeatures::ticketMenu(item.request);
        // The menu is optional and is dereferenced next, so an absent one has to end the test
        // here.
        ASSERT_TRUE(menu);
        const auto content = menus::ferryTicket(*menu, item.destinations);
        EXPECT_EQ(content.title, "Ferry Transport");
        EXPECT_TRUE(content.compactActions);
        EXPECT_EQ(content.info, QStringList { item.info });
        EXPECT_EQ(rows(content), item.rows);
    }

    using Action = FerryTicketChoice::Action;
    struct Choice {
        QString id;
        FerryTicketChoice choice;
    };
    // This chooser sees the id alone. The fixed ids `exit` and `transport` become actions of their
    // own, while region ids of either service are passed on unchanged as the destination. It has
    // no menu to compare with, so it cannot tell whether a region was disabled.
    for (const auto& item : std::vector<Choice> {
             { "exit", { Action::exit, {} } },
             { "transport", { Action::transport, {} } },
             { "hoenn", { Action::destination, "hoenn" } },
             { "johto-redux", { Action::destination, "johto-redux" } },
         })
        EXPECT_EQ(menus::chooseFerryTicket(item.id), item.choice) << item.id.toStdString();
}

} // namespace
