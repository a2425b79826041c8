/*
 * Feeds GameShinyEncounterSession a FireRed game frame by frame and checks which frames yield an
 * encounter. Frames writes the battle flag, main callback, outcome, battle type and opponent into
 * simulated memory, then hands the session a snapshot under a rising sequence number. A report
 * needs an overworld frame first, then a battle with a shiny opponent; a second report, marked
 * caught, comes when that battle is left after a catch. The session carries state between frames,
 * so the order of calls is much of what the tests vary. The last tests cover the encounter's JSON
 * form and an image that gets no session.
 */
#include "PrylFeatures/trade/GameShinyEncounterSession.hpp"
#include "TradeGameFixture.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace prylfeatures::tradetest {
namespace {

// These addresses are fixed for FireRed, unlike those taken from the profile, so Frames fits that
// game alone.
constexpr std::uint32_t battleOutcome = 0x02023E8A;
constexpr std::uint32_t battleType = 0x02022B4C;
constexpr std::uint32_t firstOpponent = 0x0202402C;
constexpr std::uint32_t wildBattle = 0x00000004;
constexpr std::uint32_t trainerBattle = 0x00000008;

// Species s has national number s up to 386 and none above.
std::vector<int> nationalNumbers()
{
    // A 0 means no national number, which makes the session pass over the species: 400 maps to 0
    // here, as does species 0 itself.
    std::vector<int> national(GameShinyEncounterSession::speciesEntries);
    for (std::size_t species = 0; species < national.size(); ++species)
        national[species] = species <= 386 ? static_cast<int>(species) : 0;
    return national;
}

pryltrade::fixtures::MonFields opponent(
    std::uint32_t personality, std::uint32_t otId, std::uint16_t species = 25)
{
    pryltrade::fixtures::MonFields fields;
    fields.personality = personality;
    fields.otId = otId;
    fields.species = species;
    return fields;
}

// x = 0: the personality's halves cancel the trainer's.
const auto shiny = opponent(0xABCD1234, 0xABCD1234);

// FireRed's memory frame by frame, as the shiny session is fed it.
struct Frames {
    // The game must stay declared before the session, whose initializer reads its profile; members
    // are initialized in declaration order.
    TradeGame game { GameProfile::fireRed() };
    GameShinyEncounterSession session { game.profile, nationalNumbers() };
    std::uint64_t sequence = 100;

    // A step of 1 makes this the frame right after the last one. A step of 2 leaves out a sequence
    // number, which makes the session drop the battle it was following.
    std::optional<GameShinyEncounter> next(std::uint64_t step = 1)
    {
        sequence += step;
        return session.observe({ TradeGame::generation, sequence, static_cast<std::uint32_t>(sequence),
            game.memory.snapshot(), true });
    }
    // An overworld frame: no battle flag, the overworld's callback, and the last battle's outcome
    // cleared. It is what makes the next battle eligible for a report.
    std::optional<GameShinyEncounter> field()
    {
        game.memory.byte(game.profile.main.inBattleByte, 0);
        game.memory.word(game.profile.main.callback2(), game.profile.main.overworldCB2);
        game.memory.byte(battleOutcome, 0);
        return next();
    }
    // Writes a whole battle frame, the opponent's record included, so a test can change outcome,
    // type or opponent from one frame to the next without setting up the rest.
    std::optional<GameShinyEncounter> battle(const pryltrade::fixtures::MonFields& foe,
        std::uint8_t outcome = 0, std::uint32_t type = wildBattle, std::uint64_t step = 1)
    {
        game.memory.byte(game.profile.main.inBattleByte, 0x02);
        game.memory.word(game.profile.main.callback2(), 0x08011101);
        game.memory.byte(battleOutcome, outcome);
        game.memory.word(battleType, type);
        const auto record = recordFor(game.profile, foe);
        game.memory.bytes(firstOpponent, { record.bytes().begin(), record.bytes().end() });
        return next(step);
    }
    // The frame between battle and overworld: the battle flag is down, but the callback is not the
    // overworld's yet. The opponent and battle type of the last battle frame stay in memory.
    std::optional<GameShinyEncounter> leave(std::uint8_t outcome)
    {
        game.memory.byte(game.profile.main.inBattleByte, 0);
        game.memory.word(game.profile.main.callback2(), 0x08011101);
        game.memory.byte(battleOutcome, outcome);
        return next();
    }
};

TEST(GameShinyEncounterSession, ReportsAShinyWildOpponentWhenItAppearsAndWhenItIsCaught)
{
    Frames frames;
    EXPECT_FALSE(frames.field());
    const auto met = frames.battle(shiny);
    ASSERT_TRUE(met);
    const auto record = recordFor(frames.game.profile, shiny);
    // The encounter carries the first 80 bytes of the opponent's record, the part a storage box
    // keeps, and not the battle values behind them.
    const GameShinyEncounter expected { GameProfile::fireRed().sha1, TradeGame::lineage, 0xABCD1234,
        0xABCD1234, 25, false,
        std::vector<std::uint8_t>(record.bytes().begin(), record.bytes().begin() + 80) };
    EXPECT_EQ(*met, expected);
    EXPECT_FALSE(frames.battle(shiny)) << "yielded once per battle";
    // Outcome 7 is a catch, but it brings no report while the battle still runs. The next frame
    // reads outcome 0 again, so the caught report has to rest on what the session remembered here.
    EXPECT_FALSE(frames.battle(shiny, 7));
    const auto caught = frames.leave(0);
    ASSERT_TRUE(caught);
    auto caughtExpected = expected;
    caughtExpected.caught = true;
    EXPECT_EQ(*caught, caughtExpected);
}

TEST(GameShinyEncounterSession, OnlyAnEligibleBattleEndingInACatchIsReportedTwice)
{
    using Step = std::function<std::optional<GameShinyEncounter>(Frames&)>;
    struct Case {
        const char* what;
        std::vector<Step> steps;
        // Which steps yield a record, and whether it is the caught one.
        std::vector<std::optional<bool>> yields;
    };
    const Step field = [](Frames& f) { return f.field(); };
    const Step meet = [](Frames& f) { return f.battle(shiny); };
    // This writes the same memory as `meet`; the two names tell a battle's first frame from a
    // later one, which yields nothing more.
    const Step fight = [](Frames& f) { return f.battle(shiny, 0); };
    const Step catchIt = [](Frames& f) { return f.battle(shiny, 7); };
    const Step flee = [](Frames& f) { return f.battle(shiny, 4); };
    const Step leaveCaught = [](Frames& f) { return f.leave(7); };
    const Step leave = [](Frames& f) { return f.leave(0); };
    const Step trainer = [](Frames& f) { return f.battle(shiny, 0, trainerBattle); };
    const Step skipped = [](Frames& f) { return f.battle(shiny, 0, wildBattle, 2); };
    const std::optional<bool> none;
    // When the session loses track mid-battle, through a trainer bit or a skipped frame, the later
    // catch goes unreported even though the first report was already made. A catch counts whether
    // outcome 7 shows in a battle frame or first in the frame that leaves the battle.
    const std::vector<Case> cases {
        { "caught in battle", { field, meet, catchIt, leave }, { none, false, none, true } },
        { "caught as the battle ends", { field, meet, fight, leaveCaught }, { none, false, none, true } },
        { "fled", { field, meet, flee, leave }, { none, false, none, none } },
        { "no overworld before the battle", { meet, catchIt, leave }, { none, none, none } },
        { "a second battle without the overworld between", { field, meet, leave, meet, catchIt, leave },
            { none, false, none, none, none, none } },
        { "a trainer battle", { field, trainer, leaveCaught }, { none, none, none } },
        { "a trainer bit appearing mid-battle", { field, meet, trainer, catchIt, leave },
            { none, false, none, none, none } },
        { "a skipped frame", { field, meet, skipped, catchIt, leave }, { none, false, none, none, none } },
        { "a skipped frame before the opponent appears", { field, skipped, catchIt, leave },
            { none, none, none, none } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Frames frames;
        // `yields` is indexed by step without a check, so a case needs an entry for each of its
        // steps.
        for (std::size_t step = 0; step < c.steps.size(); ++step) {
            const auto result = c.steps[step](frames);
            EXPECT_EQ(result.has_value(), c.yields[step].has_value()) << "step " << step;
            // The flag is compared when both sides hold a value; a missing or unwanted report has
            // already failed above.
            if (result && c.yields[step])
                EXPECT_EQ(result->caught, *c.yields[step]) << "step " << step;
        }
    }
}

TEST(GameShinyEncounterSession, ReportsOnlyShinyOpponentsOfKnownSpecies)
{
    struct Case {
        const char* what;
        pryltrade::fixtures::MonFields foe;
        bool reported;
    };
    // The shiny value XORs both halves of the personality with both halves of the trainer ID and
    // must be below 8. 0x00070000 with trainer 0 gives 7, which is reported; 0x1234ABCD with
    // 0x00C0FFEE gives 0x46D7, which is not. The species rows have a value of 0, so the species
    // alone decides them.
    const std::vector<Case> cases {
        { "all zero", opponent(0, 0), true },
        { "shiny value 7", opponent(7, 0), true },
        { "shiny value 8", opponent(8, 0), false },
        { "high halves only", opponent(0x00070000, 0), true },
        { "an ordinary opponent", opponent(0x1234ABCD, 0x00C0FFEE), false },
        { "species 0", opponent(0, 0, 0), false },
        { "species 386", opponent(0, 0, 386), true },
        { "species without a national number", opponent(0, 0, 400), false },
        { "species 412", opponent(0, 0, 412), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Frames frames;
        // Without this overworld frame no opponent would be reported, and the rows expecting false
        // would pass for the wrong reason.
        frames.field();
        EXPECT_EQ(frames.battle(c.foe).has_value(), c.reported);
    }
}

TEST(GameShinyEncounterSession, ASaveBlockOutsideItsWindowClearsTheState)
{
    struct Case {
        std::uint32_t shift;
        bool kept;
    };
    // A shift of 124 is still inside the window and 128 is past it; 2 lies inside but is not a
    // multiple of 4.
    for (const auto& c : { Case { 0, true }, Case { 124, true }, Case { 128, false }, Case { 2, false } }) {
        SCOPED_TRACE(c.shift);
        Frames moved;
        moved.field();
        const auto block2 = moved.game.profile.saveBlocks.block2.block() + c.shift;
        // The block moves by its pointer, and the trainer ID has to be written again at the new
        // place, since it is found relative to the block.
        moved.game.memory.word(*moved.game.profile.saveBlocks.block2.pointer(), block2);
        moved.game.memory.bytes(block2 + moved.game.profile.saveBlocks.trainerId, { 0x12, 0xAB, 0x00, 0x7F });
        // A second overworld frame shows the session the moved block before the battle, so a kept
        // case has an eligible battle to report.
        moved.field();
        EXPECT_EQ(moved.battle(shiny).has_value(), c.kept);
    }
}

TEST(GameShinyEncounterSession, AnotherTrainerRestartsTheState)
{
    Frames frames;
    frames.field();
    // The ID changes after the overworld frame, so the battle begins under another trainer than
    // the one seen there. The restart costs this battle its report; the next overworld frame makes
    // the second battle eligible.
    frames.game.memory.bytes(frames.game.block2 + frames.game.profile.saveBlocks.trainerId, { 1, 2, 3, 4 });
    EXPECT_FALSE(frames.battle(shiny));
    frames.leave(0);
    frames.field();
    const auto met = frames.battle(shiny);
    ASSERT_TRUE(met);
    // The lineage is the four ID bytes as hex in memory order, not the little-endian number they
    // form, which would read 04030201.
    EXPECT_EQ(met->lineage, "01020304");
}

TEST(GameShinyEncounterSession, CodesItsRecordWithNamedKeysInOrder)
{
    const GameShinyEncounter encounter { "ab", "12ab007f", 7, 9, 25, true, { 1, 2, 255 } };
    // ordered_json keeps keys in the order they were inserted, so the dump shows the encoder's
    // order; the plain json type would sort them. The bytes 1, 2, 255 are 0x0102FF, whose 6-bit
    // groups 0, 16, 11 and 63 are A, Q, L and / in Base64.
    const nlohmann::ordered_json json = encounter;
    EXPECT_EQ(json.dump(),
        R"({"rom":"ab","lineage":"12ab007f","personality":7,"originalTrainer":9,)"
        R"("nationalSpecies":25,"caught":true,"pokemon":"AQL/"})");
    EXPECT_EQ(json.get<GameShinyEncounter>(), encounter);
}

TEST(GameShinyEncounterSession, DecodesKeysInAnyOrderAndRefusesBytesThatAreNotBase64)
{
    // The keys come in the reverse of the written order, so a decoder that went by position would
    // fail.
    const auto decoded
        = nlohmann::ordered_json::parse(R"({"pokemon":"AQL/","caught":false,"nationalSpecies":1,
        "originalTrainer":0,"personality":4294967295,"lineage":"00000000","rom":"cd"})")
              .get<GameShinyEncounter>();
    EXPECT_EQ(decoded, (GameShinyEncounter { "cd", "00000000", 0xFFFFFFFF, 0, 1, false, { 1, 2, 255 } }));
    // The star is not in the Base64 alphabet, yet the value is a proper JSON string, so the
    // type_error has to come from decoding the bytes.
    EXPECT_THROW(nlohmann::ordered_json::parse(R"({"rom":"ab","lineage":"12ab007f","personality":7,
        "originalTrainer":9,"nationalSpecies":25,"caught":true,"pokemon":"*"})")
                     .get<GameShinyEncounter>(),
        nlohmann::ordered_json::type_error);
}

TEST(GameShinyEncounterSession, NoSessionForAnUnknownImage)
{
    // Both ways to get a session answer an unknown image with an empty result; waitFor runs the
    // coroutine to its end.
    EXPECT_FALSE(GameShinyEncounterSession::make(std::vector<std::uint8_t>(0x1000, 0)));
    EXPECT_FALSE(QCoro::waitFor(GameShinyEncounterSession::prepare(std::vector<std::uint8_t>(0x1000, 0))));
}

} // namespace
} // namespace prylfeatures::tradetest
