#include "QuorHost/screens/PrylPanelLayout.hpp"
#include "QuorHost/screens/PrylPanelView.hpp"

#include "PrylCore/GBAKeys.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

using prylcore::GBAKeys;
using quorhost::PrylPanelLayout;
using quorhost::PrylPanelView;
using quorhost::PrylTouchOption;

std::vector<PrylTouchOption> rows(const std::vector<QString>& ids)
{
    std::vector<PrylTouchOption> options;
    for (const auto& id : ids)
        options.push_back({ id, id.toUpper(), true, std::nullopt });
    return options;
}

TEST(PrylPanelLayout, metricsFollowCompactnessAndPinnedRows)
{
    struct Case {
        const char* what;
        bool compact;
        int pinned;
        double titleBar, inset, pixelUnit, footerHeight;
    };
    for (const auto& item : std::vector<Case> {
             { "regular", false, 0, 44, 20, 4, 0 },
             { "compact", true, 0, 28, 10, 2, 0 },
             { "one pinned row", false, 1, 28, 10, 2, 44 },
             { "three pinned rows", false, 3, 28, 10, 2, 88 },
         }) {
        const auto layout = PrylPanelLayout::make({ 400, 800, item.compact, 2, item.pinned, {} });
        EXPECT_EQ(layout.titleBarHeight, item.titleBar) << item.what;
        EXPECT_EQ(layout.inset, item.inset) << item.what;
        EXPECT_EQ(layout.pixelUnit, item.pixelUnit) << item.what;
        EXPECT_EQ(layout.footer.height(), item.footerHeight) << item.what;
    }
}

TEST(PrylPanelLayout, pinnedRowsFillTheFooterLineByLine)
{
    const auto layout = PrylPanelLayout::make({ 400, 800, false, 0, 3, {} });
    const double content = layout.contentWidth;
    ASSERT_EQ(layout.pinnedRows.size(), 3u);
    EXPECT_EQ(layout.pinnedRows[0], QRectF(0, 0, content, 44));
    EXPECT_EQ(layout.pinnedRows[1], QRectF(0, 44, content / 2, 44));
    EXPECT_EQ(layout.pinnedRows[2], QRectF(content / 2, 44, content / 2, 44));
}

TEST(PrylPanelLayout, aPanelTooShortForItsFooterBesideItsLinesTakesTheTightForm)
{
    // 160 − margin 16 − 2 × inset 10 − footer 88 leaves 36, short of the title 28 and three lines of 32.
    const auto tight = PrylPanelLayout::make({ 240, 160, false, 0, 3, { 20, 20, 20 }, { 14, 14, 14 } });
    EXPECT_TRUE(tight.tight);
    EXPECT_EQ(tight.titleBarHeight, 20);
    EXPECT_EQ(tight.pixelUnit, 1);
    EXPECT_EQ(tight.window.width(), 236);
    EXPECT_EQ(tight.footer.height(), 52);
    ASSERT_EQ(tight.pinnedRows.size(), 3u);
    // Two columns, filled down the left one first.
    const double half = tight.contentWidth / 2;
    EXPECT_EQ(tight.pinnedRows[0], QRectF(0, 0, half, 26));
    EXPECT_EQ(tight.pinnedRows[1], QRectF(0, 26, half, 26));
    EXPECT_EQ(tight.pinnedRows[2], QRectF(half, 0, half, 26));
    EXPECT_EQ(
        PrylPanelLayout::make({ 240, 160, false, 0, 4, { 20, 20, 20 }, { 14, 14, 14 } }).footer.height(), 52)
        << "four answers take two lines";
    ASSERT_EQ(tight.info.size(), 3u);
    EXPECT_EQ(tight.info[2], QRectF(6, 20 + 2 * 16, tight.contentWidth - 12, 16));
    EXPECT_LE(tight.info[2].bottom(), tight.scroll.height()) << "a line is hidden behind the footer";
    // With room for the footer beside them, the same lines keep the compact form.
    EXPECT_FALSE(PrylPanelLayout::make({ 240, 400, false, 0, 3, { 20, 20, 20 }, { 14, 14, 14 } }).tight);
    // A compact grid's answers show with its lines too, and so do a plain list's first rows.
    EXPECT_TRUE(PrylPanelLayout::make({ 240, 160, true, 3, 0, { 20, 20, 20 }, { 14, 14, 14 } }).tight);
    EXPECT_TRUE(PrylPanelLayout::make({ 240, 160, false, 3, 0, { 20, 20, 20 }, { 14, 14, 14 } }).tight);
}

// A panel whose tight form still leaves its footer no room beside its lines takes the small type: a lower
// title bar and answers, and the lines closer together in the tight form's type (never smaller, so that they
// read), so that they show whole above the footer; where even that is too little, the small type's lines
// scroll.
TEST(PrylPanelLayout, aPanelTooShortForItsLinesInTheTightFormTakesTheSmallType)
{
    struct Case {
        const char* what;
        std::vector<double> tightLines;
        bool smallType, overflows;
    };
    for (const auto& item : std::vector<Case> {
             // 160 − margin 2 − 2 × inset 5 leaves 148: the title 20, 4 lines of 16 and the footer 52 fit.
             { "the tight form fits", { 14, 14, 14, 14 }, false, false },
             // Six lines of 16 do not; the small type's title 16, six lines of 15 and its footer 40 do.
             { "only the small type fits", std::vector<double>(6, 14), true, false },
             { "nothing fits", std::vector<double>(9, 14), true, true },
         }) {
        const PrylPanelLayout::Input input { 240, 160, false, 0, 3,
            std::vector<double>(item.tightLines.size(), 20), item.tightLines };
        const auto layout = PrylPanelLayout::make(input);
        EXPECT_TRUE(layout.tight) << item.what;
        EXPECT_EQ(layout.smallType, item.smallType) << item.what;
        EXPECT_EQ(layout.overflows, item.overflows) << item.what;
        const double line = item.smallType ? 15 : 16;
        const double unit = item.smallType ? PrylPanelLayout::smallRowUnit : PrylPanelLayout::tightRowUnit;
        EXPECT_EQ(layout.titleBarHeight, item.smallType ? 16 : 20) << item.what;
        EXPECT_EQ(layout.footer.height(), 2 * unit) << item.what;
        ASSERT_EQ(layout.pinnedRows.size(), 3u) << item.what;
        EXPECT_EQ(layout.pinnedRows[1], QRectF(0, unit, layout.contentWidth / 2, unit)) << item.what;
        ASSERT_EQ(layout.info.size(), item.tightLines.size()) << item.what;
        EXPECT_EQ(layout.info.back().bottom(), layout.titleBarHeight + line * item.tightLines.size())
            << item.what;
        EXPECT_EQ(layout.info.back().bottom() <= layout.scroll.height(), !item.overflows)
            << item.what << ": the last line shows whole above the footer only where nothing overflows";
    }
}

// A plain list too long for its panel keeps its lines under the title while its rows scroll, and one too
// short for its first rows beside them takes the tight form's lower rows.
TEST(PrylPanelLayout, aLongPlainListKeepsItsLinesInSightAndShowsItsFirstRows)
{
    struct Case {
        const char* what;
        double height;
        int rows;
        bool tight, infoFixed;
        double rowHeight;
    };
    for (const auto& item : std::vector<Case> {
             { "all rows fit", 800, 3, false, false, 64 },
             { "rows scroll", 400, 8, false, true, 64 },
             { "too short for three rows", 209, 8, true, true, 26 },
             { "the smallest", 160, 8, true, true, 26 },
         }) {
        const auto layout = PrylPanelLayout::make({ 313, item.height, false, item.rows, 0, { 20 }, { 15 } });
        EXPECT_EQ(layout.tight, item.tight) << item.what;
        EXPECT_EQ(layout.infoFixed, item.infoFixed) << item.what;
        EXPECT_EQ(layout.rowHeight, item.rowHeight) << item.what;
        EXPECT_EQ(layout.headHeight, layout.titleBarHeight + (item.infoFixed ? layout.info[0].height() : 0))
            << item.what;
        EXPECT_GE(layout.scroll.height() - layout.headHeight,
            std::min(item.rows, PrylPanelLayout::fewestShownRows) * layout.rowHeight)
            << item.what << ": the first rows do not show";
    }
}

TEST(PrylPanelLayout, compactListsSpreadIntoColumnsWhenRowsDoNotFit)
{
    // Room for four rows of 44: height − margin 16 − 2 × inset 10 − title 28 = 176.
    const auto layout = PrylPanelLayout::make({ 400, 240, true, 10, 0, {} });
    EXPECT_EQ(layout.columns, 3);
    EXPECT_EQ(layout.rowHeight, 44);
    ASSERT_EQ(layout.listRows.size(), 10u);
    const double width = layout.contentWidth / 3;
    EXPECT_EQ(layout.listRows[0], QRectF(0, 28, width, 44));
    EXPECT_EQ(layout.listRows[2], QRectF(2 * width, 28, width, 44));
    EXPECT_EQ(layout.listRows[3], QRectF(0, 72, width, 44));
    EXPECT_EQ(layout.listRows[9], QRectF(0, 28 + 3 * 44, width, 44));
}

// A compact grid takes only the columns its titles fit whole in, so a long title keeps the grid in one
// column rather than shrinking into the border; and a tight footer whose title would not read in half its
// width at the smallest type gives each answer a line of its own.
TEST(PrylPanelLayout, titlesTooWideForHalfTheWindowKeepOneColumnAndALineEach)
{
    PrylPanelLayout::Input grid { 400, 240, true, 10, 0, {} };
    grid.listTitleWidths = std::vector<double>(10, 130);
    grid.tightListTitleWidths = std::vector<double>(10, 110);
    EXPECT_EQ(PrylPanelLayout::make(grid).columns, 2)
        << "the tight form's cells of 193 fit 110 beside the cursor";
    grid.tightListTitleWidths.back() = 180;
    const auto oneColumn = PrylPanelLayout::make(grid);
    EXPECT_EQ(oneColumn.columns, 1);
    EXPECT_FALSE(oneColumn.overflows) << "the small type shows all ten";

    struct Case {
        const char* what;
        double widest;
        bool stacked;
    };
    for (const auto& item : std::vector<Case> { { "halves", 80, false }, { "a line each", 120, true } }) {
        PrylPanelLayout::Input footer { 240, 160, false, 0, 2, { 20, 20, 20 }, { 14, 14, 14 } };
        footer.smallestPinnedTitleWidths = { item.widest, 30 };
        const auto layout = PrylPanelLayout::make(footer);
        ASSERT_TRUE(layout.tight) << item.what;
        ASSERT_EQ(layout.pinnedRows.size(), 2u) << item.what;
        const double unit = layout.smallType ? PrylPanelLayout::smallRowUnit : PrylPanelLayout::tightRowUnit;
        EXPECT_EQ(layout.pinnedRows[1],
            item.stacked ? QRectF(0, unit, layout.contentWidth, unit)
                         : QRectF(layout.contentWidth / 2, 0, layout.contentWidth / 2, unit))
            << item.what;
        EXPECT_EQ(layout.footer.height(), (item.stacked ? 2 : 1) * unit) << item.what;
    }
}

TEST(PrylPanelLayout, theWindowIsCentredAndBoundedByTheScreen)
{
    struct Case {
        const char* what;
        double width;
        double windowWidth;
    };
    for (const auto& item : std::vector<Case> {
             { "narrower than the reduction", 20, 0 }, { "narrow", 300, 268 }, { "wide", 2000, 420 } }) {
        const auto layout = PrylPanelLayout::make({ item.width, 600, false, 2, 0, { 17 } });
        EXPECT_EQ(layout.window.width(), item.windowWidth) << item.what;
        EXPECT_EQ(layout.contentWidth, std::max(item.windowWidth - 40, 0.0)) << item.what;
        EXPECT_EQ(layout.window.x(), std::round((item.width - item.windowWidth) / 2)) << item.what;
        // Title 44, info max(17 + 12, 30) = 30, two rows of 64, twice the inset.
        EXPECT_EQ(layout.window.height(), 44 + 30 + 128 + 40) << item.what;
        EXPECT_EQ(layout.info.front().y(), 44) << item.what;
        EXPECT_EQ(layout.listRows.front().y(), 74) << item.what;
    }
    const auto empty = PrylPanelLayout::make({ 0, 0, true, 3, 2, { 20 } });
    EXPECT_EQ(empty.window, QRectF(0, 0, 0, 0));
    EXPECT_EQ(empty.scroll.height(), 0);
}

class PrylPanel : public ::testing::Test {
protected:
    PrylPanelView view;
    QStringList highlights;
    QStringList selections;

    PrylPanel()
    {
        view.setSize(400, 600);
        QObject::connect(
            &view, &PrylPanelView::highlight, [this](const QString& text) { highlights.append(text); });
        QObject::connect(&view, &PrylPanelView::select, [this](const QString& id) { selections.append(id); });
    }

    QStringList selected() const { return selections; }
};

TEST_F(PrylPanel, theContentKeyDecidesWhenTheListStartsAtTheTop)
{
    struct Case {
        const char* what;
        QString title;
        QStringList info;
        std::vector<QString> ids;
        std::optional<QString> contentID;
        bool reset;
    };
    view.configure("MISTY", {}, rows({ "a", "b" }), true, QString("one"), {});
    const int first = view.contentGeneration();
    for (const auto& item : std::vector<Case> {
             { "same identity, other lines", "MISTY", { "$500" }, { "a", "b" }, QString("one"), false },
             { "another identity", "MISTY", { "$500" }, { "a", "b" }, QString("two"), true },
             { "derived key", "MISTY", {}, { "a", "b" }, std::nullopt, true },
             { "derived key, same ids", "MISTY", { "new line" }, { "a", "b" }, std::nullopt, false },
             { "derived key, one more option", "MISTY", {}, { "a", "b", "c" }, std::nullopt, true },
         }) {
        const int before = view.contentGeneration();
        view.configure(item.title, item.info, rows(item.ids), true, item.contentID, {});
        EXPECT_EQ(view.contentGeneration() != before, item.reset) << item.what;
    }
    EXPECT_GT(view.contentGeneration(), first);
}

TEST_F(PrylPanel, aPressSelectsOnlyWhenReleasedInsideAnEnabledRow)
{
    view.configure("MENU", {}, rows({ "a", "b" }), true, std::nullopt, {});
    view.beginPress(0);
    EXPECT_EQ(view.highlightedRow(), 0);
    view.movePress(0, false);
    EXPECT_EQ(view.highlightedRow(), std::nullopt);
    view.endPress(0, false);
    EXPECT_TRUE(selected().isEmpty()) << "released outside";

    view.beginPress(1);
    view.movePress(1, false);
    view.movePress(1, true);
    view.beginPress(0); // a second press while one is followed is ignored
    view.endPress(1, true);
    EXPECT_EQ(selected(), QStringList { "b" });
    EXPECT_EQ(highlights.size(), 2);
}

TEST_F(PrylPanel, aDisabledRowIsAnnouncedWithItsDetailButNeverSelects)
{
    std::vector<PrylTouchOption> options { { "0", "CUT", false,
                                               QString("HM moves cannot be forgotten here.") },
        { "1", "TACKLE", true, std::nullopt } };
    view.configure("EVOLUTION MOVE", {}, options, false, std::nullopt, {});
    view.beginPress(0);
    view.endPress(0, true);
    ASSERT_EQ(highlights.size(), 1);
    EXPECT_EQ(highlights.at(0), "CUT. HM moves cannot be forgotten here.");
    EXPECT_TRUE(selected().isEmpty());
    EXPECT_FALSE(view.activate(0));
    EXPECT_TRUE(view.activate(1));
    EXPECT_EQ(selected(), QStringList { "1" });
}

TEST_F(PrylPanel, disablingARowKeepsTheRowsAndEndsItsPress)
{
    auto options = rows({ "a", "b" });
    view.configure("MENU", {}, options, true, std::nullopt, {});
    const int builds = view.rowBuilds();
    view.beginPress(0);
    options[0].enabled = false;
    view.configure("MENU", {}, options, true, std::nullopt, {});
    EXPECT_EQ(view.rowBuilds(), builds);
    EXPECT_EQ(view.highlightedRow(), 1) << "the press ended; the keys' cursor is on the row still enabled";
    view.endPress(0, true);
    EXPECT_TRUE(selected().isEmpty());

    options[0].title = "RENAMED";
    view.configure("MENU", {}, options, true, std::nullopt, {});
    EXPECT_EQ(view.rowBuilds(), builds + 1);
    view.configure("MENU", {}, options, true, std::nullopt, { "b" });
    EXPECT_EQ(view.rowBuilds(), builds + 2) << "the pinned set changed";
}

// In the tight form the footer's answers fill two columns down the left one first: Down walks them in order,
// each below the one before or at the top of the next column.
TEST_F(PrylPanel, inATightFooterDownWalksTheAnswersAsTheyAreDrawn)
{
    const std::vector<QString> ids { "accept", "decline", "card", "exit" };
    view.setSize(240, 160);
    view.configure("TRADE REQUEST", { "MISTY wants to trade.", "You give: PIKACHU", "You receive: ONIX" },
        rows(ids), false, std::nullopt, std::set<QString>(ids.begin(), ids.end()));
    ASSERT_TRUE(view.layout().tight);
    EXPECT_EQ(view.layout().footer.height(), 52) << "four answers take two lines";
    const auto& places = view.layout().pinnedRows;
    EXPECT_EQ(places[1].top(), places[0].bottom());
    EXPECT_EQ(places[2].top(), places[0].top());
    EXPECT_EQ(places[3].top(), places[1].top());
    for (const int row : { 1, 2, 3, 3 }) {
        EXPECT_TRUE(view.pressHandheldKeys(GBAKeys::down.rawValue));
        EXPECT_EQ(view.highlightedRow(), row);
    }
}

TEST_F(PrylPanel, theHandheldKeysWalkTheListThenTheFooterAndAChooses)
{
    view.configure(
        "TRADE", {}, rows({ "keep", "x", "y", "cancel" }), false, std::nullopt, { "keep", "cancel" });
    EXPECT_EQ(view.highlightedRow(), 1) << "the cursor starts on the list's first row";
    const auto press = [&](GBAKeys keys) { EXPECT_TRUE(view.pressHandheldKeys(keys.rawValue)); };
    press(GBAKeys::down);
    EXPECT_EQ(view.highlightedRow(), 2);
    press(GBAKeys::down);
    EXPECT_EQ(view.highlightedRow(), 0) << "then the footer";
    press(GBAKeys::down);
    press(GBAKeys::down);
    EXPECT_EQ(view.highlightedRow(), 3) << "the last row stays";
    press(GBAKeys::up);
    press(GBAKeys::a);
    EXPECT_EQ(selected(), QStringList { "keep" });
    EXPECT_EQ(highlights.size(), 4) << "every move onto another row is announced";
    EXPECT_FALSE(view.pressHandheldKeys(GBAKeys::start.rawValue));
}

// The ferry's destination list opens on the first destination, past the current region, and the keys never
// stop on a disabled row; a menu of disabled rows only has no cursor.
TEST_F(PrylPanel, theCursorStartsOnTheFirstEnabledRowAndPassesDisabledOnes)
{
    const std::vector<PrylTouchOption> destinations {
        { "kanto-radical", "Kanto · Current region", false, {} }, { "johto-redux", "Johto", true, {} },
        { "hoenn-inclement", "Hoenn", true, {} }, { "off", "Closed", false, {} }, { "exit", "EXIT", true, {} }
    };
    view.configure("Ferry Transport", {}, destinations, true, std::nullopt, {});
    EXPECT_EQ(view.highlightedRow(), 1);
    struct Move {
        GBAKeys key;
        int row;
    };
    for (const auto& [key, row] : std::vector<Move> { { GBAKeys::up, 1 }, { GBAKeys::down, 2 },
             { GBAKeys::down, 4 }, { GBAKeys::down, 4 }, { GBAKeys::up, 2 }, { GBAKeys::left, 1 } }) {
        EXPECT_TRUE(view.pressHandheldKeys(key.rawValue));
        EXPECT_EQ(view.highlightedRow(), row);
    }
    EXPECT_TRUE(view.pressHandheldKeys(GBAKeys::a.rawValue));
    EXPECT_EQ(selected(), QStringList { "johto-redux" });

    // The row under the cursor becomes disabled: the cursor goes to the first enabled row. The same content
    // with a title changed keeps the cursor on its row.
    auto changed = destinations;
    view.pressHandheldKeys(GBAKeys::down.rawValue);
    ASSERT_EQ(view.highlightedRow(), 2);
    changed[2].enabled = false;
    view.configure("Ferry Transport", {}, changed, true, std::nullopt, {});
    EXPECT_EQ(view.highlightedRow(), 1);
    view.pressHandheldKeys(GBAKeys::down.rawValue);
    ASSERT_EQ(view.highlightedRow(), 4);
    changed[1].title = "Johto ✓";
    view.configure("Ferry Transport", {}, changed, true, std::nullopt, {});
    EXPECT_EQ(view.highlightedRow(), 4);

    for (auto& option : changed)
        option.enabled = false;
    view.configure("Ferry Transport", {}, changed, true, std::nullopt, {});
    EXPECT_EQ(view.highlightedRow(), std::nullopt);
    EXPECT_TRUE(view.pressHandheldKeys(GBAKeys::down.rawValue));
    EXPECT_EQ(view.highlightedRow(), std::nullopt);
    EXPECT_FALSE(view.pressHandheldKeys(GBAKeys::a.rawValue));
    EXPECT_EQ(selected(), QStringList { "johto-redux" });
}

// A background poll disables ACCEPT and DECLINE while it runs: the cursor stays where the player put it,
// every arrow still moves it, and A on a waiting row chooses nothing rather than another row.
TEST_F(PrylPanel, aPollThatDisablesRowsForAMomentLeavesTheCursorWhereThePlayerPutIt)
{
    auto request = rows({ "accept", "decline", "exit" });
    const std::set<QString> pinned { "accept", "decline", "exit" };
    const auto poll = [&](bool running) {
        for (auto& option : request)
            if (option.id != "exit") {
                option.enabled = !running;
                option.waiting = running;
            }
        view.configure("TRADE REQUEST", {}, request, false, QString("snapshot/request"), pinned);
    };
    poll(true);
    EXPECT_EQ(view.highlightedRow(), 0) << "a menu opened during a poll starts where it would without one";
    EXPECT_TRUE(view.pressHandheldKeys(GBAKeys::down.rawValue));
    EXPECT_EQ(view.highlightedRow(), 1);
    poll(false);
    EXPECT_EQ(view.highlightedRow(), 1);
    poll(true);
    EXPECT_EQ(view.highlightedRow(), 1) << "DECLINE keeps the cursor while it waits";
    EXPECT_TRUE(view.pressHandheldKeys(GBAKeys::a.rawValue));
    EXPECT_TRUE(selected().isEmpty()) << "A on a waiting row is not taken as EXIT";
    poll(false);
    EXPECT_EQ(view.highlightedRow(), 1);
    EXPECT_TRUE(view.pressHandheldKeys(GBAKeys::a.rawValue));
    EXPECT_EQ(selected(), QStringList { "decline" });

    view.pressHandheldKeys(GBAKeys::down.rawValue);
    poll(true);
    for (const int row : { 1, 0, 0 }) {
        EXPECT_TRUE(view.pressHandheldKeys(GBAKeys::up.rawValue));
        EXPECT_EQ(view.highlightedRow(), row) << "no press of Up is lost while the rows wait";
    }
    poll(false);
    EXPECT_EQ(view.highlightedRow(), 0);
}

// A pressed on a row that waits for the menu's model is the player's choice once the row is ready, made once;
// moving the cursor away or new content forgets it.
TEST_F(PrylPanel, aPressOnAWaitingRowIsTakenOnceTheRowIsReady)
{
    auto request = rows({ "accept", "decline", "exit" });
    const std::set<QString> pinned { "accept", "decline", "exit" };
    const auto show = [&](bool running, const char* content) {
        for (auto& option : request)
            if (option.id != "exit") {
                option.enabled = !running;
                option.waiting = running;
            }
        view.configure("TRADE REQUEST", {}, request, false, QString(content), pinned);
        QCoreApplication::processEvents();
    };
    show(true, "snapshot/request");
    EXPECT_TRUE(view.pressHandheldKeys(GBAKeys::down.rawValue));
    EXPECT_TRUE(view.pressHandheldKeys(GBAKeys::a.rawValue));
    show(true, "snapshot/request");
    EXPECT_TRUE(selected().isEmpty()) << "nothing is chosen while the row waits";
    show(false, "snapshot/request");
    EXPECT_EQ(selected(), QStringList { "decline" });
    show(false, "snapshot/request");
    EXPECT_EQ(selected(), QStringList { "decline" }) << "taken once";

    show(true, "snapshot/request");
    EXPECT_TRUE(view.pressHandheldKeys(GBAKeys::a.rawValue));
    EXPECT_TRUE(view.pressHandheldKeys(GBAKeys::up.rawValue));
    show(false, "snapshot/request");
    EXPECT_EQ(selected(), QStringList { "decline" }) << "the cursor moved on: the press is forgotten";

    show(true, "snapshot/request");
    EXPECT_TRUE(view.pressHandheldKeys(GBAKeys::a.rawValue));
    show(false, "another/request");
    EXPECT_EQ(selected(), QStringList { "decline" }) << "new content: the press is forgotten";
}

// B goes back as the game's menus do: the BACK row, else the row that leaves the menu, wherever the cursor
// stands; a disabled one takes the press and chooses nothing, and a menu with neither leaves B alone.
TEST_F(PrylPanel, bChoosesTheBackRowElseTheLeavingRow)
{
    struct Case {
        std::vector<QString> ids;
        bool enabled;
        bool taken;
        QStringList chosen;
    };
    for (const Case& menu : { Case { { "TRADE", "EXIT" }, true, true, { "EXIT" } },
             Case { { "card", "back", "exit" }, true, true, { "back" } },
             Case { { "send", "exit" }, false, true, {} }, Case { { "a", "b" }, true, false, {} } }) {
        SCOPED_TRACE(menu.ids.front().toStdString());
        selections.clear();
        auto options = rows(menu.ids);
        options.back().enabled = menu.enabled;
        view.configure("MENU", {}, options, true, std::nullopt, {});
        EXPECT_EQ(view.pressHandheldKeys(GBAKeys::b.rawValue), menu.taken);
        EXPECT_EQ(selected(), menu.chosen);
    }
}

TEST_F(PrylPanel, aMappedKeyboardKeyMovesTheCursor)
{
    view.configure("MENU", {}, rows({ "a", "b" }), true, std::nullopt, {});
    EXPECT_TRUE(view.pressKeyboardKey(Qt::Key_Down));
    EXPECT_EQ(view.highlightedRow(), 1);
    EXPECT_FALSE(view.pressKeyboardKey(Qt::Key_F24));
}

// After the pointer's press ends, however it ends, the keys' cursor shows again, on the row the pointer took;
// a scroll that cancels a press keeps it too.
TEST_F(PrylPanel, theKeysCursorShowsAgainOnceThePointerLetsGo)
{
    view.configure("MENU", {}, rows({ "a", "b", "c" }), false, std::nullopt, {});
    view.beginPress(1);
    view.movePress(1, false);
    view.endPress(1, false);
    EXPECT_EQ(view.highlightedRow(), 1);
    view.beginPress(2);
    view.cancelTouches();
    EXPECT_EQ(view.highlightedRow(), 2);
    EXPECT_TRUE(view.pressHandheldKeys(GBAKeys::up.rawValue));
    EXPECT_EQ(view.highlightedRow(), 1);
}

// A compact menu laid out in columns: Left and Right walk the rows in order, Up and Down move to the row
// drawn above or below, and Down from a last short line's neighbour reaches its row.
TEST_F(PrylPanel, inAGridTheArrowsMoveAsTheRowsAreDrawn)
{
    view.setSize(240, 160);
    const std::vector<QString> ids { "trade", "give", "battle", "card", "exit" };
    view.configure("MISTY", { "MISTY", "P: 0" }, rows(ids), true, std::nullopt, {});
    ASSERT_EQ(view.layout().columns, 2);
    struct Move {
        GBAKeys key;
        int row;
    };
    for (const auto& [key, row] : std::vector<Move> { { GBAKeys::down, 2 }, { GBAKeys::down, 4 },
             { GBAKeys::down, 4 }, { GBAKeys::up, 2 }, { GBAKeys::right, 3 }, { GBAKeys::up, 1 },
             { GBAKeys::up, 1 }, { GBAKeys::down, 3 }, { GBAKeys::down, 4 }, { GBAKeys::left, 3 } }) {
        EXPECT_TRUE(view.pressHandheldKeys(key.rawValue));
        EXPECT_EQ(view.highlightedRow(), row);
    }
}

} // namespace
