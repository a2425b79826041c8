/*
 * Checks that a SHA-1 computed on a background thread equals the one-shot digest of the same
 * bytes. Input is handed over directly in pieces, or read from a file that is passed on to a
 * consumer while it is hashed. After finish() the stream must refuse both more input and a second
 * finish().
 */
#include "Platform/BackgroundSha1Stream.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace {

// Multiplying by 31 alone would repeat every 256 bytes; the shifted index adds one more every 512,
// so byte 0 is 0 but byte 512 is 1. Blocks swapped, dropped or hashed twice therefore change the
// digest.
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
    // Most sizes do not divide the input: pieces of 4,096 leave a last one of 579 bytes.
    for (std::size_t piece : { std::size_t { 1 }, std::size_t { 63 }, std::size_t { 4'096 },
             std::size_t { 262'144 }, input.size() }) {
        platform::BackgroundSha1Stream stream;
        // An empty piece must neither change the digest nor end the stream.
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

// A file streamed through the few reused buffers reaches its consumer whole and in order, and its digest is
// that of the bytes streamed, also when the stream goes round the buffers many times.
TEST(BackgroundSha1Stream, StreamsAFileWhileHashingIt)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("sha1-stream-" + platform::randomUuid());
    fs::create_directory(folder);
    const std::vector<std::uint8_t> stored = patternedBytes(5'000'011);
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before it is opened for reading below.
    std::ofstream(folder / "file", std::ios::binary)
        .write(reinterpret_cast<const char*>(stored.data()), static_cast<std::streamsize>(stored.size()));
    // Zero, part of the file and all of it succeed; one byte more than is stored must give no
    // digest. For that last row the consumer may already have been handed data, so what it
    // collected is not compared.
    const struct {
        std::size_t count;
        bool whole;
    } rows[] = { { 0, true }, { 1'000, true }, { 1'048'576, true }, { stored.size(), true },
        { stored.size() + 1, false } };
    for (const auto& row : rows) {
        auto file = platform::ReadOnlyFile::open(folder / "file");
        ASSERT_TRUE(file.has_value());
        std::vector<std::uint8_t> consumed;
        const auto digest = platform::BackgroundSha1Stream::stream(
            *file, row.count, [&](std::span<const std::uint8_t> chunk) {
                consumed.insert(consumed.end(), chunk.begin(), chunk.end());
            });
        if (!row.whole) {
            EXPECT_EQ(digest, std::nullopt) << row.count << " bytes";
            continue;
        }
        const std::vector<std::uint8_t> expected(
            stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(row.count));
        EXPECT_EQ(consumed, expected) << row.count << " bytes";
        EXPECT_EQ(digest, platform::sha1(expected)) << row.count << " bytes";
    }
    fs::remove_all(folder);
}

} // namespace
