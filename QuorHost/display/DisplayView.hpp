#pragma once

#include "QuorHost/display/CleanPicture.hpp"

#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>

namespace quorhost {

// An opaque picture laid over the game view while a retired overlay may still be on screen: it shows the
// clean picture (the frame without its overlay), or black without one, stretched over the whole view.
class RetiredOverlayCover {
public:
    void show(const std::optional<prylcore::FrameSnapshot>& frame, prylcore::ExtendedViewSides sides);

    const std::optional<RGBXPicture>& cleanImage() const { return m_cleanImage; }
    // Advances with every show, so that the view knows when to take the picture again.
    std::uint64_t revision() const { return m_revision; }

private:
    std::optional<RGBXPicture> m_cleanImage;
    std::uint64_t m_revision = 0;
};

// What the frame source and its surface safety need of the view they draw into. Main thread only.
class DisplayView {
public:
    virtual ~DisplayView() = default;

    // The object whose destruction ends the view; the frame source and the safety hold it weakly.
    virtual QObject* viewObject() = 0;
    // The view is in a window and has a size above zero.
    virtual bool isOnScreen() const = 0;
    // The cover laid over this view, if any; it stays with the view when another view is guarded.
    virtual std::shared_ptr<RetiredOverlayCover> cover() const = 0;
    virtual void setCover(std::shared_ptr<RetiredOverlayCover> cover) = 0;
    // The next draw submits the current frame even when it was submitted before.
    virtual void invalidateSurface() = 0;
    // One draw of the frame source's current packet.
    virtual void draw() = 0;
};

} // namespace quorhost
