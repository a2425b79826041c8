#include "QuorHost/display/GameDisplay.hpp"

#include "QuorHost/display/DisplayClock.hpp"
#include "QuorHost/display/DisplayDiagnostics.hpp"
#include "QuorHost/display/RetainedPicture.hpp"
#include "QuorHost/player/PlayerDisplayLink.hpp"
#include "QuorHost/player/PlayerModel.hpp"

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSGSimpleRectNode>
#include <QSGSimpleTextureNode>

namespace quorhost {

namespace {

constexpr double displayRateCap = PlayerDisplayLink::maximumFramesPerSecond;

// Calls back at the display's rate from a timer while it exists, so the clock runs even when nothing on
// screen changes. The window's own frames are no clock: without vsync (a software GL under X) asking for the
// next one spins the render loop, and each such frame draws the whole window. On this clock the window draws
// only when a tick brought a new picture.
class TimedFrameLink : public DisplayFrameLink {
public:
    TimedFrameLink(double framesPerSecond, FrameLinkedView::FrameCallback callback)
        : m_clock(
            framesPerSecond, [callback = std::move(callback)](double, double target) { callback(target); })
    {
        m_clock.setPaused(false);
    }

private:
    PlayerDisplayLink m_clock;
};

// The two layers of the display, each present only while it has something to show.
class DisplayRootNode : public QSGTransformNode {
public:
    QSGSimpleTextureNode* picture = nullptr;
    QSGSimpleTextureNode* cover = nullptr;
    // Under the software renderer only: what changed since the picture was last drawn whole.
    QSGSimpleRectNode* mark = nullptr;
    RetainedPicture retained;
    QRect marked;

    ~DisplayRootNode() override
    {
        for (QSGSimpleTextureNode* node : { picture, cover })
            if (node)
                delete node->texture();
    }

    // Replaces the layer's picture, creating the layer (above `below`) when it did not exist. Both layers are
    // opaque: drawn without blending; under the software renderer each also becomes a pixmap of the screen's
    // own format, which is scaled onto the window directly instead of converted pixel by pixel.
    void show(QSGSimpleTextureNode*& node, QSGNode* below, QQuickWindow* window, const QImage& image)
    {
        QSGTexture* texture = window->createTextureFromImage(image, QQuickWindow::TextureIsOpaque);
        texture->setFiltering(QSGTexture::Nearest);
        if (!node) {
            node = new QSGSimpleTextureNode();
            node->setFiltering(QSGTexture::Nearest);
            node->setTexture(texture);
            if (below)
                insertChildNodeAfter(node, below);
            else
                prependChildNode(node);
            return;
        }
        QSGTexture* old = node->texture();
        node->setTexture(texture);
        delete old;
    }

    // Under the software renderer: writes the picture over the one on screen, whose pixels the picture's
    // texture shares, and marks what changed, so that the window draws again only that part.
    void retain(QQuickWindow* window, const QImage& image)
    {
        const PictureRepaint repaint = retained.take(image);
        marked = repaint.marked;
        if (repaint.replaced) {
            show(picture, nullptr, window, retained.image());
        } else if (repaint.changed) {
            // Clear, above the picture: the renderer draws again what lies under it.
            if (!mark) {
                mark = new QSGSimpleRectNode(QRectF(), Qt::transparent);
                insertChildNodeAfter(mark, picture);
            }
            // Also when the marked area stays the same.
            mark->markDirty(QSGNode::DirtyGeometry);
        }
    }

    // The marked area over the picture drawn in `bounds`, a unit wider on each side: the scaled picture's
    // pixels land on the window's by rounding.
    QRectF markOn(const QRectF& bounds) const
    {
        const QSize canvas = retained.image().size();
        if (canvas.isEmpty())
            return {};
        const double scaleX = bounds.width() / canvas.width();
        const double scaleY = bounds.height() / canvas.height();
        return QRectF(bounds.x() + marked.x() * scaleX - 1, bounds.y() + marked.y() * scaleY - 1,
            marked.width() * scaleX + 2, marked.height() * scaleY + 2)
            .intersected(bounds);
    }

    void hide(QSGSimpleTextureNode*& node)
    {
        if (!node)
            return;
        removeChildNode(node);
        delete node->texture();
        delete node;
        node = nullptr;
    }
};

} // namespace

GameDisplay::GameDisplay(QQuickItem* parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

GameDisplay::~GameDisplay()
{
    if (GameFrameSource* source = frameSource())
        source->detach(this);
}

GameFrameSource* GameDisplay::frameSource() const
{
    return m_player ? &m_player->displayFrames() : nullptr;
}

PlayerModel* GameDisplay::player() const
{
    return m_player;
}

void GameDisplay::setPlayer(PlayerModel* player)
{
    if (player == m_player)
        return;
    if (GameFrameSource* old = frameSource())
        old->detach(this);
    m_player = player;
    invalidateSurface();
    if (GameFrameSource* source = frameSource()) {
        source->setViewSides(m_sides);
        source->attach(this);
    }
    emit playerChanged();
}

QVariantMap GameDisplay::sidesMap() const
{
    return { { "left", m_sides.left() }, { "right", m_sides.right() }, { "top", m_sides.top() },
        { "bottom", m_sides.bottom() } };
}

void GameDisplay::setSides(const QVariantMap& sides)
{
    const prylcore::ExtendedViewSides wanted(sides.value("left").toInt(), sides.value("right").toInt(),
        sides.value("top").toInt(), sides.value("bottom").toInt());
    if (wanted == m_sides)
        return;
    m_sides = wanted;
    if (GameFrameSource* source = frameSource())
        source->setViewSides(m_sides);
    update();
    emit sidesChanged();
}

void GameDisplay::setDimmed(bool dimmed)
{
    if (dimmed == m_dimmed)
        return;
    m_dimmed = dimmed;
    // The frame on screen was composed with the old dim: the next draw composes it again.
    invalidateSurface();
    update();
    emit dimmedChanged();
}

bool GameDisplay::isOnScreen() const
{
    return window() && window()->isVisible() && window()->visibility() != QWindow::Minimized && isVisible()
        && width() > 0 && height() > 0;
}

double GameDisplay::framesPerSecond() const
{
    const double screenRate = window() && window()->screen() ? window()->screen()->refreshRate() : 0;
    return screenRate > 0 ? std::min(screenRate, displayRateCap) : displayRateCap;
}

std::unique_ptr<DisplayFrameLink> GameDisplay::makeFrameLink(FrameCallback callback)
{
    return std::make_unique<TimedFrameLink>(framesPerSecond(), std::move(callback));
}

void GameDisplay::setCover(std::shared_ptr<RetiredOverlayCover> cover)
{
    m_cover = std::move(cover);
    update();
}

void GameDisplay::draw()
{
    auto& store = DisplayDiagnosticsStore::shared();
    const std::uint64_t epoch
        = store.recordCallback(static_cast<int>(framesPerSecond()), std::nullopt, displayClockSeconds());
    GameFrameSource* source = frameSource();
    if (!source || !source->presentationPacket()) {
        store.skip(DrawSkip::noFrame, std::nullopt);
        return;
    }
    const prylcore::PresentationPacket& packet = *source->presentationPacket();
    const std::uint64_t generation = packet.frame().generation();
    const std::uint64_t sequence = packet.frame().sequence();
    if (m_submission.alreadySubmitted(generation, sequence)) {
        store.skip(DrawSkip::unchangedFrame, std::nullopt);
        return;
    }
    if (!window()) {
        store.skip(DrawSkip::rendererUnavailable, std::nullopt);
        return;
    }
    DisplayLayers layers = composeDisplayLayers(packet, source->viewSides(), m_dimmed, std::move(m_composed));
    // Blended here at the handheld's size, the overlay costs a few thousand pixels instead of a second
    // layer scaled and blended over the whole window.
    blendOverlay(layers);
    std::optional<Submission> replaced;
    {
        std::lock_guard lock(m_lock);
        // A frame the render thread has not taken yet is replaced: its slot comes back at once.
        if (m_pending) {
            m_available.push_back(m_pending->slot);
            replaced = std::move(m_pending);
            m_pending.reset();
        }
        if (m_available.empty()) {
            store.skip(DrawSkip::texturesBusy, std::nullopt);
            return;
        }
        const int slot = m_available.back();
        m_available.pop_back();
        m_composed = layers.picture;
        m_pending = Submission { std::move(layers.picture), std::nullopt, epoch, slot };
        m_pending->ticket = source->surfaceSafety().submit(packet.overlayRGBA().has_value());
    }
    if (replaced && replaced->ticket)
        source->presentationFailed(*replaced->ticket);
    m_submission.submitted(generation, sequence);
    store.submitted(generation, sequence);
    update();
}

void GameDisplay::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange) {
        watchWindow(value.window);
        invalidateSurface();
        if (GameFrameSource* source = frameSource())
            source->reconcileClock();
    } else if (change == ItemVisibleHasChanged) {
        if (GameFrameSource* source = frameSource())
            source->reconcileClock();
    }
}

void GameDisplay::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        invalidateSurface();
        update();
        if (GameFrameSource* source = frameSource())
            source->reconcileClock();
    }
}

void GameDisplay::watchWindow(QQuickWindow* window)
{
    disconnect(m_swapConnection);
    disconnect(m_visibilityConnection);
    if (!window)
        return;
    // frameSwapped comes from the render thread: what it presented is handed to the main thread.
    m_swapConnection = connect(
        window, &QQuickWindow::frameSwapped, this,
        [this] {
            QMetaObject::invokeMethod(
                this, [this] { framePresented(); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    m_visibilityConnection = connect(window, &QWindow::visibilityChanged, this, [this] {
        if (GameFrameSource* source = frameSource())
            source->reconcileClock();
    });
}

void GameDisplay::framePresented()
{
    std::vector<Presented> presented;
    {
        std::lock_guard lock(m_lock);
        presented.swap(m_rendered);
    }
    const double now = displayClockSeconds();
    for (const Presented& frame : presented) {
        DisplayDiagnosticsStore::shared().recordPresentation(frame.epoch, now);
        if (frame.ticket)
            if (GameFrameSource* source = frameSource())
                source->surfaceSafety().acknowledge(*frame.ticket);
    }
}

QSGNode* GameDisplay::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* root = static_cast<DisplayRootNode*>(old);
    if (!root)
        root = new DisplayRootNode();
    std::optional<Submission> submission;
    {
        std::lock_guard lock(m_lock);
        submission = std::move(m_pending);
        m_pending.reset();
        if (submission) {
            m_available.push_back(submission->slot);
            m_rendered.push_back({ submission->ticket, submission->epoch });
        }
    }
    if (submission) {
        if (window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software)
            root->retain(window(), submission->picture);
        else
            root->show(root->picture, nullptr, window(), submission->picture);
    }
    if (m_cover != m_coverDrawn
        || (m_cover && (m_cover->revision() != m_coverRevisionDrawn || m_dimmed != m_coverDimmedDrawn))) {
        m_coverDrawn = m_cover;
        if (m_cover) {
            m_coverRevisionDrawn = m_cover->revision();
            m_coverDimmedDrawn = m_dimmed;
            const auto& image = m_cover->cleanImage();
            QImage picture = image ? rgbxImage(image->bytes, image->width, image->height).copy() : QImage();
            if (picture.isNull()) {
                picture = QImage(1, 1, QImage::Format_RGBX8888);
                picture.fill(Qt::black);
            } else if (m_dimmed) {
                dimCore(picture, coreOnCanvas(m_sides));
            }
            root->show(root->cover, root->picture, window(), picture);
        } else {
            root->hide(root->cover);
        }
    }
    const QRectF bounds = boundingRect();
    if (root->picture)
        root->picture->setRect(bounds);
    if (root->cover)
        root->cover->setRect(bounds);
    if (root->mark)
        root->mark->setRect(root->markOn(bounds));
    return root;
}

} // namespace quorhost
