#pragma once

#include "PrylCore/ExtendedViewSides.hpp"

namespace prylcore {

// A rectangle in screen points.
struct ExtendedViewRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double maxX() const { return x + width; }
    double maxY() const { return y + height; }

    bool operator==(const ExtendedViewRect&) const = default;
};

// Where the extended canvas and the 240 x 160 picture lie in a window; `scale` is points per game pixel.
struct ExtendedViewLayout {
    double scale = 0;
    // The region of the window the layout fills.
    ExtendedViewRect area;
    // The whole canvas; it may reach past the area and past the window's edges.
    ExtendedViewRect canvas;
    ExtendedViewRect core;
    ExtendedViewSides sides;

    bool operator==(const ExtendedViewLayout&) const = default;
};

// Game pixels of canvas hidden behind the screen's edges or bars, per side.
class ExtendedViewPinInsets {
public:
    static const ExtendedViewPinInsets zero;

    constexpr ExtendedViewPinInsets() = default;
    // Negative values become 0.
    constexpr ExtendedViewPinInsets(int left, int right, int top, int bottom)
        : m_left(left < 0 ? 0 : left)
        , m_right(right < 0 ? 0 : right)
        , m_top(top < 0 ? 0 : top)
        , m_bottom(bottom < 0 ? 0 : bottom)
    {
    }

    constexpr int left() const { return m_left; }
    constexpr int right() const { return m_right; }
    constexpr int top() const { return m_top; }
    constexpr int bottom() const { return m_bottom; }

    // No inset larger than the canvas margin on its side.
    ExtendedViewPinInsets clamped(ExtendedViewSides sides) const;

    constexpr bool operator==(const ExtendedViewPinInsets&) const = default;

private:
    int m_left = 0;
    int m_right = 0;
    int m_top = 0;
    int m_bottom = 0;
};

inline constexpr ExtendedViewPinInsets ExtendedViewPinInsets::zero {};

// How many game pixels of margin each side of the picture gets on a given window, in portrait and in
// landscape. Sizes are in points; `pixelScale` is device pixels per point, and 0 or less turns snapping
// to the pixel grid off.
struct ExtendedViewGeometry {
    static constexpr double portraitToolbarHeight = 44.0;
    static constexpr double portraitReservedHeight = 52.0;
    static constexpr double landscapeToolbarRowHeight = 48.0;

    struct Portrait {
        ExtendedViewLayout stage;
        // Room left below the picture for the on-screen controls.
        double controlsHeight = 0;
        double topBezelHeight = 0;
        // Extra height around the picture.
        double bezelHeight = 0;
        // The part of the stage not covered by bars.
        ExtendedViewRect visible;

        bool operator==(const Portrait&) const = default;
    };

    static Portrait portrait(
        double width, double height, bool enabled, double pixelScale, double topInset, double shoulderDepth);
    static ExtendedViewLayout landscape(double safeWidth, double safeHeight, double leading, double trailing,
        double top, double bottom, bool enabled, double pixelScale);

    static ExtendedViewRect portraitVisibleRect(const Portrait& portrait);
    // The toolbar row at the top of the safe area hides what lies under it.
    static ExtendedViewRect landscapeVisibleRect(
        const ExtendedViewLayout& layout, double safeWidth, double safeHeight, double leading, double top);

    static ExtendedViewPinInsets pinInsets(const ExtendedViewLayout& layout, const ExtendedViewRect& visible);
    // Only the core's origin counts: the canvas reaches `sides` pixels beyond it at `scale` points each.
    static ExtendedViewRect canvas(const ExtendedViewRect& around, ExtendedViewSides sides, double scale);
};

} // namespace prylcore

template <> struct std::hash<prylcore::ExtendedViewPinInsets> {
    std::size_t operator()(const prylcore::ExtendedViewPinInsets& insets) const noexcept
    {
        return prylcore::hashOfMargins(insets.left(), insets.right(), insets.top(), insets.bottom());
    }
};
