/*
 * Checks how scripted key presses are validated, first for one step and then for a list of steps
 * under a frame limit. A bad step throws as it is built, so the script tests use valid steps and
 * exercise just the rules on the list and its total. The final test wraps a script and a RAM write
 * as commands and compares them.
 */
#include "PrylCore/CommandValidationError.hpp"
#include "PrylCore/EmulatorCommand.hpp"
#include "PrylCore/KeyScript.hpp"

#include "PrylCore/tests/Thrown.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using prylcore::CommandValidationError;
using prylcore::GBAKeys;
using prylcore::KeyScript;
using prylcore::KeyScriptStep;
using prylcoretests::thrown;

// The largest 32-bit count, used to bring the frame total to the edge of overflow.
constexpr std::uint32_t u32Max = std::numeric_limits<std::uint32_t>::max();

struct StepCase {
    std::uint16_t rawKeys;
    std::uint32_t frameCount;
    std::optional<CommandValidationError> error;
};

class KeyScriptStepValidation : public testing::TestWithParam<StepCase> { };

TEST_P(KeyScriptStepValidation, AcceptsOnlyHardwareKeysOrALoneOneFrameDirectSave)
{
    const StepCase& example = GetParam();
    EXPECT_EQ(
        thrown<CommandValidationError>([&] { KeyScriptStep(GBAKeys(example.rawKeys), example.frameCount); }),
        example.error);
}

// Keys are checked before duration: 0x8000 with 0 frames reports unsupported keys, not a zero
// duration. Bit 0x8000 passes just by itself and for exactly one frame. An empty key set is valid
// and so can serve as a wait, while 0x0400 lies just above the ten hardware bits of 0x03FF.
INSTANTIATE_TEST_SUITE_P(Steps, KeyScriptStepValidation,
    testing::Values(StepCase { 0x8000, 1, std::nullopt },
        StepCase { 0x8000, 2, CommandValidationError::unsupportedKeys(0x8000) },
        StepCase { 0x8000, 0, CommandValidationError::unsupportedKeys(0x8000) },
        StepCase { 0x8001, 1, CommandValidationError::unsupportedKeys(0x8001) },
        StepCase { 0x0400, 1, CommandValidationError::unsupportedKeys(0x0400) },
        StepCase { 0x0000, 1, std::nullopt }, StepCase { 0x03FF, u32Max, std::nullopt },
        StepCase { 0x0001, 0, CommandValidationError::zeroFrameDuration() },
        StepCase { 0x0000, 0, CommandValidationError::zeroFrameDuration() }));

struct ScriptCase {
    std::vector<std::uint32_t> frameCounts;
    std::uint32_t maximumFrames;
    std::optional<CommandValidationError> error;
};

class KeyScriptValidation : public testing::TestWithParam<ScriptCase> { };

TEST_P(KeyScriptValidation, ChecksStepsLimitAndRunningTotal)
{
    const ScriptCase& example = GetParam();
    std::vector<KeyScriptStep> steps;
    // Summed in 64 bits so that the test's own total cannot wrap where the script has to report an
    // overflow.
    std::uint64_t expectedTotal = 0;
    for (std::uint32_t frames : example.frameCounts) {
        steps.emplace_back(GBAKeys::a, frames);
        expectedTotal += frames;
    }
    const auto error = thrown<CommandValidationError>([&] {
        const KeyScript script(steps, example.maximumFrames);
        // These two checks run just when construction succeeds; a throw leaves the lambda before
        // them.
        EXPECT_EQ(script.steps(), steps);
        EXPECT_EQ(script.totalFrames(), expectedTotal);
    });
    EXPECT_EQ(error, example.error);
}

// An empty script is reported before a limit of zero. The limit is inclusive: 10 + 20 passes at 30
// and fails at 29. The total is checked step by step, so with u32Max then 1, a limit of u32Max
// fails as overflow on the second step, but a limit of u32Max - 1 is already exceeded by the
// first.
INSTANTIATE_TEST_SUITE_P(Scripts, KeyScriptValidation,
    testing::Values(ScriptCase { {}, 30, CommandValidationError::emptyKeyScript() },
        ScriptCase { {}, 0, CommandValidationError::emptyKeyScript() },
        ScriptCase { { 1 }, 0, CommandValidationError::invalidFrameLimit() },
        ScriptCase { { 10, 20 }, 30, std::nullopt },
        ScriptCase { { 10, 20 }, 29, CommandValidationError::frameLimitExceeded(29) },
        ScriptCase { { 30, 1 }, 30, CommandValidationError::frameLimitExceeded(30) },
        ScriptCase { { 1 }, KeyScript::defaultMaximumFrames, std::nullopt },
        ScriptCase { { u32Max, 1 }, u32Max, CommandValidationError::totalFrameCountOverflow() },
        ScriptCase { { u32Max, 1 }, u32Max - 1, CommandValidationError::frameLimitExceeded(u32Max - 1) },
        ScriptCase { { u32Max - 1, 1 }, u32Max, std::nullopt }));

TEST(KeyScript, EqualityNeedsTheSameStepsInTheSameOrder)
{
    const KeyScriptStep pressA(GBAKeys::a, 2);
    const KeyScriptStep pressB(GBAKeys::b, 2);
    // The limits 8 and 30 differ, yet the scripts are equal: the limit is used for validation and
    // plays no part in comparison.
    EXPECT_EQ(KeyScript({ pressA, pressB }, 8), KeyScript({ pressA, pressB }, 30));
    EXPECT_NE(KeyScript({ pressA, pressB }, 8), KeyScript({ pressB, pressA }, 8));
}

TEST(EmulatorCommand, ComparesCaseAndPayload)
{
    using prylcore::EmulatorCommand;
    using prylcore::RAMWrite;
    const EmulatorCommand write = RAMWrite(0x02000000, { 1 });
    const EmulatorCommand script = KeyScript({ KeyScriptStep(GBAKeys::a, 1) }, 1);
    EXPECT_EQ(write, EmulatorCommand(RAMWrite(0x02000000, { 1 })));
    EXPECT_NE(write, EmulatorCommand(RAMWrite(0x02000000, { 2 })));
    // Commands of different kinds are unequal whatever they hold.
    EXPECT_NE(write, script);
}

} // namespace
