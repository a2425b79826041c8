#pragma once

#include <QImage>
#include <QString>

namespace testsupport {

enum class GoldenOutcome { compared, regenerated };

// Compares `drawn` pixel for pixel with the golden image at `path`, read in `drawn`'s format, and reports
// the first differing pixels as test failures. With TELLURIM_UPDATE_GOLDEN set it writes `drawn` there
// instead and answers `regenerated`, so that the caller can skip the rest of its checks.
GoldenOutcome compareWithGolden(const QImage& drawn, const QString& path);

} // namespace testsupport
