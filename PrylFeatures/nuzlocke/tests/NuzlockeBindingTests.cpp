/*
 * Pins down what makes a binding valid and what is derived from it: operation identifiers,
 * randomizer seeds and the limits per cartridge. Derived values are compared with fixed
 * hexadecimal texts, so a change in the derivation fails here even if it is consistent with
 * itself. Refusals are checked by error case, which also shows which check runs first.
 */
#include "Platform/Digest.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeBinding.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeError.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeTestValues.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using prylfeatures::NuzlockeBinding;
using prylfeatures::NuzlockeError;
using namespace nuzlocketest;

namespace {

TEST(NuzlockeBinding, IdentifierTakesOnly32LowercaseHexadecimalCharacters)
{
    EXPECT_TRUE(NuzlockeBinding::identifier(profile));
    // The strings break one rule at a time: a capital letter, 31 and 33 characters, a "g", a
    // hyphen, and no characters at all.
    for (const std::string& text : std::vector<std::string> { "0123456789Abcdef0123456789abcdef",
             std::string(31, 'a'), std::string(33, 'a'), "0123456789abcdeg0123456789abcdef",
             "0123456789abcde-0123456789abcdef", std::string() })
        EXPECT_FALSE(NuzlockeBinding::identifier(text)) << text;
}

TEST(NuzlockeBinding, OnlyVersionOneBindsAndTheReaderLeavesTheCheckToValidate)
{
    EXPECT_NO_THROW(NuzlockeBinding::make(profile, session, 1));
    // 0 and 2 are the neighbours of the one accepted version.
    for (std::int64_t version : { 0, 2 }) {
        expectError(
            NuzlockeError::Case::invalidBinding, [&] { NuzlockeBinding::make(profile, session, version); });
        // Reading succeeds with a wrong version and ignores the unknown key "later", so code that
        // reads a binding has to call `validate` itself.
        const auto read = nlohmann::json {
            { "profile", profile }, { "session", session }, { "version", version }, { "later", true }
        }.get<NuzlockeBinding>();
        EXPECT_EQ(read.version, version);
        expectError(NuzlockeError::Case::invalidBinding, [&] { read.validate(); });
    }
    expectError(NuzlockeError::Case::invalidBinding, [] { NuzlockeBinding::make(profile, "ABC", 1); });
    // A missing version is a reading failure and surfaces as nlohmann's exception, not as
    // `invalidBinding`.
    EXPECT_THROW((nlohmann::json { { "profile", profile }, { "session", session } }.get<NuzlockeBinding>()),
        nlohmann::json::exception);
}

TEST(NuzlockeBinding, OperationIdentifiersMatchTheServiceDerivation)
{
    // SHA-256 of "quor-nuzlocke-event-v1" + profile + session + ":" + sequence, first 16 bytes.
    const NuzlockeBinding binding = NuzlockeBinding::make(profile, session, 1);
    // 16 bytes make the 32 hexadecimal characters expected here. The samples cover a one-digit and
    // a two-digit sequence.
    EXPECT_EQ(binding.operation(7), "d22657d479e01c864576b5d2e4cd0928");
    EXPECT_EQ(binding.operation(10), "ca03b9d685d3b18df69cabe9676bdd9c");
    // Sequences start at 1, so zero and negative numbers are refused.
    expectError(NuzlockeError::Case::invalidEvent, [&] { binding.operation(0); });
    expectError(NuzlockeError::Case::invalidEvent, [&] { binding.operation(-3); });
    // Filling the fields directly skips the check in `make`. Both the version and the sequence 0
    // are wrong, and the expected `invalidBinding` shows that the binding is checked before the
    // sequence.
    const NuzlockeBinding broken { profile, session, 2 };
    expectError(NuzlockeError::Case::invalidBinding, [&] { broken.operation(0); });
}

TEST(NuzlockeBinding, SeedsFollowTheCharacterAndCartridgeNotTheSession)
{
    // The two bindings differ just in their session. Their seeds must be equal, so a new session
    // keeps the same randomization, while their operation identifiers must differ.
    const NuzlockeBinding first = NuzlockeBinding::make(profile, session, 1);
    const NuzlockeBinding second = NuzlockeBinding::make(profile, identifier('9'), 1);
    const std::vector<std::uint8_t> seed = first.seed(fireRed);
    ASSERT_EQ(seed.size(), 32U);
    EXPECT_EQ(
        platform::hexLowercase(seed), "965cb4e5d9476ab7d6bfa98988be3f64f6b8dda7a2818dd1323e5773b0e87d95");
    EXPECT_EQ(second.seed(fireRed), seed);
    EXPECT_NE(first.seed(radicalRed), seed);
    EXPECT_NE(first.operation(1), second.operation(1));
    // The profile is valid here, so the refusal comes from the cartridge; the next call turns this
    // round, with an accepted cartridge and a bad profile.
    expectError(NuzlockeError::Case::invalidBinding,
        [] { NuzlockeBinding::randomizerSeed(profile, "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdd"); });
    expectError(NuzlockeError::Case::invalidBinding, [] { NuzlockeBinding::randomizerSeed("x", fireRed); });
}

TEST(NuzlockeBinding, CartridgeTables)
{
    EXPECT_EQ(NuzlockeBinding::roms().size(), 6U);
    EXPECT_EQ(NuzlockeBinding::replacementRoms().size(), 3U);
    // Replacement cartridges must be a subset of the known ones, and they raise the highest
    // national number from 386 to 493.
    for (const std::string& rom : NuzlockeBinding::replacementRoms()) {
        EXPECT_TRUE(NuzlockeBinding::roms().contains(rom));
        EXPECT_EQ(NuzlockeBinding::maxNational(rom), 493);
    }
    EXPECT_EQ(NuzlockeBinding::maxNational(fireRed), 386);
    // An unknown cartridge does not throw here: it gets the defaults 386 and 8. The last two rows
    // check cartridges with their own shiny limits, 255 and 64.
    EXPECT_EQ(NuzlockeBinding::maxNational("unknown"), 386);
    EXPECT_EQ(NuzlockeBinding::shinyBelow("unknown"), 8);
    EXPECT_EQ(NuzlockeBinding::shinyBelow(radicalRed), 8);
    EXPECT_EQ(NuzlockeBinding::shinyBelow("891496dd316484c2bc99d63abe64b35a13ba34ce"), 255);
    EXPECT_EQ(NuzlockeBinding::shinyBelow("207ed266cf2ebd209da0c0076eeda9c828d880f1"), 64);
}

} // namespace
