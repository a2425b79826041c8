/*
 * Exercises an index that collects readable strings from a cartridge image and finds the one a
 * badly recognised line came from. The helpers encode text into game bytes and join the strings
 * into a tiny image; build scans it and bestMatch then answers queries. The tests go from what the
 * scan accepts, through how close and how clear a match must be, to live names, publishing across
 * threads and the word and text rules underneath.
 */
#include "PrylFeatures/text/GameTextReader.hpp"
#include "PrylFeatures/text/RomTextIndex.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace prylfeatures {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Game text bytes of `text`, with `\n` as a new line and `\f` as a clear prompt, ended by 0xFF.
Bytes romString(std::string_view text)
{
    Bytes bytes;
    std::string run;
    // Encodes the text gathered so far in one piece. The loop below walks over single bytes, so a
    // character such as é, two bytes in UTF-8, must be put back together before it is encoded.
    const auto flush = [&] {
        const auto encoded = GameTextReader::encode(run);
        EXPECT_TRUE(encoded) << run;
        bytes.insert(bytes.end(), encoded->begin(), encoded->end());
        run.clear();
    };
    for (const auto character : text) {
        if (character == '\n' || character == '\f') {
            flush();
            bytes.push_back(character == '\n' ? 0xFE : 0xFB);
        } else {
            run += character;
        }
    }
    flush();
    bytes.push_back(0xFF);
    return bytes;
}

// A player name placeholder and a text colour before `text`.
Bytes placeholdersThen(std::string_view text)
{
    Bytes bytes { 0xFD, 0x01, 0xFC, 0x04, 0x01, 0x02, 0x03 };
    const auto string = romString(text);
    bytes.insert(bytes.end(), string.begin(), string.end());
    return bytes;
}

Bytes romOf(const std::vector<Bytes>& strings)
{
    // The leading terminator gives the first string the same start as the others, right after an
    // 0xFF. The last byte follows the final terminator and belongs to no finished string.
    Bytes rom { 0xFF };
    for (const auto& string : strings)
        rom.insert(rom.end(), string.begin(), string.end());
    rom.push_back(0x0A);
    return rom;
}

std::unique_ptr<RomTextIndex> builtIndex(const std::vector<Bytes>& strings)
{
    auto index = std::make_unique<RomTextIndex>();
    index->build(romOf(strings));
    return index;
}

TEST(RomTextIndexBuild, IndexesOnlyStringsThatReadAsText)
{
    const auto index = builtIndex({
        romString("ABC"),
        { 0xCE, 0xC9, 0x0A, 0xCC, 0xC9, 0xCF, 0xCE, 0xBF, 0xFF },
        romString("Hello,\nPLAYER!"),
        placeholdersThen("Hello there friend"),
        romString("TMXYZ PSST"),
    });
    // Short enough to be a label without a break.
    EXPECT_EQ(index->bestMatch("ABC"), "ABC");
    // A kana byte abandons its string; the next string starts right after it.
    EXPECT_EQ(index->bestMatch("TOROUTE"), std::nullopt);
    EXPECT_EQ(index->bestMatch("ROUTE"), "ROUTE");
    EXPECT_EQ(index->bestMatch("Hello, PLAYER!"), "Hello, PLAYER!");
    // Placeholders and control codes are stepped over with their arguments.
    EXPECT_EQ(index->bestMatch("Hello there friend"), "Hello there friend");
    // Too few vowels for prose.
    EXPECT_EQ(index->bestMatch("TMXYZ PSST"), std::nullopt);
}

TEST(RomTextIndexBuild, TextsLongerThanALabelNeedABreak)
{
    // Fifteen letters in a row are refused, but the same letters with one space or new line are
    // kept. The new line reads back as a space.
    EXPECT_EQ(builtIndex({ romString("BLASTMORKINGPUT") })->bestMatch("BLASTMORKINGPUT"), std::nullopt);
    EXPECT_EQ(
        builtIndex({ romString("BLASTMO RKINGPUT") })->bestMatch("BLASTMO RKINGPUT"), "BLASTMO RKINGPUT");
    EXPECT_EQ(
        builtIndex({ romString("BLASTMO\nRKINGPUT") })->bestMatch("BLASTMO RKINGPUT"), "BLASTMO RKINGPUT");
}

TEST(RomTextIndexBuild, ScanEndsAtAControlCodeCutShort)
{
    RomTextIndex index;
    auto rom = romString("ROUTE");
    // The image stops right after a control code that should have arguments. The scan has to end
    // there without reading further, and must keep the strings found before it.
    rom.insert(rom.end(), { 0xCE, 0xC9, 0xFC });
    index.build(rom);
    EXPECT_EQ(index.bestMatch("ROUTE"), "ROUTE");
}

// A line as recognised, and the cartridge text it should lead to, or no value where the index must
// not answer.
struct DamagedLine {
    const char* recognised;
    std::optional<std::string> cartridgeText;
};

TEST(RomTextIndexBestMatch, FindsTheCartridgeTextOfDamagedLines)
{
    const auto index = builtIndex({
        romString("Hello there!\nWelcome to the\fworld of POKéMON!"),
        romString("My name is OAK! People\ncall me the POKéMON PROF!"),
        romString("Your POKéMON are\nfully healed."),
        romString("We hope to see\nyou again!"),
        romString("Obtained the POKé BALL!"),
        romString("ROUTE 12 GATE"),
        romString("The old man sleeps there."),
    });
    // Queries differ from the cartridge in case, accents, final punctuation and lookalikes such as
    // 1 for l or VV for W, and the answer is the cartridge's own spelling. "ROUTE 10 GATE" has 10
    // of 11 characters right against "ROUTE 12 GATE" and is still refused, because the digits
    // differ. "Hello there!" is just the start of a longer string, which is not enough.
    const DamagedLine lines[] {
        { "Hel1o there! We1come to the world of POKeMON!", "Hello there! Welcome to the world of POKéMON!" },
        { "My narne is OAK! Peop1e cal1 me the POKEMON PR0F!",
            "My name is OAK! People call me the POKéMON PROF!" },
        { "Your POKEMON are fu11y hea1ed", "Your POKéMON are fully healed." },
        { "VVe hope to see you aga1n!", "We hope to see you again!" },
        { "0btained the POKE BALL", "Obtained the POKé BALL!" },
        { "the old man sleeps there", "The old man sleeps there." },
        // Another number is another place.
        { "ROUTE 10 GATE", std::nullopt },
        { "Completely different words here", std::nullopt },
        { "Hello there!", std::nullopt },
        { "Hi", std::nullopt },
    };
    for (const auto& [recognised, cartridgeText] : lines)
        EXPECT_EQ(index->bestMatch(recognised), cartridgeText) << recognised;
}

TEST(RomTextIndexBestMatch, AnEntryWithoutDigitsMayMatchANumber)
{
    // The digit rule needs digits on both sides. Here the entry has none, so 10 against IO is two
    // wrong characters out of 11, close enough to match.
    const auto index = builtIndex({ romString("ROUTE IO GATE") });
    EXPECT_EQ(index->bestMatch("ROUTE 10 GATE"), "ROUTE IO GATE");
}

TEST(RomTextIndexBestMatch, AnswersOnlyAClearWinner)
{
    // 18 of 25 characters right: just enough.
    EXPECT_EQ(builtIndex({ romString("Take the old parcel to PROF OAK") })
                  ->bestMatch("Txkx thx xld pxrcxl to PRXF OAK"),
        "Take the old parcel to PROF OAK");
    // 5 of 7 is not.
    EXPECT_EQ(builtIndex({ romString("Go to Oak") })->bestMatch("Gx tx Oak"), std::nullopt);

    // Spaces do not count, which leaves 20 characters, so every changed letter costs 0.05. Three
    // changes give 0.85, four give 0.80 and five give 0.75: a lead of 0.05 is refused and one of
    // 0.10 is accepted. The last pair scores 1.0 against 0.95 and is answered despite its small
    // lead.
    const auto query = "the old man sleeps there";
    // 0.85 against a runner-up of 0.80 is no clear lead; against 0.75 it is.
    EXPECT_EQ(builtIndex({ romString("tha old man slaeps thera"), romString("tha old mun slaeps thera") })
                  ->bestMatch(query),
        std::nullopt);
    EXPECT_EQ(builtIndex({ romString("tha old mun slaeps thora"), romString("tha old man slaeps thera") })
                  ->bestMatch(query),
        "tha old man slaeps thera");
    // Nearly certain answers need no lead.
    EXPECT_EQ(builtIndex({ romString("the old man sleeps there"), romString("tha old man sleeps there") })
                  ->bestMatch(query),
        "the old man sleeps there");
}

TEST(RomTextIndexBestMatch, ShortQueriesWithoutIndexedWordsCompareByLength)
{
    // The damaged word is not in the index, so shared words cannot find a candidate. Both entries
    // have the query's seven letters, and PIKACHU wins with six of them right.
    const auto index = builtIndex({ romString("PIKACHU"), romString("RATTATA") });
    EXPECT_EQ(index->bestMatch("PIKACHV"), "PIKACHU");
}

TEST(RomTextIndexLiveNames, AreMatchedOnceReady)
{
    RomTextIndex index;
    // Names given before the build are dropped and not kept for later, so callers must add them
    // again once the index is ready.
    index.addLiveNames({ "Sparky" });
    index.build(romOf({ romString("Hello there!") }));
    EXPECT_EQ(index.bestMatch("Sparky"), std::nullopt);
    index.addLiveNames({ "Sparky", "A", "Bolt" });
    EXPECT_EQ(index.bestMatch("SPARKY"), "Sparky");
    EXPECT_EQ(index.bestMatch("Bolt"), "Bolt");
}

TEST(RomTextIndexBestMatch, AnswersNothingBeforeTheBuildIsPublished)
{
    RomTextIndex index;
    EXPECT_EQ(index.bestMatch("Hello there!"), std::nullopt);
    // Thousands of copies make the build long enough for queries to overlap it. Until the index is
    // published, bestMatch must return nothing rather than a partial answer.
    std::vector<Bytes> strings(4000, romString("Hello there!\nWelcome!"));
    std::thread build([&] { index.build(romOf(strings)); });
    // The deadline turns a build that never publishes a match into a failed comparison instead of
    // an endless loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::optional<std::string> match;
    while (!match && std::chrono::steady_clock::now() < deadline)
        match = index.bestMatch("Hello there! Welcome!");
    // The thread uses index and strings by reference and must be joined before they go out of
    // scope.
    build.join();
    EXPECT_EQ(match, "Hello there! Welcome!");
}

TEST(RomTextIndexWords, AreRunsOfLettersAndDigits)
{
    EXPECT_EQ(RomTextIndex::words("THE CAT SAT"), (std::vector<std::string> { "the", "cat", "sat" }));
    // Words of one or two letters are dropped, as are both halves of "It's", but the lone digit
    // stays because it tells places apart. Order and repeats are kept.
    EXPECT_EQ(RomTextIndex::words("Go to ROUTE 1, Lv5! It's ROUTE"),
        (std::vector<std::string> { "route", "1", "lv5", "route" }));
    EXPECT_EQ(RomTextIndex::words("POKéMON…MART"), (std::vector<std::string> { "pokémon", "mart" }));
}

TEST(RomTextIndexLooksLikeGameText, AcceptsProseAndNames)
{
    // A single word may have 16 letters but not 17. Capitals may follow a small first letter, as
    // in hELLO, yet HeLLo and McDONALD are refused. RHYTHM passes with Y as its one vowel, while
    // PSST has none.
    const std::pair<const char*, bool> cases[] { { "PIKACHU", true }, { "Route", true }, { "hELLO", true },
        { "POKéMON CENTER", true }, { "PokéMart", true }, { "Go to it", true }, { "Pika-pika!", true },
        { "Abcdefghijklmnopq", false }, { "Abcdefghijklmnop", true }, { "HeLLo", false },
        { "McDONALD", false }, { "PSST", false }, { "RHYTHM", true }, { "ab!", false },
        { "ABC 12345", false }, { "     ", false } };
    for (const auto& [text, looksLikeGameText] : cases)
        EXPECT_EQ(RomTextIndex::looksLikeGameText(text), looksLikeGameText) << text;
}

} // namespace
} // namespace prylfeatures
