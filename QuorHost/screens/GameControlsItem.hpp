#pragma once

#include "ControlInput.hpp"
#include "ControlLayout.hpp"

#include <QColor>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

namespace quorhost {

class PlayerModel;
class GameplayPressHaptics;
class QuorLinkBattleController;

// The on-screen handheld controls: drawn over the player screen in the flat landscape look or the raised
// portrait look, pressed with the mouse or any number of fingers, and reporting the whole pressed key set to
// the player model (or, while a link battle runs, to the battle) only when it changes. Touches outside the
// pad and every button's touch area pass through to the items behind. The set is painted once per change and
// only its artwork areas reach the scene, so that the rest of the item costs nothing to draw. Main thread.
class GameControlsItem : public QQuickItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(GameControls)
    Q_PROPERTY(quorhost::PlayerModel* player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(bool landscape READ landscape WRITE setLandscape NOTIFY layoutChanged)
    Q_PROPERTY(double leadingSafeInset READ leadingSafeInset WRITE setLeadingSafeInset NOTIFY layoutChanged)
    Q_PROPERTY(
        double trailingSafeInset READ trailingSafeInset WRITE setTrailingSafeInset NOTIFY layoutChanged)
    Q_PROPERTY(
        bool controlsEnabled READ controlsEnabled WRITE setControlsEnabled NOTIFY controlsEnabledChanged)
    Q_PROPERTY(QColor landscapeColor READ landscapeColor WRITE setLandscapeColor NOTIFY landscapeColorChanged)
    Q_PROPERTY(int pressedKeys READ pressedKeys NOTIFY pressedKeysChanged)
    // The key sink: the running link battle while one is set, otherwise the player model.
    Q_PROPERTY(quorhost::QuorLinkBattleController* battle READ battle WRITE setBattle NOTIFY battleChanged)
    Q_MOC_INCLUDE("QuorHost/player/PlayerModel.hpp")
    Q_MOC_INCLUDE("QuorHost/battle/QuorLinkBattleController.hpp")

public:
    explicit GameControlsItem(QQuickItem* parent = nullptr);
    ~GameControlsItem() override;

    PlayerModel* player() const;
    void setPlayer(PlayerModel* player);
    bool landscape() const { return m_mode == ControlLayoutMode::landscape; }
    void setLandscape(bool landscape);
    double leadingSafeInset() const { return m_leadingInset; }
    void setLeadingSafeInset(double inset);
    double trailingSafeInset() const { return m_trailingInset; }
    void setTrailingSafeInset(double inset);
    bool controlsEnabled() const { return m_input.enabled(); }
    void setControlsEnabled(bool enabled);
    QColor landscapeColor() const { return m_landscapeColor; }
    void setLandscapeColor(const QColor& color);
    int pressedKeys() const { return m_input.emitted().rawValue; }
    QuorLinkBattleController* battle() const;
    // Switching the sink releases every key held on the old one.
    void setBattle(QuorLinkBattleController* battle);
    // The keyboard map's key while a battle is the sink, sent together with the on-screen keys; false
    // without a battle or for a key the map does not know, so that the caller hands it to the game.
    Q_INVOKABLE bool battleKeyboardKey(int qtKey, bool pressed);

    const ControlLayout& geometry() const { return m_geometry; }
    // Where new presses give their tap; none by default.
    void setPressHaptics(std::shared_ptr<GameplayPressHaptics> haptics);

    // Presses the button or direction with this label ("A", "Up", …) for a moment, as an accessibility
    // activation does; false while disabled or for an unknown label.
    Q_INVOKABLE bool activate(const QString& label);

    bool contains(const QPointF& point) const override;

signals:
    void playerChanged();
    void layoutChanged();
    void controlsEnabledChanged();
    void landscapeColorChanged();
    void pressedKeysChanged();
    void battleChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;
    void touchEvent(QTouchEvent* event) override;
    void touchUngrabEvent() override;

private:
    void relayOut();
    void clearAndUpdate();
    void updateOutput();
    void sendKeys();

    QPointer<PlayerModel> m_player;
    QPointer<QuorLinkBattleController> m_battle;
    prylcore::GBAKeys m_keyboardKeys;
    ControlLayoutMode m_mode = ControlLayoutMode::portrait;
    double m_leadingInset = 0;
    double m_trailingInset = 0;
    QColor m_landscapeColor = QColor::fromRgbF(0.45f, 0.15f, 0.87f);
    ControlLayout m_geometry { { 375, 250 }, ControlLayoutMode::portrait, 0, 0 };
    std::vector<QRect> m_artwork;
    ControlInput m_input;
    int m_nextPulse = 0;
    std::shared_ptr<GameplayPressHaptics> m_haptics;
};

} // namespace quorhost
