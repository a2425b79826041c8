#include "QuorHost/display/ScaledPicture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quorhost::testing {
namespace {

// A picture whose pixel (x, y) has the colour (x + 10 y, 100 + x, 200 + x), bytes R, G, B, X.
QImage rowOf(int width, int height = 1)
{
    QImage image(width, height, QImage::Format_RGBX8888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uchar* pixel = image.scanLine(y) + x * 4;
            pixel[0] = static_cast<uchar>(x + 10 * y);
            pixel[1] = static_cast<uchar>(100 + x);
            pixel[2] = static_cast<uchar>(200 + x);
            pixel[3] = 0;
        }
    return image;
}

struct ScaleCase {
    const char* name;
    int sourceWidth;
    int targetWidth;
    // The source column each target column shows: the one under its centre.
    std::vector<int> columns;
};

class ScaledPictureColumns : public ::testing::TestWithParam<ScaleCase> { };

TEST_P(ScaledPictureColumns, EachTargetPixelIsTheSourcePixelUnderItsCentre)
{
    const auto& test = GetParam();
    QImage target(test.targetWidth, 1, QImage::Format_RGB32);
    scalePicture(rowOf(test.sourceWidth), target);
    ASSERT_EQ(static_cast<int>(test.columns.size()), test.targetWidth);
    for (int x = 0; x < test.targetWidth; ++x) {
        const int column = test.columns[static_cast<std::size_t>(x)];
        EXPECT_EQ(target.pixel(x, 0), qRgb(column, 100 + column, 200 + column)) << test.name << " at " << x;
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, ScaledPictureColumns,
    ::testing::Values(ScaleCase { "same size", 3, 3, { 0, 1, 2 } },
        ScaleCase { "twice", 2, 4, { 0, 0, 1, 1 } },
        ScaleCase { "by a fraction", 3, 7, { 0, 0, 1, 1, 1, 2, 2 } }, ScaleCase { "halved", 4, 2, { 1, 3 } }),
    [](const auto& info) {
        std::string name = info.param.name;
        std::ranges::replace(name, ' ', '_');
        return name;
    });

// Rows repeat their source row whole, also where a source row covers a varying number of target rows.
TEST(ScaledPicture, RowsShowTheSourceRowUnderTheirCentreAndFillTheTarget)
{
    const QImage source = rowOf(2, 3);
    QImage target(5, 7, QImage::Format_RGB32);
    target.fill(Qt::magenta);
    scalePicture(source, target);
    const int rows[] { 0, 0, 1, 1, 1, 2, 2 };
    const int columns[] { 0, 0, 1, 1, 1 };
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 5; ++x) {
            const int column = columns[x];
            EXPECT_EQ(target.pixel(x, y), qRgb(column + 10 * rows[y], 100 + column, 200 + column))
                << x << ", " << y;
        }
}

} // namespace
} // namespace quorhost::testing
