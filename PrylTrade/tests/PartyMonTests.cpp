/*
 * Tests how a 100-byte party record is interpreted, judged for trading and given a new name. The
 * same MonFields can be written as encrypted, plaintext or zero-checksum bytes, and the storage
 * kind, whether inferred, looked up by ROM hash or passed in, decides how those bytes are read. An
 * encrypted record orders its four 12-byte blocks by personality, while the other kinds keep one
 * fixed order, so many cases choose a personality that tells the two apart.
 */
#include "PrylTrade/PartyMon.hpp"
#include "PrylTrade/tests/RecordFixtures.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pryltrade {
namespace {

using namespace fixtures;
using Storage = PartyMon::Storage;
using Problem = PartyMon::Problem;

// Turns a decoded record back into its encrypted form, for comparison with the bytes the fixture
// wrote.
const prylfeatures::profile::MonCodec partyMonGen3Codec { prylfeatures::profile::MonCodec::Gen3 {} };

// A record whose checksum is 0 and matches neither decoding, as CFRU-engine games keep their party.
PartyMon::Bytes cfruBytes(const MonFields& fields)
{
    // Offset 28 holds the checksum. Clearing it works only for fields whose true sum is not 0,
    // since otherwise the stored 0 would match a decoding.
    auto bytes = plaintextBytes(fields);
    put16(bytes, 28, 0);
    return bytes;
}

TEST(PartyMonStorage, EveryKindDecodesAndReencodesByteForByte)
{
    // The block order depends on the personality modulo 24, so 24 values in a row reach every
    // order. 0x80000000 leaves 8, so the loop runs through 8 to 23 and then 0 to 7. The high bit
    // is set so that treating the personality as signed would pick a wrong order.
    for (std::uint32_t personality = 0x8000'0000; personality < 0x8000'0000 + 24; ++personality) {
        MonFields fields {
            .personality = personality, .species = 392, .heldItem = 13, .moves = { 1, 2, 3, 4 }
        };
        const auto encrypted = encryptedBytes(fields);
        const PartyMon fromEncrypted(encrypted);
        // A wrong kind stops the test here, because the comparisons after it would only repeat the
        // same failure. The personality in the message tells which order failed.
        ASSERT_EQ(fromEncrypted.storage(), Storage::encrypted) << personality;
        EXPECT_EQ(
            prylfeatures::MonRecordCodec::encode(partyMonGen3Codec, fromEncrypted.decoded()), encrypted);

        const auto plaintext = plaintextBytes(fields);
        const PartyMon fromPlaintext(plaintext);
        ASSERT_EQ(fromPlaintext.storage(), Storage::plaintext) << personality;
        // These kinds are stored unencrypted and in the fixed order, so decoding must leave every
        // byte as it is.
        EXPECT_EQ(fromPlaintext.decoded().bytes, plaintext);

        const auto cfru = cfruBytes(fields);
        const PartyMon fromCfru(cfru);
        ASSERT_EQ(fromCfru.storage(), Storage::cfru) << personality;
        EXPECT_EQ(fromCfru.decoded().bytes, cfru);

        for (const auto* mon : { &fromEncrypted, &fromPlaintext, &fromCfru }) {
            EXPECT_EQ(mon->species(), 392);
            EXPECT_EQ(mon->heldItem(), 13);
            EXPECT_EQ(mon->moves(), (std::vector<std::int64_t> { 1, 2, 3, 4 }));
        }
    }
}

TEST(PartyMonStorage, PlaintextKindsUseTheFixedOrderNotThePersonality)
{
    // Personality 1 orders an encrypted record G, A, M, E; a plaintext record keeps G, A, E, M.
    MonFields fields { .personality = 1, .otId = 0, .ivWord = 1u << 30 };
    const PartyMon plaintext(plaintextBytes(fields), Storage::plaintext);
    EXPECT_TRUE(plaintext.hasEggPayload());
    // The fourth block starts at 32 + 3 * 12 = 68, and its IV word lies 4 bytes in. Bit 30 of a
    // little-endian word is 0x40 in the word's last byte, hence offset 4 + 3 = 7.
    EXPECT_EQ(plaintext.bytes()[68 + 7], 0x40);
}

TEST(PartyMonStorage, CartridgeTableChoosesTheKindAndOnlyUnlistedRomsInfer)
{
    // The same encrypted bytes are used with every listed hash, including those of plaintext and
    // CFRU games, to show that a listed ROM overrides what the bytes look like.
    const auto encrypted = encryptedBytes({});
    const struct {
        const char* romSHA1;
        Storage storage;
    } cartridges[] {
        { "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc", Storage::encrypted },
        { "7acf9d4c14b570a375402cb4dd2619f910a8a45b", Storage::encrypted },
        { "f3ae088181bf583e55daf962a92bb46f4f1d07b7", Storage::encrypted },
        { "207ed266cf2ebd209da0c0076eeda9c828d880f1", Storage::encrypted },
        { "891496dd316484c2bc99d63abe64b35a13ba34ce", Storage::plaintext },
        { "964f951a0fdaf209e4ea1344883ef0d557bb3a80", Storage::cfru },
    };
    for (const auto& cartridge : cartridges) {
        EXPECT_EQ(PartyMon::storageFor(cartridge.romSHA1), cartridge.storage);
        EXPECT_EQ(PartyMon(encrypted, cartridge.romSHA1).storage(), cartridge.storage);
    }
    // Hashes are matched exactly in lower case. The upper-case spelling of a listed hash counts as
    // unlisted.
    EXPECT_EQ(PartyMon::storageFor("41CB23D8DCCC8EBD7C649CD8FBB58EEACE6E2FDC"), std::nullopt);
    // The lower-case form of this hash would force the encrypted kind, so getting plaintext proves
    // that the kind was inferred from the bytes.
    EXPECT_EQ(PartyMon(plaintextBytes({}), "41CB23D8DCCC8EBD7C649CD8FBB58EEACE6E2FDC").storage(),
        Storage::plaintext);
    EXPECT_EQ(PartyMon(cfruBytes({}), "0000000000000000000000000000000000000000").storage(), Storage::cfru);
}

TEST(PartyMonStorage, KeyZeroRecordIsEncryptedAndUsesThePersonalityOrder)
{
    // Personality 7 orders A, G, M, E; with OT id 7 the key is 0 and both sums agree.
    const MonFields fields { .personality = 7, .otId = 7, .species = 151 };
    const PartyMon mon(encryptedBytes(fields));
    EXPECT_EQ(mon.storage(), Storage::encrypted);
    EXPECT_EQ(mon.species(), 151);
    // The growth block comes second in this order, at 32 + 12 = 44, and its first byte is the low
    // byte of the species. It can be read raw because the key, 7 xor 7, is 0.
    EXPECT_EQ(mon.bytes()[44], 151);
}

TEST(PartyMonStorage, DamagedRecordIsBuiltEncryptedAndRefusedForItsChecksum)
{
    auto bytes = encryptedBytes({});
    // The value must be neither the true sum nor 0, because a checksum of 0 that matches nothing
    // is read as the CFRU kind.
    put16(bytes, 28, 0x1111);
    const PartyMon mon(bytes);
    EXPECT_EQ(mon.storage(), Storage::encrypted);
    EXPECT_FALSE(mon.checksumIsValid());
    EXPECT_EQ(mon.problem(100, 412), Problem::checksum);
    EXPECT_EQ(PartyMonProblemCases::text(*mon.problem(100, 412)),
        std::string("its checksum does not match - the data is damaged"));
    // Changing the kind leaves the bytes alone and changes only the verdict on them. The two
    // records still compare equal, so equality does not take the kind into account.
    const auto relabelled = mon.reading(Storage::plaintext);
    EXPECT_TRUE(relabelled.checksumIsValid());
    EXPECT_EQ(relabelled.bytes(), mon.bytes());
    EXPECT_EQ(relabelled, mon);
}

TEST(PartyMonStorage, CfruRecordNeverFailsItsChecksum)
{
    // The stored 0 differs from the true sum of these fields, so the record passes because of its
    // kind and not because the numbers agree.
    const PartyMon mon(cfruBytes({}));
    EXPECT_TRUE(mon.checksumIsValid());
    EXPECT_EQ(mon.problem(100, 412), std::nullopt);
}

TEST(PartyMon, EveryConstructorRefusesAWrongLength)
{
    // The sizes are nothing at all and one byte to either side of the required 100.
    for (const std::size_t size : { 0, 99, 101 }) {
        const std::vector<std::uint8_t> bytes(size);
        // Gives true only for the byte count error. A constructor that accepts the bytes gives
        // false, and an exception of another type leaves the lambda and fails the test.
        const auto refuses = [&](auto build) {
            try {
                build();
                return false;
            } catch (const PartyMonError& error) {
                return error == PartyMonError(PartyMonError::Case::invalidByteCount);
            }
        };
        // The braces matter: with parentheses, the statement would declare a new variable called
        // bytes instead of building a record from the existing one.
        EXPECT_TRUE(refuses([&] { PartyMon { bytes }; })) << size;
        EXPECT_TRUE(refuses([&] { PartyMon(bytes, Storage::cfru); })) << size;
        EXPECT_TRUE(refuses([&] { PartyMon(bytes, "964f951a0fdaf209e4ea1344883ef0d557bb3a80"); })) << size;
    }
}

TEST(PartyMon, AccessorsReadTheLayout)
{
    // Several values have a high bit or both bytes set, so that a signed read, a swapped byte
    // order or a read of one byte instead of two gives a different number. Flags 0x02 marks only
    // that a species is present, while bit 30 of the IV word sets the separate egg mark inside the
    // encrypted part.
    const MonFields fields { .personality = 0xDEADBEEF,
        .otId = 0x01020304,
        .flags = 0x02,
        .species = 0x0115,
        .heldItem = 0x00C5,
        .friendship = 220,
        .moves = { 33, 0, 45, 0 },
        .ivWord = 1u << 30,
        .level = 42,
        .mail = 3,
        .currentHP = 0x0123,
        .stats = { 0x0123, 2, 3, 4, 5, 0xFFFF } };
    for (const auto& mon : { PartyMon(encryptedBytes(fields)), PartyMon(plaintextBytes(fields)) }) {
        EXPECT_EQ(mon.personality(), 0xDEADBEEF);
        EXPECT_EQ(mon.otId(), 0x01020304U);
        EXPECT_EQ(mon.nickname()[0], 0xBB);
        EXPECT_EQ(mon.nickname()[9], 0xC4);
        EXPECT_EQ(mon.otName()[6], 0xDB);
        EXPECT_TRUE(mon.hasSpecies());
        EXPECT_FALSE(mon.isEgg());
        EXPECT_FALSE(mon.isBadEgg());
        EXPECT_EQ(mon.species(), 0x0115);
        EXPECT_EQ(mon.heldItem(), 0x00C5);
        EXPECT_EQ(mon.friendship(), 220);
        // Empty move slots are skipped, so 33, 0, 45, 0 becomes two entries and positions in the
        // list are not slot numbers.
        EXPECT_EQ(mon.moves(), (std::vector<std::int64_t> { 33, 45 }));
        EXPECT_TRUE(mon.hasEggPayload());
        // Works out to 9; a signed remainder would be negative.
        EXPECT_EQ(mon.nature(), 0xDEADBEEF % 25);
        EXPECT_EQ(mon.level(), 42);
        EXPECT_EQ(mon.mail(), 3);
        EXPECT_EQ(mon.currentHP(), 0x0123);
        EXPECT_EQ(mon.stats(), (std::array<std::int64_t, 6> { 0x0123, 2, 3, 4, 5, 0xFFFF }));
        EXPECT_EQ(mon.checksum(), mon.computedChecksum());
    }
}

// The cap is the highest level the receiving side accepts, and speciesCount is one more than its
// highest species number. No problem means that the record may be traded.
struct ProblemCase {
    const char* name;
    MonFields fields;
    std::int64_t cap;
    std::int64_t speciesCount;
    std::optional<Problem> problem;
};

class PartyMonProblem : public testing::TestWithParam<ProblemCase> { };

TEST_P(PartyMonProblem, FirstApplyingTestDecides)
{
    const auto& param = GetParam();
    // The fixture writes a correct checksum, so no row here can show the checksum problem; the
    // damaged record test covers it.
    EXPECT_EQ(PartyMon(encryptedBytes(param.fields)).problem(param.cap, param.speciesCount), param.problem);
}

// Rows with several faults fix the order of the tests. A bad policy is reported before an empty
// slot, as in capZeroBeforeEmpty. Flags 0x05 carry both egg marks but no species bit and count as
// empty, 0x07 adds that bit and is a Bad Egg, and 0x06 is a plain egg. A level equal to the cap
// passes, so level 50 is fine under 50 and disobedient under 49. The egg mark in the IV word does
// not block a trade.
INSTANTIATE_TEST_SUITE_P(Cases, PartyMonProblem,
    testing::Values(ProblemCase { "eligible", {}, 100, 412, std::nullopt },
        ProblemCase { "capZeroBeforeEmpty", { .flags = 0 }, 0, 412, Problem::invalidPolicy },
        ProblemCase { "cap101", {}, 101, 412, Problem::invalidPolicy },
        ProblemCase { "speciesCount1", {}, 100, 1, Problem::invalidPolicy },
        ProblemCase { "speciesCount65537", {}, 100, 65537, Problem::invalidPolicy },
        ProblemCase { "empty", { .flags = 0x05 }, 100, 412, Problem::empty },
        ProblemCase { "badEgg", { .flags = 0x07 }, 100, 412, Problem::badEgg },
        ProblemCase { "egg", { .flags = 0x06 }, 100, 412, Problem::egg },
        ProblemCase { "speciesZero", { .species = 0 }, 100, 412, Problem::species },
        ProblemCase { "speciesAtCount", { .species = 412 }, 100, 412, Problem::species },
        ProblemCase { "speciesBelowCount", { .species = 411 }, 100, 412, std::nullopt },
        ProblemCase { "mailZero", { .mail = 0 }, 100, 412, Problem::mail },
        ProblemCase { "levelZero", { .level = 0 }, 100, 412, Problem::invalidLevel },
        ProblemCase { "level101", { .level = 101 }, 100, 412, Problem::invalidLevel },
        ProblemCase { "levelAtCap", { .level = 50 }, 50, 412, std::nullopt },
        ProblemCase { "levelAboveCap", { .level = 50 }, 49, 412, Problem::disobedient },
        ProblemCase { "eggPayloadIgnored", { .ivWord = 1u << 30 }, 100, 412, std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PartyMonProblemText, ConvertsToItsTextAndBack)
{
    // The texts also work as keys that convert back to the problem, so each one must be unique,
    // and a change of wording has to be made here too.
    const std::pair<Problem, const char*> texts[] {
        { Problem::empty, "that slot is empty" },
        { Problem::badEgg, "the game has already marked it a Bad Egg" },
        { Problem::egg, "eggs cannot be traded this way" },
        { Problem::checksum, "its checksum does not match - the data is damaged" },
        { Problem::species, "its species number is out of range" },
        { Problem::mail, "it is holding mail, which would corrupt the other save" },
        { Problem::disobedient, "it is too high a level to obey on the other side" },
        { Problem::invalidPolicy, "the receiving game's validation policy is unavailable or invalid" },
        { Problem::invalidLevel, "its level is outside the supported range" },
    };
    for (const auto& [problem, text] : texts) {
        EXPECT_STREQ(PartyMonProblemCases::text(problem), text);
        EXPECT_EQ(PartyMonProblemCases::fromText(text), problem);
        EXPECT_STREQ(PartyMonProblemError(problem).what(), text);
    }
    // The lookup is exact, down to the case of the first letter.
    EXPECT_EQ(PartyMonProblemCases::fromText("That slot is empty"), std::nullopt);
}

TEST(PartyMonSanitised, NicknameReplacesTheNameAndBlanksTheTrainer)
{
    // A CFRU record shows that the kind survives renaming and that its stored 0 is not replaced by
    // a computed sum.
    const auto mon = PartyMon(cfruBytes({}));
    const std::vector<std::uint8_t> name { 0xC7, 0xBF, 0xD1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF };
    const auto renamed = mon.sanitised(name);
    EXPECT_TRUE(std::ranges::equal(renamed.nickname(), name));
    EXPECT_EQ(renamed.otName(), (std::array<std::uint8_t, 7> { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }));
    EXPECT_EQ(renamed.storage(), Storage::cfru);
    EXPECT_EQ(renamed.checksum(), mon.checksum());
    // Both names lie before the checksum at offset 28, so everything from there on must stay the
    // same, and the checksum needs no update.
    EXPECT_TRUE(std::equal(renamed.bytes().begin() + 28, renamed.bytes().end(), mon.bytes().begin() + 28));
    // The original keeps its trainer name, because renaming returns a new record.
    EXPECT_NE(mon.otName()[0], 0xFF);
    // A nickname given as bytes must be exactly 10 long; it is neither filled up nor cut.
    for (const std::size_t size : { 9, 11 }) {
        const std::vector<std::uint8_t> wrong(size, 0xBB);
        EXPECT_THROW((void)mon.sanitised(wrong), PartyMonError);
    }
}

// Each row sets either the expected nickname or the expected error. The test reads the nickname
// without checking it whenever no error is set.
struct SpeciesNameCase {
    const char* name;
    std::optional<std::string> speciesName;
    std::optional<std::array<std::uint8_t, 10>> nickname;
    std::optional<PartyMonError::Case> error;
};

class PartyMonSpeciesName : public testing::TestWithParam<SpeciesNameCase> { };

TEST_P(PartyMonSpeciesName, EncodesUpperCasedCutAndFilled)
{
    const auto& param = GetParam();
    const auto mon = encryptedMon({});
    // The view points into the test parameter, which outlives the call. An absent name stays
    // absent instead of turning into an empty one.
    const auto name = param.speciesName ? std::optional<std::string_view>(*param.speciesName) : std::nullopt;
    if (param.error) {
        try {
            (void)mon.sanitised(name);
            // Reached only when the call did not throw; without it, a name accepted by mistake
            // would pass unnoticed.
            FAIL() << "no error";
        } catch (const PartyMonError& error) {
            EXPECT_EQ(error.errorCase(), *param.error);
        }
        return;
    }
    const auto renamed = mon.sanitised(name);
    EXPECT_EQ(renamed.nickname(), *param.nickname);
    EXPECT_EQ(renamed.otName(), (std::array<std::uint8_t, 7> { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }));
}

// The name is upper-cased before it is cut to ten characters, so "ß" takes two places as SS.
// Shorter names are filled with 0xFF. A name made only of white space counts as missing, but a
// leading space before other characters is kept as 0x00: " mr. mime" fills nine bytes and gets one
// 0xFF. A character without a game byte, such as the ASCII apostrophe, refuses the whole name.
INSTANTIATE_TEST_SUITE_P(Cases, PartyMonSpeciesName,
    testing::Values(
        SpeciesNameCase { "none", std::nullopt, std::nullopt, PartyMonError::Case::missingSpeciesName },
        SpeciesNameCase { "empty", "", std::nullopt, PartyMonError::Case::missingSpeciesName },
        SpeciesNameCase { "spaces", "  \n\t ", std::nullopt, PartyMonError::Case::missingSpeciesName },
        SpeciesNameCase { "mew", "mew",
            std::array<std::uint8_t, 10> { 0xC7, 0xBF, 0xD1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF },
            std::nullopt },
        SpeciesNameCase { "elevenLetters", "abcdefghijk",
            std::array<std::uint8_t, 10> { 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4 },
            std::nullopt },
        SpeciesNameCase { "sharpSUpperCasesToTwoLetters", "ß",
            std::array<std::uint8_t, 10> { 0xCD, 0xCD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF },
            std::nullopt },
        SpeciesNameCase { "untrimmedSpaceKept", " mr. mime",
            std::array<std::uint8_t, 10> { 0x00, 0xC7, 0xCC, 0xAD, 0x00, 0xC7, 0xC3, 0xC7, 0xBF, 0xFF },
            std::nullopt },
        SpeciesNameCase {
            "asciiApostrophe", "farfetch'd", std::nullopt, PartyMonError::Case::unsupportedSpeciesName }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace pryltrade
