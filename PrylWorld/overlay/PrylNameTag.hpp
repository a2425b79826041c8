#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The name tag's 3 x 5 capital font with its measuring and rasterising rules. Names are other players'
// text: each character is only ever looked up in the font, and one without a glyph is an empty cell.
namespace prylworld::PrylNameTag {

inline constexpr int glyphWidth = 3;
inline constexpr int glyphHeight = 5;
inline constexpr int spacing = 1;
inline constexpr int maximumCharacters = 24;
// The nuzlocke badge, a boxed "N" in front of the name.
inline constexpr int modeBadgeWidth = 7;
inline constexpr int modeBadgeHeight = 7;

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

int width(std::string_view name, std::int64_t maximumCharacters, bool nuzlocke);
int height(bool nuzlocke);
// The lit pixels relative to the tag's top-left corner: the badge first, then the text.
std::vector<Point> pixels(std::string_view name, std::int64_t maximumCharacters, bool nuzlocke);
// "₽: " and the amount with a thousands comma; nothing outside 0 to 999,999.
std::optional<std::string> moneyLabel(std::optional<std::int64_t> amount);

} // namespace prylworld::PrylNameTag
