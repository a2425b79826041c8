/*
 * Draws each frame with a copy of the installed context and throws the result away if another
 * context arrived during the drawing. replace() raises a revision under the lock; process() notes
 * it, renders unlocked and compares it afterwards, and retainAnchors() compares it again before
 * storing. The kept anchors can then be looked up by the frame they were drawn into.
 */
#include "QuorHost/world/WorldOverlayState.hpp"

#include <chrono>

namespace quorhost {

WorldOverlayState::WorldOverlayState(Clock uptime)
    : m_uptime(std::move(uptime))
{
}

double WorldOverlayState::systemUptime()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void WorldOverlayState::replace(std::optional<Context> context)
{
    const std::lock_guard guard(m_lock);
    // Raised even when the context is equal or none, so a drawing begun under revision 4 is
    // dropped once it finds 5.
    ++m_revision;
    // Anchors stay valid only while the drawn scene stays the same: same presentation and generation.
    const bool sameScene = context && m_context && context->scope == m_context->scope
        && context->generation == m_context->generation;
    // A context that differs only in its roster or local extras keeps the anchors; an empty side
    // on either hand clears them.
    if (!sameScene)
        m_anchorFrames.clear();
    m_context = std::move(context);
}

std::optional<Bytes> WorldOverlayState::process(const prylcore::FrameSnapshot& frame)
{
    std::uint64_t revision = 0;
    std::optional<Context> context;
    {
        const std::lock_guard guard(m_lock);
        revision = m_revision;
        context = m_context;
    }
    if (!context || context->generation != frame.generation())
        return std::nullopt;
    const WorldOverlayRenderInput input {
        .players = context->roster ? context->roster->players() : std::vector<prylworld::RemotePlayer> {},
        .lineage = context->lineage,
        .at = m_uptime(),
        .scope = context->scope,
        .motionOwnershipScope = context->motionOwnershipScope,
        .localFollowerEnabled = context->localFollowerEnabled,
        .followerArt = context->followerArt,
        .ferryTicketScope = context->ferryTicketScope,
        .localNuzlocke = context->localNuzlocke,
        .localCharacterName = context->localCharacterName,
        .localMoney = context->localMoney,
    };
    auto drawn = context->prepared.render(frame, input);
    {
        const std::lock_guard guard(m_lock);
        if (m_revision != revision || !m_context)
            return std::nullopt;
    }
    if (!drawn || !frame.acceptsOverlay(static_cast<std::int64_t>(drawn->pixels.size())))
        return std::nullopt;
    // The lock was released after the check above, so the revision goes along and is compared
    // again; anchors of a replaced scene never enter the new one's list. An overlay the frame
    // refused has already returned and leaves no anchors.
    retainAnchors(std::move(drawn->anchors), frame, revision);
    return std::move(drawn->pixels);
}

void WorldOverlayState::retainAnchors(std::vector<prylworld::PrylChatAnchor> anchors,
    const prylcore::FrameSnapshot& frame, std::uint64_t revision)
{
    const std::lock_guard guard(m_lock);
    if (m_revision != revision || !m_context)
        return;
    m_anchorFrames.push_back({ frame.generation(), frame.sequence(), std::move(anchors) });
    // The ninth frame pushes out the oldest.
    while (m_anchorFrames.size() > anchorFramesKept)
        m_anchorFrames.pop_front();
}

std::vector<prylworld::PrylChatAnchor> WorldOverlayState::chatAnchors(
    const prylcore::FrameSnapshot& frame) const
{
    const std::lock_guard guard(m_lock);
    for (const auto& kept : m_anchorFrames)
        if (kept.generation == frame.generation() && kept.sequence == frame.sequence())
            return kept.anchors;
    return {};
}

std::vector<prylworld::RemotePlayer> WorldOverlayState::players() const
{
    const std::lock_guard guard(m_lock);
    if (!m_context || !m_context->roster)
        return {};
    return m_context->roster->players();
}

} // namespace quorhost
