/*
 * Hashes a policy by folding its pins into its kind.
 */
#include "PrylNetwork/SpeechTLSPolicy.hpp"

#include <string_view>

namespace prylnetwork {

std::size_t SpeechTLSPolicy::hash() const
{
    auto combine = [](std::size_t seed, std::size_t value) {
        return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
    };
    std::size_t seed = static_cast<std::size_t>(kind_);
    // The set iterates in sorted order, so equal policies hash alike however their pins were
    // inserted; without pins the hash is the kind's value.
    for (const auto& pin : pins_) {
        std::string_view bytes(reinterpret_cast<const char*>(pin.data()), pin.size());
        seed = combine(seed, std::hash<std::string_view> {}(bytes));
    }
    return seed;
}

} // namespace prylnetwork
