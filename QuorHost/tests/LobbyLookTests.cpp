/*
 * Renders the lobby's shared QML pieces in a real window and checks their geometry, text layout,
 * colours and response to the mouse. A test first calls show(), which writes its snippet to a
 * temporary file and loads it; the lookups and pictures then work on that window's root object.
 * Colours are read from a grabbed picture or from item properties, and any QML warning fails the
 * test.
 */
#include "TestPictures.hpp"

#include "ShownObjects.hpp"
#include "tests/support/RunTask.hpp"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace quorhost::testing {
namespace {

// The lobby's shared pieces in a window of their own, in a column 300 points wide.
class LobbyLook : public ::testing::Test {
protected:
    // Loads the snippet as the content of a column and returns the root item, which is null if the
    // QML does not compile; the first error is then printed with the failure.
    QQuickItem* show(const std::string& content)
    {
        const QString file = folder.filePath("Look.qml");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the view reads it.
        std::ofstream(file.toStdString()) << "import QtQuick\nimport QtQuick.Layouts\nimport Quor\n"
                                          << "ColumnLayout { width: 300; spacing: 0\n"
                                          << content << "\n}\n";
        // Connected before the source is set, so that warnings raised while loading are caught
        // too.
        QObject::connect(view.engine(), &QQmlEngine::warnings, [](const QList<QQmlError>& warnings) {
            for (const QQmlError& warning : warnings)
                ADD_FAILURE() << warning.toString().toStdString();
        });
        // Lets `import Quor` resolve from the program's resources; it has to be set before loading
        // as well.
        view.engine()->addImportPath("qrc:/");
        view.setSource(QUrl::fromLocalFile(file));
        view.resize(300, 400);
        view.show();
        EXPECT_TRUE(testsupport::waitUntil([&] { return view.isExposed(); }));
        EXPECT_TRUE(view.rootObject()) << view.errors().value(0).toString().toStdString();
        return view.rootObject();
    }
    // Gives null when the object found is not an item, so tests check the result before using it.
    QQuickItem* item(const char* name)
    {
        return qobject_cast<QQuickItem*>(findShown({ view.rootObject() }, name));
    }
    QColor pixelAt(const QImage& picture, QQuickItem* inside, QPointF point)
    {
        // Scene positions are in logical points and the picture is in device pixels. At a ratio of
        // 2, the scene point (150, 10) is read at pixel (300, 20).
        return picture.pixelColor((inside->mapToScene(point) * picture.devicePixelRatio()).toPoint());
    }
    QImage picture()
    {
        QImage image;
        // A grab can come back empty before the window has drawn, so it is repeated until it holds
        // an image or the wait runs out.
        testsupport::waitUntil([&] {
            image = view.grabWindow();
            return !image.isNull();
        });
        return image;
    }

    // Declared before the view, so it is destroyed after it and the loaded file outlives the
    // window.
    QTemporaryDir folder;
    QQuickView view;
};

TEST_F(LobbyLook, ACardSpansItsColumnWithItsContentInsideTheOutline)
{
    show(R"(QuorLobbyCard { objectName: "card"; Text { objectName: "narrow"; text: "Hi" } })");
    auto* card = item("card");
    auto* narrow = item("narrow");
    ASSERT_TRUE(card && narrow);
    EXPECT_EQ(card->width(), 300);
    EXPECT_EQ(narrow->mapToItem(card, QPointF(0, 0)), QPointF(18, 18));
    const QImage drawn = picture();
    // The short text sits at the left, so the middle of the card shows bare fill, while the row at
    // y = 0 lies on the outline.
    EXPECT_EQ(pixelAt(drawn, card, { 150, card->height() / 2 }), QColor("#171421")) << "the card's fill";
    EXPECT_NE(pixelAt(drawn, card, { 150, 0 }), QColor("#171421")) << "the outline over the fill";
}

TEST_F(LobbyLook, AMetricWrapsALongCaptionAndGivesEveryDigitOneWidth)
{
    show(R"(
        QuorLobbyMetric { objectName: "ones"; icon: "seal"; value: "1111"
            title: "Unique species caught across every saved adventure of this account" }
        QuorLobbyMetric { objectName: "eights"; icon: "seal"; value: "8888"; title: "Badges" })");
    auto* ones = item("ones");
    ASSERT_TRUE(ones);
    auto* caption = qobject_cast<QQuickItem*>(findShown({ ones }, "metricTitle"));
    ASSERT_TRUE(caption);
    EXPECT_GT(caption->property("lineCount").toInt(), 1);
    EXPECT_FALSE(caption->property("truncated").toBool());
    // The wrapped caption must end at least 15 points above the metric's bottom edge: in a metric
    // 100 points high, at 85 or less.
    EXPECT_LE(caption->mapToItem(ones, QPointF(0, caption->height())).y(), ones->height() - 15);
    const auto valueWidth = [](QQuickItem* metric) {
        return qobject_cast<QQuickItem*>(findShown({ metric }, "metricValue"))
            ->property("contentWidth")
            .toReal();
    };
    // With proportional digits "1111" would be narrower than "8888". Equal widths mean that a
    // value does not shift as its digits change.
    EXPECT_EQ(valueWidth(ones), valueWidth(item("eights")));
}

TEST_F(LobbyLook, OnlyTheSelectedTabIsVioletOnTheInsetFill)
{
    show(R"(QuorLobbyTabBar { objectName: "bar"; Layout.fillWidth: true; selection: "rankings" })");
    const QImage drawn = picture();
    keepPicture(drawn, "QuorHostTests-lobby-tabbar.png");
    for (const char* tab : { "characters", "rankings", "online", "stats" }) {
        auto* button = item((std::string("tab-") + tab).c_str());
        ASSERT_TRUE(button) << tab;
        const bool selected = std::string_view(tab) == "rankings";
        // Sampled 3 points below the top edge, clear of the icon and title, so the colour is the
        // button's fill.
        EXPECT_EQ(
            pixelAt(drawn, button, { button->width() / 2, 3 }), QColor(selected ? "#221c32" : "#0b0a12"))
            << tab;
        // Takes the title by its position, the second child of the button's content, so this
        // depends on the order of the children there.
        auto* title = button->property("contentItem").value<QQuickItem*>()->childItems().at(1);
        EXPECT_EQ(title->property("color").value<QColor>(), QColor(selected ? "#b49aff" : "#a7a0bc")) << tab;
        EXPECT_EQ(title->property("lineCount").toInt(), 1) << tab;
    }
}

// A segment clicked with the mouse, the current one too, stays filled until the host chooses another.
TEST_F(LobbyLook, ClickingTheCurrentSegmentKeepsItChosen)
{
    // The handler plays the host: it moves `current` to the segment that was chosen.
    auto* root = show(R"(CommunitySegments {
        id: picker; objectName: "picker"; options: ["Collectors", "Explorers"]
        onChosen: index => picker.current = index })");
    auto* picker = item("picker");
    ASSERT_TRUE(root && picker);
    const auto segment = [&](int index) {
        // A property that an item lacks reads as an invalid value, which converts to 0. Without
        // the check for `text`, a child with no index could pass for segment 0.
        for (auto* child : picker->childItems())
            if (child->property("index").toInt() == index && child->property("text").isValid())
                return child;
        // The cast gives both returns one type, which the lambda's deduced return type requires.
        return static_cast<QQuickItem*>(nullptr);
    };
    const auto click = [&](QQuickItem* button) {
        const QPointF at = button->mapToScene({ button->width() / 2, button->height() / 2 });
        for (const auto type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }) {
            // Qt reports the buttons held after the event, so the release carries none.
            QMouseEvent event(type, at, at, view.mapToGlobal(at), Qt::LeftButton,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&view, &event);
        }
    };
    // The second 1 clicks the segment that is already current, where a plain toggle would switch
    // it off.
    for (const int clicked : { 0, 1, 1, 0 }) {
        ASSERT_TRUE(segment(clicked));
        click(segment(clicked));
        EXPECT_EQ(picker->property("current").toInt(), clicked);
        EXPECT_TRUE(segment(clicked)->property("checked").toBool()) << clicked;
        EXPECT_FALSE(segment(1 - clicked)->property("checked").toBool()) << clicked;
    }
}

} // namespace
} // namespace quorhost::testing
