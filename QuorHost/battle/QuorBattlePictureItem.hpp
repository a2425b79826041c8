#pragma once

#include "QuorHost/battle/QuorBattleStage.hpp"

#include <QPointer>
#include <QQuickPaintedItem>

namespace quorhost {

// Draws the battle's picture with sharp pixels in the largest 3:2 area that fits, letterboxed in black.
class QuorBattlePictureItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QuorBattlePicture* picture READ picture WRITE setPicture NOTIFY pictureChanged)

public:
    explicit QuorBattlePictureItem(QQuickItem* parent = nullptr);

    QuorBattlePicture* picture() const { return m_picture; }
    void setPicture(QuorBattlePicture* picture);
    void paint(QPainter* painter) override;
    // Where the picture goes in an item of `size`.
    static QRectF fittedArea(const QSizeF& size);

signals:
    void pictureChanged();

private:
    QPointer<QuorBattlePicture> m_picture;
};

} // namespace quorhost
