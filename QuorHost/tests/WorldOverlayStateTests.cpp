/*
 * Tests the hand-over point between the controller, which replaces a context, and the presentation
 * side, which processes frames against it. A frame is drawn when its generation matches the
 * context; the overlay is kept if it has the size of a picture and the context was not replaced
 * meanwhile. Chat anchors are stored with the frame they were drawn for and looked up by an equal
 * frame later, until they are too old or the scene changes. A recording render function stands at
 * the end of that path and its anchors carry the frame's sequence, which shows whose anchors come
 * back.
 */
#include "QuorHost/world/WorldOverlayState.hpp"

#include <gtest/gtest.h>

namespace {

using prylworld::PrylChatAnchor;
using quorhost::Bytes;
using quorhost::WorldOverlayPixels;
using quorhost::WorldOverlayRenderInput;
using quorhost::WorldOverlayState;

constexpr std::int64_t pictureBytes = prylcore::FrameSnapshot::byteCount;

// Two calls with the same numbers build separate but equivalent frames, so a lookup that succeeds
// goes by generation and sequence, not by object.
prylcore::FrameSnapshot frameOf(std::uint64_t generation, std::uint64_t sequence)
{
    static const prylcore::MemorySnapshot memory(Bytes(0x40000), Bytes(0x8000), nullptr, {});
    return prylcore::FrameSnapshot(generation, sequence, static_cast<std::uint32_t>(sequence),
        std::vector<std::uint8_t>(pictureBytes), memory, std::nullopt, std::nullopt, std::nullopt);
}

PrylChatAnchor anchorAt(std::int64_t x)
{
    return { "p1", x, 40, 3, 4 };
}

// A render session that answers each call with `pixels` bytes and one anchor at the frame's sequence,
// and records what it was asked.
struct RecordingRender {
    std::int64_t pixels = pictureBytes;
    std::vector<WorldOverlayRenderInput> calls;
    // Runs inside the render call, before pixels are returned, which lets a test change the state
    // in the middle of a draw.
    std::function<void()> whileDrawing;

    // The render function keeps a pointer to this object, so the recorder must outlive each state
    // that holds the context and must not be moved.
    WorldOverlayState::Context context(std::uint64_t generation = 7, std::uint64_t scope = 1)
    {
        WorldOverlayState::Context context;
        context.prepared.romID = "rom";
        context.prepared.render
            = [this](const prylcore::FrameSnapshot& frame,
                  const WorldOverlayRenderInput& input) -> std::optional<WorldOverlayPixels> {
            calls.push_back(input);
            if (whileDrawing)
                whileDrawing();
            return WorldOverlayPixels { Bytes(static_cast<std::size_t>(pixels), 0xAB),
                { anchorAt(static_cast<std::int64_t>(frame.sequence())) } };
        };
        context.prepared.invalidate = [] {};
        context.generation = generation;
        context.scope = scope;
        context.motionOwnershipScope = 5;
        context.lineage = "3a1200ff";
        context.localCharacterName = "RED";
        return context;
    }
};

TEST(WorldOverlayState, DrawsNothingWithoutAContextOfTheFramesGeneration)
{
    RecordingRender render;
    WorldOverlayState state([] { return 1.0; });
    EXPECT_EQ(state.process(frameOf(7, 1)), std::nullopt);
    state.replace(render.context(7));
    // The context is for 7 and the frame for 8. The renderer is not even called, so no work is
    // spent on a frame of another game life.
    EXPECT_EQ(state.process(frameOf(8, 1)), std::nullopt);
    EXPECT_TRUE(render.calls.empty());
    state.replace(std::nullopt);
    EXPECT_EQ(state.process(frameOf(7, 2)), std::nullopt);
    EXPECT_TRUE(render.calls.empty());
}

TEST(WorldOverlayState, DrawsAFrameWithTheContextAndKeepsItsAnchors)
{
    RecordingRender render;
    // The clock is injected so that the time handed to the renderer can be compared exactly.
    WorldOverlayState state([] { return 42.5; });
    state.replace(render.context());
    const auto pixels = state.process(frameOf(7, 3));
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->size(), static_cast<std::size_t>(pictureBytes));
    ASSERT_EQ(render.calls.size(), 1u);
    const auto& input = render.calls.front();
    EXPECT_TRUE(input.players.empty());
    EXPECT_EQ(input.lineage, "3a1200ff");
    EXPECT_EQ(input.at, 42.5);
    EXPECT_EQ(input.scope, 1u);
    EXPECT_EQ(input.motionOwnershipScope, 5u);
    EXPECT_EQ(input.localCharacterName, "RED");
    EXPECT_EQ(state.chatAnchors(frameOf(7, 3)), std::vector { anchorAt(3) });
    // Frame 4 was not processed, and it gets no anchors rather than those of frame 3.
    EXPECT_TRUE(state.chatAnchors(frameOf(7, 4)).empty());
}

TEST(WorldOverlayState, DropsAnOverlayTheFrameCannotTake)
{
    // One RGBA pixel short, empty, and twice the size: a wrong size in either direction discards
    // pixels and anchors together.
    for (const auto size : { pictureBytes - 4, std::int64_t { 0 }, pictureBytes * 2 }) {
        SCOPED_TRACE(size);
        RecordingRender render { .pixels = size };
        WorldOverlayState state;
        state.replace(render.context());
        EXPECT_EQ(state.process(frameOf(7, 3)), std::nullopt);
        EXPECT_TRUE(state.chatAnchors(frameOf(7, 3)).empty());
    }
}

TEST(WorldOverlayState, DropsAnOverlayDrawnWhileTheContextChanged)
{
    for (const bool withdrawn : { false, true }) {
        SCOPED_TRACE(withdrawn);
        RecordingRender render;
        WorldOverlayState state;
        state.replace(render.context());
        render.whileDrawing = [&] {
            // Even an equal context counts as a change. The call comes from within process(), so
            // it would deadlock if process() rendered under a non-recursive lock that replace()
            // also takes.
            state.replace(withdrawn ? std::nullopt : std::optional(render.context()));
            render.whileDrawing = nullptr;
        };
        EXPECT_EQ(state.process(frameOf(7, 3)), std::nullopt);
        EXPECT_TRUE(state.chatAnchors(frameOf(7, 3)).empty());
        // Just the overlay in flight is lost: the next frame draws again if a context is in place.
        EXPECT_EQ(state.process(frameOf(7, 4)).has_value(), !withdrawn);
    }
}

TEST(WorldOverlayState, KeepsTheAnchorsOfTheNewestEightFrames)
{
    RecordingRender render;
    WorldOverlayState state;
    state.replace(render.context());
    // Nine frames for eight places: the ninth pushes out the anchors of frame 1, and 2 to 9
    // remain.
    for (std::uint64_t sequence = 1; sequence <= 9; ++sequence)
        ASSERT_TRUE(state.process(frameOf(7, sequence)));
    EXPECT_TRUE(state.chatAnchors(frameOf(7, 1)).empty());
    for (std::uint64_t sequence = 2; sequence <= 9; ++sequence)
        EXPECT_EQ(state.chatAnchors(frameOf(7, sequence)),
            std::vector { anchorAt(static_cast<std::int64_t>(sequence)) });
}

TEST(WorldOverlayState, KeepsAnchorsOnlyAcrossAContextOfTheSameScene)
{
    struct Case {
        const char* name;
        // Generation first, then scope; empty means the context is withdrawn.
        std::optional<std::pair<std::uint64_t, std::uint64_t>> next;
        bool kept;
    };
    const Case cases[] = {
        { "same scope and generation", std::pair { 7, 1 }, true },
        { "another scope", std::pair { 7, 2 }, false },
        { "another generation", std::pair { 8, 1 }, false },
        { "withdrawn", std::nullopt, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingRender render;
        WorldOverlayState state;
        state.replace(render.context(7, 1));
        ASSERT_TRUE(state.process(frameOf(7, 3)));
        // The new context is a different object in each case. Anchors survive it when generation
        // and scope are both unchanged, since they then still point at the same scene.
        state.replace(c.next ? std::optional(render.context(c.next->first, c.next->second)) : std::nullopt);
        EXPECT_EQ(state.chatAnchors(frameOf(7, 3)).empty(), !c.kept);
    }
}

} // namespace
