#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace prylfeatures {

// A page of dialogue newly on screen.
struct ReadingPage {
    std::string text;
    std::vector<std::string> lines;
    int pageIndex = 0;
    std::string messageText;
    bool isBattle = false;

    bool operator==(const ReadingPage&) const = default;
};

// The menu item under the cursor.
struct ReadingMenu {
    std::string screen;
    std::string key;
    std::string speech;

    bool operator==(const ReadingMenu&) const = default;
};

struct ReadingArea {
    std::int64_t section = 0;
    std::string name;

    bool operator==(const ReadingArea&) const = default;
};

struct ReadingSpeaker {
    std::string key;
    std::string graphics;
    std::string kind;
    std::string label;

    bool operator==(const ReadingSpeaker&) const = default;
};

struct ReadingTextBlock {
    std::string text;
    std::vector<std::string> lines;

    bool operator==(const ReadingTextBlock&) const = default;
};

// What one frame of the running game showed.
struct ReadingObservation {
    std::uint64_t generation = 0;
    std::uint64_t sequence = 0;
    // The sequence to acknowledge so that the page counts as delivered; absent when nothing waits.
    std::optional<std::uint64_t> dialogueAcknowledgement;
    std::optional<ReadingPage> page;
    std::optional<ReadingMenu> menu;
    std::optional<ReadingArea> area;
    std::optional<ReadingSpeaker> speaker;
    std::vector<std::string> liveNames;
    bool isMessageActive = false;
    bool knownMenuScreen = false;
    std::optional<ReadingTextBlock> bufferedText;
    bool isBattle = false;
    bool isBootScreen = false;
    bool isQuestLogPlayback = false;
    std::optional<int> visibleWindowCount;
    std::optional<int> introducedBattlerLevel;

    bool operator==(const ReadingObservation&) const = default;
};

// What was learnt about a cartridge image when its reading session was built.
struct ReadingCartridge {
    std::string title;
    std::string gameCode;
    std::string layoutKey;
    std::string sha1;
    std::string classification;
    bool usesTrustedMemoryLayout = false;
    std::optional<std::string> verifiedProfileName;
    bool runsFrameHook = false;

    bool operator==(const ReadingCartridge&) const = default;
};

} // namespace prylfeatures
