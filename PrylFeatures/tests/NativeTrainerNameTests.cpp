/*
 * Checks the conversion between usernames, the games' 8-byte name fields and the text shown for
 * them. Names are built either from a username, which is validated, rewritten and cut to seven
 * characters, or from a raw field, which is read up to its 0xFF terminator. A separately written
 * character table drives the tests in both directions, and two helpers turn the expected exception
 * into a boolean. The two sources have different rules: a field may hold a single character, while
 * a username needs at least three.
 */
#include "PrylFeatures/savedrivers/NativeTrainerName.hpp"

#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

namespace prylfeatures {
namespace {

using NameBytes = std::vector<std::uint8_t>;

// True only for the unsupportedUsername case. An accepted name and an error of another case both
// give false, and other exception types pass through and fail the test.
bool refusesUsername(std::string_view username)
{
    try {
        NativeTrainerName name(username);
    } catch (const NativeTrainerNameError& error) {
        return error.errorCase() == NativeTrainerNameError::Case::unsupportedUsername;
    }
    return false;
}

bool refusesField(const NameBytes& field)
{
    try {
        NativeTrainerName name(field);
    } catch (const NativeTrainerNameError& error) {
        return error.errorCase() == NativeTrainerNameError::Case::unsupportedUsername;
    }
    return false;
}

// The games' table, written out independently of the rule the code uses.
const std::vector<std::pair<char, std::uint8_t>>& nameTable()
{
    // Built once on first use and kept for the whole run, so the returned reference stays valid.
    static const auto table = [] {
        std::vector<std::pair<char, std::uint8_t>> pairs;
        const std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        const std::string lower = "abcdefghijklmnopqrstuvwxyz";
        const std::string digits = "0123456789";
        // Letters and digits run in unbroken blocks: A to Z is 0xBB to 0xD4, a to z is 0xD5 to
        // 0xEE, and 0 to 9 is 0xA1 to 0xAA.
        for (std::size_t i = 0; i < upper.size(); ++i)
            pairs.emplace_back(upper[i], static_cast<std::uint8_t>(0xBB + i));
        for (std::size_t i = 0; i < lower.size(); ++i)
            pairs.emplace_back(lower[i], static_cast<std::uint8_t>(0xD5 + i));
        for (std::size_t i = 0; i < digits.size(); ++i)
            pairs.emplace_back(digits[i], static_cast<std::uint8_t>(0xA1 + i));
        pairs.emplace_back('.', 0xAD);
        pairs.emplace_back('-', 0xAE);
        return pairs;
    }();
    return table;
}

TEST(NativeTrainerName, EveryTableCharacterEncodesAndDecodesBothWays)
{
    for (const auto& [character, byte] : nameTable()) {
        // The prefix is needed because a username may not start with a dot or dash and may not be
        // shorter than three characters.
        const std::string username = std::string("ab") + character;
        const NativeTrainerName fromUsername(username);
        EXPECT_EQ(fromUsername.encoded(), (NameBytes { 0xD5, 0xD6, byte, 0xFF })) << character;
        // The bytes after the terminator are leftovers that must not reach the text or the encoded
        // form.
        const NativeTrainerName fromField(NameBytes { byte, 0xFF, 1, 2, 3, 4, 5, 6 });
        EXPECT_EQ(fromField.display(), std::string(1, character));
        EXPECT_EQ(fromField.encoded(), (NameBytes { byte, 0xFF }));
    }
}

TEST(NativeTrainerName, EveryByteOutsideTheTableIsRefusedInAField)
{
    std::set<std::uint8_t> table;
    for (const auto& entry : nameTable())
        table.insert(entry.second);
    // 0xFF is left out because it is the terminator: in second place it would simply end the valid
    // name "A".
    for (int byte = 0; byte < 0xFF; ++byte) {
        const bool inTable = table.contains(static_cast<std::uint8_t>(byte));
        EXPECT_EQ(refusesField({ 0xBB, static_cast<std::uint8_t>(byte), 0xFF, 0, 0, 0, 0, 0 }), !inTable)
            << byte;
    }
}

TEST(NativeTrainerName, CutsAndRewritesUsernames)
{
    // The underscore becomes a dash and the text is cut to seven characters; the encoded form has
    // eight bytes with its terminator.
    const NativeTrainerName kai("kai_morrow1");
    EXPECT_EQ(kai.display(), "kai-mor");
    EXPECT_EQ(kai.encoded(), (NameBytes { 0xDF, 0xD5, 0xDD, 0xAE, 0xE1, 0xE3, 0xE6, 0xFF }));

    const NativeTrainerName shortest("Ab9");
    EXPECT_EQ(shortest.display(), "Ab9");
    EXPECT_EQ(shortest.encoded(), (NameBytes { 0xBB, 0xD6, 0xAA, 0xFF }));

    const NativeTrainerName longest(std::string(24, 'Z'));
    EXPECT_EQ(longest.display(), "ZZZZZZZ");
    EXPECT_EQ(longest.encoded().size(), 8u);

    // A leading underscore is accepted although a leading dash is refused below, so the first
    // character is judged before it is rewritten.
    const NativeTrainerName underscore("_x.0");
    EXPECT_EQ(underscore.display(), "-x.0");
    EXPECT_EQ(underscore.encoded(), (NameBytes { 0xAE, 0xEC, 0xAD, 0xA1, 0xFF }));

    // Only the first 7 bytes are kept; the rest must still be allowed characters.
    EXPECT_EQ(NativeTrainerName("abcdefg_ok").display(), "abcdefg");
}

TEST(NativeTrainerName, RefusesUsernamesTheGameCannotHold)
{
    // The last entry has its plus sign in ninth place, beyond the part that is kept, and must
    // still be refused.
    for (const std::string_view username : { "ab", "", "-abc", ".abc", "kai morrow", "kai@home",
             "jos\xc3\xa9", "\xc3\xa9lodie", "tab\tname", "abcdefgh+" }) {
        EXPECT_TRUE(refusesUsername(username)) << username;
    }
    // 24 characters is the longest username accepted.
    EXPECT_TRUE(refusesUsername(std::string(25, 'a')));
    EXPECT_FALSE(refusesUsername(std::string(24, 'a')));
}

TEST(NativeTrainerName, ReadsTheNameFieldOfASave)
{
    const NativeTrainerName single(NameBytes { 0xBB, 0xFF, 0, 0, 0, 0, 0, 0 });
    EXPECT_EQ(single.display(), "A");
    EXPECT_EQ(single.encoded(), (NameBytes { 0xBB, 0xFF }));

    const NameBytes full { 0xC5, 0xD5, 0xDD, 0xAE, 0xC7, 0xAD, 0xA4, 0xFF };
    const NativeTrainerName seven(full);
    EXPECT_EQ(seven.display(), "Kai-M.3");
    EXPECT_EQ(seven.encoded(), full);
    // The shown text can serve as a username again here because it starts with a letter and has
    // seven allowed characters.
    EXPECT_EQ(NativeTrainerName(seven.display()), seven);

    // Refused in turn: an empty name, a field without a terminator, one of seven bytes, one of
    // nine bytes, and a zero byte before the terminator.
    EXPECT_TRUE(refusesField({ 0xFF, 0xBB, 0, 0, 0, 0, 0, 0 }));
    EXPECT_TRUE(refusesField({ 0xBB, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB }));
    EXPECT_TRUE(refusesField({ 0xBB, 0xFF, 0, 0, 0, 0, 0 }));
    EXPECT_TRUE(refusesField({ 0xBB, 0xFF, 0, 0, 0, 0, 0, 0, 0 }));
    EXPECT_TRUE(refusesField({ 0xBB, 0x00, 0xFF, 0, 0, 0, 0, 0 }));
}

TEST(NativeTrainerName, EqualAndHashedOverTextAndBytes)
{
    const NativeTrainerName a("Kai_M");
    // The trailing 9s differ from what a username would produce, yet the names must be equal and
    // share a hash. The set therefore keeps two entries out of three.
    const NativeTrainerName b(NameBytes { 0xC5, 0xD5, 0xDD, 0xAE, 0xC7, 0xFF, 9, 9 });
    EXPECT_EQ(a, b);
    std::unordered_set<NativeTrainerName> names { a, b, NativeTrainerName("Kai_N") };
    EXPECT_EQ(names.size(), 2u);
}

} // namespace
} // namespace prylfeatures
