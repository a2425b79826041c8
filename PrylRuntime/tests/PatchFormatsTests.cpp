/*
 * Tests the UPS, BPS and IPS appliers and the CRC-32 beneath the first two. Generated image pairs
 * go through the patch builders and back, which covers valid input. Patches damaged by hand then
 * check which error is reported. Since the appliers check in a fixed order, a damaged patch must
 * be correct in all that is checked earlier, so many are sealed with true checksums before they
 * are applied.
 */
#include "PrylRuntime/library/LiquidCrystalPatch.hpp"
#include "PrylRuntime/library/PatchFormats.hpp"

#include "PatchBuilders.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <optional>
#include <random>

namespace {

using namespace prylruntime;
using namespace patchbuilders;
using Malformed = PatchFormats::Malformed;
using MalformedCase = Malformed::Case;

// The standard fixes this generator's output, so a seed gives the same bytes on every platform; a
// distribution would not promise that.
Bytes randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    Bytes bytes(size);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(generator());
    return bytes;
}

// An empty result means that the action threw nothing. Exceptions of other types pass through and
// fail the test.
std::optional<MalformedCase> malformed(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Malformed& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

// Replaces the patch's own CRC-32 so that a deliberately broken body still opens.
Bytes resealed(Bytes patch)
{
    // The last four bytes are the patch's own checksum, so the patch must be at least that long.
    patch.resize(patch.size() - 4);
    appendU32(patch, CRC32::checksum(patch));
    return patch;
}

TEST(CRC32, MatchesIEEE8023)
{
    const std::string check = "123456789";
    const std::string fox = "The quick brown fox jumps over the lazy dog";
    EXPECT_EQ(CRC32::checksum({}), 0u);
    EXPECT_EQ(CRC32::checksum(Bytes(check.begin(), check.end())), 0xCBF43926u);
    EXPECT_EQ(CRC32::checksum(Bytes(fox.begin(), fox.end())), 0x414FA339u);
}

// The appliers' checksums: the same as zlib's at every length, alignment and running value.
TEST(CRC32, ExtendsAsZlibDoes)
{
    const Bytes bytes = randomBytes(3'000, 9);
    for (const std::size_t offset : { 0, 1, 7, 15 }) {
        // Lengths go up by one to 300, covering every short remainder, and then by 97 to keep the
        // test quick.
        for (std::size_t length = 0; offset + length <= bytes.size(); length += length < 300 ? 1 : 97) {
            const auto part = std::span<const std::uint8_t>(bytes).subspan(offset, length);
            for (const std::uint32_t running : { 0u, 0xFFFFFFFFu, 0x1234ABCDu })
                EXPECT_EQ(CRC32::extend(running, part), crc32_z(running, part.data(), part.size()))
                    << offset << "+" << length << " from " << running;
        }
    }
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
struct ImagePair {
    const char* name;
    Bytes source;
    Bytes target;
};

std::vector<ImagePair> imagePairs()
{
    const Bytes base = randomBytes(4'000, 1);
    Bytes edited = base;
    // Changes single bytes 97 apart, which gives many one-byte hunks with skips between them.
    for (std::size_t i = 100; i < 3'000; i += 97)
        edited[i] ^= 0x5A;
    Bytes longer = edited;
    longer.resize(6'000, 0x33);
    Bytes shorter(edited.begin(), edited.begin() + 2'500);
    // Makes the last byte differ, so the final hunk runs up to the end of the target.
    shorter[2'499] ^= 1;
    // Over several of the appliers' 64 KiB blocks: runs of every length up to 40, runs across the blocks'
    // edges, a target grown past its source and one cut inside a block.
    const Bytes large = randomBytes(200'000, 3);
    Bytes rewritten = large;
    for (std::size_t i = 0; i < rewritten.size(); i += 1'000)
        for (std::size_t j = i; j < i + 1 + i / 1'000 % 40; ++j)
            rewritten[j] ^= 0xA5;
    for (const std::size_t edge : { 65'536, 131'072 })
        for (std::size_t j = edge - 20; j < edge + 20; ++j)
            rewritten[j] ^= 0x3C;
    Bytes grown = rewritten;
    // Zeros past the source's end equal what UPS assumes there, so they give one long skip, while
    // the BPS writer stores them as target reads. The bytes set below add a short hunk far out and
    // one on the very last byte.
    grown.resize(330'000, 0);
    for (std::size_t j = 250'000; j < 250'017; ++j)
        grown[j] = 0x77;
    grown.back() = 1;
    // 70,001 bytes fill the first block of 65,536 and end 4,465 bytes into the second.
    const Bytes cut(rewritten.begin(), rewritten.begin() + 70'001);
    return { { "edited", base, edited }, { "longer", base, longer }, { "shorter", base, shorter },
        { "unchanged", base, base }, { "fromEmpty", {}, randomBytes(300, 2) },
        { "rewrittenAcrossBlocks", large, rewritten }, { "grownAcrossBlocks", large, grown },
        { "cutInsideABlock", large, cut } };
}

class PatchRoundTrip : public testing::TestWithParam<ImagePair> { };

TEST_P(PatchRoundTrip, UpsAndBpsRebuildTheTarget)
{
    const ImagePair& pair = GetParam();
    EXPECT_EQ(PatchFormats::applyUPS(pair.source, upsPatch(pair.source, pair.target)), pair.target);
    if (!pair.target.empty()) {
        EXPECT_EQ(PatchFormats::applyBPS(pair.source, bpsPatch(pair.source, pair.target)), pair.target);
    }
}

INSTANTIATE_TEST_SUITE_P(Images, PatchRoundTrip, testing::ValuesIn(imagePairs()),
    [](const auto& info) { return info.param.name; });

TEST(PatchFormats, ShortOrForeignPatchesAreHeaderErrors)
{
    const Bytes source = randomBytes(64, 3);
    Bytes fifteen = finish(begin("UPS1"), 0, 0);
    // A magic and a footer make sixteen bytes, so this is one byte short of the smallest patch
    // that opens.
    fifteen.resize(15);
    EXPECT_EQ(malformed([&] { PatchFormats::applyUPS(source, fifteen); }), MalformedCase::header);
    EXPECT_EQ(
        malformed([&] { PatchFormats::applyBPS(source, upsPatch(source, source)); }), MalformedCase::header);
    EXPECT_EQ(
        malformed([&] { PatchFormats::applyUPS(source, bpsPatch(source, source)); }), MalformedCase::header);

    // With its full sixteen bytes the patch opens, but the first size would have to be read from
    // the footer. That is reported before the source checksum, which does not match either.
    const Bytes bare = finish(begin("UPS1"), 0, 0);
    ASSERT_EQ(bare.size(), 16u);
    EXPECT_EQ(malformed([&] { PatchFormats::applyUPS(source, bare); }), MalformedCase::truncated);
}

TEST(PatchFormats, AnyChangedByteIsAPatchChecksumErrorFirst)
{
    const Bytes source = randomBytes(500, 4);
    Bytes target = source;
    target[10] ^= 1;
    for (const Bytes& patch : { upsPatch(source, target), bpsPatch(source, target) }) {
        // The magic is left out because changing it gives a header error, and so is the patch's
        // own checksum. The two image checksums are included.
        for (std::size_t i = 4; i < patch.size() - 4; ++i) {
            Bytes broken = patch;
            broken[i] ^= 0x40;
            const auto apply = patch[0] == 'U' ? PatchFormats::applyUPS : PatchFormats::applyBPS;
            // The three-byte source is wrong as well, so this error shows that the patch's
            // checksum is verified before the source.
            EXPECT_EQ(malformed([&] { apply(Bytes(3), broken); }), MalformedCase::patchCRC) << i;
        }
    }
}

TEST(PatchFormats, SourceMustBeTheRecordedImage)
{
    const Bytes source = randomBytes(500, 5);
    const Bytes target = randomBytes(500, 6);
    Bytes otherSource = source;
    otherSource[0] ^= 1;
    // A source of the wrong length gives the same error as one with a changed byte.
    Bytes shortSource(source.begin(), source.end() - 1);
    for (const Bytes& wrong : { otherSource, shortSource }) {
        EXPECT_EQ(malformed([&] { PatchFormats::applyUPS(wrong, upsPatch(source, target)); }),
            MalformedCase::sourceCRC);
        EXPECT_EQ(malformed([&] { PatchFormats::applyBPS(wrong, bpsPatch(source, target)); }),
            MalformedCase::sourceCRC);
    }
}

TEST(PatchFormats, NumbersAreBoundedInLengthAndValue)
{
    Bytes longNumber = begin("UPS1");
    // Five bytes without the end bit and a sixth that has it: a well-formed number, but too long.
    longNumber.insert(longNumber.end(), { 0, 0, 0, 0, 0, 0x80 });
    EXPECT_EQ(malformed([&] { PatchFormats::applyUPS({}, finish(longNumber, 0, 0)); }), MalformedCase::size);

    Bytes huge = begin("UPS1");
    // This is one more than 32 bits can hold.
    appendNumber(huge, std::uint64_t { 1 } << 32);
    EXPECT_EQ(malformed([&] { PatchFormats::applyUPS({}, finish(huge, 0, 0)); }), MalformedCase::size);

    Bytes tooLarge = begin("BPS1");
    appendNumber(tooLarge, 0);
    appendNumber(tooLarge, PatchFormats::maximumImageBytes + 1);
    appendNumber(tooLarge, 0);
    // The source checksum is the true one for an empty image, so the target size is all that is
    // wrong.
    EXPECT_EQ(
        malformed([&] { PatchFormats::applyBPS({}, finish(tooLarge, crc({}), 0)); }), MalformedCase::size);
}

TEST(UPS, HunksMayRunPastTheTargetButSkipsMayNotPassTheLimit)
{
    const Bytes source = randomBytes(100, 7);
    Bytes target(source.begin(), source.begin() + 50);
    target[49] ^= 0x0F;
    Bytes overrun = begin("UPS1");
    appendNumber(overrun, 100);
    appendNumber(overrun, 50);
    appendNumber(overrun, 49);
    // After the skip of 49, 0x0F changes the target's last byte, while 0x11 and 0x22 fall on
    // positions 50 and 51 and must be ignored rather than refused.
    overrun.insert(overrun.end(), { 0x0F, 0x11, 0x22, 0x00 });
    // A second hunk wholly past the target, long enough to be XORed eight bytes at a time.
    appendNumber(overrun, 0);
    overrun.insert(
        overrun.end(), { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 0 });
    EXPECT_EQ(PatchFormats::applyUPS(source, finish(overrun, crc(source), crc(target))), target);

    Bytes farSkip = begin("UPS1");
    appendNumber(farSkip, 100);
    appendNumber(farSkip, 100);
    appendNumber(farSkip, PatchFormats::maximumImageBytes + 1);
    farSkip.push_back(0);
    // Source and target are the same image here, so the skip is the only thing wrong with the
    // patch.
    EXPECT_EQ(malformed([&] { PatchFormats::applyUPS(source, finish(farSkip, crc(source), crc(source))); }),
        MalformedCase::bounds);

    Bytes unterminated = begin("UPS1");
    appendNumber(unterminated, 100);
    appendNumber(unterminated, 100);
    appendNumber(unterminated, 3);
    // Without a closing zero the hunk runs into the footer, whose bytes must not be taken as data.
    // The zero target checksum plays no part, since this error comes first.
    unterminated.insert(unterminated.end(), { 1, 2 });
    EXPECT_EQ(malformed([&] { PatchFormats::applyUPS(source, finish(unterminated, crc(source), 0)); }),
        MalformedCase::truncated);

    Bytes wrongTarget = upsPatch(source, target);
    // The target checksum takes up the eighth to fifth bytes from the end. Resealing is needed, or
    // the change would be reported as a patch checksum error.
    wrongTarget[wrongTarget.size() - 8] ^= 1;
    EXPECT_EQ(
        malformed([&] { PatchFormats::applyUPS(source, resealed(wrongTarget)); }), MalformedCase::targetCRC);
}

TEST(BPS, CopiesMoveTheirRelativeOffsets)
{
    const Bytes source { 10, 11, 12, 13, 14, 15, 16, 17 };
    // Source copy of 2 from +6, then an odd number 5 moves back by 2 (to 6 after the first copy's 8).
    const Bytes copied { 16, 17, 16, 17 };
    const Bytes patch = BpsBuilder(8, 4).sourceCopy(2, 6).sourceCopy(2, -2).finish(source, copied);
    EXPECT_EQ(PatchFormats::applyBPS(source, patch), copied);

    // A target copy one byte behind the output repeats that byte.
    Bytes repeated(11, 9);
    // The copy reads from target offset 0 while writing at 1, so it reads bytes that it has itself
    // just produced. They have to be copied front to back; a block move would read positions not
    // yet written.
    const Bytes run = BpsBuilder(8, 11).targetRead(Bytes { 9 }).targetCopy(10, 0).finish(source, repeated);
    EXPECT_EQ(PatchFormats::applyBPS(source, run), repeated);
}

TEST(BPS, ActionsStayInsideTheirImages)
{
    const Bytes source { 1, 2, 3, 4 };
    const Bytes target { 1, 2, 3, 4, 5, 6 };
    struct Row {
        const char* name;
        Bytes patch;
        MalformedCase error;
    };
    // The images have four and six bytes, and the patches carry their true checksums. One byte of
    // output makes offset 1 unreadable for a target copy, a source copy of 2 from 3 would need a
    // fifth byte, and 4 + 3 bytes overfill the target. An output left short passes the action
    // checks and fails on the target checksum instead.
    const Row rows[] = {
        { "targetCopyAtOutput", BpsBuilder(4, 6).sourceRead(1).targetCopy(1, 1).finish(source, target),
            MalformedCase::bounds },
        { "sourceReadPastSource", BpsBuilder(4, 6).sourceRead(5).finish(source, target),
            MalformedCase::bounds },
        { "sourceCopyBeforeStart", BpsBuilder(4, 6).sourceCopy(1, -1).finish(source, target),
            MalformedCase::bounds },
        { "sourceCopyPastEnd", BpsBuilder(4, 6).sourceCopy(2, 3).finish(source, target),
            MalformedCase::bounds },
        { "longerThanTarget", BpsBuilder(4, 6).sourceRead(4).targetRead(Bytes(3, 0)).finish(source, target),
            MalformedCase::bounds },
        { "targetReadIntoFooter", BpsBuilder(4, 6).sourceRead(4).raw((1 << 2) | 1).finish(source, target),
            MalformedCase::truncated },
        // Four of its six bytes before the footer: a read short enough to be moved before its check.
        { "shortTargetReadIntoFooter",
            BpsBuilder(4, 6).raw((5 << 2) | 1).raw(1).raw(2).raw(3).raw(4).finish(source, target),
            MalformedCase::truncated },
        { "notFilled", BpsBuilder(4, 6).sourceRead(4).finish(source, target), MalformedCase::targetCRC },
        { "metadataIntoFooter", BpsBuilder(4, 6, "meta").finish(source, target), MalformedCase::truncated },
    };
    for (const Row& row : rows)
        EXPECT_EQ(malformed([&] { PatchFormats::applyBPS(source, row.patch); }), row.error) << row.name;

    Bytes bigMetadata = begin("BPS1");
    appendNumber(bigMetadata, 4);
    appendNumber(bigMetadata, 6);
    // Announces 1,000 bytes of metadata that the patch does not hold, which counts as a size
    // error.
    appendNumber(bigMetadata, 1'000);
    EXPECT_EQ(
        malformed([&] { PatchFormats::applyBPS(source, finish(bigMetadata, crc(source), crc(target))); }),
        MalformedCase::size);
}

// True only for the failure that blames the patch. Success or another case of the same failure
// gives false, and other exceptions escape.
bool ipsRefused(std::span<const std::uint8_t> source, const Bytes& patch)
{
    try {
        LiquidCrystalPatch::applyIPS(source, patch);
    } catch (const LiquidCrystalPatch::Failure& failure) {
        return failure == LiquidCrystalPatch::Failure(LiquidCrystalPatch::Failure::Case::patch);
    }
    return false;
}

TEST(IPS, AppliesRecordsRunsAndFinalLength)
{
    const Bytes source = randomBytes(0x80, 8);
    EXPECT_EQ(LiquidCrystalPatch::applyIPS(source, ipsPatch({})), source);

    // The record starts 0x80 bytes past the source's end, so the output grows to 0x104 bytes and
    // the gap is filled with zeros.
    const Bytes extended = LiquidCrystalPatch::applyIPS(source, ipsPatch({ { 0x100, { 1, 2, 3, 4 } } }));
    ASSERT_EQ(extended.size(), 0x104u);
    EXPECT_TRUE(std::equal(source.begin(), source.end(), extended.begin()));
    EXPECT_TRUE(
        std::all_of(extended.begin() + 0x80, extended.begin() + 0x100, [](auto b) { return b == 0; }));
    EXPECT_EQ(Bytes(extended.begin() + 0x100, extended.end()), (Bytes { 1, 2, 3, 4 }));

    Bytes runPatch = begin("PATCH");
    // A data size of zero marks a run: offset 4, size 0, then a two-byte count of 3 and the byte
    // to repeat.
    runPatch.insert(runPatch.end(), { 0, 0, 4, 0, 0, 0, 3, 0xEE, 'E', 'O', 'F' });
    Bytes expected = source;
    std::fill_n(expected.begin() + 4, 3, 0xEE);
    EXPECT_EQ(LiquidCrystalPatch::applyIPS(source, runPatch), expected);

    // A final length after the end marker cuts the output, or extends it with zeros as below.
    EXPECT_EQ(LiquidCrystalPatch::applyIPS(source, ipsPatch({}, 0x10)),
        Bytes(source.begin(), source.begin() + 0x10));
    Bytes grown = source;
    grown.resize(0x90, 0);
    EXPECT_EQ(LiquidCrystalPatch::applyIPS(source, ipsPatch({}, 0x90)), grown);
}

TEST(IPS, MalformedPatchesAreRefused)
{
    const Bytes source = randomBytes(0x80, 9);
    Bytes noEnd = ipsPatch({ { 0x10, { 1, 2 } } });
    noEnd.resize(noEnd.size() - 3);
    Bytes twoAfterEnd = ipsPatch({});
    // Two bytes after the end marker are neither nothing nor a complete three-byte length.
    twoAfterEnd.insert(twoAfterEnd.end(), { 0, 1 });
    Bytes truncatedData = ipsPatch({ { 0x10, { 1, 2, 3 } } });
    // Removes the end marker and two of the three data bytes that the record promises.
    truncatedData.resize(truncatedData.size() - 5);
    Bytes zeroRun = begin("PATCH");
    zeroRun.insert(zeroRun.end(), { 0, 0, 4, 0, 0, 0, 0, 0xEE, 'E', 'O', 'F' });
    Bytes shortRun = begin("PATCH");
    // The run has its count but not the byte to repeat.
    shortRun.insert(shortRun.end(), { 0, 0, 4, 0, 0, 0, 3 });
    Bytes wrongHeader = ipsPatch({});
    wrongHeader[0] = 'X';
    // A final length of zero and an end marker cut to two letters are refused as well.
    for (const Bytes& patch : { noEnd, twoAfterEnd, truncatedData, zeroRun, shortRun, wrongHeader,
             ipsPatch({}, 0), Bytes { 'P', 'A', 'T', 'C', 'H', 'E', 'O' } })
        EXPECT_TRUE(ipsRefused(source, patch)) << std::string(patch.begin(), patch.end());
    // The patch is valid here, so the refusal comes from a source one byte over the limit.
    EXPECT_TRUE(ipsRefused(Bytes(LiquidCrystalPatch::maximumSourceBytes + 1), ipsPatch({})));
}

} // namespace
