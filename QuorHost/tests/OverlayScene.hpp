#pragma once

#include "PrylCore/GBAKeys.hpp"

#include <QByteArray>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSizeF>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <vector>

namespace quorhost::testing {

// Whether `item` shows whole in `window`: inside the window and every clipping item it is drawn in; of a text
// vertically centred in its item, the lines it paints.
bool inSightIn(const QQuickWindow& window, const QQuickItem& item);
// Whether `mark`, a control's focus mark (its "-focus-mark" item; null for none), shows in `picture`, one of
// the window it is drawn in.
bool showsFocusMarkItem(const QImage& picture, const QQuickItem* mark);

// An in-game overlay drawn over a window filled with the game picture's colour, with what screenshot
// tests of it look at and press; every warning of the QML engine fails the test.
class OverlayScene {
public:
    static constexpr QRgb gamePicture = qRgb(40, 160, 80);
    static constexpr QRgb keyline = qRgb(222, 213, 222);

    // Creates `scene`, a Window whose required property `property` takes `view`, and finds in it the overlay
    // named `overlayName`; fails the test when either is missing.
    void loadOverlay(const QByteArray& scene, const QUrl& url, const char* property, QObject* view,
        const QString& overlayName);
    // The trade screen over the game picture, showing `view`, a PrylTradeOverlayView.
    void loadTradeOverlay(QObject* view);

    // Every item below `root`, depth first.
    static std::vector<QQuickItem*> drawn(QQuickItem* root);
    // The visible, laid-out choice row `id`.
    QQuickItem* row(const QString& id) const;
    // The window's rows follow the view: the row is laid out with the title it has now.
    bool shows(const QString& id, const QString& title) const;
    // The texts drawn, each once (the shadow copy left out).
    QStringList texts() const;
    // Every text is drawn as written, never as markup.
    void expectPlainText() const;

    QImage screen() const { return window->grabWindow(); }
    static QPoint corner(const QQuickItem& item) { return item.mapToScene(QPointF(4, 4)).toPoint(); }
    static QPoint centre(const QQuickItem& item)
    {
        return item.mapToScene(QPointF(item.width() / 2, item.height() / 2)).toPoint();
    }

    // The visible text item that reads `words`, or none.
    QQuickItem* text(const QString& words) const;
    // The item shows whole: inside the window and every clipping item it is drawn in; of a text vertically
    // centred in its item, the lines it paints.
    bool inSight(const QQuickItem& item) const;
    // The id of the row under the cursor, or none.
    QString litRow() const;
    // The id of a row of the scrolling list that its top edge cuts, or none: the list begins its view on a
    // whole row.
    QString rowCutAtTop() const;
    // Shows the overlay in the game picture the app draws in a window of `screen` (its game bar left out),
    // and waits for the menu to be laid out with its row `id`; answers the picture's size.
    QSize showInWindowOf(QSizeF screen, const QString& id);
    // The keys walk the cursor to the last row and back to the first, one press at a time: at every step the
    // title, `prompt` and the row under the cursor show whole, and no row is cut at the top of the list.
    // Keeps a picture `name` of the last row lit; answers the rows lit on the way down, in order.
    QStringList walkInSight(const QString& title, const QString& prompt, const QString& name);

    void key(int qtKey);
    void click(QPoint at);
    // Turns the mouse wheel over `at` by one notch, away from the user (the view scrolls down) when `down`.
    void wheel(QPoint at, bool down);
    // Whether the overlay used the gamepad's `keys`.
    bool gamepad(prylcore::GBAKeys keys);

    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* overlay = nullptr;

private:
    ulong m_wheelTime = 0;
};

} // namespace quorhost::testing
