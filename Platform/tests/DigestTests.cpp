/*
 * Checks SHA-1 and SHA-256 against published digests, and the streaming SHA-1 against the one-shot
 * result. The byte and text overloads of SHA-256 must agree, and a finished stream must refuse
 * more input.
 */
#include "Platform/Digest.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct KnownVector {
    std::string input;
    std::string sha1;
    std::string sha256;
};

class DigestKnownVectors : public testing::TestWithParam<KnownVector> { };

// Goes through iterators so that each char is converted to an unsigned byte.
std::vector<std::uint8_t> bytesOf(const std::string& text)
{
    return { text.begin(), text.end() };
}

TEST_P(DigestKnownVectors, MatchesPublishedDigests)
{
    const KnownVector& vector = GetParam();
    EXPECT_EQ(platform::sha1Hex(bytesOf(vector.input)), vector.sha1);
    EXPECT_EQ(platform::sha256Hex(bytesOf(vector.input)), vector.sha256);
    EXPECT_EQ(platform::sha256Hex(std::string_view(vector.input)), vector.sha256);
}

// FIPS 180 examples.
INSTANTIATE_TEST_SUITE_P(Fips180, DigestKnownVectors,
    testing::Values(KnownVector { "", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
                        "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        KnownVector { "abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
        KnownVector { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" }));

TEST(Digest, MillionLettersA)
{
    // The parentheses matter: they ask for a million copies of 'a', where braces would list two
    // elements.
    const std::vector<std::uint8_t> input(1'000'000, 'a');
    EXPECT_EQ(platform::sha1Hex(input), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    EXPECT_EQ(platform::sha256Hex(input), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// The same bytes cut into pieces of every shape give the one-shot digest.
TEST(Digest, StreamedPiecesGiveTheDigestOfTheWhole)
{
    // SHA-1 works on blocks of 64 bytes. Pieces of 63 keep straddling block ends, while pieces of
    // 64 fill whole blocks and leave a last piece of 3 bytes.
    std::vector<std::uint8_t> input(200'003);
    for (std::size_t index = 0; index < input.size(); ++index)
        input[index] = static_cast<std::uint8_t>(index * 31 + (index >> 9));
    const std::string whole = platform::sha1Hex(input);
    for (std::size_t piece :
        { std::size_t { 1 }, std::size_t { 63 }, std::size_t { 64 }, std::size_t { 65'536 }, input.size() }) {
        platform::Sha1Stream stream;
        stream.update({});
        for (std::size_t offset = 0; offset < input.size(); offset += piece)
            stream.update(std::span(input).subspan(offset, std::min(piece, input.size() - offset)));
        EXPECT_EQ(stream.finishHex(), whole) << "pieces of " << piece;
    }
    platform::Sha1Stream empty;
    // Without any update the digest is that of empty input, the same as in the first known vector.
    EXPECT_EQ(empty.finishHex(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_THROW(empty.update(input), std::logic_error);
}

TEST(Digest, HexIsLowercaseAndCoversEveryByte)
{
    // 0x00 and 0x0f show that leading zeros are kept, 0xa0 and 0xff that letters are lower case.
    const std::vector<std::uint8_t> bytes { 0x00, 0x0f, 0xa0, 0xff };
    EXPECT_EQ(platform::hexLowercase(bytes), "000fa0ff");
}

} // namespace
