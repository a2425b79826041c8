/*
 * Fills in the derived parts of the reading values and checks pictures as they are built. The
 * constructors complete what the caller left out, so later code can read lines, joined text or
 * message text without asking which form was given. Both picture types pass their byte count
 * through one size check, which lets their readers index pixels without testing bounds.
 */
#include "PrylReading/ReadingInterfaces.hpp"

namespace prylreading {
namespace {

std::optional<std::string> joinedWithSpaces(const std::vector<std::string>& lines)
{
    // No lines gives none, while a single empty line gives an empty string that is present.
    // ScreenReading::isEmpty() tells the two apart.
    if (lines.empty())
        return std::nullopt;
    std::string text = lines.front();
    for (std::size_t index = 1; index < lines.size(); ++index)
        text += " " + lines[index];
    return text;
}

// Two positive sides whose pixel count, at `bytesPerPixel`, is exactly `byteCount`. Sides are ints, so
// their product in 64 bits cannot overflow.
void requireSize(int width, int height, int bytesPerPixel, std::size_t byteCount)
{
    // The signs are tested before the casts, since a negative side would turn into a huge unsigned
    // number. A 240 by 160 picture at 4 bytes a pixel needs exactly 153600 bytes.
    if (width < 1 || height < 1
        || std::uint64_t(width) * std::uint64_t(height) * std::uint64_t(bytesPerPixel) != byteCount)
        throw ReadingImageError(ReadingImageError::Case::invalidSize);
}

} // namespace

// Members are set in the order the header declares them, so `allText` is joined from the parameter
// before the next initialiser moves it away. Declaring `allLines` before `allText` would join an
// emptied list.
ScreenReading::ScreenReading(std::vector<std::string> allLines, std::vector<std::string> staticLines,
    std::optional<std::string> selectedOption, std::optional<Point> cursor)
    : allText(joinedWithSpaces(allLines))
    , allLines(std::move(allLines))
    , staticLines(std::move(staticLines))
    , selectedOption(std::move(selectedOption))
    , cursor(cursor)
{
}

std::optional<std::string> ScreenReading::staticText() const
{
    return joinedWithSpaces(staticLines);
}

// The member copies the parameter, whose last use may then move it. A given but empty list stays
// empty and is not replaced by the text.
ReadingTextBlock::ReadingTextBlock(std::string text, std::optional<std::vector<std::string>> lines)
    : text(text)
    , lines(lines ? std::move(*lines) : std::vector<std::string> { std::move(text) })
{
}

// Up to three members need the same text, so the parameter is copied first and moved only into
// `messageText`, the last of them in declaration order.
DialoguePage::DialoguePage(std::string text, std::optional<std::vector<std::string>> lines,
    std::optional<std::string> messageText, bool isBattle, std::optional<int> introducedLevel)
    : text(text)
    , lines(lines ? std::move(*lines) : std::vector<std::string> { text })
    , messageText(messageText ? std::move(*messageText) : std::move(text))
    , isBattle(isBattle)
    , introducedLevel(introducedLevel)
{
}

MemoryReadingFrame::MemoryReadingFrame(std::uint64_t generation, std::uint64_t sequence,
    ReadingRunState runState, CartridgeIndexState indexState, bool knownMenuScreen)
    : runState(runState)
    , indexState(indexState)
    , knownMenuScreen(knownMenuScreen)
    , m_generation(generation)
    , m_sequence(sequence)
{
}

const char* ReadingImageError::what() const noexcept
{
    return "The picture's width and height must be positive and match its pixel bytes.";
}

ReadingImage::ReadingImage(int width, int height, std::vector<std::uint8_t> rgbx)
    : m_width(width)
    , m_height(height)
    , m_rgbx(std::move(rgbx))
{
    // The size is taken from the member because the parameter has already been moved from.
    requireSize(width, height, 4, m_rgbx.size());
}

Luminance::Luminance(std::vector<std::uint8_t> pixels, int width, int height)
    : m_pixels(std::move(pixels))
    , m_width(width)
    , m_height(height)
{
    requireSize(width, height, 1, m_pixels.size());
}

// The order of the tests decides the answer. Without party access there is nothing to refuse, even
// on a borrowed-party map; a reason not to save counts by being present, whatever its text.
std::optional<std::string> ReadingInteractionPolicy::tradeRefusal(bool hasPartyAccess,
    bool isOnBorrowedPartyMap, const std::optional<std::string>& reasonNotToSaveHere, bool holdsOwnPartyNow)
{
    if (!hasPartyAccess)
        return std::nullopt;
    if (isOnBorrowedPartyMap || reasonNotToSaveHere)
        return "You can't trade in here.";
    if (holdsOwnPartyNow)
        return std::nullopt;
    return "Wait a moment, then try again.";
}

} // namespace prylreading
