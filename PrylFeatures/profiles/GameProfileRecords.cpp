/*
 * Reads the values shared by every codec or obedience variant, whichever one is held.
 */
#include "PrylFeatures/profiles/GameProfileRecords.hpp"

#include <stdexcept>

namespace prylfeatures::profile {

const IdLimits& MonCodec::limits() const
{
    // The explicit reference return type matters: a deduced one would copy the limits and leave
    // the caller a dangling reference.
    return std::visit([](const auto& codec) -> const IdLimits& { return codec.limits; }, value);
}

std::int64_t ObedienceRule::flag01() const
{
    return std::visit([](const auto& rule) { return rule.flag01; }, value);
}

std::int64_t ObedienceRule::badgeFlag(std::int64_t badge) const
{
    if (badge < 0 || badge >= badges)
        throw std::out_of_range("A badge number outside 0 to 7 was asked of an obedience rule.");
    return flag01() + badge;
}

} // namespace prylfeatures::profile
