/*
 * Checks which bundle identifiers, debug flags and launch arguments QuorNuzlockeAvailability
 * accepts for the mode. A table of cases drives runtimeReady, the overall answer, while a separate
 * test calls validationApp and validationReady directly, so a failure there points at the
 * validation build's own conditions. The cases share nothing but the constant argument list and
 * can run in any order.
 */
#include "QuorHost/nuzlocke/QuorNuzlockeAvailability.hpp"

#include <gtest/gtest.h>

namespace quorhost::nuzlockeavailabilitytests {
namespace {

using Arguments = std::vector<std::string>;
// The program name comes first, as in argv, and the flag is an argument of its own.
const Arguments armed { "tellurim", "--nuzlocke-validation" };

struct ReadyCase {
    // Becomes the suffix of the generated test's name, so it must be unique in the table and hold
    // just letters, digits or underscores.
    const char* name;
    std::optional<std::string> bundle;
    bool debugSimulator;
    Arguments arguments;
    bool ready;
};

class NuzlockeRuntimeReadyTest : public ::testing::TestWithParam<ReadyCase> { };

TEST_P(NuzlockeRuntimeReadyTest, OffersTheModeOnlyToTheReleasedBuildsAndTheArmedValidationBuild)
{
    const ReadyCase& given = GetParam();
    EXPECT_EQ(QuorNuzlockeAvailability::runtimeReady(given.bundle, given.debugSimulator, given.arguments),
        given.ready);
}

// A team suffix passes as a dot and ten upper-case letters or digits, as in ".AB12CD34EF"; one
// lower-case letter, nine or eleven characters, or a hyphen for the dot is refused. The "noBundle"
// case sets the debug flag and the armed arguments, so the absent identifier alone decides it.
INSTANTIATE_TEST_SUITE_P(Bundles, NuzlockeRuntimeReadyTest,
    ::testing::Values(ReadyCase { "noBundle", std::nullopt, true, armed, false },
        ReadyCase { "base", "com.tellurim.quor", false, {}, true },
        ReadyCase { "saveTest", "com.tellurim.quor.savetest", false, {}, true },
        ReadyCase { "developer", "com.tellurim.vesk.dev", false, {}, true },
        ReadyCase { "chatValidation", "com.tellurim.quor.chatvalidation", false, {}, true },
        ReadyCase { "teamSuffix", "com.tellurim.quor.AB12CD34EF", false, {}, true },
        ReadyCase { "lowerCaseSuffix", "com.tellurim.quor.AB12cD34EF", false, {}, false },
        ReadyCase { "nineCharacters", "com.tellurim.quor.AB12CD34E", false, {}, false },
        ReadyCase { "elevenCharacters", "com.tellurim.quor.AB12CD34EFG", false, {}, false },
        ReadyCase { "otherSeparator", "com.tellurim.quor-AB12CD34EF", false, {}, false },
        // Too long a suffix for the first base, the right one for the second.
        ReadyCase { "saveTestSuffix", "com.tellurim.quor.savetest.0123456789", false, {}, true },
        ReadyCase { "validationInTheApp", "com.tellurim.quor.nuzlockevalidation", false, armed, false },
        ReadyCase { "validationUnarmed", "com.tellurim.quor.nuzlockevalidation", true, {}, false },
        ReadyCase { "validationArmed", "com.tellurim.quor.nuzlockevalidation", true, armed, true },
        ReadyCase { "unknown", "com.example.quor", false, {}, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NuzlockeValidationBuildTest, IsOnlyTheDebugValidationBuildArmedByItsWholeArgument)
{
    const std::optional<std::string> validation = "com.tellurim.quor.nuzlockevalidation";
    EXPECT_TRUE(QuorNuzlockeAvailability::validationApp(validation, true));
    EXPECT_FALSE(QuorNuzlockeAvailability::validationApp(validation, false));
    EXPECT_FALSE(QuorNuzlockeAvailability::validationApp("com.tellurim.quor", true));
    EXPECT_TRUE(QuorNuzlockeAvailability::validationReady(validation, true, armed));
    EXPECT_FALSE(QuorNuzlockeAvailability::validationReady(validation, false, armed));
    // The flag must match the whole argument: with "=1" attached it does not arm the build.
    EXPECT_FALSE(QuorNuzlockeAvailability::validationReady(validation, true, { "--nuzlocke-validation=1" }));
    EXPECT_TRUE(QuorNuzlockeAvailability::validationPrefix.starts_with("/"));
}

} // namespace
} // namespace quorhost::nuzlockeavailabilitytests
