#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace quorhost {

// One component of the open-source notices screen: its name, a version and licence summary, and the
// notice files (resources of the app, so the screen works offline) shown one after another.
struct OpenSourceNotice {
    QString title;
    QString detail;
    QStringList files;
};

// Where the notice files live among the app's resources.
inline const QString openSourceFolder = QStringLiteral(":/OpenSource");
inline const QString supportEmail = QStringLiteral("support@tellurim.app");

// Every component the app ships, in display order.
const std::vector<OpenSourceNotice>& openSourceNotices();

// The notice page: each file's text, or a sentence asking the player to contact support when the file is
// missing or not UTF-8, joined by a ruled separator. Read anew on every call.
QString noticeContents(const OpenSourceNotice& notice, const QString& folder = openSourceFolder);

} // namespace quorhost
