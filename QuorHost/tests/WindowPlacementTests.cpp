/*
 * Checks that a window's geometry survives a round trip through settings and that unusable stored
 * values are handled. Each test writes to an INI file in its temporary folder, then restores into
 * a fresh window through a second QSettings object.
 */
#include "QuorHost/app/WindowPlacement.hpp"

#include "tests/support/TemporaryFolder.hpp"

#include <QWindow>

namespace quorhost::testing {
namespace {

class WindowPlacementTest : public testsupport::TemporaryFolderTest {
protected:
    QSettings settings() const
    {
        return QSettings(QString::fromStdString((folder() / "settings.ini").string()), QSettings::IniFormat);
    }

    static std::unique_ptr<QWindow> window()
    {
        auto made = std::make_unique<QWindow>();
        // The minimum decides the 300 by 200 case below; the geometry is what a window keeps when
        // nothing is restored.
        made->setMinimumSize({ 480, 320 });
        made->setGeometry(10, 20, 1080, 680);
        return made;
    }
};

TEST_F(WindowPlacementTest, TheNextWindowOpensWhereAndAsLargeAsTheLastClosed)
{
    auto closed = window();
    // All four numbers differ from window()'s own, so a restore that did nothing would fail.
    closed->setGeometry(60, 70, 690, 500);
    auto kept = settings();
    windowplacement::remember(*closed, kept);

    auto next = window();
    windowplacement::restore(*next, settings());
    EXPECT_EQ(next->geometry(), QRect(60, 70, 690, 500));
}

TEST_F(WindowPlacementTest, APlaceNoLongerOnAScreenKeepsOnlyItsSizeAndABadOneIsIgnored)
{
    struct Case {
        const char* name;
        QVariant stored;
        QRect expected;
    };
    // The first case takes 700 by 500 but stays at 10, 20; the others leave the geometry
    // untouched.
    for (const Case& entry : {
             Case { "off every screen", QRect(90000, 90000, 700, 500), QRect(10, 20, 700, 500) },
             Case { "below the minimum", QRect(60, 70, 300, 200), QRect(10, 20, 1080, 680) },
             Case { "not a rectangle", QVariant("wide"), QRect(10, 20, 1080, 680) },
             Case { "none", QVariant(), QRect(10, 20, 1080, 680) },
         }) {
        SCOPED_TRACE(entry.name);
        auto stored = settings();
        stored.setValue(windowplacement::key, entry.stored);
        stored.sync();
        auto next = window();
        windowplacement::restore(*next, settings());
        EXPECT_EQ(next->geometry(), entry.expected);
    }
}

} // namespace
} // namespace quorhost::testing
