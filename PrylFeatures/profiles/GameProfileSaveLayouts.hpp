#pragma once

#include "PrylFeatures/profiles/GameProfileLayouts.hpp"
#include "PrylFeatures/profiles/ProfileValues.hpp"

#include "PrylCore/GBAKeys.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <variant>
#include <vector>

// What the system needs to save through the game's own menu, to tell that the game is idle, to read its
// flash layout and to drive its title screen and introduction.
namespace prylfeatures::profile {

struct IdleSignals {
    Address lockFieldControls = 0;
    Address scriptContextStatus = 0;
    Address flashRemaining = 0;
    Address saveCounter = 0;
    std::optional<Address> sectorBuffer;

    bool operator==(const IdleSignals&) const = default;
};

struct SaveFormat {
    std::int64_t sectorsPerSlot = 0;
    std::int64_t trainerIdOffset = 0;

    static const SaveFormat vanilla;
    bool operator==(const SaveFormat&) const = default;
};

inline constexpr SaveFormat SaveFormat::vanilla { 14, 10 };

// Repair data for saves of an older build.
struct LegacyRepair {
    // Offsets in save block 1 of the object event templates and the quest log.
    struct FireRedPryl {
        std::uint32_t templates;
        std::uint32_t questLog;
        bool operator==(const FireRedPryl&) const = default;
    };

    std::variant<FireRedPryl> value;

    bool operator==(const LegacyRepair&) const = default;
};

struct AutoSaveLayout {
    // A hack's own start menu drawn as a grid.
    struct HackMenu {
        std::set<Address> callbacks;
        Address task = 0;
        Address statePointer = 0;
        std::uint32_t cursorOffset = 0;
        std::int64_t columns = 0;
        std::uint32_t itemsOffset = 0;
        std::int64_t maxItems = 0;
        std::uint8_t saveItem = 0;
        Address saveTask = 0;
        Address closeCallback = 0;
        Address returnCallback = 0;
        Address saveDialogTask = 0;

        bool operator==(const HackMenu&) const = default;
    };

    // How to tell that the start menu is open.
    struct MenuOpen {
        // The window-id byte at `address` is not 0xFF.
        struct WindowId {
            Address address;
            bool operator==(const WindowId&) const = default;
        };
        // A task running one of `functions` is active.
        struct Task {
            std::set<Address> functions;
            bool operator==(const Task&) const = default;
        };

        std::variant<WindowId, Task, HackMenu> value;

        bool operator==(const MenuOpen&) const = default;
    };

    struct SaveDialog {
        Address startMenuCallback = 0;
        Address dialogRunning = 0;
        Address dialogStep = 0;
        Address askSaveAnswer = 0;
        Address replaceWarningPrinting = 0;
        Address overwriteAnswer = 0;
        Address yesNoCursor = 0;
        Address messagePrinter = 0;

        bool operator==(const SaveDialog&) const = default;
    };

    struct ByteRange {
        std::uint32_t offset = 0;
        std::int64_t length = 0;

        bool operator==(const ByteRange&) const = default;
    };

    struct PokedexFlags {
        // Seen and caught bit arrays in save block 1.
        struct SaveBlock1 {
            std::uint32_t seen;
            std::uint32_t caught;
            std::int64_t length;
            bool operator==(const SaveBlock1&) const = default;
        };
        // The flags lie in save block 2 inside `Progress::pokedex`.
        struct SaveBlock2 {
            bool operator==(const SaveBlock2&) const = default;
        };

        std::variant<SaveBlock2, SaveBlock1> value;

        bool operator==(const PokedexFlags&) const = default;
    };

    // What else counts as progress worth saving.
    struct Progress {
        BlockLocation pokemonStorage;
        ByteRange belongings;
        ByteRange encryptedQuantities;
        std::uint32_t encryptionKey = 0;
        PokedexFlags pokedexFlags;

        static constexpr std::int64_t pokemonStorageLength = 33744;
        // Save block 1: position and location.
        static constexpr ByteRange place { 0, 12 };
        // Save block 2.
        static constexpr ByteRange options { 19, 3 };
        static constexpr ByteRange pokedex { 40, 104 };

        bool operator==(const Progress&) const = default;
    };

    // Exact task and callback identities of the start menu and save dialog.
    struct MenuGuards {
        Address buildingTask = 0;
        Address inputTask = 0;
        Address menuInput = 0;
        Address saveChosen = 0;
        Address saveStarting = 0;
        std::set<Address> savingSteps;
        std::set<Address> promptSteps;
        std::set<Address> resultSteps;
        std::set<Address> errorSteps;
        std::optional<std::int64_t> noSaveFlag;
        std::set<MapKey> noSaveMaps;

        bool operator==(const MenuGuards&) const = default;
    };

    MenuOpen menuOpen;
    Address cursor = 0;
    Address count = 0;
    Address order = 0;
    std::int64_t orderLength = 0;
    std::uint8_t saveAction = 0;
    std::set<std::uint8_t> neverSelect;
    Address differentSaveFile = 0;
    Address saveFileStatus = 0;
    SaveDialog saveDialog;
    ByteRange storyFlags;
    Progress progress;
    // Flag ids whose changes do not count as story progress.
    std::vector<ClosedRange> unwatchedFlags;
    std::optional<MenuGuards> menuGuards;
    bool directSave = false;

    bool operator==(const AutoSaveLayout&) const = default;
};

// Title screen and main menu symbols.
struct IntroSymbols {
    std::set<Address> boot;
    Address title = 0;
    std::vector<Address> titlePhases;
    Address leavingTitle = 0;
    std::set<Address> menuInit;
    Address menu = 0;
    Address newGame = 0;
    // Check save file, check battery, display, highlight, handle input, handle A pressed.
    std::vector<Address> menuTasks;
    std::set<Address> continueLoading;
    Address overworldCB1 = 0;

    // A `menuTasks` list too short for these is a programming error (std::out_of_range).
    Address checkSave() const { return menuTasks.at(0); }
    Address input() const { return menuTasks.at(4); }
    Address execute() const { return menuTasks.at(5); }
    bool operator==(const IntroSymbols&) const = default;
};

struct ChoiceMenu {
    std::uint8_t target = 0;
    std::uint8_t maximum = 0;

    bool operator==(const ChoiceMenu&) const = default;
};

// A byte of save block 2 that must hold given bits after the introduction.
struct SettingCheck {
    std::uint32_t offset = 0;
    std::uint8_t mask = 0;
    std::uint8_t value = 0;

    constexpr bool holds(std::uint8_t byte) const { return (byte & mask) == value; }
    bool operator==(const SettingCheck&) const = default;
};

// The new-game introduction driven to a named character.
struct ManagedIntro {
    Address namingLoad = 0;
    Address naming = 0;
    Address namingOwner = 0;
    Address namingInputTask = 0;
    Address namingReturn = 0;
    Address mainMenu = 0;
    Address newGame = 0;
    Address menu = 0;
    Address genderTask = 0;
    Address nameYesNoTask = 0;
    std::optional<std::int64_t> yesNoTypeIndex;
    std::map<Address, ChoiceMenu> choiceMenus;
    std::vector<SettingCheck> settings;
    std::set<Address> mainTasks;
    std::set<Address> dialogueTasks;

    bool operator==(const ManagedIntro&) const = default;
};

// A new-game introduction that ends at one key and then names the trainer by itself, without a naming
// screen or a speech to answer: the managed intro driver presses `key` while the main callback is `waiting`,
// then waits through `settingUp` until the game stands in the overworld holding `partyCount` Pokémon.
struct KeyIntroduction {
    Address waiting = 0;
    prylcore::GBAKeys key;
    std::set<Address> settingUp;
    std::uint8_t partyCount = 0;

    bool operator==(const KeyIntroduction&) const = default;
};

} // namespace prylfeatures::profile
