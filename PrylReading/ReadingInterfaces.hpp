#pragma once

#include <QCoro/QCoroTask>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace prylreading {

// A point of the game picture in its native pixels, origin at the top left, y downward.
struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

// A rectangle of the game picture in its native pixels, origin at the top left, y downward.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double maxX() const { return x + width; }
    double minY() const { return y; }
    double maxY() const { return y + height; }
    double midY() const { return y + height / 2; }
    bool operator==(const Rect&) const = default;
};

// One line of recognised screen text.
struct TextLine {
    std::string text;
    Rect frame;
    bool operator==(const TextLine&) const = default;
};

// What text recognition made of one picture.
struct ScreenReading {
    ScreenReading(std::vector<std::string> allLines, std::vector<std::string> staticLines,
        std::optional<std::string> selectedOption, std::optional<Point> cursor);

    // Every line of `allLines` joined with one space; none when there are no lines.
    std::optional<std::string> allText;
    std::vector<std::string> allLines;
    // The lines outside the group of the option under the cursor.
    std::vector<std::string> staticLines;
    std::optional<std::string> selectedOption;
    // The top-left pixel of the menu cursor arrow.
    std::optional<Point> cursor;

    std::optional<std::string> staticText() const;
    bool isEmpty() const { return !allText; }
    bool operator==(const ScreenReading&) const = default;
};

// A block of game text for reading aloud.
struct ReadingTextBlock {
    // Without `lines`, the block's only line is `text`.
    explicit ReadingTextBlock(std::string text, std::optional<std::vector<std::string>> lines = std::nullopt);

    std::string text;
    std::vector<std::string> lines;
    bool operator==(const ReadingTextBlock&) const = default;
};

// One page of dialogue.
struct DialoguePage {
    // Without `lines` the page's only line is `text`; without `messageText` the message is the page.
    DialoguePage(std::string text, std::optional<std::vector<std::string>> lines,
        std::optional<std::string> messageText, bool isBattle, std::optional<int> introducedLevel);

    std::string text;
    std::vector<std::string> lines;
    // The whole message the page belongs to.
    std::string messageText;
    // The page came from the battle text buffer.
    bool isBattle;
    // The level of the battler this page introduces.
    std::optional<int> introducedLevel;
    bool operator==(const DialoguePage&) const = default;
};

// The menu item under the game's cursor.
struct MenuSelection {
    std::string screen;
    std::string key; // stable on its screen
    std::string speech;
    bool operator==(const MenuSelection&) const = default;
};

struct MapArea {
    int section = 0;
    std::string name;
    bool operator==(const MapArea&) const = default;
};

enum class ReadingRunState { running, paused, stopped };

enum class CartridgeIndexState {
    noMemoryReader, // nothing is loaded, or no reading session could be built for it
    preparing, // the reading session is being built
    ready, // a reading session exists and the frame came from it
};

enum class MemoryReadingCadence {
    frameHook, // taken from every displayed frame, one read at a time
    periodicFallback, // at most every 0.15 seconds, or without a memory reader
};

// One memory-reading sample of the running game. Samples of different frames are never equal.
class MemoryReadingFrame {
public:
    // The sample sent when there is no memory reader.
    MemoryReadingFrame(std::uint64_t generation, std::uint64_t sequence, ReadingRunState runState,
        CartridgeIndexState indexState, bool knownMenuScreen);

    std::uint64_t generation() const { return m_generation; }
    std::uint64_t sequence() const { return m_sequence; }

    ReadingRunState runState;
    bool autoSaving = false;
    CartridgeIndexState indexState;
    // The page that first appeared with this frame.
    std::optional<DialoguePage> page;
    std::optional<MenuSelection> menu;
    std::optional<MapArea> area;
    // The text in the game's general string buffer.
    std::optional<ReadingTextBlock> bufferedText;
    // A menu screen that memory reading knows how to read is showing.
    bool knownMenuScreen;
    // The game's message printer was printing.
    bool isMessageActive = false;
    bool isBattle = false;
    bool isBootScreen = false;
    bool isQuestLogPlayback = false;
    // Text windows on screen; none when unknown.
    std::optional<int> visibleWindowCount;
    // Names read live from memory, for correcting recognised text.
    std::vector<std::string> liveNames;

    bool operator==(const MemoryReadingFrame&) const = default;

private:
    std::uint64_t m_generation;
    std::uint64_t m_sequence;
};

// Why a picture could not be made.
class ReadingImageError : public std::exception {
public:
    enum class Case { invalidSize };

    explicit ReadingImageError(Case errorCase)
        : m_case(errorCase)
    {
    }
    Case errorCase() const { return m_case; }
    const char* what() const noexcept override;
    bool operator==(const ReadingImageError& other) const { return m_case == other.m_case; }

private:
    Case m_case;
};

// One game picture: 4 bytes a pixel (red, green, blue, one ignored byte), rows from the top.
class ReadingImage {
public:
    // Throws ReadingImageError unless both sides are positive and `rgbx` holds exactly their pixels.
    ReadingImage(int width, int height, std::vector<std::uint8_t> rgbx);

    int width() const { return m_width; }
    int height() const { return m_height; }
    const std::vector<std::uint8_t>& rgbx() const { return m_rgbx; }

private:
    int m_width;
    int m_height;
    std::vector<std::uint8_t> m_rgbx;
};

// One 8-bit grey value a pixel, rows from the top.
class Luminance {
public:
    // Throws ReadingImageError unless both sides are positive and `pixels` holds exactly their pixels.
    Luminance(std::vector<std::uint8_t> pixels, int width, int height);

    const std::vector<std::uint8_t>& pixels() const { return m_pixels; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    std::uint8_t at(int x, int y) const
    {
        return m_pixels[std::size_t(y) * std::size_t(m_width) + std::size_t(x)];
    }

private:
    std::vector<std::uint8_t> m_pixels;
    int m_width;
    int m_height;
};

// What one recognition call gave: the picture hardly changed since the caller's sample, or a reading.
// Either way with the new picture's sample, to be handed back next time.
struct OCRUnchanged {
    std::vector<std::uint8_t> sample;
};
struct OCRRecognized {
    ScreenReading reading;
    std::optional<std::vector<std::uint8_t>> sample;
};
using OCRImageResult = std::variant<OCRUnchanged, OCRRecognized>;

// One recently spoken text, in the speech side's normalised form, with the speech clock's time.
struct RecentReadingSpeech {
    std::string normalized;
    double at = 0;
};

// Where read-aloud's lines are spoken. Main thread only.
class ReadingSpeechOutput {
public:
    virtual ~ReadingSpeechOutput() = default;
    // Speech is playing, being fetched or queued.
    virtual bool isSpeaking() const = 0;
    virtual std::vector<RecentReadingSpeech> recentSpeech() const = 0;
    // With `interrupt`, whatever is speaking or queued is dropped first.
    virtual void speak(const std::vector<std::string>& lines, bool interrupt) = 0;
    virtual void stopSpeaking() = 0;
    // Stops speaking and forgets the recently spoken texts.
    virtual void resetForCartridge() = 0;
};

// Recognises the text on a game picture. Keeps no state between calls: the caller hands back the sample of
// the last result.
class ReadingOCREngine {
public:
    virtual ~ReadingOCREngine() = default;
    virtual QCoro::Task<OCRImageResult> analyze(
        ReadingImage image, std::optional<std::vector<std::uint8_t>> previousSample)
        = 0;
};

// Matches recognised text against the loaded cartridge's own texts.
class CartridgeTextCorrecting {
public:
    virtual ~CartridgeTextCorrecting() = default;
    // The cartridge text that best matches `text`, or none.
    virtual QCoro::Task<std::optional<std::string>> bestMatch(std::string text) = 0;
    // Teaches the matcher names read live from memory.
    virtual QCoro::Task<> addLiveNames(std::vector<std::string> names) = 0;
};

struct ReadingInteractionPolicy {
    ReadingInteractionPolicy() = delete;

    // The text to show when a trade is asked for, or none when there is nothing to refuse. The reason not
    // to save is never shown itself.
    static std::optional<std::string> tradeRefusal(bool hasPartyAccess, bool isOnBorrowedPartyMap,
        const std::optional<std::string>& reasonNotToSaveHere, bool holdsOwnPartyNow);
};

} // namespace prylreading
