/*
 * Each new picture is compared with the retained one, and only the rectangle that differs is
 * copied into the retained pixels. changedArea finds that rectangle, and take copies it and then
 * widens or restarts the marked area it reports. A picture of another size skips the comparison
 * and gets a new buffer, marked whole.
 */
#include "QuorHost/display/RetainedPicture.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace quorhost {

QRect changedArea(const QImage& shown, const QImage& next)
{
    const int width = next.width();
    const auto rowBytes = static_cast<std::size_t>(width) * 4;
    int top = -1;
    int bottom = -1;
    int left = width;
    int right = -1;
    for (int y = 0; y < next.height(); ++y) {
        const auto* before = reinterpret_cast<const std::uint32_t*>(shown.constScanLine(y));
        const auto* after = reinterpret_cast<const std::uint32_t*>(next.constScanLine(y));
        if (std::memcmp(before, after, rowBytes) == 0)
            continue;
        if (top < 0)
            top = y;
        bottom = y;
        // Only what lies outside the columns found so far can widen the area.
        int first = 0;
        // With left at 10, a row first differing at column 4 moves it to 4, while one first
        // differing at 12 stops the scan at 10.
        while (first < left && before[first] == after[first])
            ++first;
        left = first;
        int last = width - 1;
        while (last > right && before[last] == after[last])
            --last;
        right = last;
    }
    // Both corners are inclusive, so a single changed pixel gives a 1 x 1 rectangle.
    return top < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

PictureRepaint RetainedPicture::take(const QImage& picture)
{
    const auto rowBytes = static_cast<std::size_t>(picture.width()) * 4;
    // Writes go through m_pixels because asking a shared QImage for writable bits would detach it,
    // and the texture would keep showing the old pixels.
    const auto copyRows = [&](const QRect& area) {
        const auto offset = static_cast<std::size_t>(area.left()) * 4;
        const auto bytes = static_cast<std::size_t>(area.width()) * 4;
        for (int y = area.top(); y <= area.bottom(); ++y)
            std::memcpy(m_pixels + y * rowBytes + offset, picture.constScanLine(y) + offset, bytes);
    };
    const QRect canvas = picture.rect();
    // Also true for the first picture, as a null image has size 0 x 0.
    if (m_image.size() != picture.size()) {
        // The pixels live as long as the image or anything sharing them (the texture's pixmap) does.
        m_pixels = new uchar[rowBytes * picture.height()];
        m_image = QImage(
            m_pixels, picture.width(), picture.height(), static_cast<qsizetype>(rowBytes),
            QImage::Format_RGB32, [](void* pixels) { delete[] static_cast<uchar*>(pixels); }, m_pixels);
        copyRows(canvas);
        m_marked = canvas;
        return { true, true, m_marked };
    }
    const QRect changed = changedArea(m_image, picture);
    if (changed.isEmpty())
        return { false, false, m_marked };
    copyRows(changed);
    QRect marked = m_marked == canvas ? changed : m_marked.united(changed);
    // On a 240 x 160 canvas (38400 pixels) a mark of 100 x 96 is exactly a quarter and stays; 100
    // x 97 becomes the whole canvas.
    if (4LL * marked.width() * marked.height() > 1LL * canvas.width() * canvas.height())
        marked = canvas;
    m_marked = marked;
    return { false, true, m_marked };
}

} // namespace quorhost
