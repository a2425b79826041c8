#pragma once

#include "PrylCore/CartridgeImage.hpp"
#include "PrylCore/MemorySnapshot.hpp"
#include "PrylFeatures/profiles/RomIdentification.hpp"
#include "PrylFeatures/text/GameTextLayout.hpp"
#include "PrylFeatures/text/MenuLayout.hpp"
#include "PrylFeatures/text/MenuState.hpp"
#include "PrylFeatures/text/RomTextIndex.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace prylcore {
class FrameSnapshot;
}

namespace prylfeatures {

// The game text of one cartridge, read from its ROM and from the memory of the frames it is given, and
// the games' character set. A reader has no lock: one owner uses it at a time. The static members need no
// reader and are safe from any thread; their tables are built once, on first use.
class GameTextReader {
public:
    // One page of decoded game text and the byte offset where it starts.
    struct TextPage {
        std::int64_t offset = 0;
        std::string text;

        bool operator==(const TextPage&) const = default;
    };

    // The map-section name table found in the ROM.
    struct MapNames {
        std::uint32_t base = 0;
        std::int64_t count = 0;

        bool operator==(const MapNames&) const = default;
    };

    // Receives diagnostic lines; called on the constructing thread.
    using Diagnostics = std::function<void(const std::string&)>;

    // Byte to text (UTF-8) for the 248 bytes that have a character: 0x00 to 0xF6 and 0xFF.
    static const std::map<std::uint8_t, std::string>& charmap();
    // Game text up to its 0xFF as pages of plain text: a clear prompt (0xFB) starts a page, new line and
    // scroll prompt become line feeds, control codes and their arguments are skipped, each line is trimmed
    // of spaces and tabs and empty lines and pages are left out.
    static std::vector<TextPage> decodePages(std::span<const std::uint8_t> bytes);
    // The pages of `bytes` as one text, joined with line feeds: how a name or a ROM label reads.
    static std::string decodeText(std::span<const std::uint8_t> bytes);
    // The bytes of `text` (UTF-8), one per character, without terminator; none when a character has no
    // byte. The two-letter rows and the lone K never serve for encoding.
    static std::optional<std::vector<std::uint8_t>> encode(std::string_view text);
    // Whether `text` ends like a sentence or holds more than three words.
    static bool readsAsSentence(std::string_view text);

    // Keyed by layout key: "BPRE", "BPGE", "BPRE1", "BPEE-expansion", "AXVE", "BPEE".
    static const std::map<std::string, GameTextLayout, std::less<>>& layouts();
    // Keyed by layout key: "BPRE" and "BPGE" (FireRed and LeafGreen), "BPRE1" (FireRed 1.1), "BPEE".
    static const std::map<std::string, MenuLayout, std::less<>>& menuLayouts();
    // The layout key of a cartridge header's game code and version: the code with its version when there
    // is such a layout, else the code alone when there is; none without a layout.
    static std::optional<std::string> layoutKeyFor(std::string_view gameCode, std::uint8_t version);
    // Adds the layouts of a cartridge the tables do not know (a test cartridge) under its game code. Only
    // before either table is first used and for a key they do not hold; throws std::logic_error otherwise.
    static void addLayouts(std::string key, GameTextLayout text, std::optional<MenuLayout> menus);

    // A reader for an image of a supported game whose data sits where its layout expects, with its ROM
    // texts indexed; none otherwise (with a diagnostic line saying why, unless the image is no cartridge).
    static std::unique_ptr<GameTextReader> make(const prylcore::CartridgeImage& rom,
        std::string_view title = "Cartridge", Diagnostics diagnostics = {});

    GameTextReader(const GameTextReader&) = delete;
    GameTextReader& operator=(const GameTextReader&) = delete;

    const GameTextLayout& layout() const { return *m_layout; }
    const std::string& gameCode() const { return m_gameCode; }
    const std::string& layoutKey() const { return m_layoutKey; }
    const std::optional<RomIdentification>& romIdentity() const { return m_romIdentity; }
    const RomTextIndex& romText() const { return m_romText; }
    RomTextIndex& romText() { return m_romText; }
    const std::optional<MapNames>& discoveredMapNames() const { return m_discoveredMapNames; }
    // Whether memory layouts of the base game may be trusted for this ROM.
    bool usesTrustedMemoryLayout() const;

    // Takes the memory of `frame` for the readings that follow; refused (false) for a frame of another
    // generation than the ones accepted, or not newer than the last one.
    bool update(const prylcore::FrameSnapshot& frame);
    // `size` bytes at a GBA bus address: the ROM, or EWRAM and IWRAM of the last accepted frame; none
    // when the span is not readable.
    std::optional<std::vector<std::uint8_t>> read(std::uint32_t address, std::int64_t size) const;
    // The unsigned byte, 16-bit and 32-bit values at `address`.
    std::optional<std::uint8_t> byteAt(std::uint32_t address) const;
    std::optional<std::uint16_t> halfAt(std::uint32_t address) const;
    std::optional<std::uint32_t> wordAt(std::uint32_t address) const;
    // The 32-bit word at `address` when it points into EWRAM, IWRAM or ROM.
    std::optional<std::uint32_t> pointer(std::uint32_t address) const;
    bool isBattleActive() const;

    // Names from the ROM tables of the menu layout, so they need no frame; none without a layout or for
    // an id outside the table.
    std::optional<std::string> moveNameForDisplay(std::int64_t move) const;
    std::optional<std::string> speciesNameForDisplay(std::int64_t species) const;
    std::optional<std::string> itemNameForDisplay(std::int64_t item) const;
    std::optional<std::string> moveName(const MenuLayout& menus, std::int64_t id) const;
    std::optional<std::string> speciesName(const MenuLayout& menus, std::int64_t species) const;
    std::optional<std::int64_t> nationalDexNumber(const MenuLayout& menus, std::int64_t species) const;
    // The 14 bytes of an item's name as the cartridge keeps them.
    std::optional<std::vector<std::uint8_t>> itemNameBytes(const MenuLayout& menus, std::int64_t item) const;

    // The battler choosing an action or a move, and its controller callback.
    struct ChoosingBattler {
        int index = 0;
        std::uint32_t controller = 0;

        bool operator==(const ChoosingBattler&) const = default;
    };
    std::optional<ChoosingBattler> choosingBattler(const MenuLayout& menus) const;
    bool isBattleMoveMenuOpen() const;
    // The action or move under the cursor of the battle menus.
    std::optional<MenuState> battleMenuState(const MenuLayout& menus) const;
    // Whether `text` is, letters and digits alone, a battler's nickname.
    bool isBattlerNameplate(std::string_view text) const;
    // The level of the battler a message such as "Wild X appeared!" or "Go! X!" introduces.
    std::optional<int> battlerLevel(std::string_view introducedBy) const;

    // One decoded message buffer: its text as one line, its lines page by page, and its pages with line
    // feeds as spaces, each with the buffer offset where it starts.
    struct Message {
        std::string text;
        std::vector<std::string> lines;
        std::uint32_t buffer = 0;
        std::vector<TextPage> pages;

        bool operator==(const Message&) const = default;
    };

    // A page of dialogue newly on screen.
    struct Page {
        std::string text;
        std::vector<std::string> lines;
        int pageIndex = 0;
        std::string messageText;
        bool isBattle = false;

        bool operator==(const Page&) const = default;
    };

    // What the dialogue poller remembers between frames.
    struct DialoguePollingState {
        std::optional<Message> lastMessage;
        int lastPageIndex = -1;
        bool wasPrinting = false;
        // The last message text seen in each buffer, so that a finished message is not reported again.
        std::map<std::uint32_t, std::string> lastBufferedText;
        bool isMessageActive = false;

        bool operator==(const DialoguePollingState&) const = default;
    };

    // The dialogue page the game shows that was not reported yet, each one once; none otherwise.
    std::optional<Page> pollNewPage();
    DialoguePollingState dialoguePollingState() const { return m_polling; }
    // Puts the poller back where it stood, so that a page taken but never delivered is found again.
    void restoreDialoguePollingState(DialoguePollingState state) { m_polling = std::move(state); }
    // Whether the last poll found a message being printed.
    bool isMessageActive() const { return m_polling.isMessageActive; }
    // The message in the general buffer, printing or not.
    std::optional<Message> bufferedText() const;
    // How many of the 32 windows are in use.
    std::optional<int> visibleWindowCount() const;
    bool isBootScreen() const;

    // Who speaks: a stable key, the graphics name, the kind of person and a label to show.
    struct Speaker {
        std::string key;
        std::string graphics;
        std::string kind;
        std::string label;

        bool operator==(const Speaker&) const = default;
    };

    // The speaker a dialogue names at its start, in capitals before a colon and a space.
    std::optional<Speaker> speaker(std::string_view forDialogue) const;
    // The person on the map the player talks to: the object the game selected when it is close, else the
    // nearest within two tiles, those facing the player first.
    std::optional<Speaker> currentSpeaker() const;
    // The player's name and the party's nicknames, which the cartridge's own texts do not hold.
    std::vector<std::string> liveNames() const;

    struct MapArea {
        std::int64_t mapsec = 0;
        std::string name;

        bool operator==(const MapArea&) const = default;
    };
    // The name of the map section the player is in; each section's name is read from the ROM once.
    std::optional<std::string> currentMapName();
    std::optional<MapArea> currentMapArea();

    // The menu item under the cursor of the screen the game's main callback shows, the battle menus
    // included; none when no known menu shows or its memory does not say.
    std::optional<MenuState> currentMenuState() const;
    // Whether the main callback is one of the menu screens read here (not the overworld nor a battle).
    bool isKnownMenuScreen() const;
    // Whether the game replays its quest log.
    bool isQuestLogPlayback() const;
    // The start menu's row under the cursor.
    std::optional<MenuState> startMenuState(const MenuLayout& menus) const;

    // The menu screens, each for the item under its cursor; none when the screen's memory does not say.
    // The Pokédex reads an open entry whatever the callback; its lists only under the Pokédex callback.
    std::optional<MenuState> pokedexState(const MenuLayout& menus, std::uint32_t callback) const;
    std::optional<std::string> pokedexEntry(const MenuLayout& menus, std::int64_t species) const;
    std::optional<MenuState> trainerCardState(const MenuLayout& menus) const;
    std::optional<MenuState> partyMenuState(const MenuLayout& menus) const;
    std::optional<MenuState> summaryState(const MenuLayout& menus) const;
    std::optional<MenuState> storageState(const MenuLayout& menus) const;
    std::optional<MenuState> mainMenuState(const MenuLayout& menus) const;
    // The player, Pokédex count, play time and badges of the save the title menu continues.
    std::optional<std::string> saveFileSummary(const MenuLayout& menus) const;
    std::optional<MenuState> bagState(const MenuLayout& menus) const;
    std::optional<MenuState> namingScreenState(const MenuLayout& menus) const;
    std::optional<MenuState> optionMenuState(const MenuLayout& menus) const;
    // A Pokédex height in feet and inches, a weight in pounds, and a play time, as they are said.
    static std::string heightPhrase(std::int64_t decimetres);
    static std::string weightPhrase(std::int64_t hectograms);
    static std::string playTimePhrase(std::int64_t hours, std::int64_t minutes);

    // The row under the cursor of a list menu the game runs inside a task.
    struct ListMenuRow {
        std::string label;
        std::uint32_t index = 0;
        int row = 0;
        int total = 0;

        bool operator==(const ListMenuRow&) const = default;
    };

    // The rules the menu readers share. Each reads the frame taken last and keeps nothing; without a menu
    // layout, or where memory is unreadable, they give none (false for the flag).

    // The menu layout of the layout key, else of the game code; none when neither has one.
    const MenuLayout* menuLayout() const;
    // Decoded pages joined with nothing and trimmed of spaces and tabs; none when empty.
    static std::optional<std::string> nameText(std::span<const std::uint8_t> bytes);
    // Decoded pages joined with spaces, line feeds as spaces, trimmed of spaces and tabs; none when empty.
    static std::optional<std::string> proseText(std::span<const std::uint8_t> bytes);
    // The prose text of the `maxLength` bytes at the pointer stored at `pointerAt`; none when fewer bytes
    // than that are readable there.
    std::optional<std::string> romString(std::uint32_t pointerAt, std::int64_t maxLength) const;
    std::optional<std::uint32_t> saveBlock1(const MenuLayout& menus) const;
    std::optional<std::uint32_t> saveBlock2(const MenuLayout& menus) const;
    bool isFlagSet(const MenuLayout& menus, std::uint32_t flag) const;
    std::optional<std::string> playerName(const MenuLayout& menus) const;
    // The game's main callback, bit 0 cleared.
    std::optional<std::uint32_t> currentCallback(const MenuLayout& menus) const;
    std::optional<ListMenuRow> listMenuRow(const MenuLayout& menus, int taskId) const;
    // What a character of the naming screen's keyboard is called aloud.
    static std::string spokenKey(std::uint8_t code);

private:
    struct AddedLayouts {
        std::map<std::string, GameTextLayout, std::less<>> text;
        std::map<std::string, MenuLayout, std::less<>> menus;
    };
    // The layouts added so far; later additions are refused.
    static AddedLayouts sealedAddedLayouts();

    GameTextReader(const prylcore::CartridgeImage& rom, Diagnostics diagnostics);
    void diagnose(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void reportIdentity() const;
    static bool layoutFits(std::string_view code, std::span<const std::uint8_t> rom);
    static std::optional<MapNames> locateMapNames(
        std::span<const std::uint8_t> rom, const GameTextLayout& layout);
    // The name text of `length` bytes at a ROM table address.
    std::optional<std::string> tableName(std::uint32_t address, std::int64_t length) const;
    std::optional<std::vector<std::uint8_t>> battlerRecord(const MenuLayout& menus, int battler) const;
    std::optional<int> battlerCount(const MenuLayout& menus) const;
    std::optional<std::uint32_t> saveBlock(std::uint32_t field, bool direct) const;
    std::optional<Speaker> speaker(std::span<const std::uint8_t> objectEvent) const;
    int badgeCount(const MenuLayout& menus) const;
    // The name of a 100-byte Pokémon record or an 80-byte box record.
    static std::optional<std::string> recordName(std::span<const std::uint8_t> record);
    // Decoded pages joined with nothing, line feeds as spaces, trimmed; none when unreadable or empty.
    std::optional<std::string> summaryText(std::uint32_t address, std::int64_t length) const;
    std::optional<std::int64_t> currentMapSection() const;
    struct PrintedMessage {
        Message message;
        // How far it is printed, when the source tells.
        std::optional<std::int64_t> offset;
    };
    std::optional<PrintedMessage> currentMessage() const;
    std::optional<PrintedMessage> printerTableMessage(std::span<const std::uint8_t> printers) const;
    std::optional<PrintedMessage> printerListMessage() const;
    std::optional<PrintedMessage> messageWindowMessage() const;
    std::optional<Message> message(std::uint32_t address, std::int64_t size) const;
    std::optional<PrintedMessage> bufferedMessage(std::uint32_t printingFrom) const;
    std::optional<Page> printedPage(const PrintedMessage& printed);
    std::optional<Page> instantPage();
    Page pageOf(const Message& message, int index, std::string text) const;

    const GameTextLayout* m_layout = nullptr;
    std::string m_gameCode;
    std::string m_layoutKey;
    std::optional<RomIdentification> m_romIdentity;
    // The cartridge image, shared and never changed.
    std::shared_ptr<const std::vector<std::uint8_t>> m_romData;
    Diagnostics m_diagnostics;
    std::optional<prylcore::MemorySnapshot> m_memory;
    std::optional<std::uint64_t> m_generation;
    std::optional<std::uint64_t> m_lastSequence;
    RomTextIndex m_romText;
    std::optional<MapNames> m_discoveredMapNames;
    DialoguePollingState m_polling;
    std::map<std::int64_t, std::string> m_mapNameCache;
};

// `text` without spaces and tabs (and, with `lineBreaks`, line breaks) at either end.
std::string trimmedName(const std::string& text, bool lineBreaks);

} // namespace prylfeatures
