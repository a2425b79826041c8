#pragma once

#include "QuorHost/display/DisplaySurfaceSafety.hpp"

#include "PrylCore/PresentationPacket.hpp"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace quorhost {

// One refresh of the window's frame clock, in seconds of the display clock.
struct DisplayRefresh {
    double scheduledTimestamp = 0;
    double submissionDeadline = 0;
    double presentationTimestamp = 0;
    double displayInterval = 0;
};

// A clock that calls back at the display's rate while it exists; made by the view.
class DisplayFrameLink {
public:
    virtual ~DisplayFrameLink() = default;
};

// What a view offers beyond drawing: a frame link bound to its window.
class FrameLinkedView : public DisplayView {
public:
    using FrameCallback = std::function<void(double targetPresentationTimestamp)>;
    // The link calls `callback` on the main thread at the display's rate, at most 60 times a second.
    virtual std::unique_ptr<DisplayFrameLink> makeFrameLink(FrameCallback callback) = 0;
    // The display's maximum rate, capped at 60.
    virtual double framesPerSecond() const = 0;
};

// The game picture's way to the screen: holds the packet to draw, decides whether the window's frame link or
// the owner's fallback tick drives the clock, routes draws to the view, and tells the surface safety of every
// overlay retirement and view change. Main thread only.
class GameFrameSource {
public:
    GameFrameSource() = default;
    GameFrameSource(const GameFrameSource&) = delete;
    GameFrameSource& operator=(const GameFrameSource&) = delete;

    const std::optional<prylcore::PresentationPacket>& presentationPacket() const { return m_packet; }
    void setPresentationPacket(std::optional<prylcore::PresentationPacket> packet);
    // The frame without overlay, or nothing.
    void setLatest(const std::optional<prylcore::FrameSnapshot>& frame);

    prylcore::ExtendedViewSides viewSides() const { return m_safety.viewSides; }
    void setViewSides(prylcore::ExtendedViewSides sides);

    bool isActive() const { return m_isActive; }
    void setActive(bool active);

    bool ownsDisplayClock() const { return m_link && m_receivedLinkUpdate; }
    bool hasFrameLink() const { return m_link != nullptr; }

    void clearOverlay(bool preservingCleanFrame);
    void attach(FrameLinkedView* view);
    void detach(FrameLinkedView* view);
    // Draws the current packet into the attached view when it is on screen and no frame link waits for its
    // first update.
    void draw();
    void presentationFailed(const DisplaySurfaceSafety::Ticket& ticket);
    // Re-checks who drives the clock (the view calls it when it enters a window or changes size).
    void reconcileClock();

    DisplaySurfaceSafety& surfaceSafety() { return m_safety; }
    FrameLinkedView* attachedView() const { return m_viewObject ? m_view : nullptr; }

    std::function<void(const DisplayRefresh&)> onRefresh;
    std::function<void()> clockOwnershipChanged;

private:
    void linkUpdate(double targetPresentationTimestamp);
    void stopFrameLink();
    void invalidateSurface();
    std::optional<prylcore::FrameSnapshot> currentFrame() const;

    DisplaySurfaceSafety m_safety;
    std::optional<prylcore::PresentationPacket> m_packet;
    bool m_isActive = false;
    QPointer<QObject> m_viewObject;
    FrameLinkedView* m_view = nullptr;
    std::unique_ptr<DisplayFrameLink> m_link;
    bool m_receivedLinkUpdate = false;
    std::optional<double> m_lastPresentationTimestamp;
    bool m_inLinkUpdate = false;
};

} // namespace quorhost
