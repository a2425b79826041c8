/*
 * Runs a reading session on a small cartridge image built in memory and feeds it frames of made-up
 * game memory. Helpers build the image and the printing message, and tests compare the returned
 * observation or the text match. A session remembers the last frame it took, the page awaiting
 * acknowledgement and the names it was taught, so the order of calls within a test matters. Each
 * test therefore makes its own session. The last test reaches the same matching through the
 * corrector that wraps a session.
 */
#include "PrylFeatures/tests/TextCartridge.hpp"
#include "PrylFeatures/text/GameReadingSession.hpp"
#include "PrylFeatures/text/GameReadingSessionCorrector.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

namespace prylfeatures {
namespace {

const GameTextLayout& fireRedLayout()
{
    return GameTextReader::layouts().at("BPRE");
}

// A FireRed cartridge whose header says it is a Pokémon cartridge when `pokemonHeader`, with map names.
TextCartridge readingCartridge(bool pokemonHeader = false)
{
    auto cartridge = TextCartridge("BPRE", 0);
    cartridge.withNames("BPRE");
    cartridge.mapNames(*fireRedLayout().mapNames, 0x08300000, 109);
    // This one byte moves the classification from "unsupported" to "unverified hack on FireRed".
    // The game code, and with it the layout, stays the same either way.
    if (pokemonHeader)
        cartridge.bytes[0xB2] = 0x96;
    return cartridge;
}

// The result is null when no session can be made for the game code, so tests check it with
// ASSERT_TRUE before going on.
std::shared_ptr<GameReadingSession> readingSession(const TextCartridge& cartridge = readingCartridge())
{
    return GameReadingSession::build(prylcore::CartridgeImage(cartridge.bytes), "Cartridge", {});
}

// Game memory printing the two pages of a message, the print position past the start of `page`.
TextMemory printing(int page)
{
    TextMemory memory;
    // encode() adds no end byte, which is why the page break 0xFB can be appended straight after
    // the text.
    auto bytes = GameTextReader::encode("OAK: HELLO THERE!").value();
    bytes.push_back(0xFB);
    const auto second = cartridgeText("WELCOME!");
    bytes.insert(bytes.end(), second.begin(), second.end());
    const auto& layout = fireRedLayout();
    // Byte 27 of a printer's record says that it is printing. This fills in printer 0, the first
    // record of the table.
    memory.put(layout.stringVar4, bytes).put(*layout.textPrinters + 27, { 1 });
    // The first word of a printer's record is its print position. The first page takes 17 bytes
    // and its break one more, so the second page starts at 18. The reader reports a page after the
    // first once printing is past its start, hence 19.
    memory.putWord(*layout.textPrinters, layout.stringVar4 + (page == 0 ? 0 : 19));
    return memory;
}

// A refused frame and a frame without a new page both come out as nullopt. Tests that must tell
// them apart look at the observation itself.
std::optional<int> pageIndex(const std::optional<ReadingObservation>& observation)
{
    return observation && observation->page ? std::optional(observation->page->pageIndex) : std::nullopt;
}

TEST(GameReadingSession, DescribesTheCartridgeItReads)
{
    const auto unsupported = readingSession();
    ASSERT_TRUE(unsupported);
    EXPECT_EQ(unsupported->cartridge().gameCode, "BPRE");
    EXPECT_EQ(unsupported->cartridge().layoutKey, "BPRE");
    EXPECT_EQ(unsupported->cartridge().classification, "unsupported");
    EXPECT_FALSE(unsupported->cartridge().usesTrustedMemoryLayout);
    EXPECT_EQ(unsupported->cartridge().verifiedProfileName, std::nullopt);
    // The frame hook depends on the layout, not on the classification: this cartridge is
    // unsupported and still gets it.
    EXPECT_TRUE(unsupported->cartridge().runsFrameHook) << "its layout knows the text printers";

    const auto hack = readingSession(readingCartridge(true));
    ASSERT_TRUE(hack);
    EXPECT_EQ(hack->cartridge().classification, "unverified hack on FireRed");
    EXPECT_EQ(hack->cartridge().sha1.size(), 40U);

    // Ruby's layout has no text printers, yet a session is still made. Only the hook is missing.
    const auto ruby = readingSession(TextCartridge("AXVE", 0));
    ASSERT_TRUE(ruby);
    EXPECT_FALSE(ruby->cartridge().runsFrameHook) << "no profile and no text printers";
    // An unknown game code gives a null session, not one with an empty description.
    EXPECT_EQ(readingSession(TextCartridge("ZZZZ", 0)), nullptr);
}

TEST(GameReadingSession, IsPreparedOffTheCallerUnlessStopped)
{
    std::vector<std::string> diagnostics;
    const auto record = [&](const std::string& line) { diagnostics.push_back(line); };
    const prylcore::CartridgeImage rom(readingCartridge().bytes);
    const auto session = testsupport::runTask(GameReadingSession::prepare(rom, "Cartridge", record));
    ASSERT_TRUE(session);
    // Preparing as a task and building directly must describe the cartridge alike. Both use the
    // same image bytes.
    EXPECT_EQ(session->cartridge(), readingSession()->cartridge());
    EXPECT_FALSE(diagnostics.empty());

    // Emptied so that the last check speaks for the stopped run alone.
    diagnostics.clear();
    std::stop_source stop;
    // The stop is requested before the token is handed over, so the task finds it set from the
    // start. It then returns null and writes no diagnostics.
    stop.request_stop();
    EXPECT_EQ(testsupport::runTask(GameReadingSession::prepare(rom, "Cartridge", record, stop.get_token())),
        nullptr);
    EXPECT_TRUE(diagnostics.empty()) << "no reader was made";
}

TEST(GameReadingSession, ObservesWhatTheFrameShows)
{
    const auto session = readingSession();
    ASSERT_TRUE(session);
    const auto& menus = GameTextReader::menuLayouts().at("BPRE");
    auto memory = printing(0);
    // The map header holds the raw value 101, and the observation repeats it as 101 beside the
    // name. The word at gMain + 4 is the screen callback; setting it to the party callback is what
    // makes the party menu the open one.
    memory.put(*fireRedLayout().mapHeader + 20, { 88 + 13 }).putWord(menus.gMain + 4, menus.cbParty);
    // Cursor value 6 is the party menu's Cancel row. The player's name is reached through a
    // pointer, so both the pointer and the text it leads to must be written.
    memory.put(menus.partyMenu + 9, { 6 })
        .putWord(menus.saveBlock2Pointer, 0x02024000)
        .put(0x02024000, cartridgeText("RED"));
    // The second argument asks the session to consume dialogue, the third to keep a consumed page
    // pending until it is acknowledged.
    const auto observation = session->observe(memory.frame(), true, true);

    const auto whole = "OAK: HELLO THERE! WELCOME!";
    // The whole observation is compared, so a field set by mistake fails too. The 32 windows come
    // from a window table that this test never writes: a closed window is marked 0xFF, and nothing
    // marks one here.
    EXPECT_EQ(observation,
        (ReadingObservation {
            .generation = 0,
            .sequence = 1,
            .dialogueAcknowledgement = 1,
            .page = ReadingPage { "OAK: HELLO THERE!", { "OAK: HELLO THERE!" }, 0, whole, false },
            .menu = ReadingMenu { "party", "cancel", "Cancel" },
            .area = ReadingArea { 88 + 13, "ROUTE 1" },
            .speaker = ReadingSpeaker { "name-OAK", "PROF_OAK", "male_old", "Oak" },
            .liveNames = { "RED" },
            .isMessageActive = true,
            .knownMenuScreen = true,
            .bufferedText = ReadingTextBlock { whole, { "OAK: HELLO THERE!", "WELCOME!" } },
            .isBattle = false,
            .isBootScreen = false,
            .isQuestLogPlayback = false,
            .visibleWindowCount = 32,
            .introducedBattlerLevel = std::nullopt,
        }));
}

TEST(GameReadingSession, APageCountsAsDeliveredOnlyWhenAcknowledged)
{
    const auto session = readingSession();
    ASSERT_TRUE(session);
    auto memory = printing(0);
    // Each call of frame() gives a frame with a new sequence number, so the same memory can be
    // observed repeatedly without being refused.
    const auto first = session->observe(memory.frame(), true, true);
    ASSERT_EQ(pageIndex(first), 0);
    EXPECT_EQ(first->dialogueAcknowledgement, 1U);

    // Not acknowledged: the next frame takes the same page again.
    const auto again = session->observe(memory.frame(), true, true);
    EXPECT_EQ(pageIndex(again), 0);
    EXPECT_EQ(again->dialogueAcknowledgement, 2U);
    // The second observation replaced pending poll 1 with poll 2, and only the newest one can be
    // acknowledged.
    EXPECT_FALSE(session->acknowledgeDialogue(0, 1)) << "an earlier frame's poll is no longer pending";
    EXPECT_FALSE(session->acknowledgeDialogue(1, 2)) << "another generation";
    EXPECT_TRUE(session->acknowledgeDialogue(0, 2));
    EXPECT_FALSE(session->acknowledgeDialogue(0, 2)) << "acknowledged already";

    // Delivered: a poll without a new page still waits for its acknowledgement.
    const auto delivered = session->observe(memory.frame(), true, true);
    EXPECT_EQ(pageIndex(delivered), std::nullopt);
    EXPECT_EQ(delivered->dialogueAcknowledgement, 3U);

    auto second = printing(1);
    // A fresh memory starts counting its frames anew. Carrying the sequence over keeps the next
    // frame newer than the three already observed; otherwise it would repeat a number and be
    // refused.
    second.sequence = memory.sequence;
    // Poll 3 was never acknowledged. Rolling it back brings nothing back, because it carried no
    // page.
    const auto next = session->observe(second.frame(), true, true);
    EXPECT_EQ(pageIndex(next), 1);
    EXPECT_EQ(next->page->text, "WELCOME!");
    // The speaker came from "OAK:" at the head of the first page. The second page names nobody,
    // and the earlier speaker is not carried over.
    EXPECT_EQ(next->speaker, std::nullopt);
}

TEST(GameReadingSession, RefusedFramesChangeNothing)
{
    const auto session = readingSession();
    ASSERT_TRUE(session);
    auto memory = printing(0);
    // Kept in a variable so that the very same frame can be offered twice.
    const auto frame = memory.frame();
    ASSERT_EQ(pageIndex(session->observe(frame, true, true)), 0);
    EXPECT_EQ(session->observe(frame, true, true), std::nullopt) << "the same frame again";
    memory.generation = 1;
    EXPECT_EQ(session->observe(memory.frame(), true, true), std::nullopt) << "a newer generation";
    EXPECT_EQ(session->observe(memory.frame(), true, true), std::nullopt);
    // The three refusals in between must leave the pending poll as it was, so its number from the
    // first frame still works.
    EXPECT_TRUE(session->acknowledgeDialogue(0, 1)) << "the page of the first frame is still pending";
    memory.generation = 0;
    const auto next = session->observe(memory.frame(), true, true);
    ASSERT_TRUE(next);
    // The frame is accepted again, and its page is absent because the acknowledgement above marked
    // it as delivered.
    EXPECT_EQ(next->page, std::nullopt);
}

TEST(GameReadingSession, ReadsDialogueOnlyWhenAskedTo)
{
    const auto session = readingSession();
    ASSERT_TRUE(session);
    auto memory = printing(0);
    ASSERT_EQ(pageIndex(session->observe(memory.frame(), true, true)), 0);

    // Without consuming: no page, no speaker, nothing to acknowledge, and the pending page rolls back.
    const auto skipped = session->observe(memory.frame(), false, true);
    ASSERT_TRUE(skipped);
    EXPECT_EQ(skipped->page, std::nullopt);
    EXPECT_EQ(skipped->speaker, std::nullopt);
    EXPECT_EQ(skipped->dialogueAcknowledgement, std::nullopt);
    // Buffered text and the window count do not depend on consuming dialogue, so a caller that
    // skips dialogue still gets them.
    EXPECT_TRUE(skipped->bufferedText);
    EXPECT_EQ(skipped->visibleWindowCount, 32);

    // Consuming without acknowledgement: the page is taken once, for good.
    const auto taken = session->observe(memory.frame(), true, false);
    EXPECT_EQ(pageIndex(taken), 0);
    EXPECT_EQ(taken->dialogueAcknowledgement, std::nullopt);
    EXPECT_EQ(pageIndex(session->observe(memory.frame(), true, false)), std::nullopt);
    // Asking for acknowledgement afterwards does not bring back a page that was taken without it.
    EXPECT_EQ(pageIndex(session->observe(memory.frame(), true, true)), std::nullopt);
}

// A session of a cartridge that stores one sentence among its texts.
std::shared_ptr<GameReadingSession> sessionWithText()
{
    auto cartridge = readingCartridge();
    // Texts in a ROM follow one another, each after the end of the one before.
    cartridge.put(0x0830FFFF, { 0xFF });
    cartridge.put(0x08310000, cartridgeText("PALLET TOWN SHINES BRIGHTLY"));
    return readingSession(cartridge);
}

TEST(GameReadingSession, MatchesTheCartridgesTextsAndTheNamesItIsTaught)
{
    const auto session = sessionWithText();
    ASSERT_TRUE(session);
    // The input has 0 for O and 1 for I, two wrong characters in all, and the match returns the
    // cartridge's own spelling.
    EXPECT_EQ(session->matchingCartridgeText("PALLET T0WN SHINES BR1GHTLY"), "PALLET TOWN SHINES BRIGHTLY");
    // Asked before the name is taught, to show that the cartridge alone does not supply the match
    // found below.
    EXPECT_EQ(session->matchingCartridgeText("ZIGGYWORTH"), std::nullopt);
    session->addLiveNames({ "ZIGGYWORTH" });
    EXPECT_EQ(session->matchingCartridgeText("ZIGGYWORTH"), "ZIGGYWORTH");
}

TEST(GameReadingSession, CorrectsRecognisedTextThroughTheReadingPort)
{
    const auto session = sessionWithText();
    ASSERT_TRUE(session);
    GameReadingSessionCorrector corrector(session);
    // Called through the interface, so the test covers what a user of the port sees. Its calls are
    // tasks and need runTask to yield their results.
    prylreading::CartridgeTextCorrecting& port = corrector;
    using testsupport::runTask;
    EXPECT_EQ(runTask(port.bestMatch("PALLET T0WN SHINES BR1GHTLY")), "PALLET TOWN SHINES BRIGHTLY");
    EXPECT_EQ(runTask(port.bestMatch("ZIGGYWORTH")), std::nullopt);
    runTask(port.addLiveNames({ "ZIGGYWORTH" }));
    EXPECT_EQ(runTask(port.bestMatch("ZIGGYWORTH")), "ZIGGYWORTH");
    EXPECT_EQ(session->matchingCartridgeText("ZIGGYWORTH"), "ZIGGYWORTH") << "taught to the session itself";
}

} // namespace
} // namespace prylfeatures
