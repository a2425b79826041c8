#include "QuorHost/display/RetainedPicture.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quorhost::testing {
namespace {

// A picture of the canvas's size whose every pixel has a colour of its own.
QImage distinctPicture(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, qRgb(x % 256, y % 256, (x * 7 + y * 3) % 256));
    return picture;
}

QImage withPixels(QImage picture, const std::vector<QPoint>& changed)
{
    for (const QPoint point : changed)
        picture.setPixel(point, ~picture.pixel(point) | 0xff000000);
    return picture;
}

TEST(RetainedPicture, TheChangedAreaHoldsEveryDifferingPixelAndNoMore)
{
    const QSize size(60, 40);
    const QImage shown = distinctPicture(size);
    struct Case {
        const char* what;
        std::vector<QPoint> changed;
        QRect area;
    };
    for (const Case& test : {
             Case { "nothing", {}, QRect() },
             Case { "the first pixel", { { 0, 0 } }, QRect(0, 0, 1, 1) },
             Case { "the last pixel", { { 59, 39 } }, QRect(59, 39, 1, 1) },
             Case { "a pixel inside", { { 17, 9 } }, QRect(17, 9, 1, 1) },
             // The later row reaches further left and right than the first: both widen the area.
             Case { "two rows", { { 30, 5 }, { 31, 5 }, { 12, 20 }, { 50, 20 } },
                 QRect(QPoint(12, 5), QPoint(50, 20)) },
             Case { "opposite corners", { { 59, 0 }, { 0, 39 } }, QRect(0, 0, 60, 40) },
         }) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(changedArea(shown, withPixels(shown, test.changed)), test.area);
    }
}

TEST(RetainedPicture, KeepsEachPictureTakenInTheSameImageAndTellsWhatToDrawAgain)
{
    const QSize size(80, 60);
    RetainedPicture retained;
    const QImage first = distinctPicture(size);
    const PictureRepaint opened = retained.take(first);
    EXPECT_TRUE(opened.replaced);
    EXPECT_EQ(opened.marked, QRect(QPoint(0, 0), size));
    EXPECT_EQ(retained.image(), first);
    // A texture's pixmap shares the image: every later picture must land in these very pixels.
    const QImage shared = retained.image();
    const uchar* pixels = shared.constBits();

    // The canvas was marked whole: a change starts a new mark.
    const QImage second = withPixels(first, { { 10, 10 }, { 12, 14 } });
    const PictureRepaint small = retained.take(second);
    EXPECT_FALSE(small.replaced);
    EXPECT_TRUE(small.changed);
    EXPECT_EQ(small.marked, QRect(QPoint(10, 10), QPoint(12, 14)));
    EXPECT_EQ(shared, second);
    EXPECT_EQ(shared.constBits(), pixels);

    // The mark grows to hold the one before, also when the new change lies elsewhere.
    const QImage third = withPixels(second, { { 20, 4 } });
    const PictureRepaint grown = retained.take(third);
    EXPECT_EQ(grown.marked, QRect(QPoint(10, 4), QPoint(20, 14)));
    EXPECT_EQ(shared, third);

    const PictureRepaint same = retained.take(third);
    EXPECT_FALSE(same.changed);
    EXPECT_FALSE(same.replaced);

    // Past a quarter of the canvas the whole canvas is drawn, and the next change starts afresh.
    const QImage far = withPixels(third, { { 79, 59 } });
    EXPECT_EQ(retained.take(far).marked, QRect(QPoint(0, 0), size));
    const QImage after = withPixels(far, { { 40, 30 } });
    EXPECT_EQ(retained.take(after).marked, QRect(40, 30, 1, 1));
    EXPECT_EQ(shared, after);
    EXPECT_EQ(retained.image().constBits(), pixels);

    // Another size makes a new image.
    const QImage wider = distinctPicture(QSize(96, 60));
    const PictureRepaint resized = retained.take(wider);
    EXPECT_TRUE(resized.replaced);
    EXPECT_EQ(retained.image(), wider);
}

} // namespace
} // namespace quorhost::testing
