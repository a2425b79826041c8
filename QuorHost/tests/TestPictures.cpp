/*
 * Saves a rendered image as an aid for developers; a folder that cannot be created ends the call
 * quietly, without an exception.
 */
#include "QuorHost/tests/TestPictures.hpp"

#include <QDir>

namespace quorhost::testing {

void keepPicture(const QImage& picture, const QString& name)
{
    const QString configured = qEnvironmentVariable("TELLURIM_TEST_PICTURES");
    const QDir folder(configured.isEmpty() ? QDir::temp().filePath("tellurim-test-pictures") : configured);
    if (!folder.mkpath("."))
        return;
    picture.save(folder.filePath(name));
}

} // namespace quorhost::testing
