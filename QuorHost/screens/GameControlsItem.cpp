/*
 * Gathers mouse, touch and accessibility presses into one set of handheld keys and paints the
 * controls that show it. The event handlers feed m_input and then call updateOutput(), which takes
 * the pending change, asks for a repaint, signals it and sends the whole set to the battle or,
 * without one, to the player. Size, orientation and inset changes go through relayOut(), which
 * rebuilds the geometry and artwork areas and lets go of held touches, as they were placed on the
 * old geometry. updatePaintNode() later draws from the state these calls leave behind.
 */
#include "GameControlsItem.hpp"

#include "ControlDrawing.hpp"
#include "GameplayPressHaptics.hpp"
#include "RumbleHapticBackend.hpp"

#include "Platform/KeyboardMap.hpp"
#include "QuorHost/battle/QuorLinkBattleController.hpp"
#include "QuorHost/player/PlayerModel.hpp"

#include <QQuickWindow>
#include <QSGOpacityNode>
#include <QSGSimpleTextureNode>
#include <QTimer>

#include <cmath>

namespace quorhost {

using prylcore::GBAKeys;

namespace {

// The mouse is one more finger.
constexpr int mouseTouchID = -1;
// How long an accessibility activation holds its key.
constexpr int pulseMilliseconds = 100;

// The NaN test is needed because NaN < 0 is false. A stored NaN would also never equal itself, so
// the setters' check for an unchanged value would fail each time. -12 and NaN become 0, 34 stays
// 34.
double insetOrZero(double inset)
{
    return std::isnan(inset) || inset < 0 ? 0 : inset;
}

// The painted set as one texture, shown through a node for each artwork area, all faded as one.
class ControlsNode : public QSGOpacityNode {
public:
    // The part nodes are not told to own the texture, so it is freed here with them.
    ~ControlsNode() override { clear(); }

    void show(QSGTexture* picture, const std::vector<QRect>& areas, qreal pixelRatio)
    {
        clear();
        texture = picture;
        for (const QRect& area : areas) {
            auto* part = new QSGSimpleTextureNode();
            part->setTexture(texture);
            part->setFiltering(QSGTexture::Nearest);
            part->setRect(area);
            // Areas are in item coordinates but the texture is in device pixels: at a ratio of 2,
            // an area at (10, 20) of 30 by 40 reads the texture at (20, 40), 60 by 80.
            part->setSourceRect(
                QRectF(QPointF(area.topLeft()) * pixelRatio, QSizeF(area.size()) * pixelRatio));
            appendChildNode(part);
        }
    }

private:
    // Deleting a node takes it out of its parent, so firstChild() moves on until none is left. The
    // texture goes last because the parts point to it.
    void clear()
    {
        while (QSGNode* part = firstChild())
            delete part;
        delete texture;
        texture = nullptr;
    }

    QSGTexture* texture = nullptr;
};

} // namespace

GameControlsItem::GameControlsItem(QQuickItem* parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptTouchEvents(true);
    setObjectName(QStringLiteral("game-controls"));
    // Taps become rumble where a controller has motors; without one, presses give no feedback.
    if (auto device = RumbleHapticBackend::sharedDevice()) {
        // The factory keeps its own reference to the device and can run more than once, since the
        // haptics drop their engine when they are deactivated.
        m_haptics = GameplayPressHaptics::make(
            { .makeEngine = [device] { return std::make_unique<RumbleHapticBackend>(device); } });
    }
}

GameControlsItem::~GameControlsItem()
{
    // The haptics are shared and may outlive this item, so they are switched off here and not just
    // released.
    if (m_haptics)
        m_haptics->setActive(false);
}

PlayerModel* GameControlsItem::player() const
{
    return m_player;
}

void GameControlsItem::setPlayer(PlayerModel* player)
{
    if (m_player == player)
        return;
    m_player = player;
    emit playerChanged();
}

QuorLinkBattleController* GameControlsItem::battle() const
{
    return m_battle;
}

void GameControlsItem::setBattle(QuorLinkBattleController* battle)
{
    if (m_battle == battle)
        return;
    // The old sink must get the empty key set, so sendKeys() runs before m_battle changes;
    // afterwards the release would go to the new sink. The emission is taken and dropped instead
    // of going through updateOutput(), because keyboard keys may need releasing even when no
    // on-screen key was down.
    m_input.clear();
    m_input.takeEmission();
    m_keyboardKeys = {};
    sendKeys();
    m_battle = battle;
    update();
    emit pressedKeysChanged();
    emit battleChanged();
}

bool GameControlsItem::battleKeyboardKey(int qtKey, bool pressed)
{
    const GBAKeys key(platform::handheldKeyForKeyboard(qtKey));
    if (!m_battle || key.isEmpty())
        return false;
    // Keyboard keys are kept apart from the touch keys and joined in sendKeys(). With A held on
    // screen and B on the keyboard, the battle gets both, and releasing B leaves A down.
    if (pressed)
        m_keyboardKeys.insert(key);
    else
        m_keyboardKeys.remove(key);
    sendKeys();
    return true;
}

void GameControlsItem::setLandscape(bool landscape)
{
    const ControlLayoutMode mode = landscape ? ControlLayoutMode::landscape : ControlLayoutMode::portrait;
    if (m_mode == mode)
        return;
    m_mode = mode;
    relayOut();
}

void GameControlsItem::setLeadingSafeInset(double inset)
{
    if (m_leadingInset == insetOrZero(inset))
        return;
    m_leadingInset = insetOrZero(inset);
    relayOut();
}

void GameControlsItem::setTrailingSafeInset(double inset)
{
    if (m_trailingInset == insetOrZero(inset))
        return;
    m_trailingInset = insetOrZero(inset);
    relayOut();
}

void GameControlsItem::setControlsEnabled(bool enabled)
{
    if (m_input.enabled() == enabled)
        return;
    m_input.setEnabled(enabled);
    if (m_haptics)
        m_haptics->setActive(enabled && window());
    // This sends keys only if the switch changed the pressed set. The repaint below is asked for
    // in either case, because the opacity depends on the enabled state.
    updateOutput();
    update();
    emit controlsEnabledChanged();
}

void GameControlsItem::setLandscapeColor(const QColor& color)
{
    if (m_landscapeColor == color)
        return;
    m_landscapeColor = color;
    update();
    emit landscapeColorChanged();
}

void GameControlsItem::setPressHaptics(std::shared_ptr<GameplayPressHaptics> haptics)
{
    // New haptics start inactive and ignore presses, so they are brought to the item's current
    // state at once.
    m_haptics = std::move(haptics);
    if (m_haptics)
        m_haptics->setActive(m_input.enabled() && window());
}

bool GameControlsItem::activate(const QString& label)
{
    std::optional<GBAKeys> key;
    for (const auto& button : m_geometry.buttons) {
        if (button.label == label)
            key = button.key;
    }
    for (const auto& direction : m_geometry.directions()) {
        if (direction.label == label)
            key = direction.key;
    }
    // Each activation has its own number, so when two overlap, the timer of the first does not end
    // the second.
    const int pulse = m_nextPulse++;
    if (!key || !m_input.beginPulse(pulse, *key))
        return false;
    updateOutput();
    // With this item as the timer's context, Qt drops the call if the item is destroyed before the
    // pulse ends.
    QTimer::singleShot(pulseMilliseconds, this, [this, pulse] {
        m_input.endPulse(pulse);
        updateOutput();
    });
    return true;
}

// Qt Quick asks this when it looks for the item under a press. While disabled the answer is false
// everywhere, so presses reach the items behind.
bool GameControlsItem::contains(const QPointF& point) const
{
    if (!m_input.enabled())
        return false;
    return m_geometry.padCircleContains(point) || m_geometry.buttonKey(point).has_value();
}

QSGNode* GameControlsItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    // Qt Quick hands back the node returned last time, or null at first. With nothing to draw, the
    // node has to be deleted here before null is returned.
    auto* node = static_cast<ControlsNode*>(old);
    if (width() <= 0 || height() <= 0 || m_artwork.empty()) {
        delete node;
        return nullptr;
    }
    if (!node)
        node = new ControlsNode();
    // Called only when something about the set changed: it is painted again.
    const qreal ratio = window()->effectiveDevicePixelRatio();
    QSGTexture* texture = window()->createTextureFromImage(
        drawControls(m_geometry, m_mode, m_input.emitted(), m_landscapeColor, ratio));
    node->show(texture, m_artwork, ratio);
    node->setOpacity(controlsOpacity(m_mode, m_input.enabled()));
    return node;
}

void GameControlsItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The geometry is in item coordinates, so moving the item without resizing it keeps both the
    // layout and the held keys.
    if (newGeometry.size() != oldGeometry.size())
        relayOut();
}

void GameControlsItem::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change != ItemSceneChange)
        return;
    // The new window is taken from the change itself. Leaving the scene releases the held keys,
    // because no release event can be counted on after that.
    if (m_haptics)
        m_haptics->setActive(value.window && m_input.enabled());
    if (!value.window)
        clearAndUpdate();
}

void GameControlsItem::mousePressEvent(QMouseEvent* event)
{
    m_input.begin(mouseTouchID, event->position(), m_geometry);
    updateOutput();
    // Accepting the press makes this item the mouse grabber, so moves and the release arrive here
    // even when the pointer has left the controls.
    event->accept();
}

void GameControlsItem::mouseMoveEvent(QMouseEvent* event)
{
    m_input.move(mouseTouchID, event->position(), m_geometry);
    updateOutput();
}

void GameControlsItem::mouseReleaseEvent(QMouseEvent*)
{
    m_input.end(mouseTouchID);
    updateOutput();
}

// Another item can take the mouse while it is down, and then no release comes. Only the mouse's
// touch ends; fingers stay down.
void GameControlsItem::mouseUngrabEvent()
{
    m_input.end(mouseTouchID);
    updateOutput();
}

void GameControlsItem::touchEvent(QTouchEvent* event)
{
    // All points are applied before the single updateOutput() call, so two fingers landing in one
    // event go out as one key set and give one tap. Points that did not move fall to the default
    // case.
    for (const QEventPoint& point : event->points()) {
        switch (point.state()) {
        case QEventPoint::Pressed:
            m_input.begin(point.id(), point.position(), m_geometry);
            break;
        case QEventPoint::Updated:
            m_input.move(point.id(), point.position(), m_geometry);
            break;
        case QEventPoint::Released:
            m_input.end(point.id());
            break;
        default:
            break;
        }
    }
    if (event->type() == QEvent::TouchCancel)
        m_input.clear();
    updateOutput();
    event->accept();
}

void GameControlsItem::touchUngrabEvent()
{
    clearAndUpdate();
}

void GameControlsItem::relayOut()
{
    m_geometry = ControlLayout(size(), m_mode, m_leadingInset, m_trailingInset);
    m_artwork = controlsArtworkAreas(m_geometry);
    // The update() that follows is still needed: this call repaints only if it changed the pressed
    // keys, while a new layout must be painted regardless.
    clearAndUpdate();
    update();
    emit layoutChanged();
}

void GameControlsItem::clearAndUpdate()
{
    m_input.clear();
    updateOutput();
}

// Ends each input path. Without a pending change it does nothing, so a finger sliding within one
// key sends nothing again. The tap is for newly pressed keys: a change that only releases keys is
// sent without one.
void GameControlsItem::updateOutput()
{
    const auto emission = m_input.takeEmission();
    if (!emission)
        return;
    if (!emission->newlyPressed.isEmpty() && m_input.enabled() && window() && m_haptics)
        m_haptics->press();
    update();
    emit pressedKeysChanged();
    sendKeys();
}

void GameControlsItem::sendKeys()
{
    // A battle that has been destroyed reads as null here, so the keys then go to the player. The
    // player gets the touch keys alone.
    if (m_battle)
        m_battle->touchKeys((m_input.emitted() | m_keyboardKeys).rawValue);
    else if (m_player)
        m_player->setTouchKeys(m_input.emitted());
}

} // namespace quorhost
