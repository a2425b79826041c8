#include "PrylWorld/follower/FollowerSpriteBook.hpp"

#include <algorithm>
#include <cstdlib>

// Any input is a pack or a FollowerPackError; a pack that is read writes back to exactly the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> pack(data, size);
    try {
        const auto book = prylworld::FollowerSpriteBook::fromPackData(pack);
        if (!std::ranges::equal(book.packData(), pack))
            std::abort();
    } catch (const prylworld::FollowerPackError&) {
    }
    return 0;
}
