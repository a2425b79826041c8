#include "Platform/BackgroundSha1Stream.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

std::vector<std::uint8_t> patternedBytes(std::size_t count)
{
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t index = 0; index < count; ++index)
        bytes[index] = static_cast<std::uint8_t>(index * 31 + (index >> 9));
    return bytes;
}

// Pieces of every shape, hashed on the stream's thread while more are handed over, give the one-shot digest.
TEST(BackgroundSha1Stream, PiecesGiveTheDigestOfTheWhole)
{
    const std::vector<std::uint8_t> input = patternedBytes(1'000'003);
    for (std::size_t piece : { std::size_t { 1 }, std::size_t { 63 }, std::size_t { 4'096 },
             std::size_t { 262'144 }, input.size() }) {
        platform::BackgroundSha1Stream stream;
        stream.update({});
        for (std::size_t offset = 0; offset < input.size(); offset += piece)
            stream.update(std::span(input).subspan(offset, std::min(piece, input.size() - offset)));
        EXPECT_EQ(stream.finish(), platform::sha1(input)) << "pieces of " << piece;
    }
    platform::BackgroundSha1Stream empty;
    EXPECT_EQ(platform::hexLowercase(empty.finish()), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(BackgroundSha1Stream, IsFinishedOnceAndTakesNothingAfter)
{
    const std::vector<std::uint8_t> input = patternedBytes(64);
    platform::BackgroundSha1Stream stream;
    stream.update(input);
    EXPECT_EQ(stream.finish(), platform::sha1(input));
    EXPECT_THROW(stream.update(input), std::logic_error);
    EXPECT_THROW(stream.finish(), std::logic_error);
}

} // namespace
