#include "PrylWorld/compositor/NameTagPlacement.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>

namespace prylworld {
namespace {

using Box = NameTagPlacement::Box;
using Figure = NameTagPlacement::Figure;

// One clear row or column between a tag and what it keeps off; tags side by side keep more than a space's
// width apart, so that two names never read as one.
constexpr std::int64_t gap = 1;
constexpr std::int64_t gapBesideTag = 6;

// Figures standing on one spot: tiles place figures by their feet.
bool sameSpot(const Box& one, const Box& other)
{
    return one.left == other.left && one.bottom == other.bottom;
}

std::int64_t clamped(std::int64_t value, std::int64_t low, std::int64_t high)
{
    return std::max(std::min(value, high), low); // the lower bound wins when the two conflict
}

// What a tag keeps off: a tag placed before it (with the figure it belongs to), the local player's
// figure, or another named figure.
struct Obstacle {
    enum class Kind { tag, ownFigure, figure };
    Box box;
    Kind kind;
    Box figure;

    std::int64_t across() const { return kind == Kind::tag ? gapBesideTag : gap; }
    bool meets(const Box& tag) const
    {
        return tag.left < box.right + across() && box.left < tag.right + across()
            && tag.top < box.bottom + gap && box.top < tag.bottom + gap;
    }
};

// The walk's passes, each freer than the one before: whether a tag keeps off the other named figures, and
// whether it stands nearer its own figure than any other.
struct Pass {
    bool aroundFigures;
    bool nearestOwn;
};
constexpr std::array passes { Pass { true, true }, Pass { true, false }, Pass { false, false } };

class Placer {
public:
    Placer(const std::vector<Figure>& figures, NameTagPlacement::Area area)
        : figures_(figures)
        , area_(area)
        , places_(figures.size())
    {
    }

    std::vector<std::optional<NameTagPlacement::Place>> place()
    {
        const auto own = std::ranges::find_if(figures_, &Figure::localPlayer);
        if (own != figures_.end()) {
            ownFigure_ = own->sprite;
            const auto index = static_cast<std::size_t>(own - figures_.begin());
            if (own->tagWidth >= 1)
                placeTag(index, true);
        }
        for (std::size_t index = 0; index < figures_.size(); ++index)
            if (!figures_[index].localPlayer && figures_[index].tagWidth >= 1)
                placeTag(index, false);
        return std::move(places_);
    }

private:
    // A tag's bounds and its places beside its figure.
    struct Geometry {
        Geometry(const Figure& figure, NameTagPlacement::Area area)
            : figure(figure)
            , minX(area.left + 1)
            , minY(area.top + 1)
            , maxX(area.right - figure.tagWidth - 1)
            , maxY(area.bottom - figure.tagHeight - 1)
            , middleLeft(figure.sprite.left + (figure.sprite.right - figure.sprite.left) / 4)
            , middleRight(figure.sprite.right - (figure.sprite.right - figure.sprite.left) / 4)
        {
            const std::int64_t width = figure.sprite.right - figure.sprite.left;
            centred = clamped(figure.sprite.left + width / 2 - figure.tagWidth / 2, minX, maxX);
            const std::int64_t above = figure.sprite.top - figure.tagHeight - 2;
            const std::int64_t below = figure.sprite.bottom + 2;
            belowFirst = above < minY && figure.sprite.bottom >= minY;
            sides = { clamped(belowFirst ? below : above, minY, maxY),
                clamped(belowFirst ? above : below, minY, maxY) };
        }
        // The outline reaches one pixel left of and above the placement.
        Box box(std::int64_t x, std::int64_t y) const
        {
            return { x - 1, y - 1, x + figure.right, y + figure.bottom };
        }

        const Figure& figure;
        std::int64_t minX, minY, maxX, maxY;
        // The middle half of the figure's columns, which a slid tag still reaches over.
        std::int64_t middleLeft, middleRight;
        std::int64_t centred = 0;
        bool belowFirst = false;
        std::array<std::int64_t, 2> sides {};
    };

    void keep(std::size_t index, std::int64_t y, std::optional<std::int64_t> x = std::nullopt)
    {
        const Geometry geometry(figures_[index], area_);
        const std::int64_t left = x.value_or(geometry.centred);
        placed_.push_back({ geometry.box(left, y), Obstacle::Kind::tag, figures_[index].sprite });
        places_[index] = NameTagPlacement::Place { left, y };
    }

    // The walk of the class comment; the local player's tag tries both its sides centred first.
    void placeTag(std::size_t index, bool centredFirst)
    {
        const Geometry geometry(figures_[index], area_);
        for (const Pass& pass : passes) {
            const auto obstacles = obstaclesFor(index, pass.aroundFigures);
            const auto fits = [&](std::int64_t x, std::int64_t y) {
                return !hit(geometry.box(x, y), obstacles)
                    && (!pass.nearestOwn || readsAsOwn(index, geometry.box(x, y)));
            };
            if (centredFirst)
                for (const std::int64_t side : geometry.sides)
                    if (fits(geometry.centred, side))
                        return keep(index, side);
            for (const std::int64_t side : geometry.sides)
                if (const auto x = slid(geometry, side, obstacles, fits))
                    return keep(index, side, *x);
            if (const auto y = stacked(geometry, obstacles, pass.nearestOwn, fits))
                return keep(index, *y);
            if (const auto place = beside(geometry, fits))
                return keep(index, place->y, place->x);
        }
        const auto offOwnFigure = std::ranges::find_if(geometry.sides, [&](std::int64_t side) {
            return !ownFigure_ || figures_[index].localPlayer
                || !Obstacle { *ownFigure_, Obstacle::Kind::ownFigure, *ownFigure_ }.meets(
                    geometry.box(geometry.centred, side));
        });
        keep(index, offOwnFigure == geometry.sides.end() ? geometry.sides.front() : *offOwnFigure);
    }

    // Whether the middle of the tag in `box` lies nearer the figure of `index` than any figure on another
    // spot, so that the tag reads as that figure's.
    bool readsAsOwn(std::size_t index, const Box& box) const
    {
        const Box& own = figures_[index].sprite;
        const std::int64_t reach = reachOf(box, own);
        return std::ranges::none_of(figures_, [&](const Figure& other) {
            return (other.tagWidth >= 1 || other.localPlayer) && other.sprite != own
                && reachOf(box, other.sprite) <= reach;
        });
    }

    // The squared distance, in half pixels, from the middle of `tag` to `figure`; 0 within it.
    static std::int64_t reachOf(const Box& tag, const Box& figure)
    {
        const auto away = [](std::int64_t middle, std::int64_t low, std::int64_t high) {
            return std::max({ std::int64_t { 0 }, 2 * low - middle, middle - 2 * high });
        };
        const std::int64_t across = away(tag.left + tag.right, figure.left, figure.right);
        const std::int64_t down = away(tag.top + tag.bottom, figure.top, figure.bottom);
        return across * across + down * down;
    }

    // Left of the figure, else right of it, level with its middle or moved up or down as little as keeps it
    // clear, still beside the middle half of the figure's rows; nothing when neither side is clear.
    static std::optional<NameTagPlacement::Place> beside(
        const Geometry& geometry, const std::function<bool(std::int64_t, std::int64_t)>& fits)
    {
        const Box& sprite = geometry.figure.sprite;
        const std::int64_t height = sprite.bottom - sprite.top;
        const std::int64_t middle = sprite.top + height / 2 - geometry.figure.tagHeight / 2;
        for (const std::int64_t x : { sprite.left - gap - geometry.figure.right, sprite.right + gap + 1 })
            for (std::int64_t step = 0; step <= height / 4 + geometry.figure.tagHeight / 2; ++step)
                for (const std::int64_t y : { middle - step, middle + step })
                    if (x >= geometry.minX && x <= geometry.maxX && y >= geometry.minY && y <= geometry.maxY
                        && fits(x, y))
                        return NameTagPlacement::Place { x, y };
        return std::nullopt;
    }

    // The tags placed, the local player's figure, the tag's own, and with `aroundFigures` the other named
    // figures.
    std::vector<Obstacle> obstaclesFor(std::size_t index, bool aroundFigures) const
    {
        std::vector<Obstacle> obstacles = placed_;
        if (ownFigure_)
            obstacles.push_back({ *ownFigure_, Obstacle::Kind::ownFigure, *ownFigure_ });
        for (std::size_t other = 0; other < figures_.size(); ++other)
            if (!figures_[other].localPlayer && figures_[other].tagWidth >= 1
                && (aroundFigures || other == index))
                obstacles.push_back(
                    { figures_[other].sprite, Obstacle::Kind::figure, figures_[other].sprite });
        return obstacles;
    }

    static const Obstacle* hit(const Box& box, const std::vector<Obstacle>& obstacles)
    {
        const auto found
            = std::ranges::find_if(obstacles, [&](const Obstacle& obstacle) { return obstacle.meets(box); });
        return found == obstacles.end() ? nullptr : &*found;
    }

    // The left of the tag on row `y`, centred or else nearest to it just past one of the obstacles, still
    // reaching over the middle half of the figure's columns; nothing when no such place is clear.
    static std::optional<std::int64_t> slid(const Geometry& geometry, std::int64_t y,
        const std::vector<Obstacle>& obstacles, const std::function<bool(std::int64_t, std::int64_t)>& fits)
    {
        if (fits(geometry.centred, y))
            return geometry.centred;
        const Box row = geometry.box(geometry.centred, y);
        std::vector<std::int64_t> candidates;
        for (const auto& obstacle : obstacles)
            if (obstacle.box.top < row.bottom + gap && row.top < obstacle.box.bottom + gap)
                for (const std::int64_t x : { obstacle.box.left - geometry.figure.right - obstacle.across(),
                         obstacle.box.right + obstacle.across() + 1 })
                    if (x >= geometry.minX && x <= geometry.maxX && x < geometry.middleRight
                        && geometry.middleLeft < x + geometry.figure.tagWidth)
                        candidates.push_back(x);
        std::ranges::sort(candidates, [&](std::int64_t one, std::int64_t other) {
            return std::pair(std::llabs(one - geometry.centred), one)
                < std::pair(std::llabs(other - geometry.centred), other);
        });
        const auto clear = std::ranges::find_if(candidates, [&](std::int64_t x) { return fits(x, y); });
        return clear == candidates.end() ? std::nullopt : std::optional(*clear);
    }

    // The top of the tag moved from its first side and then from its other, away from the figure, just past
    // the tags in the way (with `sameSpotOnly` only those of figures on its own figure's spot); nothing when
    // it leaves the area or meets anything else.
    std::optional<std::int64_t> stacked(const Geometry& geometry, const std::vector<Obstacle>& obstacles,
        bool sameSpotOnly, const std::function<bool(std::int64_t, std::int64_t)>& fits) const
    {
        for (std::size_t turn = 0; turn < geometry.sides.size(); ++turn) {
            const bool upwards = (turn == 0) != geometry.belowFirst;
            Box box = geometry.box(geometry.centred, geometry.sides[turn]);
            const std::int64_t height = box.bottom - box.top;
            bool blocked = false;
            // Each step passes one tag, always the same way, so the walk ends.
            for (const Obstacle* in = hit(box, obstacles); in && !blocked; in = hit(box, obstacles)) {
                blocked = in->kind != Obstacle::Kind::tag
                    || (sameSpotOnly && !sameSpot(in->figure, geometry.figure.sprite));
                box.top = upwards ? in->box.top - gap - height : in->box.bottom + gap;
                box.bottom = box.top + height;
                blocked = blocked || box.top < geometry.minY - 1 || box.top > geometry.maxY - 1;
            }
            if (!blocked && fits(geometry.centred, box.top + 1))
                return box.top + 1;
        }
        return std::nullopt;
    }

    const std::vector<Figure>& figures_;
    NameTagPlacement::Area area_;
    std::vector<std::optional<NameTagPlacement::Place>> places_;
    std::vector<Obstacle> placed_;
    std::optional<Box> ownFigure_;
};

} // namespace

std::vector<std::optional<NameTagPlacement::Place>> NameTagPlacement::place(
    const std::vector<Figure>& figures, Area area)
{
    return Placer(figures, area).place();
}

} // namespace prylworld
