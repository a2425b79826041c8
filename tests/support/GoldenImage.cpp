/*
 * Compares a drawn image with a stored one, or overwrites the stored one when the environment asks
 * for it. Differences are reported as test failures, not through the result.
 */
#include "tests/support/GoldenImage.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace testsupport {

GoldenOutcome compareWithGolden(const QImage& drawn, const QString& path)
{
    // Only the variable's presence counts, so setting it to 0 also rewrites the image.
    if (std::getenv("TELLURIM_UPDATE_GOLDEN")) {
        EXPECT_TRUE(drawn.save(path)) << "could not write " << path.toStdString();
        return GoldenOutcome::regenerated;
    }
    const QImage golden = QImage(path).convertToFormat(drawn.format());
    // A file that cannot be read gives a null image, and converting that keeps it null.
    if (golden.isNull()) {
        ADD_FAILURE() << "no golden image at " << path.toStdString()
                      << "; run the test with TELLURIM_UPDATE_GOLDEN=1 to write it";
        return GoldenOutcome::compared;
    }
    if (golden.size() != drawn.size()) {
        ADD_FAILURE() << "the golden image at " << path.toStdString() << " is " << golden.width() << "x"
                      << golden.height() << ", the drawn one " << drawn.width() << "x" << drawn.height();
        return GoldenOutcome::compared;
    }
    // Counting goes on after the ten reported pixels, so the final message has the full number.
    int differing = 0;
    for (int y = 0; y < golden.height(); ++y)
        for (int x = 0; x < golden.width(); ++x)
            if (golden.pixel(x, y) != drawn.pixel(x, y) && differing++ < 10)
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): drawn " << std::hex << drawn.pixel(x, y)
                              << ", golden " << golden.pixel(x, y);
    EXPECT_EQ(differing, 0) << "pixels differ from " << path.toStdString();
    return GoldenOutcome::compared;
}

} // namespace testsupport
