/*
 * Checks how the reader turns message buffers and text printers into dialogue pages, each reported
 * once. Small changes to game memory are written as functions, and a table of polls applies them
 * one after another to the same memory. After each change the memory becomes the next frame,
 * update() takes it and pollNewPage() is compared with the expected page. The reader remembers
 * what it has reported, so the outcome of a row depends on the rows before it.
 */
#include "PrylFeatures/tests/TextCartridge.hpp"
#include "PrylFeatures/text/GameTextReader.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace prylfeatures {
namespace {

using DialoguePage = GameTextReader::Page;
using Change = std::function<void(TextMemory&)>;

const GameTextLayout& fireRedText()
{
    return GameTextReader::layouts().at("BPRE");
}

TextBytes messageBytes(std::initializer_list<std::string_view> pages)
{
    TextBytes bytes;
    for (const auto page : pages) {
        // The break goes between pages, so a page's offset is the length of those before it plus
        // one byte for each break.
        if (!bytes.empty())
            bytes.push_back(0xFB);
        // value() throws when a page holds a character the games cannot encode, so a mistyped test
        // text fails at once.
        const auto text = GameTextReader::encode(page).value();
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
    bytes.push_back(0xFF);
    return bytes;
}

// Printer `index` printing from `address`, or idle when `address` is 0.
Change printer(int index, std::uint32_t address)
{
    // Captured by value, because the change is run after this function has returned.
    return [=](TextMemory& memory) {
        // Printer records are 36 bytes long, with the print position in the first word and the
        // active mark at byte 27. An idle printer has both cleared.
        const auto printer = *fireRedText().textPrinters + 36 * std::uint32_t(index);
        memory.putWord(printer, address).put(printer + 27, { std::uint8_t(address != 0) });
    };
}

Change generalBuffer(const TextBytes& bytes)
{
    // Overwrites only as many bytes as the message has. The rest of a longer earlier message may
    // remain, but it lies behind the new end byte.
    return [=](TextMemory& memory) { memory.put(fireRedText().stringVar4, bytes); };
}

Change windowsOpen(int count)
{
    return [=](TextMemory& memory) {
        // Writes all 32 windows, so a smaller count also closes those opened before. 0xFF in the
        // first byte of a 12-byte record marks a closed window.
        for (int index = 0; index < 32; ++index)
            memory.put(*fireRedText().windows + 12 * std::uint32_t(index),
                { std::uint8_t(index < count ? 0 : 0xFF) });
    };
}

DialoguePage page(std::string text, int index, std::string message, bool battle = false)
{
    // For pages of a single line, where the text is also the one entry in the list of lines.
    return DialoguePage { text, { text }, index, std::move(message), battle };
}

struct Poll {
    const char* story;
    Change change;
    std::optional<DialoguePage> expected;
};

// Each poll changes the memory of the one before, takes it as the next frame and polls.
void expectPolls(GameTextReader& reader, TextMemory& memory, std::initializer_list<Poll> polls)
{
    // Memory is carried from row to row and not reset. A refused frame ends this helper, but not
    // the test that called it.
    for (const auto& poll : polls) {
        poll.change(memory);
        ASSERT_TRUE(reader.update(memory.frame()));
        EXPECT_EQ(reader.pollNewPage(), poll.expected) << poll.story;
    }
}

Change both(Change first, Change second)
{
    // The changes run in the order given, so the second one wins where both write the same bytes.
    return [=](TextMemory& memory) {
        first(memory);
        second(memory);
    };
}

const auto unchanged = [](TextMemory&) {};

TEST(GameTextDialogue, ReportsEachPageOnceWhileItPrints)
{
    const auto reader = textReader("BPRE");
    ASSERT_TRUE(reader);
    const auto buffer = fireRedText().stringVar4;
    const auto whole = "HELLO THERE! HOW ARE YOU?";
    TextMemory memory;
    // "HELLO THERE!" takes bytes 0 to 11 and the break 12, so the second page starts at 13.
    // Position 13 does not report it yet, but 14 does. Once printing ends, the pages given are
    // forgotten and the same message can be reported again.
    expectPolls(*reader, memory,
        {
            { "the first byte",
                both(generalBuffer(messageBytes({ "HELLO THERE!", "HOW ARE YOU?" })), printer(3, buffer)),
                page("HELLO THERE!", 0, whole) },
            { "within the first page", printer(3, buffer + 5), std::nullopt },
            { "at the start of the second page", printer(3, buffer + 13), std::nullopt },
            { "past it", printer(3, buffer + 14), page("HOW ARE YOU?", 1, whole) },
            { "further on", printer(3, buffer + 20), std::nullopt },
            { "printing ends", printer(3, 0), std::nullopt },
            { "printed again", printer(3, buffer), page("HELLO THERE!", 0, whole) },
            { "a printer pointing elsewhere", printer(3, 0x02000000), std::nullopt },
        });
}

TEST(GameTextDialogue, KeepsTheMessageActiveOnlyWhileItPrints)
{
    const auto reader = textReader("BPRE");
    ASSERT_TRUE(reader);
    TextMemory memory;
    generalBuffer(messageBytes({ "HELLO", "BYE" }))(memory);
    // Printer 31 shows that more than the first printers are looked at. The third frame brings no
    // new page, yet the message stays active until its printer goes idle.
    const std::pair<Change, bool> frames[] { { unchanged, false },
        { printer(31, fireRedText().stringVar4 + 2), true }, { unchanged, true }, { printer(31, 0), false } };
    for (const auto& [change, active] : frames) {
        change(memory);
        ASSERT_TRUE(reader->update(memory.frame()));
        reader->pollNewPage();
        EXPECT_EQ(reader->isMessageActive(), active);
    }
}

TEST(GameTextDialogue, ReportsAMessagePutOnScreenAtOnceWhenItIsOneSentence)
{
    const auto reader = textReader("BPRE");
    ASSERT_TRUE(reader);
    const auto sentence = "YOU FOUND A POTION!";
    TextMemory memory;
    // Closed explicitly, since a window table left unwritten would count as open windows.
    windowsOpen(0)(memory);
    // No printer runs here, so a message needs an open window, a single page, letters and the look
    // of a sentence. "12 ...!" has an ending mark but no letters, while five words need no mark.
    // The first sentence is reported again at the end because other messages have replaced it
    // since.
    expectPolls(*reader, memory,
        {
            { "no window open", generalBuffer(messageBytes({ sentence })), std::nullopt },
            { "a window opens", windowsOpen(1), page(sentence, 0, sentence) },
            { "the same message stays", unchanged, std::nullopt },
            { "two words", generalBuffer(messageBytes({ "SOME ITEM" })), std::nullopt },
            { "no letters", generalBuffer(messageBytes({ "12 ...!" })), std::nullopt },
            { "two pages", generalBuffer(messageBytes({ "ONE PAGE.", "TWO PAGES." })), std::nullopt },
            { "five words", generalBuffer(messageBytes({ "THERE IS NOTHING HERE NOW" })),
                page("THERE IS NOTHING HERE NOW", 0, "THERE IS NOTHING HERE NOW") },
            { "the sentence from before", generalBuffer(messageBytes({ sentence })),
                page(sentence, 0, sentence) },
        });
}

TEST(GameTextDialogue, AMessageFinishedPrintingIsNotReportedAgainAtOnce)
{
    const auto reader = textReader("BPRE");
    ASSERT_TRUE(reader);
    const auto battleString = fireRedText().battleString;
    const auto sentence = "WELCOME TO OUR SHOP!";
    TextMemory memory;
    // When the printer stops, the general buffer still holds a one-page sentence, which by itself
    // would be reported as put on screen at once. It was already reported while printing, and the
    // battle message in between does not make the reader forget that.
    expectPolls(*reader, memory,
        {
            { "printed",
                both(generalBuffer(messageBytes({ sentence })), printer(0, fireRedText().stringVar4)),
                page(sentence, 0, sentence) },
            { "a battle message prints",
                both([&](TextMemory& m) { m.put(battleString, messageBytes({ "GO! PIKA!" })); },
                    printer(0, battleString)),
                page("GO! PIKA!", 0, "GO! PIKA!", true) },
            { "printing ends, the shop message still in its buffer", printer(0, 0), std::nullopt },
        });
}

TEST(GameTextDialogue, ReadsTheBattleBufferAtOnceDuringABattle)
{
    const auto reader = textReader("BPRE");
    ASSERT_TRUE(reader);
    const auto& menus = GameTextReader::menuLayouts().at("BPRE");
    // The bytes are encoded now and kept inside the change, since the text passed in need not live
    // until the change runs.
    const auto battleText = [&](std::string_view text) {
        return [&, bytes = messageBytes({ text })](
                   TextMemory& memory) { memory.put(fireRedText().battleString, bytes); };
    };
    const auto moveMenu = [&](bool open) {
        // `open` is copied because the parameter is gone by the time the change runs.
        return [&, open](TextMemory& memory) {
            memory.put(menus.battlersCount, { 2 })
                .putWord(menus.battlerControllers, open ? menus.cbChooseMove : 0);
        };
    };
    TextMemory memory;
    memory.put(*fireRedText().inBattleFlag, { 0x02 }).put(menus.battlersCount, { 2 });
    // The battler's name has to be in memory for the bare "PIDGEY" further down to be known as a
    // nameplate.
    memory.put(menus.battleMons + 48, cartridgeText("PIDGEY"));
    // Text seen while the move menu is open counts as seen, so closing the menu does not bring it
    // up late. After the battle the old text stays in the battle buffer but is no longer read.
    expectPolls(*reader, memory,
        {
            { "a sentence", battleText("WILD PIDGEY APPEARED!"),
                page("WILD PIDGEY APPEARED!", 0, "WILD PIDGEY APPEARED!", true) },
            { "a nameplate", battleText("PIDGEY"), std::nullopt },
            { "the move menu open", both(battleText("WHAT WILL PIDGEY DO?"), moveMenu(true)), std::nullopt },
            { "the move menu closed, the same text seen", moveMenu(false), std::nullopt },
            { "the battle ends", [](TextMemory& m) { m.put(*fireRedText().inBattleFlag, { 0 }); },
                std::nullopt },
        });
}

TEST(GameTextDialogue, RestoringTheStateBeforeAPollFindsItsPageAgain)
{
    const auto reader = textReader("BPRE");
    ASSERT_TRUE(reader);
    TextMemory memory;
    generalBuffer(messageBytes({ "FIRST PAGE.", "SECOND PAGE." }))(memory);
    // "FIRST PAGE." takes 11 bytes and the break one, so 20 is well inside the second page. That
    // page is reported with index 1 although the first was never polled.
    printer(0, fireRedText().stringVar4 + 20)(memory);
    const auto second = page("SECOND PAGE.", 1, "FIRST PAGE. SECOND PAGE.");
    ASSERT_TRUE(reader->update(memory.frame()));
    // Taken after the frame but before the poll, so it does not yet count the page as reported.
    const auto before = reader->dialoguePollingState();
    ASSERT_EQ(reader->pollNewPage(), second);
    ASSERT_TRUE(reader->update(memory.frame()));
    EXPECT_EQ(reader->pollNewPage(), std::nullopt);

    reader->restoreDialoguePollingState(before);
    // Restoring brings back only what was reported. The poll after it still works on a newly taken
    // frame.
    ASSERT_TRUE(reader->update(memory.frame()));
    EXPECT_EQ(reader->pollNewPage(), second);
}

TEST(GameTextDialogue, ABufferedMessageKeepsItsLinesAndPages)
{
    const auto reader = textReader("BPRE");
    ASSERT_TRUE(reader);
    // Before the first frame there is no memory to read, and both calls answer with nothing.
    EXPECT_EQ(reader->bufferedText(), std::nullopt);
    EXPECT_EQ(reader->pollNewPage(), std::nullopt);
    TextMemory memory;
    auto bytes = messageBytes({ " HELLO", "BYE" });
    // Adds a line break and a C behind " HELLO", which moves the page break from byte 6 to 8 and
    // BYE to 9. The leading space is trimmed, but the first page still starts at 0.
    bytes.insert(bytes.begin() + 6, { 0xFE, 0xBD });
    generalBuffer(bytes)(memory);
    ASSERT_TRUE(reader->update(memory.frame()));
    const auto buffer = fireRedText().stringVar4;
    EXPECT_EQ(reader->bufferedText(),
        (GameTextReader::Message {
            "HELLO C BYE", { "HELLO", "C", "BYE" }, buffer, { { 0, "HELLO C" }, { 9, "BYE" } } }));
}

// Ruby has no printer table: its message windows say which buffer prints and how far, and without one the
// general buffer counts as printing from an unknown place.
TEST(GameTextDialogue, ReadsMessageWindowsAndTheGeneralBufferWhereThereIsNoPrinterTable)
{
    const auto reader = textReader("AXVE");
    ASSERT_TRUE(reader);
    const auto& ruby = GameTextReader::layouts().at("AXVE");
    // Uses the second message window, so the reader has to look beyond the first. Its record has
    // the active mark at byte 0, the offset printed so far at 8 and the buffer's address at 10.
    const auto window = ruby.messageWindows[1] + 22;
    const auto rubyBuffer = [&](std::initializer_list<std::string_view> pages) {
        return [&, bytes = messageBytes(pages)](TextMemory& memory) { memory.put(ruby.stringVar4, bytes); };
    };
    const auto printing = [&](std::uint16_t offset, std::uint32_t buffer) {
        return [=](TextMemory& memory) {
            memory.put(window, { std::uint8_t(buffer != 0) })
                .putHalf(window + 8, offset)
                .putWord(window + 10, buffer);
        };
    };
    const auto whole = "AB CD. EF GH.";
    TextMemory memory;
    // Without a window to tell the position, both pages are given as one with index 0, where a
    // game with printers would report nothing. With a window the offset counts: "AB CD." and its
    // break take 7 bytes, so offset 8 is past the start of the second page.
    expectPolls(*reader, memory,
        {
            { "the buffer alone", rubyBuffer({ "AB CD.", "EF GH." }), page(whole, 0, whole) },
            { "it stays", unchanged, std::nullopt },
            { "a window prints its second page", printing(8, ruby.stringVar4), page("EF GH.", 1, whole) },
            { "a window prints elsewhere", printing(8, 0x02000000), std::nullopt },
            { "the buffer is cleared", rubyBuffer({ "..." }), std::nullopt },
        });
    // The window is still marked active, but it prints from an address that is not a known message
    // buffer.
    EXPECT_FALSE(reader->isMessageActive());
}

TEST(GameTextDialogue, CountsTheWindowsInUseAndKnowsTheBootScreens)
{
    const auto reader = textReader("BPRE");
    ASSERT_TRUE(reader);
    // nullopt before the first frame is different from 0, which means that a frame was read and no
    // window was open.
    EXPECT_EQ(reader->visibleWindowCount(), std::nullopt);
    EXPECT_FALSE(reader->isBootScreen());
    const auto gMain = GameTextReader::menuLayouts().at("BPRE").gMain;
    // The lowest bit of the callback is ignored, so the odd 0x080EC821 counts as a boot screen,
    // while 0x080EC822 is a different address and does not. The window counts vary as well, to
    // show that they play no part in it.
    const std::tuple<int, std::uint32_t, bool> cases[] { { 0, 0x080EC821, true }, { 5, 0x08078B9C, true },
        { 32, 0x080EC822, false }, { 1, 0, false } };
    TextMemory memory;
    for (const auto& [open, callback, boot] : cases) {
        windowsOpen(open)(memory);
        memory.putWord(gMain + 4, callback);
        ASSERT_TRUE(reader->update(memory.frame()));
        EXPECT_EQ(reader->visibleWindowCount(), open);
        EXPECT_EQ(reader->isBootScreen(), boot) << std::hex << callback;
    }
}

} // namespace
} // namespace prylfeatures
