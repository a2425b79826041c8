#pragma once

#include "QuorHost/display/GameFrameSource.hpp"

#include "PrylCore/MemorySnapshot.hpp"

namespace quorhost::testing {

// A view without a window: it counts draws and invalidations and holds its cover as a real view does.
class FakeDisplayView : public QObject, public FrameLinkedView {
public:
    class Link : public DisplayFrameLink {
    public:
        explicit Link(FakeDisplayView& view)
            : m_view(view)
        {
        }
        ~Link() override { m_view.callback = nullptr; }

    private:
        FakeDisplayView& m_view;
    };

    QObject* viewObject() override { return this; }
    bool isOnScreen() const override { return onScreen; }
    std::shared_ptr<RetiredOverlayCover> cover() const override { return m_cover; }
    void setCover(std::shared_ptr<RetiredOverlayCover> cover) override { m_cover = std::move(cover); }
    void invalidateSurface() override { ++invalidations; }
    void draw() override { ++draws; }
    std::unique_ptr<DisplayFrameLink> makeFrameLink(FrameCallback frameCallback) override
    {
        callback = std::move(frameCallback);
        return std::make_unique<Link>(*this);
    }
    double framesPerSecond() const override { return 60; }

    bool onScreen = true;
    int invalidations = 0;
    int draws = 0;
    FrameCallback callback;

private:
    std::shared_ptr<RetiredOverlayCover> m_cover;
};

// A frame whose every pixel is `shade`, optionally with an extended view of the given sides.
prylcore::FrameSnapshot testFrame(std::uint64_t generation, std::uint64_t sequence, std::uint8_t shade = 0x80,
    std::optional<prylcore::ExtendedViewSides> extended = std::nullopt);

} // namespace quorhost::testing
