/*
 * Turns a failed battle check, known by its line number and the text of its expression, into plain
 * words for the log and for later queries. A failure is logged, remembered in two shared atomics
 * and then thrown as a BattleCheckFailure, so the caller's work stops there. The remembered pair
 * outlives the exception and can be read until it is cleared or a later failure replaces it. The
 * words are looked up in a fixed table when needed, and a check without an entry is still logged
 * with its own text.
 */
#include "VeskCore/battle/BattleCheck.hpp"

#include "VeskCore/battle/BattleLog.hpp"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace veskcore::battle {

namespace {

struct CheckWords {
    int line;
    const char* text;
    const char* words;
};

// Every check of the battle by its line and text (a few lines carry two checks), with what its failure
// means, so that a log line of "0" or of the check's code says what went wrong.
constexpr CheckWords checkWords[] {
    { 33, "n<49 && name[n++]==9", "a player's name holds a second-half glyph code without its glyph" },
    { 34, "(c>=0xA1 && c<=0xAA) || (c>=0xBB && c<=0xEE) || c==0xAD || c==0xAE",
        "a player's name holds a character the battle's text cannot show" },
    { 35, "++glyphs<=24", "a player's name is longer than 24 glyphs" },
    { 37, "n<49 && glyphs", "a player's name is empty, or runs past 48 bytes without its end" },
    { 47, "!pair->players[0].asleep || !pair->players[1].asleep",
        "both games were asleep when a round of the link started" },
    { 47, "remaining", "a battle text ended where a character was due" },
    { 50, "remaining>=2", "a battle text ends inside a two-byte code" },
    { 54, "0", "the two games did not reach the frame within its budget of link rounds" },
    { 55, "size<=remaining", "a battle text ends inside a control code" },
    { 64, "size<DISPLAY_CAPACITY && text[size]==0xFF",
        "a battle text is longer than the display holds, or has no end mark" },
    { 68, "f", "the cartridge file cannot be opened" },
    { 69, "!fseek(f, 0, SEEK_END)", "the cartridge file cannot be read to its end" },
    { 71, "0",
        "the cartridge image is neither 16 MiB nor 32 MiB, so it is no game link battles run on (or memory "
        "for it could not be had)" },
    { 72, "0", "the cartridge file holds fewer bytes than its size" },
    { 73, "!fclose(f)", "the cartridge file cannot be closed" },
    { 73, "p->core && p->core->init(p->core)", "a game core cannot be made or started" },
    { 78, "0", "the cartridge image is not the size its battle profile gives" },
    { 80, "n+1<sizeof(out)", "a battle text grows longer than the display holds" },
    { 82, "0", "the cartridge holds other bytes than its battle profile patches" },
    { 86, "0",
        "a gen-4 patch row does not match the cartridge, or a game routine did not return within 30,000,000 "
        "rounds" },
    { 88, "0", "a difficulty patch row does not match the cartridge" },
    { 88, "vf", "the cartridge image's memory file cannot be made" },
    { 88, "word_width<=kp->text_width", "a word of a battle text is wider than the text box" },
    { 89, "p->core->loadROM(p->core, vf)", "a game core refuses the cartridge image" },
    { 89, "n+1<sizeof(out)", "a battle text grows longer than the display holds" },
    { 90, "n+1<sizeof(out)", "a battle text grows longer than the display holds" },
    { 91, "0", "no battle profile knows the cartridge's SHA-1, so it is no game link battles run on" },
    { 91, "save", "the save's memory file cannot be made" },
    { 91, "n+end-j+1<sizeof(out)", "a battle text grows longer than the display holds" },
    { 92, "p->core->loadSave(p->core, save)", "a game core refuses the save" },
    { 99, "p", "a text hook fired in no game of the pair" },
    { 100, "GBASIOLockstepCoordinatorAttached(&pair->coordinator) == 2",
        "the link did not count both games after 4,000 rounds" },
    { 101, "pair->players[0].assigned == 0 && pair->players[1].assigned == 1",
        "the link gave the games other player numbers than 0 and 1" },
    { 112, "length<=7 && p->count<16 && offset+length<300",
        "a battle text holds more names than it has room for" },
    { 131, "source<300 && span==p->count", "a battle text's names do not match the spans written for them" },
    { 139, "session.sizes[i] == 0x20000 && session.baseline[i]",
        "a game's save at opening is missing, or is not 128 KiB" },
    { 145, "read8(p->player,DISPLAY_SCRATCH+j)==0xFF", "the game's text scratch area is not empty" },
    { 147, "GBASIOLockstepCoordinatorAttached(&pair->coordinator) == 0",
        "a game stayed on the link after it was unplugged" },
    { 147, "p->player->core->busRead16(p->player->core,kp->hooks[j].address)==kp->hooks[j].opcode",
        "the game's code at a text hook is not what its battle profile gives" },
    { 177, "unchanged", "a game's save changed during the battle" },
};

std::atomic<int> failedLine { 0 };
// Holds the pointer, not a copy, so the text given to failBattleCheck must live as long as it can
// be queried; a string literal does.
std::atomic<const char*> failedText { nullptr };

} // namespace

// Returns nullptr for a pair that is not in the table. text must not be null, since it is compared
// as soon as a line matches.
const char* battleCheckWords(int line, const char* text) noexcept
{
    for (const auto& check : checkWords)
        if (check.line == line && std::strcmp(check.text, text) == 0)
            return check.words;
    return nullptr;
}

std::string hexAddress(std::uint32_t address)
{
    // Two characters for "0x", eight digits and the terminator make 11; 0x8000 becomes
    // "0x00008000".
    char text[11];
    std::snprintf(text, sizeof text, "0x%08x", unsigned(address));
    return text;
}

// Never returns normally, so code after a failed check can rely on the check having held. An empty
// found leaves out the "; found " part.
void failBattleCheck(int line, const char* text, const std::string& found)
{
    battleLogLine("quor battle check failed at line %d: %s", line, text);
    const char* words = battleCheckWords(line, text);
    battleLogLine("The battle's check at line %d failed: %s%s%s.", line, words ? words : text,
        found.empty() ? "" : "; found ", found.c_str());
    // The text is stored before the line, so a reader that sees the new line does not find the
    // text still null from before it.
    failedText = text;
    failedLine = line;
    throw BattleCheckFailure { line, text };
}

int lastFailedBattleCheck() noexcept
{
    return failedLine;
}

const char* lastFailedBattleCheckWords() noexcept
{
    const int line = failedLine;
    const char* text = failedText;
    // The two loads are separate, so a clear between them can leave a line with a null text; that
    // counts as no failure. nullptr also comes back for a failure the table does not know, so
    // lastFailedBattleCheck is the one that tells whether a check failed.
    return line == 0 || !text ? nullptr : battleCheckWords(line, text);
}

void clearFailedBattleCheck() noexcept
{
    // The line goes first, the reverse of storing, so readers see "no failure" before the text
    // disappears.
    failedLine = 0;
    failedText = nullptr;
}

} // namespace veskcore::battle
