/*
 * Finds the message the game is showing and reports each new page of it once per showing.
 * pollNewPage asks currentMessage, which tries the printer table, the printer list, the message
 * windows and the general buffer in turn. A hit goes to printedPage, which picks the page from the
 * printing offset; without one, instantPage looks for text that appeared at once. Both share
 * m_polling, which holds the last message, its page and the last text of each buffer, so the
 * outcome of a poll depends on the polls before it.
 */
#include "PrylFeatures/text/GameTextBytes.hpp"
#include "PrylFeatures/text/GameTextReader.hpp"
#include "PrylReading/TextCharacters.hpp"

#include <algorithm>
#include <set>

namespace prylfeatures {
namespace {

constexpr int printerCount = 32;
constexpr std::int64_t printerSize = 36;
constexpr std::size_t printerActive = 27;
// Bounds the walk through the linked list, whose nodes come from live game memory.
constexpr std::size_t mostListedPrinters = 32;
constexpr std::uint32_t listedPrinterNext = 44;
// The 14 bytes read from here cover the state at 22, the printed count at 30 and the buffer
// pointer at 32 to 35 of the window record. The two offsets below count from this read, not from
// the record.
constexpr std::uint32_t messageWindowState = 22;
constexpr std::int64_t messageWindowStateSize = 14;
constexpr std::size_t messageWindowPrinted = 8;
constexpr std::size_t messageWindowBuffer = 10;
constexpr int windowCount = 32;
constexpr std::int64_t windowSize = 12;
constexpr std::uint8_t unusedWindow = 0xFF;

// The result has at least one element: an empty text gives one empty line, and a trailing line
// feed gives an empty last one.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    lines.push_back(text.substr(start));
    return lines;
}

bool within(std::uint32_t address, std::uint32_t start, std::int64_t size)
{
    // The first test keeps the unsigned subtraction from wrapping for an address below start. The
    // end is exclusive.
    return address >= start && std::int64_t(address - start) < size;
}

} // namespace

// Flattens each page to one line and joins all lines with spaces into the message text, while the
// page offsets stay as decoded. Fails when the memory can't be read or prylreading::letters finds
// nothing in the text.
std::optional<GameTextReader::Message> GameTextReader::message(std::uint32_t address, std::int64_t size) const
{
    const auto bytes = read(address, size);
    if (!bytes)
        return std::nullopt;
    Message message { .buffer = address, .pages = decodePages(*bytes) };
    std::string joined;
    for (auto& page : message.pages) {
        for (auto& line : splitLines(page.text)) {
            joined += (message.lines.empty() ? "" : " ") + line;
            message.lines.push_back(std::move(line));
        }
        // Comes after the split above, which still needs the line feeds.
        std::ranges::replace(page.text, '\n', ' ');
    }
    message.text = trimmedName(joined, false);
    if (prylreading::letters(prylreading::fromUtf8(message.text)).isEmpty())
        return std::nullopt;
    return message;
}

// `printingFrom` is the address a printer has reached. With a buffer at 0x02021D18 and a printer
// at 0x02021D50 the offset is 0x38, or 56 bytes. A buffer address of 0 means the game has none.
std::optional<GameTextReader::PrintedMessage> GameTextReader::bufferedMessage(
    std::uint32_t printingFrom) const
{
    const auto& layout = *m_layout;
    for (const auto& [start, size] : { std::pair(layout.stringVar4, layout.stringVar4Size),
             std::pair(layout.battleString, layout.battleStringSize) })
        if (start != 0 && within(printingFrom, start, size))
            if (auto found = message(start, size))
                return PrintedMessage { std::move(*found), printingFrom - start };
    return std::nullopt;
}

// `printers` must hold all 32 records, 1152 bytes. The first word of a record is its reading
// address; an active printer that reads from elsewhere is passed over, so the search goes on to
// the next.
std::optional<GameTextReader::PrintedMessage> GameTextReader::printerTableMessage(
    std::span<const std::uint8_t> printers) const
{
    for (int index = 0; index < printerCount; ++index) {
        const auto printer = printers.subspan(std::size_t(index * printerSize), std::size_t(printerSize));
        if (printer[printerActive] == 0)
            continue;
        if (auto found = bufferedMessage(littleEndianWord(printer)))
            return found;
    }
    return std::nullopt;
}

std::optional<GameTextReader::PrintedMessage> GameTextReader::printerListMessage() const
{
    const auto head = m_layout->textPrinterList;
    std::set<std::uint32_t> visited;
    for (auto node = head ? pointer(head) : std::nullopt; node; node = pointer(*node + listedPrinterNext)) {
        // A node seen before means the list loops, so the walk ends there instead of hanging.
        if (!visited.insert(*node).second || visited.size() > mostListedPrinters)
            break;
        const auto printing = read(*node, 4);
        if (!printing)
            break;
        if (auto found = bufferedMessage(littleEndianWord(*printing)))
            return found;
    }
    return std::nullopt;
}

std::optional<GameTextReader::PrintedMessage> GameTextReader::messageWindowMessage() const
{
    const auto& layout = *m_layout;
    for (const auto window : layout.messageWindows) {
        const auto state = read(window + messageWindowState, messageWindowStateSize);
        // A window whose first two state bytes are both 0 is treated as idle.
        if (!state || ((*state)[0] == 0 && (*state)[1] == 0))
            continue;
        const std::span<const std::uint8_t> fields = *state;
        const std::int64_t printed = fields[messageWindowPrinted] | fields[messageWindowPrinted + 1] << 8;
        const auto buffer = littleEndianWord(fields.subspan(messageWindowBuffer));
        // The window stores where its text starts, not where printing stands, so the pointer must
        // equal the buffer start and the progress comes from the printed count.
        for (const auto& [start, size] : { std::pair(layout.stringVar4, layout.stringVar4Size),
                 std::pair(layout.battleString, layout.battleStringSize) })
            if (buffer == start)
                if (auto found = message(start, size))
                    return PrintedMessage { std::move(*found), printed };
    }
    return std::nullopt;
}

std::optional<GameTextReader::PrintedMessage> GameTextReader::currentMessage() const
{
    const auto& layout = *m_layout;
    // A game with a printer table tells by it alone whether anything is printing.
    if (const auto printers
        = layout.textPrinters ? read(*layout.textPrinters, printerCount * printerSize) : std::nullopt)
        return printerTableMessage(*printers);
    if (auto found = printerListMessage())
        return found;
    if (auto found = messageWindowMessage())
        return found;
    // Nothing tells the progress here, so the message carries no offset and printedPage reports it
    // whole.
    if (auto found = message(layout.stringVar4, layout.stringVar4Size))
        return PrintedMessage { std::move(*found), std::nullopt };
    return std::nullopt;
}

std::optional<GameTextReader::Message> GameTextReader::bufferedText() const
{
    return message(m_layout->stringVar4, m_layout->stringVar4Size);
}

// The split must come before `text` is moved into the page.
GameTextReader::Page GameTextReader::pageOf(const Message& message, int index, std::string text) const
{
    auto lines = splitLines(text);
    return Page { std::move(text), std::move(lines), index, message.text,
        message.buffer == m_layout->battleString };
}

std::optional<GameTextReader::Page> GameTextReader::pollNewPage()
{
    if (const auto printed = currentMessage())
        return printedPage(*printed);
    return instantPage();
}

std::optional<GameTextReader::Page> GameTextReader::printedPage(const PrintedMessage& printed)
{
    auto& state = m_polling;
    const auto& message = printed.message;
    // The same text in the same buffer continues only while polls keep finding it. instantPage
    // clears wasPrinting, so a line spoken again after a pause is reported again.
    const bool continues = state.lastMessage && state.wasPrinting && message.text == state.lastMessage->text
        && message.buffer == state.lastMessage->buffer;
    state.wasPrinting = true;
    state.isMessageActive = true;
    if (!continues) {
        state.lastMessage = message;
        // -1 matches no page, so the first page of a new message gets past the comparison below.
        state.lastPageIndex = -1;
        // Lets instantPage recognise this text when it stays in the buffer after printing.
        state.lastBufferedText[message.buffer] = message.text;
    }
    int index = 0;
    std::string text;
    if (!printed.offset) {
        if (continues)
            return std::nullopt;
        text = message.text;
    } else {
        // Picks the last page that begins before the offset. With pages at 0 and 40, offset 40 is
        // still page 0, since nothing of the next page has been printed, and 41 is page 1.
        for (std::size_t page = 0; page < message.pages.size(); ++page)
            if (message.pages[page].offset < *printed.offset)
                index = int(page);
        if (std::size_t(index) >= message.pages.size())
            return std::nullopt;
        text = message.pages[std::size_t(index)].text;
    }
    if (index == state.lastPageIndex)
        return std::nullopt;
    state.lastPageIndex = index;
    return pageOf(message, index, std::move(text));
}

// A message put on screen at once, or left there when printing ended: reported only when it is a single
// page that reads as a sentence and was not seen in its buffer before.
std::optional<GameTextReader::Page> GameTextReader::instantPage()
{
    auto& state = m_polling;
    state.wasPrinting = false;
    state.isMessageActive = false;
    // An unreadable or unknown window table counts as no window, so nothing is reported then.
    if (visibleWindowCount().value_or(0) == 0)
        return std::nullopt;
    const auto& layout = *m_layout;
    const bool battle = isBattleActive();
    const auto message = battle ? this->message(layout.battleString, layout.battleStringSize)
                                : this->message(layout.stringVar4, layout.stringVar4Size);
    if (!message)
        return std::nullopt;
    if (state.lastMessage && state.lastMessage->text == message->text
        && state.lastMessage->buffer == message->buffer)
        return std::nullopt;
    // A buffer not met before gets an empty entry here.
    auto& recorded = state.lastBufferedText[message->buffer];
    if (isBattleMoveMenuOpen() || isBattlerNameplate(message->text) || !readsAsSentence(message->text)) {
        // Recording the rejected text keeps it from being reported later, for example once the
        // move menu closes and it is still in the buffer.
        recorded = message->text;
        return std::nullopt;
    }
    if (recorded == message->text)
        return std::nullopt;
    recorded = message->text;
    if (message->pages.size() >= 2)
        return std::nullopt;
    state.lastMessage = *message;
    state.lastPageIndex = 0;
    return pageOf(*message, 0, message->text);
}

// The first byte of a 12-byte record tells whether it is in use. No value means the count is
// unknown, which differs from 0.
std::optional<int> GameTextReader::visibleWindowCount() const
{
    const auto windows
        = m_layout->windows ? read(*m_layout->windows, windowCount * windowSize) : std::nullopt;
    if (!windows)
        return std::nullopt;
    int used = 0;
    for (int index = 0; index < windowCount; ++index)
        used += (*windows)[std::size_t(index * windowSize)] != unusedWindow;
    return used;
}

bool GameTextReader::isBootScreen() const
{
    const auto menus = menuLayouts().find(m_gameCode);
    if (menus == menuLayouts().end())
        return false;
    const auto callback = currentCallback(menus->second);
    return callback && m_layout->bootScreens.contains(*callback);
}

} // namespace prylfeatures
