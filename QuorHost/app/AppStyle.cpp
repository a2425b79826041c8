/*
 * Fixes one Qt Quick Controls style for the whole process.
 */
#include "AppStyle.hpp"

#include <QQuickStyle>

namespace quorhost {

void applyAppStyle()
{
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
}

} // namespace quorhost
