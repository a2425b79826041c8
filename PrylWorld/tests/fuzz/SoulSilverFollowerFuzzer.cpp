#include "PrylWorld/follower/FollowerSpriteBook.hpp"

#include <cstdlib>

// Any image is a book or one of the reader's errors; a book's pack reads back to an equal book.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const auto book = prylworld::FollowerSpriteBook::loadSoulSilver({ data, size });
        if (prylworld::FollowerSpriteBook::fromPackData(book.packData()) != book)
            std::abort();
    } catch (const prylworld::SoulSilverImportError&) {
    } catch (const prylworld::FollowerPackError&) {
    }
    return 0;
}
