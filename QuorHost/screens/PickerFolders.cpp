/*
 * Converts Qt's current and home directory paths, read at each call, to file URLs.
 */
#include "QuorHost/screens/PickerFolders.hpp"

#include <QDir>

namespace quorhost {

QUrl PickerFolders::start()
{
    return QUrl::fromLocalFile(QDir::currentPath());
}

QUrl PickerFolders::home()
{
    return QUrl::fromLocalFile(QDir::homePath());
}

} // namespace quorhost
