#pragma once

#include <QImage>
#include <QString>

namespace quorhost::testing {

// Keeps a rendered screen for a developer to look at, in the folder TELLURIM_TEST_PICTURES names, else in
// "tellurim-test-pictures" under the system's temporary folder: never in the working folder.
void keepPicture(const QImage& picture, const QString& name);

} // namespace quorhost::testing
