#pragma once

#include "QuorHost/display/DisplayLayers.hpp"
#include "QuorHost/display/FrameSubmissionPolicy.hpp"
#include "QuorHost/display/GameFrameSource.hpp"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <mutex>
#include <vector>

namespace quorhost {

class PlayerModel;

// The game picture in the scene graph: draws the frame source's packet (picture, or the extended-view
// canvas, with the overlay of other players blended into it, nearest filtering, stretched over the item) and
// the retired-overlay cover above it. The main thread decides what to draw and composes it into images;
// the render thread only turns those into textures (under the software renderer it writes each over the
// picture it keeps on screen, `RetainedPicture`).
class GameDisplay : public QQuickItem, public FrameLinkedView {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorhost::PlayerModel* player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_MOC_INCLUDE("QuorHost/player/PlayerModel.hpp")
    // The canvas's margins in game pixels around the 240 x 160 picture: "left", "right", "top", "bottom".
    Q_PROPERTY(QVariantMap sides READ sidesMap WRITE setSides NOTIFY sidesChanged)
    // Whether the core picture is shown darkened, as under 10 % black.
    Q_PROPERTY(bool dimmed READ dimmed WRITE setDimmed NOTIFY dimmedChanged)

public:
    static constexpr int slotCount = 3;

    explicit GameDisplay(QQuickItem* parent = nullptr);
    ~GameDisplay() override;

    PlayerModel* player() const;
    void setPlayer(PlayerModel* player);
    QVariantMap sidesMap() const;
    void setSides(const QVariantMap& sides);
    bool dimmed() const { return m_dimmed; }
    void setDimmed(bool dimmed);

    // FrameLinkedView
    QObject* viewObject() override { return this; }
    bool isOnScreen() const override;
    std::shared_ptr<RetiredOverlayCover> cover() const override { return m_cover; }
    void setCover(std::shared_ptr<RetiredOverlayCover> cover) override;
    void invalidateSurface() override { m_submission.surfaceInvalid = true; }
    void draw() override;
    std::unique_ptr<DisplayFrameLink> makeFrameLink(FrameCallback callback) override;
    double framesPerSecond() const override;

    const FrameSubmissionPolicy& submission() const { return m_submission; }

signals:
    void playerChanged();
    void sidesChanged();
    void dimmedChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    // One submitted frame on its way to the screen.
    struct Submission {
        QImage picture;
        std::optional<DisplaySurfaceSafety::Ticket> ticket;
        std::uint64_t epoch = 0;
        int slot = 0;
    };
    struct Presented {
        std::optional<DisplaySurfaceSafety::Ticket> ticket;
        std::uint64_t epoch = 0;
    };

    GameFrameSource* frameSource() const;
    void framePresented();
    void watchWindow(QQuickWindow* window);

    QPointer<PlayerModel> m_player;
    prylcore::ExtendedViewSides m_sides;
    bool m_dimmed = false;
    FrameSubmissionPolicy m_submission;
    std::shared_ptr<RetiredOverlayCover> m_cover;
    // The picture composed last, written over by the next once the render thread no longer holds it.
    QImage m_composed;
    QMetaObject::Connection m_swapConnection;
    QMetaObject::Connection m_visibilityConnection;

    // Guards the hand-over between the main thread and the render thread.
    std::mutex m_lock;
    std::vector<int> m_available { 0, 1, 2 };
    std::optional<Submission> m_pending;
    std::vector<Presented> m_rendered;

    // Render-thread state, touched only in updatePaintNode (while the main thread waits) and on the render
    // thread.
    std::uint64_t m_coverRevisionDrawn = 0;
    bool m_coverDimmedDrawn = false;
    std::shared_ptr<RetiredOverlayCover> m_coverDrawn;
};

} // namespace quorhost
