#pragma once

#include "QuorHost/display/DisplayView.hpp"

#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>

namespace quorhost {

// Keeps a retired overlay of other players off the screen: at a retirement it covers the guarded view with
// the clean picture, and takes the cover away only once a frame submitted after the retirement, on the same
// view, has been confirmed on screen. Main thread only.
class DisplaySurfaceSafety {
public:
    struct Ticket {
        std::uint64_t surface = 0;
        std::uint64_t revision = 0;
        std::uint64_t sequence = 0;
        bool containsOverlay = false;
        bool operator==(const Ticket&) const = default;
    };

    void attach(DisplayView* view, const std::optional<prylcore::FrameSnapshot>& cleanFrame);
    void retireOverlay(const std::optional<prylcore::FrameSnapshot>& cleanFrame, bool forceCover);
    std::optional<Ticket> submit(bool containsOverlay);
    void acknowledge(const Ticket& ticket);

    DisplayView* view() const;
    const std::shared_ptr<RetiredOverlayCover>& cover() const { return m_cover; }
    std::uint64_t surface() const { return m_surface; }
    std::uint64_t revision() const { return m_revision; }
    std::uint64_t submitted() const { return m_submitted; }
    std::uint64_t acknowledged() const { return m_acknowledged; }
    bool overlayMayBeVisible() const { return m_overlayMayBeVisible; }

    prylcore::ExtendedViewSides viewSides = prylcore::ExtendedViewSides::off;

private:
    QPointer<QObject> m_viewObject;
    DisplayView* m_view = nullptr;
    std::shared_ptr<RetiredOverlayCover> m_cover;
    std::uint64_t m_surface = 0;
    std::uint64_t m_revision = 0;
    std::uint64_t m_submitted = 0;
    std::uint64_t m_acknowledged = 0;
    std::uint64_t m_lastOverlaySubmission = 0;
    bool m_overlayMayBeVisible = false;
};

} // namespace quorhost
