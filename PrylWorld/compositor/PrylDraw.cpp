/*
 * Builds draws and their exclusions, bringing the mask and the name limit into range once so that
 * later readers need not check them, and sorts draws by a key. Positions, sizes and priority are
 * stored as given.
 */
#include "PrylWorld/compositor/PrylDraw.hpp"

#include <algorithm>

namespace prylworld {
namespace {

constexpr std::int64_t nameCharacterHardLimit = 32;

bool validMask(std::int64_t width, std::int64_t height, const std::vector<std::uint8_t>& coverage)
{
    const auto side
        = [](std::int64_t value) { return value >= 1 && value <= PrylDraw::Exclusion::maximumMaskSide; };
    // The sides are tested first, so the product is at most 128 x 128 when it is compared with the
    // size.
    return side(width) && side(height) && coverage.size() == static_cast<std::size_t>(width * height)
        && std::all_of(coverage.begin(), coverage.end(), [](std::uint8_t byte) { return byte <= 1; });
}

} // namespace

// A mask that fails the test is dropped, not repaired, and the exclusion then hides its whole
// rectangle.
PrylDraw::Exclusion::Exclusion(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
    std::optional<std::vector<std::uint8_t>> coverage)
    : x_(x)
    , y_(y)
    , width_(width)
    , height_(height)
    , coverage_(coverage && validMask(width, height, *coverage) ? std::move(coverage) : std::nullopt)
{
}

// The name limit is clamped, so 40 becomes 32 and -5 becomes 0. The chat anchor and the local
// player flag are not parameters; they are set on the finished draw.
PrylDraw::PrylDraw(std::int64_t x, std::int64_t y, SharedVector<std::uint8_t> pixels, std::int64_t width,
    std::int64_t height, bool flipped, std::int64_t priority, SharedVector<std::uint32_t> palette,
    std::string name, std::uint32_t nameColour, std::optional<Underlay> underlay,
    std::vector<Exclusion> exclusions, std::int64_t nameCharacterLimit, bool nuzlocke,
    std::optional<std::int64_t> money)
    : priority(priority)
    , name(std::move(name))
    , nuzlocke(nuzlocke)
    , money(money)
    , nameColour(nameColour)
    , underlay(std::move(underlay))
    , x_(x)
    , y_(y)
    , pixels_(std::move(pixels))
    , width_(width)
    , height_(height)
    , flipped_(flipped)
    , palette_(std::move(palette))
    , exclusions_(std::move(exclusions))
    , nameCharacterLimit_(std::clamp(nameCharacterLimit, std::int64_t { 0 }, nameCharacterHardLimit))
{
}

void sortDraws(std::vector<PrylDraw>& draws, std::int64_t (*key)(const PrylDraw&))
{
    // Draws are large: sort their keys, with the index breaking ties, then move each draw into place.
    std::vector<std::pair<std::int64_t, std::size_t>> order;
    order.reserve(draws.size());
    for (std::size_t index = 0; index < draws.size(); ++index)
        order.emplace_back(key(draws[index]), index);
    // Keys 5, 3, 5 sort as (3, 1), (5, 0), (5, 2), so the draws come out as 1, 0, 2. Each index
    // occurs once, so no draw is read after it was moved from.
    std::sort(order.begin(), order.end());
    std::vector<PrylDraw> sorted;
    sorted.reserve(draws.size());
    for (const auto& [drawKey, index] : order)
        sorted.push_back(std::move(draws[index]));
    draws = std::move(sorted);
}

} // namespace prylworld
