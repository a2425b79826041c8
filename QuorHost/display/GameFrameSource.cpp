/*
 * Packets, activity, view sides and attached views all arrive here, and each change ends in an
 * invalidated surface, a retired overlay, a clock decision, or several of these. Packet changes go
 * through setPresentationPacket and clock decisions through reconcileClock, so the frame link
 * exists only with activity, a packet and a view on screen. Each link update passes through
 * linkUpdate to onRefresh, and a draw made inside that callback reaches the view. The surface
 * safety must see the new packet or view, so state is replaced before it is told.
 */
#include "QuorHost/display/GameFrameSource.hpp"

#include <cmath>

namespace quorhost {

std::optional<prylcore::FrameSnapshot> GameFrameSource::currentFrame() const
{
    if (!m_packet)
        return std::nullopt;
    return m_packet->frame();
}

void GameFrameSource::invalidateSurface()
{
    if (auto* view = attachedView())
        view->invalidateSurface();
}

void GameFrameSource::setPresentationPacket(std::optional<prylcore::PresentationPacket> packet)
{
    std::optional<prylcore::PresentationPacket> previous = std::move(m_packet);
    m_packet = std::move(packet);
    // The first packet retires nothing, and neither does a replacement of the same generation. By
    // now m_packet is already the new one, so currentFrame() hands over the new frame, or none.
    if (previous && (!m_packet || m_packet->frame().generation() != previous->frame().generation())) {
        m_safety.retireOverlay(currentFrame(), true);
        invalidateSurface();
    }
    // Only gaining or losing a packet can change who drives the clock; swapping one for another
    // leaves the link running.
    if (previous.has_value() != m_packet.has_value())
        reconcileClock();
}

void GameFrameSource::setLatest(const std::optional<prylcore::FrameSnapshot>& frame)
{
    if (frame)
        setPresentationPacket(prylcore::PresentationPacket(*frame));
    else
        setPresentationPacket(std::nullopt);
}

void GameFrameSource::setActive(bool active)
{
    m_isActive = active;
    reconcileClock();
}

void GameFrameSource::reconcileClock()
{
    if (!m_isActive || !m_packet) {
        stopFrameLink();
        return;
    }
    FrameLinkedView* view = attachedView();
    if (view && view->isOnScreen()) {
        // An existing link is kept, so repeated calls do not restart its timing.
        if (!m_link)
            m_link = view->makeFrameLink([this](double target) { linkUpdate(target); });
        return;
    }
    stopFrameLink();
}

void GameFrameSource::linkUpdate(double targetPresentationTimestamp)
{
    FrameLinkedView* view = attachedView();
    if (!m_link || !m_isActive || !m_packet || !view || !view->isOnScreen())
        return;
    const std::optional<double> previous = m_lastPresentationTimestamp;
    m_lastPresentationTimestamp = targetPresentationTimestamp;
    double interval = 1.0 / view->framesPerSecond();
    // A measured gap replaces the nominal interval only when plausible: at 60 frames a second a
    // gap of 0.02 s is used as it is, while 0.5 s after a stall falls back to 1/60 s.
    if (previous) {
        const double gap = targetPresentationTimestamp - *previous;
        if (std::isfinite(gap) && gap > 0 && gap < 0.1)
            interval = gap;
    }
    if (!m_receivedLinkUpdate) {
        // Set before the callback, so that ownsDisplayClock() already answers true when the
        // listener asks.
        m_receivedLinkUpdate = true;
        if (clockOwnershipChanged)
            clockOwnershipChanged();
    }
    m_inLinkUpdate = true;
    if (onRefresh)
        onRefresh({ targetPresentationTimestamp - interval, targetPresentationTimestamp,
            targetPresentationTimestamp, interval });
    m_inLinkUpdate = false;
}

void GameFrameSource::stopFrameLink()
{
    // Ownership is derived from the link and its first update, so it must be read before both are
    // cleared. A link that never delivered an update ends without a notification.
    const bool owned = ownsDisplayClock();
    m_link.reset();
    m_receivedLinkUpdate = false;
    m_lastPresentationTimestamp.reset();
    m_inLinkUpdate = false;
    if (owned && clockOwnershipChanged)
        clockOwnershipChanged();
}

void GameFrameSource::draw()
{
    FrameLinkedView* view = attachedView();
    if (!view || !view->isOnScreen())
        return;
    // While a link exists only its own updates draw: the fallback tick waits for its first frame.
    if (m_link && !m_inLinkUpdate)
        return;
    view->draw();
}

void GameFrameSource::setViewSides(prylcore::ExtendedViewSides sides)
{
    if (sides == m_safety.viewSides)
        return;
    m_safety.viewSides = sides;
    // The current frame is passed on only if the cover already has a clean image; otherwise it
    // gets the new sides without a frame.
    if (const auto& cover = m_safety.cover())
        cover->show(cover->cleanImage() ? currentFrame() : std::nullopt, sides);
    invalidateSurface();
}

void GameFrameSource::clearOverlay(bool preservingCleanFrame)
{
    if (!preservingCleanFrame)
        setPresentationPacket(std::nullopt);
    // When the clean frame is not preserved, the packet is already gone here, so this step is
    // skipped and the retirement below receives no frame.
    if (m_packet && m_packet->overlayRGBA())
        setPresentationPacket(m_packet->removingOverlay());
    m_safety.retireOverlay(currentFrame(), !preservingCleanFrame);
    invalidateSurface();
}

void GameFrameSource::attach(FrameLinkedView* view)
{
    if (view == attachedView()) {
        reconcileClock();
        return;
    }
    // The old link was made by the previous view; left in place, reconcileClock would keep it
    // instead of asking the new view for one.
    stopFrameLink();
    m_view = view;
    m_viewObject = view ? view->viewObject() : nullptr;
    m_safety.attach(view, currentFrame());
    invalidateSurface();
    reconcileClock();
}

void GameFrameSource::detach(FrameLinkedView* view)
{
    // A late detach from a view that has already been replaced must not disconnect its successor.
    if (!view || view != attachedView())
        return;
    m_view = nullptr;
    m_viewObject = nullptr;
    m_safety.attach(nullptr, currentFrame());
    stopFrameLink();
}

void GameFrameSource::presentationFailed(const DisplaySurfaceSafety::Ticket& ticket)
{
    // Only a ticket of the current surface and revision that is still unacknowledged matters: with
    // 7 acknowledged, a failure of 5 is ignored and one of 8 invalidates the surface.
    if (ticket.surface == m_safety.surface() && ticket.revision == m_safety.revision()
        && m_safety.acknowledged() < ticket.sequence && m_safety.view() && m_safety.cover())
        invalidateSurface();
}

} // namespace quorhost
