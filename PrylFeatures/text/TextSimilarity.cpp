/*
 * Passes both texts straight to the reading policy and returns its score unaltered.
 */
#include "PrylFeatures/text/TextSimilarity.hpp"

#include "PrylReading/ReadingTextPolicy.hpp"

namespace prylfeatures {

double TextSimilarity::similarity(std::string_view a, std::string_view b)
{
    return prylreading::ReadingTextPolicy::similarity(a, b);
}

} // namespace prylfeatures
