/*
 * Decides when the cover over a view goes on and comes off. A retirement advances the revision and
 * covers the view; submit stamps a ticket with surface, revision and sequence; acknowledge lifts
 * the cover only while those stamps still match. A frame submitted before the latest retirement
 * therefore cannot uncover the view.
 */
#include "QuorHost/display/DisplaySurfaceSafety.hpp"

namespace quorhost {

void RetiredOverlayCover::show(
    const std::optional<prylcore::FrameSnapshot>& frame, prylcore::ExtendedViewSides sides)
{
    if (frame)
        m_cleanImage = cleanPicture(*frame, sides);
    else
        m_cleanImage.reset();
    ++m_revision;
}

DisplayView* DisplaySurfaceSafety::view() const
{
    // The weak pointer turns null when the object dies, so the raw one is not handed out
    // afterwards.
    return m_viewObject ? m_view : nullptr;
}

void DisplaySurfaceSafety::attach(DisplayView* view, const std::optional<prylcore::FrameSnapshot>& cleanFrame)
{
    if (view == this->view())
        return;
    // Must run before the members change: it covers the old view, which view() still returns.
    retireOverlay(cleanFrame, true);
    ++m_surface;
    m_view = view;
    m_viewObject = view ? view->viewObject() : nullptr;
    m_cover = view ? view->cover() : nullptr;
    if (m_cover)
        m_cover->show(cleanFrame, viewSides);
    m_overlayMayBeVisible = m_cover != nullptr;
    m_lastOverlaySubmission = 0;
}

void DisplaySurfaceSafety::retireOverlay(
    const std::optional<prylcore::FrameSnapshot>& cleanFrame, bool forceCover)
{
    ++m_revision;
    if (m_cover) {
        m_cover->show(cleanFrame, viewSides);
        return;
    }
    DisplayView* guarded = view();
    if (!guarded || !(m_overlayMayBeVisible || forceCover))
        return;
    m_cover = std::make_shared<RetiredOverlayCover>();
    m_cover->show(cleanFrame, viewSides);
    guarded->setCover(m_cover);
}

std::optional<DisplaySurfaceSafety::Ticket> DisplaySurfaceSafety::submit(bool containsOverlay)
{
    ++m_submitted;
    if (containsOverlay) {
        m_overlayMayBeVisible = true;
        m_lastOverlaySubmission = m_submitted;
    } else if (!m_overlayMayBeVisible && !m_cover) {
        return std::nullopt;
    }
    return Ticket { m_surface, m_revision, m_submitted, containsOverlay };
}

void DisplaySurfaceSafety::acknowledge(const Ticket& ticket)
{
    DisplayView* guarded = view();
    if (ticket.surface != m_surface || ticket.revision != m_revision || m_acknowledged >= ticket.sequence
        || !guarded)
        return;
    m_acknowledged = ticket.sequence;
    // With the last overlay submitted as 5, confirming clean frame 4 leaves this true, as 5 may
    // still appear; confirming clean frame 6 clears it.
    m_overlayMayBeVisible = ticket.containsOverlay || ticket.sequence < m_lastOverlaySubmission;
    if (m_cover) {
        guarded->setCover(nullptr);
        m_cover.reset();
    }
}

} // namespace quorhost
