#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

namespace quorhost::testing {

// Whether `picture` shows the keyboard's focus mark whose outline lies along `box` (the picture's
// coordinates): white across the middle of its top edge.
inline bool showsFocusMark(const QImage& picture, const QRect& box)
{
    const int x = box.center().x();
    for (int y = box.top(); y <= box.top() + 2; ++y) {
        const QColor drawn = picture.pixelColor(x, y);
        if (picture.valid(x, y) && drawn.red() >= 240 && drawn.green() >= 240 && drawn.blue() >= 240)
            return true;
    }
    return false;
}

} // namespace quorhost::testing
