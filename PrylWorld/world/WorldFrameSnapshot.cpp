/*
 * Turns a frame's player, camera and pan values into pixel positions in the shown picture.
 * screenPosition builds on originX and originY, which prefer the verified presentation origin and
 * compute one only when it is absent.
 */
#include "PrylWorld/world/WorldFrameSnapshot.hpp"

#include <stdexcept>

namespace prylworld {
namespace {

// The builder keeps every input far inside these ranges; arithmetic that would overflow is a bug.
std::int64_t checked(std::int64_t value, std::int64_t term)
{
    std::int64_t result = 0;
    if (__builtin_add_overflow(value, term, &result))
        throw std::overflow_error("world frame position out of range");
    return result;
}

std::int64_t checkedTimes16(std::int64_t value)
{
    std::int64_t result = 0;
    if (__builtin_mul_overflow(value, std::int64_t { 16 }, &result))
        throw std::overflow_error("world frame position out of range");
    return result;
}

std::int64_t computedOrigin(std::int64_t player, std::int64_t camera, std::int64_t pan)
{
    // With player 10, camera 5 and pan 0 this gives -160 - 5 + 16 = -149; a camera of 0 adds no
    // step and gives -160.
    std::int64_t origin = checked(-checkedTimes16(player), -camera);
    origin = checked(origin, WorldFrameSnapshot::sign16(camera));
    return checked(origin, -pan);
}

} // namespace

std::int64_t WorldFrameSnapshot::sign16(std::int64_t v)
{
    return v > 0 ? 16 : v < 0 ? -16 : 0;
}

std::int64_t WorldFrameSnapshot::originX() const
{
    if (verifiedPresentationOrigin)
        return verifiedPresentationOrigin->x;
    return computedOrigin(playerX, cameraX, panH);
}

std::int64_t WorldFrameSnapshot::originY() const
{
    if (verifiedPresentationOrigin)
        return verifiedPresentationOrigin->y;
    // The -8 belongs to the computed origin only; a verified origin is returned unchanged.
    return checked(computedOrigin(playerY, cameraY, panV), -8);
}

PicturePoint WorldFrameSnapshot::screenPosition(std::int64_t gridX, std::int64_t gridY) const
{
    // The extra -16 raises the 32-pixel sprite so that its lower half covers the tile.
    return { checked(originX(), checkedTimes16(gridX)),
        checked(checked(originY(), checkedTimes16(gridY)), -16) };
}

} // namespace prylworld
