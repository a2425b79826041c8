#include "VeskCore/patches/CheckpointImage.hpp"
#include "VeskCore/patches/GameCall.hpp"
#include "VeskCore/patches/ScriptRunner.hpp"
#include "VeskCore/tests/BridgeTestSupport.hpp"
#include "VeskCore/tests/GameRoutineCartridge.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace veskcore::testing {
namespace {

constexpr std::uint32_t runnerScripts = 0x08071000;

// GoogleTest builds a new fixture for each test, so patched routines, scripts and variables do not
// carry over between tests. They do carry over between runs inside one test, and several
// expectations below build on that.
class ScriptRunner : public ::testing::Test {
protected:
    void SetUp() override
    {
        handle = loadedHandle();
        for (const StandIn& standIn : runnerStandIns) {
            for (std::size_t i = 0; i < standIn.code.size(); ++i) {
                handle->core->rawWrite16(handle->core, standIn.address + 2 * static_cast<std::uint32_t>(i),
                    -1, static_cast<std::int16_t>(standIn.code[i]));
            }
        }
    }

    // Writes the script at runnerScripts and runs it from there.
    bool run(const std::vector<std::uint8_t>& script, std::uint32_t gameKind = 0, std::uint16_t outcome = 4)
    {
        return runOnMap(script, 0, 0, gameKind, outcome);
    }

    // Only script.size() bytes are written, so the tail of a longer script from an earlier run
    // stays in place behind a shorter one. A script therefore has to end or fail by itself within
    // its own bytes for its result to mean anything.
    bool runOnMap(const std::vector<std::uint8_t>& script, std::uint8_t mapGroup, std::uint8_t mapNumber,
        std::uint32_t gameKind = 0, std::uint16_t outcome = 4)
    {
        for (std::size_t i = 0; i < script.size(); ++i) {
            handle->core->rawWrite8(handle->core, runnerScripts + static_cast<std::uint32_t>(i), -1,
                static_cast<std::int8_t>(script[i]));
        }
        ScriptContext context { .handle = *handle, .gameKind = gameKind, .script = runnerScripts };
        context.outcome = outcome;
        context.sourceMapGroup = mapGroup;
        context.sourceMapNumber = mapNumber;
        return ns_run(context);
    }

    std::uint16_t variable(std::uint16_t id)
    {
        std::uint16_t value = 0;
        EXPECT_EQ(vesk_core_read_memory(handle.get(), runnerVariables + 2 * (id & 0xFF), &value, 2),
            VESK_RESULT_OK);
        return value;
    }

    Handle handle;
};

// The limit is pinned from both sides: 1,023 no-ops and an end make 1,024 commands and pass, one
// more no-op fails. In the call case the command takes five bytes, so offset 5 holds the end and
// offset 6 the return; calling offset 6 returns to offset 5, where the script ends.
TEST_F(ScriptRunner, EndsOnlyAtAnEndOrAnEmptyReturnWithinItsCommandLimit)
{
    std::vector<std::uint8_t> nops(1023, 0x00);
    nops.push_back(0x02);
    EXPECT_TRUE(run(nops));
    nops.insert(nops.begin(), 0x00);
    EXPECT_FALSE(run(nops)); // the end is command 1,025
    EXPECT_TRUE(run({ 0x03 }));
    EXPECT_FALSE(run({ 0xFF }));
    // A call returns to the command after it; a script calling itself runs out of stack.
    EXPECT_TRUE(run(joined({ { 0x04 }, operand32(runnerScripts + 6), { 0x02, 0x03 } })));
    EXPECT_FALSE(run(joined({ { 0x04 }, operand32(runnerScripts) })));
    // Running off the end of the cartridge.
    EXPECT_FALSE(run(joined({ { 0x05 }, operand32(0x0807FFFF) })));
}

// The cases fix the meaning of each condition: 0 is less, 1 equal, 2 greater, 3 less or equal, 4
// greater or equal and 5 not equal. The left operands 4 to 6 act as plain numbers, not as variable
// ids.
TEST_F(ScriptRunner, AComparisonDecidesAConditionalJump)
{
    struct Case {
        std::uint16_t left;
        std::uint8_t condition;
        bool jumps;
    };
    const Case cases[] = {
        { 5, 4, true },
        { 6, 4, true },
        { 4, 4, false },
        { 4, 3, true },
        { 6, 3, false },
        { 5, 5, false },
        { 6, 5, true },
        { 4, 0, true },
        { 5, 1, true },
        { 6, 2, true },
        { 5, 2, false },
    };
    // The comparison takes bytes 0 to 4 and the jump bytes 5 to 10, which puts the unknown command
    // at 11 and the end at 12. Success thus means that the jump was taken, and failure that it was
    // not.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.left << " condition " << int(c.condition));
        // The jump lands on the end; falling through reaches an unknown command.
        const auto script = joined({ { 0x21 }, operand16(c.left), operand16(5), { 0x06, c.condition },
            operand32(runnerScripts + 12), { 0xFF, 0x02 } });
        EXPECT_EQ(run(script), c.jumps);
    }
    // The jump target is the very next command, so jumping and falling through would both reach
    // the end. The failure can come only from condition 6 being refused.
    EXPECT_FALSE(run(joined({ { 0x06, 6 }, operand32(runnerScripts + 6), { 0x02 } })));
}

TEST_F(ScriptRunner, VariablesAndFlagsGoThroughTheGamesRoutines)
{
    // Variable 0x4001 goes from 9 to 12, is copied to 0x8002 and reduced there by 2 to 10. Special
    // 180 puts the context's outcome, 7, into 0x8004. Flag 0x0123 is then set and checked; a set
    // flag counts as equal, so condition 1 jumps over the unknown command at offset 37.
    const auto script = joined(
        { { 0x16 }, operand16(0x4001), operand16(9), { 0x17 }, operand16(0x4001), operand16(3), { 0x19 },
            operand16(0x8002), operand16(0x4001), { 0x18 }, operand16(0x8002), operand16(2), { 0x26 },
            operand16(0x8004), operand16(180), { 0x29 }, operand16(0x0123), { 0x2B }, operand16(0x0123),
            { 0x06, 1 }, operand32(runnerScripts + 38), { 0xFF, 0x2A }, operand16(0x0124), { 0x02 } });
    // The jump target is a hand-counted offset, so this stops the test if an edit to the script
    // shifts the command it should land on.
    ASSERT_EQ(script.at(38), 0x2A);
    EXPECT_TRUE(run(script, 0, 7));
    EXPECT_EQ(variable(0x4001), 12);
    EXPECT_EQ(variable(0x8002), 10);
    EXPECT_EQ(variable(0x8004), 7);
    std::uint8_t flag = 0;
    ASSERT_EQ(vesk_core_read_memory(handle.get(), runnerFlags + 0x23, &flag, 1), VESK_RESULT_OK);
    EXPECT_EQ(flag, 1);
}

TEST_F(ScriptRunner, CommandsOutsideTheSubsetOrItsRangesFail)
{
    // The refusals depend on the operand or the game kind as well as the command byte: several of
    // these commands succeed with other values in the two runs after the loop.
    const std::pair<const char*, std::vector<std::uint8_t>> refused[] = {
        { "special 143", joined({ { 0x25 }, operand16(143) }) },
        { "Emerald's special on FireRed", joined({ { 0x25 }, operand16(145) }) },
        { "another special into a variable", joined({ { 0x26 }, operand16(0x8004), operand16(181) }) },
        { "writing variable 0x4100", joined({ { 0x16 }, operand16(0x4100), operand16(1) }) },
        { "reading variable 0x8015", joined({ { 0x21 }, operand16(0x8015), operand16(1) }) },
        { "flag 0x3000", joined({ { 0x29 }, operand16(0x3000) }) },
        { "standard script 1", { 0x09, 1 } },
        { "0x0F with 4", joined({ { 0x0F, 4 }, operand32(0) }) },
        { "0xDC on FireRed", { 0xDC, 0 } },
        { "Emerald's drawing elsewhere", joined({ { 0x9C }, operand16(30) }) },
    };
    for (const auto& [name, script] : refused) {
        SCOPED_TRACE(name);
        std::vector<std::uint8_t> ended = script;
        // With an end appended, a command that was wrongly accepted would finish the script
        // successfully, so the failure has to come from the command under test.
        ended.push_back(0x02);
        EXPECT_FALSE(run(ended));
    }
    // The accepted counterparts: special 142 where 143 is refused, standard script 6 where 1 is
    // refused, and 0x0F with 3 where 4 is refused.
    EXPECT_TRUE(run(
        joined({ { 0x25 }, operand16(142), { 0x09, 6, 0x0F, 3 }, operand32(0), { 0x83, 2, 0, 0, 0x02 } })));
    // Game kind 2 accepts the same 0xDC command that kind 0 refuses above.
    EXPECT_TRUE(run({ 0xDC, 0, 0x02 }, 2));
}

TEST_F(ScriptRunner, AGameCallThatDoesNotReturnWithinItsBudgetFails)
{
    // The routine becomes a branch to itself, so a call to it can end only by using up its budget.
    handle->core->rawWrite16(handle->core, 0x0806E568, -1, static_cast<std::int16_t>(0xE7FE)); // b .
    // The write stand-in leaves the variable's offset in r0.
    EXPECT_EQ(nr_call_values(*handle, 0x0806E584, { 3, 77, 0 }, 1000), std::optional<std::uint32_t>(6));
    EXPECT_EQ(variable(3), 77);
    EXPECT_EQ(nr_call_values(*handle, 0x0806E568, { 3, 0, 0 }, 1000), std::nullopt);
}

// FireRed's save blocks and objects: object 3 (local id 4) stands on map 1.93, its template is the sixth
// in save block 1 with flag 0x44; the player is at (10, 20).
class ScriptRunnerObjects : public ScriptRunner {
protected:
    static constexpr std::uint32_t saveBlock1 = 0x02025534;
    static constexpr std::uint32_t saveBlock2 = 0x02024590;
    // Objects are 36 bytes each and templates 24, so slot 3 starts 108 bytes into the object table
    // and the sixth template 120 bytes into the template list.
    static constexpr std::uint32_t object = 0x02036E38 + 36 * 3;
    static constexpr std::uint32_t objectTemplate = saveBlock1 + 0x8E0 + 24 * 5;

    void SetUp() override
    {
        ScriptRunner::SetUp();
        VeskCore* core = handle.get();
        poke<std::uint32_t>(core, 0x03005008, saveBlock1);
        poke<std::uint32_t>(core, 0x0300500C, saveBlock2);
        // All 64 templates first get local id 200, which no script here asks for. Otherwise a
        // lookup could match a template by whatever its id byte happened to hold.
        for (std::uint32_t i = 0; i < 64; ++i) {
            poke<std::uint8_t>(core, saveBlock1 + 0x8E0 + 24 * i, 200);
        }
        poke<std::uint8_t>(core, objectTemplate, 4);
        poke<std::uint16_t>(core, objectTemplate + 20, 0x44);
        // Byte 0 marks the slot as in use, byte 8 is the local id, and bytes 9 and 10 are the map
        // number and then the group. That is the reverse of the order in which runOnMap takes
        // them.
        const std::array<std::uint8_t, 11> head { 1, 0, 0, 0, 0, 0, 0, 0, 4, 93, 1 };
        ASSERT_EQ(vesk_core_write_memory(core, object, head.data(), head.size()), VESK_RESULT_OK);
        poke<std::uint16_t>(core, saveBlock1, 10);
        poke<std::uint16_t>(core, saveBlock1 + 2, 20);
        // A layout in the cartridge's blank padding: all its cells are on the map.
        poke<std::uint32_t>(core, 0x02036DFC, 0x08071800);
    }

    // The value's type sets how many bytes are written, which is why callers spell it out. A
    // failed ASSERT leaves only this function; the calling test carries on with the failure
    // recorded.
    template <typename Value> static void poke(VeskCore* core, std::uint32_t address, Value value)
    {
        ASSERT_EQ(vesk_core_write_memory(core, address, &value, sizeof value), VESK_RESULT_OK);
    }

    // ASSERT needs a function that returns void, so a failed read is recorded with EXPECT and the
    // zeroed value is returned.
    template <typename Value> Value peek(std::uint32_t address)
    {
        Value value {};
        EXPECT_EQ(vesk_core_read_memory(handle.get(), address, &value, sizeof value), VESK_RESULT_OK);
        return value;
    }
};

TEST_F(ScriptRunnerObjects, RemovingAnObjectSetsItsTemplatesFlagAndAMissingOneIsLeftAlone)
{
    EXPECT_TRUE(runOnMap(joined({ { 0x53 }, operand16(4), { 0x02 } }), 1, 93));
    EXPECT_EQ(peek<std::uint8_t>(object), 0);
    EXPECT_EQ(peek<std::uint8_t>(runnerFlags + 0x44), 1);

    // Loading a new handle brings back the object and clears the flag, so the next checks do not
    // see what the removal above did.
    SetUp();
    // Removing an object that is not there counts as success and changes nothing. Object 4 stands
    // on map 1.93, so asking for it from map 1.94 is the same case.
    EXPECT_TRUE(runOnMap(joined({ { 0x53 }, operand16(9), { 0x02 } }), 1, 93));
    EXPECT_TRUE(runOnMap(joined({ { 0x53 }, operand16(4), { 0x02 } }), 1, 94)); // another map's object
    EXPECT_EQ(peek<std::uint8_t>(object), 1);

    // The object is still there but no template carries its id any more. The command fails with
    // the object in use and the flag clear, so a missing template must be noticed before anything
    // is written.
    poke<std::uint8_t>(handle.get(), objectTemplate, 5);
    EXPECT_FALSE(runOnMap(joined({ { 0x53 }, operand16(4), { 0x02 } }), 1, 93));
    EXPECT_EQ(peek<std::uint8_t>(object), 1);
    EXPECT_EQ(peek<std::uint8_t>(runnerFlags + 0x44), 0);
}

TEST_F(ScriptRunnerObjects, AddingAnObjectCallsTheGameWithItsTemplateAndNeedsAnObjectSlot)
{
    VeskCore* core = handle.get();
    // Replaces the game's routine with two instructions, one that loads the result into r0 and a
    // return. The result sits in the low eight bits of the first instruction, so it must not
    // exceed 255.
    const auto addReturning = [&](std::uint16_t result) {
        core->core->rawWrite16(
            core->core, 0x0805E080, -1, static_cast<std::int16_t>(0x2000 | result)); // movs r0
        core->core->rawWrite16(core->core, 0x0805E082, -1, static_cast<std::int16_t>(0x4770));
        return runOnMap(joined({ { 0x55 }, operand16(4), { 0x02 } }), 1, 93);
    };
    // Pins the boundary of the accepted results: 16 passes and 17 fails the script.
    EXPECT_TRUE(addReturning(16));
    EXPECT_FALSE(addReturning(17));
    EXPECT_FALSE(runOnMap(joined({ { 0x55 }, operand16(9), { 0x02 } }), 1, 93)); // no template
    poke<std::uint8_t>(core, objectTemplate + 2, 1);
    EXPECT_FALSE(addReturning(3));
}

TEST_F(ScriptRunnerObjects, AMovementTurnsAndStepsAnObjectThroughTheGamesTurnRoutine)
{
    VeskCore* core = handle.get();
    // The turn stand-in keeps the direction in the object's byte 24.
    core->core->rawWrite16(core->core, 0x0805FBDC, -1, static_cast<std::int16_t>(0x7601));
    core->core->rawWrite16(core->core, 0x0805FBDE, -1, static_cast<std::int16_t>(0x4770));
    // The object starts at (5, 5) and the player, in slot 0, at (8, 5). Both places matter to the
    // directions expected below.
    poke<std::uint16_t>(core, object + 16, 5);
    poke<std::uint16_t>(core, object + 18, 5);
    const std::array<std::uint8_t, 3> player { 1, 0, 1 };
    ASSERT_EQ(vesk_core_write_memory(core, 0x02036E38, player.data(), player.size()), VESK_RESULT_OK);
    poke<std::uint16_t>(core, 0x02036E38 + 16, 8);
    poke<std::uint16_t>(core, 0x02036E38 + 18, 5);
    // The movement list lies 0x100 bytes after the eight-byte script, so writing one does not
    // overwrite the other.
    const std::uint32_t movement = runnerScripts + 0x100;
    // Appends the closing 0xFE and runs the list on the same core as before, so each call starts
    // from the position and direction the previous one left.
    const auto moveWith = [&](std::vector<std::uint8_t> steps) {
        steps.push_back(0xFE);
        for (std::size_t i = 0; i < steps.size(); ++i) {
            core->core->rawWrite8(
                core->core, movement + static_cast<std::uint32_t>(i), -1, static_cast<std::int8_t>(steps[i]));
        }
        return runOnMap(joined({ { 0x4F }, operand16(4), operand32(movement), { 0x02 } }), 1, 93);
    };

    // Step 17 takes the object up from (5, 5) to (5, 4), and a later step leaves it in direction
    // 1. The coordinate pairs at bytes 16 and 20 must agree afterwards.
    EXPECT_TRUE(moveWith({ 17, 45, 0x60 }));
    EXPECT_EQ(peek<std::uint8_t>(object + 24), 1);
    EXPECT_EQ(peek<std::uint16_t>(object + 16), 5);
    EXPECT_EQ(peek<std::uint16_t>(object + 18), 4);
    EXPECT_EQ(peek<std::uint16_t>(object + 20), 5);
    EXPECT_EQ(peek<std::uint16_t>(object + 22), 4);
    EXPECT_EQ(peek<std::uint8_t>(object), 0x09);
    EXPECT_EQ(peek<std::uint8_t>(object + 1), 0x20);

    // The object is now at (5, 4) and the player at (8, 5), three cells across and one down. Step
    // 74 gives direction 4, along the larger distance.
    EXPECT_TRUE(moveWith({ 74 }));
    EXPECT_EQ(peek<std::uint8_t>(object + 24), 4);
    EXPECT_TRUE(moveWith({ 2 }));
    EXPECT_EQ(peek<std::uint8_t>(object + 24), 3);
    EXPECT_FALSE(moveWith({ 0x20 }));
    EXPECT_FALSE(moveWith(std::vector<std::uint8_t>(16, 0)));
}

TEST_F(ScriptRunnerObjects, ThePlayersStepUpRebuildsTheSavedViewFromTheImagesMapWindow)
{
    VeskCore* core = handle.get();
    core->core->rawWrite16(core->core, 0x0805FBDC, -1, static_cast<std::int16_t>(0x7601));
    core->core->rawWrite16(core->core, 0x0805FBDE, -1, static_cast<std::int16_t>(0x4770));
    const std::array<std::uint8_t, 3> player { 1, 0, 1 };
    ASSERT_EQ(vesk_core_write_memory(core, 0x02036E38, player.data(), player.size()), VESK_RESULT_OK);
    // The player's object coordinates are the saved position plus 7 on both axes: (10, 20) becomes
    // (17, 27). A step has to change both places by the same amount.
    poke<std::uint16_t>(core, 0x02036E38 + 16, 17);
    poke<std::uint16_t>(core, 0x02036E38 + 18, 27);
    const std::uint32_t movement = runnerScripts + 0x100;
    core->core->rawWrite8(core->core, movement, -1, 17);
    core->core->rawWrite8(core->core, movement + 1, -1, static_cast<std::int8_t>(0xFE));
    // The window of 16 rows of 17 cells from (9, 18): each cell holds its own index.
    std::vector<std::uint8_t> image(checkpointImageSize);
    // The 272 cells take 544 bytes and end at 191480, exactly where the window's origin is stored.
    // With the index as the value, a copied cell shows which row and column it came from.
    for (std::uint16_t cell = 0; cell < 16 * 17; ++cell) {
        std::memcpy(image.data() + 190936 + 2 * cell, &cell, 2);
    }
    image[191480] = 9;
    image[191482] = 18;
    std::memcpy(image.data() + 191484, "VEW1", 4);
    ScriptContext context { .handle = *core, .gameKind = 0, .sourceScript = 0x081634DA };
    context.sourceMapGroup = 1;
    context.sourceMapNumber = 93;

    // The refused call leaves the position alone: the single step that succeeds next still ends at
    // row 19, one above the starting row 20.
    EXPECT_FALSE(ns_movement(context, 255, movement)); // no image
    context.image = image.data();
    ASSERT_TRUE(ns_movement(context, 255, movement));
    EXPECT_EQ(peek<std::uint16_t>(saveBlock1), 10);
    EXPECT_EQ(peek<std::uint16_t>(saveBlock1 + 2), 19);
    EXPECT_EQ(peek<std::uint16_t>(0x02036E38 + 16), 17);
    EXPECT_EQ(peek<std::uint16_t>(0x02036E38 + 18), 26);
    EXPECT_EQ(peek<std::uint16_t>(0x02036E38 + 22), 26);
    EXPECT_EQ(peek<std::uint8_t>(0x02036E38), 0x09);
    EXPECT_EQ(peek<std::uint8_t>(0x02036E38 + 24), 2);
    // The view is 15 columns by 14 rows, and its four corners are checked. It starts at (10, 19),
    // one column and one row inside the window at (9, 18), so its first cell is 17 + 1 = 18 and
    // its last 14 * 17 + 15 = 253.
    for (std::uint32_t row : { 0U, 13U }) {
        for (std::uint32_t column : { 0U, 14U }) {
            EXPECT_EQ(peek<std::uint16_t>(saveBlock2 + 0x898 + 2 * (15 * row + column)),
                (1 + row) * 17 + 1 + column);
        }
    }
    // Now one step up the player is outside the window's allowed rows.
    poke<std::uint16_t>(core, saveBlock1 + 2, 18);
    // A step up from row 18 would start the view at row 17, above the window's first row, so there
    // is no data to fill it from.
    poke<std::uint16_t>(core, 0x02036E38 + 18, 25);
    EXPECT_FALSE(ns_movement(context, 255, movement));
}

TEST_F(ScriptRunnerObjects, OnlyFireRedsLostelleWarpIsMade)
{
    VeskCore* core = handle.get();
    core->core->rawWrite16(core->core, 0x0804C1AC, -1, static_cast<std::int16_t>(0x4770));
    const std::array<std::uint8_t, 7> lostelle { 33, 0, 0xFF, 6, 0, 6, 0 };
    ScriptContext context { .handle = *core, .gameKind = 0, .sourceScript = 0x08163CC8 };
    context.sourceMapGroup = 1;
    context.sourceMapNumber = 109;
    std::array<std::uint8_t, 7> another = lostelle;
    // One changed byte is enough for a refusal. This case runs before the accepted one because it
    // expects the destination to be still zero.
    another[3] = 7;
    EXPECT_FALSE(ns_lostelle_warp(context, another));
    EXPECT_EQ(peek<std::uint8_t>(saveBlock1 + 12), 0);
    EXPECT_TRUE(ns_lostelle_warp(context, lostelle));
    // The seven bytes become eight in memory: 33, 0, 0xFF, a zero byte of padding, then 6 and 6 as
    // halfwords. Read as one little-endian number they give this constant.
    EXPECT_EQ(peek<std::uint64_t>(saveBlock1 + 12), 0x0006000600FF0021u);
    // The same bytes and script are refused once the source map is 1.110 instead of 1.109.
    context.sourceMapNumber = 110;
    EXPECT_FALSE(ns_lostelle_warp(context, lostelle));
}

TEST_F(ScriptRunnerObjects, AMetatileChangesOnlyInsideTheSavedViewAroundThePlayer)
{
    // The view begins seven cells left of and above the player at (10, 20), at (3, 13). Cell (12,
    // 19) is therefore column 9 of row 6, with 15 cells to a row.
    const std::uint32_t cell = saveBlock2 + 0x898 + 2 * (9 + 15 * 6); // (12, 19)
    poke<std::uint16_t>(handle.get(), cell, 0xA123);
    EXPECT_TRUE(
        run(joined({ { 0xA2 }, operand16(12), operand16(19), operand16(0x155), operand16(1), { 0x02 } })));
    // The top four bits of the old cell survive, 0x155 fills the low ten, and the last operand of
    // 1 sets both bits between them: 0xA000 + 0x0C00 + 0x0155. With 0 those two bits are cleared,
    // as the next run shows.
    EXPECT_EQ(peek<std::uint16_t>(cell), 0xAD55);
    EXPECT_TRUE(
        run(joined({ { 0xA2 }, operand16(12), operand16(19), operand16(0x3FF), operand16(0), { 0x02 } })));
    EXPECT_EQ(peek<std::uint16_t>(cell), 0xA3FF);

    std::array<std::uint8_t, 420> before {};
    ASSERT_EQ(vesk_core_read_memory(handle.get(), saveBlock2 + 0x898, before.data(), before.size()),
        VESK_RESULT_OK);
    // The view covers columns 3 to 17 and rows 13 to 26, and each point lies one cell beyond one
    // of its edges. The command succeeds there but must leave all 420 bytes as they were.
    for (const auto& [x, y] :
        { std::pair { 18, 20 }, std::pair { 2, 20 }, std::pair { 10, 27 }, std::pair { 10, 12 } }) {
        SCOPED_TRACE(::testing::Message() << x << ", " << y);
        EXPECT_TRUE(run(joined({ { 0xA2 }, operand16(static_cast<std::uint16_t>(x)),
            operand16(static_cast<std::uint16_t>(y)), operand16(1), operand16(0), { 0x02 } })));
    }
    std::array<std::uint8_t, 420> after {};
    ASSERT_EQ(
        vesk_core_read_memory(handle.get(), saveBlock2 + 0x898, after.data(), after.size()), VESK_RESULT_OK);
    EXPECT_EQ(after, before);
    // 1024 does not fit in the ten bits of a cell, and the last operand may be 0 or 1 but not 2.
    // Both fail, although the cell itself is inside the view.
    EXPECT_FALSE(
        run(joined({ { 0xA2 }, operand16(12), operand16(19), operand16(1024), operand16(0), { 0x02 } })));
    EXPECT_FALSE(
        run(joined({ { 0xA2 }, operand16(12), operand16(19), operand16(1), operand16(2), { 0x02 } })));
}

// The test cartridge with map 1.93 and its map scripts (resumeCartridge).
class StaticResume : public ::testing::Test {
protected:
    static constexpr std::uint32_t encounterScript = resumeEncounterScript;
    static constexpr std::uint32_t afterReturn = resumeAfterReturn;

    // Fills in just the fields that the resume tests depend on and leaves the rest zero: the
    // event, the encounter script, map 1.93, the outcome, one saved return address and one saved
    // script variable.
    static std::vector<std::uint8_t> imageOf(std::uint32_t eventKind, std::uint8_t outcome)
    {
        std::vector<std::uint8_t> image(checkpointImageSize);
        image[checkpointEventKind] = static_cast<std::uint8_t>(eventKind);
        std::memcpy(image.data() + 52, &encounterScript, 4);
        image[59] = 1;
        image[60] = 93;
        image[63] = outcome;
        image[190764] = 1; // depth
        std::memcpy(image.data() + 190764 + 12, &afterReturn, 4);
        image[190880 + 2 * 0x10] = 0x5A; // variable 0x8010 of the saved script variables
        return image;
    }

    std::uint16_t variable(VeskCore* core, std::uint16_t id)
    {
        std::uint16_t value = 0;
        EXPECT_EQ(vesk_core_read_memory(core, runnerVariables + 2 * (id & 0xFF), &value, 2), VESK_RESULT_OK);
        return value;
    }
};

TEST_F(StaticResume, RunsTheMapsTypeFiveScriptThenResumesTheEncounterWithItsOutcome)
{
    static const std::vector<std::uint8_t> rom
        = resumeCartridge(joined({ { 0x16 }, operand16(0x4002), operand16(0x42), { 0x02 } }));
    // Each row pairs an event kind and outcome with the value expected in variable 0x8004. A catch
    // gives 7; for kind 1 an outcome of 0 becomes 4, while 3 is passed on unchanged.
    const std::pair<std::uint32_t, std::uint8_t> events[][2] = {
        { { VESK_NUZLOCKE_CAUGHT, 1 }, { 7, 0 } },
        { { 1, 0 }, { 4, 0 } },
        { { 1, 3 }, { 3, 0 } },
    };
    for (const auto& [event, expected] : events) {
        SCOPED_TRACE(event.first);
        Handle handle = loadedHandle(rom);
        const std::vector<std::uint8_t> image = imageOf(event.first, event.second);
        ASSERT_TRUE(nr_static_resume(*handle, image.data()));
        EXPECT_EQ(variable(handle.get(), 0x4002), 0x42);
        EXPECT_EQ(variable(handle.get(), 0x8004), expected.first);
        EXPECT_EQ(variable(handle.get(), 0x4003), 3);
        std::uint32_t headerNow = 0;
        ASSERT_EQ(vesk_core_read_memory(handle.get(), 0x02036DFC + 8, &headerNow, 4), VESK_RESULT_OK);
        EXPECT_EQ(headerNow, 0x08300500u);
        std::uint8_t saved = 0;
        // Variable 0x8010 is entry 0x10 of the saved halfwords, so the 0x5A placed in the image
        // must come back 0x20 bytes into the game's own table.
        ASSERT_EQ(vesk_core_read_memory(handle.get(), 0x020370B8 + 0x20, &saved, 1), VESK_RESULT_OK);
        EXPECT_EQ(saved, 0x5A);
    }
}

TEST_F(StaticResume, ItemsAreGivenThroughTheGameAndTheirResultsKept)
{
    static const std::vector<std::uint8_t> rom = resumeCartridge({ 0x02 });
    Handle handle = loadedHandle(rom);
    mCore* core = handle->core;
    // The give-item stand-in answers 1, the command-0x45 one 0.
    core->rawWrite16(core, 0x0809A084, -1, static_cast<std::int16_t>(0x2001));
    core->rawWrite16(core, 0x0809A086, -1, static_cast<std::int16_t>(0x4770));
    core->rawWrite16(core, 0x0809A1D8, -1, static_cast<std::int16_t>(0x2000));
    core->rawWrite16(core, 0x0809A1DA, -1, static_cast<std::int16_t>(0x4770));
    // Puts item 5 and the quantity into 0x8000 and 0x8001, then gives them either through standard
    // script 0 or through command 0x45 with both variables as operands.
    const auto runItems = [&](std::uint16_t quantity, std::uint8_t command) {
        const auto script = joined(
            { { 0x16 }, operand16(0x8000), operand16(5), { 0x16 }, operand16(0x8001), operand16(quantity),
                command == 0x09 ? std::vector<std::uint8_t> { 0x09, 0 }
                                : joined({ { 0x45 }, operand16(0x8000), operand16(0x8001) }),
                { 0x02 } });
        for (std::size_t i = 0; i < script.size(); ++i) {
            core->rawWrite8(
                core, 0x08300800 + static_cast<std::uint32_t>(i), -1, static_cast<std::int8_t>(script[i]));
        }
        ScriptContext context { .handle = *handle, .gameKind = 0, .script = 0x08300800 };
        return ns_run(context);
    };
    ASSERT_TRUE(runItems(999, 0x09));
    EXPECT_EQ(variable(handle.get(), 0x8007), 1);
    EXPECT_EQ(variable(handle.get(), 0x800D), 1);
    ASSERT_TRUE(runItems(255, 0x45));
    // The previous run left 1 here, so a 0 shows that the second routine's answer was stored over
    // it.
    EXPECT_EQ(variable(handle.get(), 0x800D), 0);
    // The limits depend on the command: 999 passes and 1000 fails through the standard script, 255
    // passes and 256 fails through 0x45.
    EXPECT_FALSE(runItems(1000, 0x09));
    EXPECT_FALSE(runItems(256, 0x45));
}

TEST_F(StaticResume, AMapScriptOutsideTheSubsetOrAMissingMapFailsTheResume)
{
    static const std::vector<std::uint8_t> rom = resumeCartridge({ 0x25, 0x01, 0x00, 0x02 });
    Handle handle = loadedHandle(rom);
    std::vector<std::uint8_t> image = imageOf(VESK_NUZLOCKE_CAUGHT, 0);
    EXPECT_FALSE(nr_static_resume(*handle, image.data()));
    // The refused special stops the resume before the outcome reaches variable 0x8004, which still
    // holds its initial zero.
    EXPECT_EQ(variable(handle.get(), 0x8004), 0);

    image[60] = 94; // no such map
    EXPECT_FALSE(nr_static_resume(*handle, image.data()));
}

} // namespace
} // namespace veskcore::testing
