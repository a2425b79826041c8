/*
 * Paints the current battle picture into a Qt Quick item and repaints when that picture's image or
 * the picture object itself changes.
 */
#include "QuorHost/battle/QuorBattlePictureItem.hpp"

#include <QPainter>

#include <algorithm>

namespace quorhost {

QuorBattlePictureItem::QuorBattlePictureItem(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
}

void QuorBattlePictureItem::setPicture(QuorBattlePicture* picture)
{
    if (m_picture == picture)
        return;
    // Without this, the former picture would go on triggering repaints of this item.
    if (m_picture)
        disconnect(m_picture, nullptr, this, nullptr);
    m_picture = picture;
    if (m_picture)
        connect(m_picture, &QuorBattlePicture::imageChanged, this, [this] { update(); });
    emit pictureChanged();
    update();
}

QRectF QuorBattlePictureItem::fittedArea(const QSizeF& size)
{
    // An item of 1000 by 600 gives a width of min(1000, 900) = 900 and a height of 600, with bars
    // of 50 left and right.
    const double width = std::min(size.width(), size.height() * 1.5);
    const double height = width / 1.5;
    return QRectF((size.width() - width) / 2, (size.height() - height) / 2, width, height);
}

void QuorBattlePictureItem::paint(QPainter* painter)
{
    painter->fillRect(boundingRect(), Qt::black);
    if (!m_picture || !m_picture->hasImage())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(fittedArea(size()), m_picture->image());
}

} // namespace quorhost
