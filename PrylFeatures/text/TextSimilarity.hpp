#pragma once

#include <string_view>

namespace prylfeatures {

// The fuzzy text measure of game text features: the reading policy's similarity, which it shares.
struct TextSimilarity {
    TextSimilarity() = delete;

    // 1 - the edit distance of the lower-cased letters and numbers over the longer one's length; 1.0 when
    // both have none, 0.0 when only one has none.
    static double similarity(std::string_view a, std::string_view b);
};

} // namespace prylfeatures
