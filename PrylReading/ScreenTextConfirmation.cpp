/*
 * Narrows a recognised reading step by step and speaks what is left: lines read before go first,
 * then those memory covers, then the rest is corrected against the cartridge and checked against
 * recent speech. These jobs are coroutines, so after an await the object may be gone or the job
 * outdated, and both are tested before anything else is touched. The last reading is replaced only
 * once a job is past its awaits, so an abandoned job leaves its text new for the next one. A
 * manual read sets the same baseline but skips the filters for repeats.
 */
#include "PrylReading/ScreenTextConfirmation.hpp"

#include "PrylReading/ReadingTextPolicy.hpp"
#include "PrylReading/TextCharacters.hpp"

#include <algorithm>

namespace prylreading {
namespace {

// A recognised line this close to what memory read is that text again.
constexpr double memoryRepeat = 0.7;
// A memory block is on screen when this share of its words is.
constexpr double blockOnScreen = 0.6;
// A recognised line this close to a memory block is that block.
constexpr double blockLine = 0.6;
// What was spoken this many seconds ago or less is not said again.
constexpr double recentSeconds = 12;
// A line at least this long that lies within recent speech was part of it.
constexpr std::size_t containedLength = 12;
// The live names are taught on the first and then every this many corrections.
constexpr int liveNamesEvery = 20;
// Options this short are spoken as recognised.
constexpr std::size_t shortOption = 4;

std::string joinedLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += (text.empty() ? "" : " ") + line;
    return text;
}

std::size_t characterCount(const std::string& text)
{
    return characters(fromUtf8(text)).size();
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Similarity catches misread lines, containment catches a line that is only a piece of a longer
// text. A line without letters or numbers has an empty key, which any text contains, so it counts
// as read.
bool readByMemory(const std::string& line, const DialoguePage& page)
{
    std::vector<std::string> texts { page.text, page.messageText };
    texts.insert(texts.end(), page.lines.begin(), page.lines.end());
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
        return ReadingTextPolicy::similarity(text, line) >= memoryRepeat
            || contains(ReadingTextPolicy::normalized(text), ReadingTextPolicy::normalized(line));
    });
}

// The cursor is compared too, so moving between two options with the same wording still counts as
// a new option.
bool sameOption(const ScreenReading& reading, const ScreenReading& last)
{
    return reading.cursor == last.cursor && reading.selectedOption == last.selectedOption;
}

// After an await: the job's owner still exists and the job may still speak.
bool goesOn(const std::weak_ptr<const bool>& alive, const ScreenTextHost& host, std::uint64_t id, bool manual)
{
    return !alive.expired() && host.isCurrent(id, manual);
}

} // namespace

ScreenTextConfirmation::ScreenTextConfirmation(ScreenTextHost& host)
    : m_host(host)
{
}

void ScreenTextConfirmation::reset()
{
    m_lastReading.reset();
    // Starting from zero makes the next confirmation that reaches correction teach the live names
    // again.
    m_liveNameTick = 0;
}

QCoro::Task<> ScreenTextConfirmation::confirm(std::optional<ScreenReading> reading, std::uint64_t id)
{
    if (!reading || !m_host.storedFrame() || !m_host.isCurrent(id, false))
        co_return;
    // A copy, since the host may store another frame while this job is suspended.
    const auto frame = *m_host.storedFrame();
    const auto corrector = m_host.corrector();
    // Without a memory reader the job goes on uncorrected, with a finished index and a corrector
    // it goes on corrected, and in any other state it ends here.
    const bool ready = frame.indexState == CartridgeIndexState::ready && corrector;
    // While the cartridge's texts are being indexed nothing recognised is spoken.
    if (frame.indexState != CartridgeIndexState::noMemoryReader && !ready)
        co_return;
    if (reading->isEmpty()) {
        // Once the text has left the screen, the same text appearing again counts as new.
        m_lastReading.reset();
        co_return;
    }
    if (reading == m_lastReading)
        co_return;
    // Taken before the first await, because members must not be read after resuming until this
    // token shows that the object still exists. `goesOn` tests the token before it asks the host.
    const std::weak_ptr<const bool> alive = m_alive;
    auto& host = m_host;

    auto lines = ReadingTextPolicy::linesNotAlreadyRead(
        reading->staticLines, m_lastReading ? m_lastReading->staticLines : std::vector<std::string> {});
    const auto& decisions = m_host.memoryDecisions();
    if (const auto& page = decisions.lastMemoryMessage())
        std::erase_if(lines, [&](const std::string& line) { return readByMemory(line, *page); });

    std::vector<std::string> blockTexts;
    // Message boxes and known menus are read from memory itself.
    if (frame.isMessageActive || decisions.lastMenuState())
        lines.clear();
    else if (!lines.empty() && frame.indexState != CartridgeIndexState::noMemoryReader)
        blockTexts = memoryBlockTexts(frame, *reading, lines);

    std::optional<std::string> optionLine;
    const bool newOption
        = reading->selectedOption && (!m_lastReading || !sameOption(*reading, *m_lastReading));
    if (newOption) {
        auto option = *reading->selectedOption;
        if (characters(letters(fromUtf8(option))).size() > shortOption && ready) {
            auto match = co_await corrector->bestMatch(option);
            if (!goesOn(alive, host, id, false))
                co_return;
            if (match)
                option = std::move(*match);
        }
        // The option does not pass through `withoutRecentSpeech`, so returning to an entry within
        // seconds says it again.
        optionLine = ReadingTextPolicy::spoken(option);
    }

    if (ready) {
        // The count is raised first, so the names are taught at 1, 21, 41 and so on, ahead of the
        // lines looked up below.
        if (++m_liveNameTick % liveNamesEvery == 1) {
            co_await corrector->addLiveNames(frame.liveNames);
            if (!goesOn(alive, host, id, false))
                co_return;
        }
        // `corrected` is static and owns its lines and a share of the corrector, so it does not
        // use this object while suspended.
        lines = co_await corrected(std::move(lines), corrector);
        if (!goesOn(alive, host, id, false))
            co_return;
    }
    // Added only after correction: the block texts are exact already, and `corrected` would leave
    // out those the cartridge does not match.
    lines.insert(lines.end(), blockTexts.begin(), blockTexts.end());
    lines = withoutRecentSpeech(std::move(lines));

    std::vector<std::string> said;
    if (optionLine)
        said.push_back(*optionLine);
    const auto text
        = lines.empty() ? std::string() : ReadingTextPolicy::cleanedScreenText(joinedLines(lines));
    if (!text.empty())
        said.push_back(ReadingTextPolicy::spoken(text));
    if (!m_host.isCurrent(id, false))
        co_return;
    // Stored even when nothing is left to say, so an identical reading ends early next time.
    m_lastReading = std::move(reading);
    // An option change alone queues behind speech in progress; new text cuts it off.
    if (!said.empty())
        m_host.speech().speak(said, !text.empty() || !m_host.speech().isSpeaking());
}

// Also changes `lines`: a block visible on screen takes away the lines it accounts for, and its
// exact text is returned in their place.
std::vector<std::string> ScreenTextConfirmation::memoryBlockTexts(
    const MemoryReadingFrame& frame, const ScreenReading& reading, std::vector<std::string>& lines) const
{
    std::vector<ReadingTextBlock> blocks;
    const auto& page = m_host.memoryDecisions().lastMemoryMessage();
    // Buffered text equal to the last message from memory is left out, so it does not come back as
    // a block.
    if (frame.bufferedText && !(page && frame.bufferedText->text == page->messageText))
        blocks.push_back(*frame.bufferedText);
    if (frame.area)
        blocks.emplace_back(frame.area->name);

    // Coverage is measured on the whole screen, not just the new lines, because part of a block
    // may have been read before.
    const auto screenText = joinedLines(reading.staticLines);
    std::vector<std::string> texts;
    for (const auto& block : blocks) {
        // Three of a block's five longer words found on screen give 0.6, which is just enough.
        if (ReadingTextPolicy::wordCoverage(block.text, screenText) < blockOnScreen)
            continue;
        const auto isBlock = [&](const std::string& line) {
            return ReadingTextPolicy::similarity(block.text, line) >= blockLine
                || std::any_of(block.lines.begin(), block.lines.end(), [&](const std::string& blockText) {
                       return ReadingTextPolicy::similarity(blockText, line) >= blockLine;
                   });
        };
        // A block that takes no line away has nothing new on screen and is not spoken.
        if (std::erase_if(lines, isBlock) > 0)
            texts.push_back(ReadingTextPolicy::spoken(block.text));
    }
    return texts;
}

// Works on its own copy of the recent speech, first dropping what is too old.
std::vector<std::string> ScreenTextConfirmation::withoutRecentSpeech(std::vector<std::string> lines) const
{
    auto recent = m_host.speech().recentSpeech();
    const double now = m_host.now();
    std::erase_if(recent, [&](const RecentReadingSpeech& spoken) { return now - spoken.at > recentSeconds; });
    std::erase_if(lines, [&](const std::string& line) {
        const auto key = ReadingTextPolicy::normalized(line);
        return !key.empty()
            && std::any_of(recent.begin(), recent.end(), [&](const RecentReadingSpeech& spoken) {
                   // Equal keys match at any length. Containment needs `containedLength`
                   // characters, or a short line such as "Yes" would vanish whenever its letters
                   // occurred inside a recent sentence.
                   return key == spoken.normalized
                       || (characterCount(key) >= containedLength && contains(spoken.normalized, key));
               });
    });
    return lines;
}

QCoro::Task<std::vector<std::string>> ScreenTextConfirmation::corrected(
    std::vector<std::string> lines, std::shared_ptr<CartridgeTextCorrecting> corrector)
{
    if (lines.empty())
        co_return lines;
    // A whole message that matches costs one lookup.
    if (lines.size() > 1) {
        // A single line skips this, as the loop below would make the same lookup.
        if (auto whole = co_await corrector->bestMatch(joinedLines(lines)))
            co_return std::vector<std::string> { std::move(*whole) };
    }
    std::vector<std::string> matched;
    for (const auto& line : lines)
        if (auto match = co_await corrector->bestMatch(line))
            matched.push_back(std::move(*match));
    co_return matched;
}

// Unlike `corrected`, a line without a match stays as recognised, so nothing is lost for want of a
// cartridge text. A missing or unfinished index only means that no correction takes place.
QCoro::Task<bool> ScreenTextConfirmation::readManually(ScreenReading reading, std::uint64_t id)
{
    if (reading.isEmpty())
        co_return false;
    const std::weak_ptr<const bool> alive = m_alive;
    auto& host = m_host;
    auto lines = reading.allLines;
    const auto corrector = m_host.corrector();
    if (m_host.storedFrame() && m_host.storedFrame()->indexState == CartridgeIndexState::ready && corrector) {
        for (auto& line : lines) {
            auto match = co_await corrector->bestMatch(line);
            if (!goesOn(alive, host, id, true))
                co_return false;
            if (match)
                line = std::move(*match);
        }
    }
    const auto text = ReadingTextPolicy::cleanedScreenText(joinedLines(lines));
    if (!m_host.isCurrent(id, true))
        co_return false;
    // Makes the manual read the baseline, so the next automatic confirmation does not repeat these
    // lines.
    m_lastReading = std::move(reading);
    if (text.empty())
        co_return false;
    // Cuts off speech in progress, as new text does in `confirm`.
    m_host.speech().speak({ ReadingTextPolicy::spoken(text) }, true);
    co_return true;
}

} // namespace prylreading
