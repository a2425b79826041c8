// The meeting menu in the app's window sizes, judged in the window: every answer inside the window's border
// in one column, and Down from TRADE lights GIVE / EXCHANGE in each, so the README's presses hold at every
// size.

#include "QuorHost/tests/twoapps/TwoPlayersFixture.hpp"

namespace quorhost::twoapps {
namespace {

class MeetingMenuTest : public TwoPlayersTest {
protected:
    // Ash and Misty join with their partners and stand side by side, Ash facing her.
    void joinSideBySide()
    {
        ASSERT_TRUE(service.profile()) << service.errors().toStdString();
        ServiceAccounts accounts(*service.profile());
        ASSERT_NO_FATAL_FAILURE(joinWithPartners(accounts));
        ASSERT_NO_FATAL_FAILURE(walkSideBySide());
    }
};

TEST_F(MeetingMenuTest, KeepsItsAnswersInsideItsBorderInOneColumnAndDownWalksThemInOrderAtEverySize)
{
    ASSERT_NO_FATAL_FAILURE(joinSideBySide());
    auto& ash = *players[0].machine;
    const QStringList answers { QStringLiteral("TRADE"), QStringLiteral("GIVE / EXCHANGE"),
        QStringLiteral("BATTLE"), QStringLiteral("CARD"), QStringLiteral("EXIT") };
    for (const QSize size : { QSize(1080, 680), QSize(620, 400), QSize(502, 310) }) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
        ASSERT_TRUE(meetWithA(ash, "meetingPresses"));
        ASSERT_TRUE(ash.resize(size));
        // The rows as drawn once the menu took the new size: each inside the window's white body, the
        // border's five steps of a pixel unit (at least one pixel each) around it, all in one column.
        std::optional<PlayerMachine::ShownItem> window;
        std::vector<QRect> rows;
        const auto laidOut = [&] {
            window = ash.locate(QStringLiteral("pryl-window"));
            rows.clear();
            for (const auto& answer : answers)
                if (const auto row = ash.locate(QStringLiteral("pryl-choice-") + answer))
                    rows.push_back(row->box);
            return window && rows.size() == std::size_t(answers.size())
                && window->box.height() <= size.height();
        };
        ASSERT_TRUE(waitFor(laidOut)) << ash.errors().toStdString();
        ash.keepScreenshot(QStringLiteral("meeting-menu-%1x%2").arg(size.width()).arg(size.height()));
        const QRect body = window->box.adjusted(5, 5, -5, -5);
        for (std::size_t index = 0; index < rows.size(); ++index) {
            EXPECT_TRUE(body.contains(rows[index]))
                << answers[qsizetype(index)].toStdString() << " touches the border";
            EXPECT_EQ(rows[index].left(), rows.front().left()) << answers[qsizetype(index)].toStdString();
            if (index > 0)
                EXPECT_GE(rows[index].top(), rows[index - 1].bottom())
                    << answers[qsizetype(index)].toStdString() << " is not below the row before it";
        }
        // The cursor opens on TRADE; Down lights GIVE / EXCHANGE, as the README's presses expect.
        const auto lit = [&] {
            const auto menu = ash.menu();
            return menu && menu->highlighted >= 0 && std::size_t(menu->highlighted) < menu->rows.size()
                ? menu->rows[std::size_t(menu->highlighted)].id
                : QString();
        };
        ASSERT_TRUE(waitFor([&] { return lit() == answers.front(); })) << lit().toStdString();
        ASSERT_TRUE(ash.press(QStringLiteral("Down")));
        EXPECT_TRUE(waitFor([&] { return lit() == answers[1]; })) << "Down lit " << lit().toStdString();
        ASSERT_TRUE(ash.chooseInMenu(QStringLiteral("EXIT"))) << ash.errors().toStdString();
        ASSERT_TRUE(backInTheGame(ash)) << ash.errors().toStdString();
    }
}

// In the smallest window, asking for Misty's Squirtle while giving nothing: the greyed send row's reason
// shows in the menu's words, in the window's type, and goes once Ash gives his Bulbasaur.
TEST_F(MeetingMenuTest, AGreyedSendSaysWhyInTheSmallestWindowUntilSomethingIsGiven)
{
    ASSERT_NO_FATAL_FAILURE(joinSideBySide());
    auto& ash = *players[0].machine;
    ASSERT_TRUE(ash.resize({ 502, 310 }));
    ASSERT_TRUE(meetWithA(ash, "meetingPresses"));
    ASSERT_TRUE(ash.chooseInMenu(QStringLiteral("GIVE / EXCHANGE"))) << ash.errors().toStdString();
    ASSERT_TRUE(ash.chooseInMenu(QStringLiteral("side"))) << ash.errors().toStdString();
    const auto squirtle
        = rowNaming(ash, QStringLiteral("pokemon:"), exchangeListing(QStringLiteral("SQUIRTLE")));
    ASSERT_FALSE(squirtle.isEmpty()) << ash.errors().toStdString();
    ASSERT_TRUE(ash.chooseInMenu(squirtle)) << ash.errors().toStdString();

    const QString why = QStringLiteral("Nothing is given yet: choose it under EDIT WHAT YOU GIVE to send.");
    const auto sendRow = [&]() -> std::optional<PlayerMachine::Menu::Row> {
        const auto menu = ash.menu();
        if (menu)
            for (const auto& row : menu->rows)
                if (row.id == QStringLiteral("send"))
                    return row;
        return std::nullopt;
    };
    ASSERT_TRUE(menuSays(ash, why)) << ash.errors().toStdString();
    const auto greyed = sendRow();
    ASSERT_TRUE(greyed);
    EXPECT_EQ(greyed->title, QStringLiteral("SEND EXCHANGE REQUEST"));
    EXPECT_FALSE(greyed->enabled);
    EXPECT_TRUE(ash.drawnTexts(QStringLiteral("pryl-menu")).value_or(QStringList {}).contains(why))
        << "the reason is not drawn";
    ash.keepScreenshot(QStringLiteral("send-greyed-502x310"));

    ASSERT_TRUE(ash.chooseInMenu(QStringLiteral("side"))) << ash.errors().toStdString();
    const auto bulbasaur
        = rowNaming(ash, QStringLiteral("pokemon:"), exchangeListing(QStringLiteral("BULBASAUR")));
    ASSERT_FALSE(bulbasaur.isEmpty()) << ash.errors().toStdString();
    ASSERT_TRUE(ash.chooseInMenu(bulbasaur)) << ash.errors().toStdString();
    EXPECT_TRUE(waitFor([&] {
        const auto menu = ash.menu();
        const auto send = sendRow();
        return menu && !menu->info.contains(why) && send && send->enabled;
    })) << ash.errors().toStdString();
    ASSERT_TRUE(ash.chooseInMenu(QStringLiteral("exit"))) << ash.errors().toStdString();
    EXPECT_TRUE(waitFor([&] {
        if (!ash.menu())
            return true;
        ash.chooseInMenu(QStringLiteral("EXIT"));
        return false;
    })) << "the menus stay";
}

} // namespace
} // namespace quorhost::twoapps
