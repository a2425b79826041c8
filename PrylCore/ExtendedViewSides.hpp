#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <initializer_list>

namespace prylcore {

// Game pixels of map added on each side of the handheld's 240 x 160 picture by the extended view.
class ExtendedViewSides {
public:
    static constexpr int maximumHorizontal = 192;
    static constexpr int maximumVertical = 128;
    static const ExtendedViewSides off;

    constexpr ExtendedViewSides() = default;
    // Never fails: left and right are clamped to 0...192, top and bottom to 0...128.
    constexpr ExtendedViewSides(int left, int right, int top, int bottom)
        : m_left(std::clamp(left, 0, maximumHorizontal))
        , m_right(std::clamp(right, 0, maximumHorizontal))
        , m_top(std::clamp(top, 0, maximumVertical))
        , m_bottom(std::clamp(bottom, 0, maximumVertical))
    {
    }

    constexpr int left() const { return m_left; }
    constexpr int right() const { return m_right; }
    constexpr int top() const { return m_top; }
    constexpr int bottom() const { return m_bottom; }

    constexpr bool isOff() const { return m_left == 0 && m_right == 0 && m_top == 0 && m_bottom == 0; }
    constexpr int canvasWidth() const { return 240 + m_left + m_right; }
    constexpr int canvasHeight() const { return 160 + m_top + m_bottom; }

    constexpr bool operator==(const ExtendedViewSides&) const = default;

private:
    int m_left = 0;
    int m_right = 0;
    int m_top = 0;
    int m_bottom = 0;
};

inline constexpr ExtendedViewSides ExtendedViewSides::off {};

// One hash over four per-side values, in the order left, right, top, bottom.
inline std::size_t hashOfMargins(int left, int right, int top, int bottom) noexcept
{
    std::size_t seed = 0;
    for (int margin : { left, right, top, bottom })
        seed = seed * 31 + std::hash<int> {}(margin);
    return seed;
}

} // namespace prylcore

template <> struct std::hash<prylcore::ExtendedViewSides> {
    std::size_t operator()(const prylcore::ExtendedViewSides& sides) const noexcept
    {
        return prylcore::hashOfMargins(sides.left(), sides.right(), sides.top(), sides.bottom());
    }
};
