/*
 * Paints a fixed 240 by 160 picture with Qt's painter and copies its bytes, row by row, into the
 * packed four-byte pixels that ReadingImage takes.
 */
#include "PrylReading/tests/DrawnScreen.hpp"

#include <QFont>
#include <QImage>
#include <QPainter>

namespace prylreading::drawn {

ReadingImage menuScreen()
{
    QImage picture(240, 160, QImage::Format_RGBX8888);
    picture.fill(QColor(248, 248, 248));
    QPainter painter(&picture);
    QFont font("DejaVu Sans Mono");
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(12);
    font.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(font);
    painter.setPen(QColor(40, 40, 40));
    painter.drawText(QPoint(10, 30), "Which one will you take?");
    painter.drawText(QPoint(150, 100), "BULBASAUR");
    painter.drawText(QPoint(150, 120), "SQUIRTLE");
    const int x = int(menuCursor.x);
    const int y = int(menuCursor.y);
    // Nine rows that widen from one pixel to five and narrow again: rows 0 and 8 end at x, row 4
    // at x + 4, so the arrow points right.
    for (int row = 0; row < 9; ++row)
        painter.drawLine(x, y + row, x + std::min(row, 8 - row), y + row);
    painter.end();

    std::vector<std::uint8_t> rgbx;
    for (int line = 0; line < picture.height(); ++line)
        rgbx.insert(
            rgbx.end(), picture.constScanLine(line), picture.constScanLine(line) + picture.width() * 4);
    return ReadingImage(picture.width(), picture.height(), std::move(rgbx));
}

} // namespace prylreading::drawn
