/*
 * Names of speakers, of the player and party, and of the current map section are read from a
 * cartridge and an emulated memory. A speaker comes either from the dialogue itself, as in "JOY:
 * Welcome!", or from the map objects around the player, with the person faced also settling the
 * kind of an unknown name. mapMemory() lays out those objects, update() takes the frame, and the
 * queries then answer from it. Before a first frame the live queries have nothing to tell.
 */
#include "PrylFeatures/tests/TextCartridge.hpp"
#include "PrylFeatures/text/GameTextReader.hpp"

#include <gtest/gtest.h>

namespace prylfeatures {
namespace {

using Speaker = GameTextReader::Speaker;

struct Person {
    int slot = 0;
    std::uint8_t graphics = 0;
    int x = 0;
    int y = 0;
    // 1 looks down, 2 up, 3 left and 4 right, with y growing downwards. Someone at (10, 11) facing
    // 2 therefore looks at the player at (10, 10).
    std::uint8_t facing = 0;
    bool active = true;
};

// The player in slot 0 at (10, 10), with `people` around and the game's selected object.
TextMemory mapMemory(
    const GameTextLayout& layout, std::initializer_list<Person> people, std::uint8_t selected = 0xFF)
{
    TextMemory memory;
    // The byte at +5 of the avatar is the player's own object slot. A selected object of 0xFF
    // means that none is selected.
    memory.put(*layout.playerAvatar + 5, { 0 }).put(*layout.selectedObjectEvent, { selected });
    const auto place = [&](const Person& person) {
        // Object events are 36 bytes apart, so slot 2 starts at +72.
        const auto event = *layout.objectEvents + 36 * std::uint32_t(person.slot);
        memory.put(event, { std::uint8_t(person.active) }).put(event + 5, { person.graphics });
        // These are the local id, the map number and the map group, which the speaker's key gives
        // in reverse: slot 2 becomes "3-5-3".
        memory.put(event + 8, { std::uint8_t(person.slot + 1), 5, 3 });
        memory.putHalf(event + 16, std::uint16_t(person.x)).putHalf(event + 18, std::uint16_t(person.y));
        // The facing is the low half of the byte. The 0x10 fills the high half, so a reader that
        // forgets to mask it would see 0x12 instead of 2.
        memory.put(event + 24, { std::uint8_t(0x10 | person.facing) });
    };
    // The player is placed first and occupies slot 0, so people need other slots or they would
    // overwrite the player.
    place({ 0, 0, 10, 10 });
    for (const auto& person : people)
        place(person);
    return memory;
}

TEST(GameTextPeople, ReadsASpeakerNamedInCapitalsBeforeAColonAndASpace)
{
    const auto reader = textReader("BPRE");
    ASSERT_TRUE(reader);
    // A name needs a colon followed by a space, is two to fourteen characters long here, and may
    // hold digits, dots, hyphens, apostrophes and spaces but no comma or exclamation mark.
    // Fourteen letters pass and fifteen do not. White space before the name is skipped. Names the
    // reader has no kind for get NAMED_ with underscores for spaces, and "male" because no frame
    // has shown a person. The spoken form keeps a capital at the start of each word, so "R2-D2"
    // becomes "R2-d2".
    const std::pair<const char*, std::optional<Speaker>> cases[] {
        { "PROF. OAK: Hello there!", Speaker { "name-PROF. OAK", "PROF_OAK", "male_old", "Prof. Oak" } },
        { " \nJOY: Welcome!", Speaker { "name-JOY", "NURSE", "female", "Joy" } },
        { "LT. SURGE: Hey", Speaker { "name-LT. SURGE", "LT_SURGE", "male", "Lt. Surge" } },
        { "R2-D2 O'NEIL: Beep",
            Speaker { "name-R2-D2 O'NEIL", "NAMED_R2-D2_O'NEIL", "male", "R2-d2 O'neil" } },
        { "ABCDEFGHIJKLMN: Hi",
            Speaker { "name-ABCDEFGHIJKLMN", "NAMED_ABCDEFGHIJKLMN", "male", "Abcdefghijklmn" } },
        { "ABCDEFGHIJKLMNO: Hi", std::nullopt },
        { "BILL:Hello", std::nullopt },
        { "BILL:", std::nullopt },
        { "Bill: Hello", std::nullopt },
        { "A: Hello", std::nullopt },
        { "JO, BO: Hello", std::nullopt },
        { "HEY!: Hello", std::nullopt },
        { "No name here.", std::nullopt },
    };
    for (const auto& [dialogue, expected] : cases)
        EXPECT_EQ(reader->speaker(dialogue), expected) << dialogue;
}

TEST(GameTextPeople, AnUnknownNamedSpeakerIsOfTheKindOfThePersonFaced)
{
    const auto reader = textReader("BPRE");
    ASSERT_TRUE(reader);
    // Graphics 22 is a lass, one tile below the player and looking up. Her "female_young" replaces
    // the "male" an unknown name gets when nobody is faced.
    auto memory = mapMemory(GameTextReader::layouts().at("BPRE"), { { 4, 22, 10, 11, 2 } });
    ASSERT_TRUE(reader->update(memory.frame()));
    EXPECT_EQ(reader->speaker("LASS ANN: Hi!"),
        (Speaker { "name-LASS ANN", "NAMED_LASS_ANN", "female_young", "Lass Ann" }));
}

TEST(GameTextPeople, FindsThePersonThePlayerTalksTo)
{
    const auto& fireRed = GameTextReader::layouts().at("BPRE");
    const auto reader = textReader("BPRE");
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->currentSpeaker(), std::nullopt);
    const auto lass = [](int slot) {
        return Speaker { "3-5-" + std::to_string(slot + 1), "LASS", "female_young", "Lass" };
    };
    const auto boy = [](int slot) {
        return Speaker { "3-5-" + std::to_string(slot + 1), "BOY", "male_young", "Boy" };
    };
    // The cases fix the order of choice. A selected object wins if it is at most two tiles away.
    // Otherwise someone facing the player goes before someone nearer who looks elsewhere, then the
    // shorter distance counts, then the lower slot. The sign is chosen like a person and then
    // yields no speaker, so the boy two tiles away does not step in for it.
    const std::tuple<const char*, TextMemory, std::optional<Speaker>> cases[] {
        { "the selected object two tiles away before one facing the player",
            mapMemory(fireRed, { { 2, 22, 12, 10, 0 }, { 3, 19, 10, 11, 2 } }, 2), lass(2) },
        { "a selected object three tiles away is ignored",
            mapMemory(fireRed, { { 2, 22, 13, 10, 0 }, { 3, 19, 10, 11, 2 } }, 2), boy(3) },
        { "two tiles away facing before one tile away looking elsewhere",
            mapMemory(fireRed, { { 2, 22, 9, 10, 1 }, { 3, 19, 10, 8, 1 } }), boy(3) },
        { "the nearer of two looking elsewhere",
            mapMemory(fireRed, { { 2, 22, 8, 10, 1 }, { 3, 19, 11, 10, 1 } }), boy(3) },
        { "the lower slot of two facing at the same distance",
            mapMemory(fireRed, { { 5, 19, 11, 10, 3 }, { 6, 22, 9, 10, 4 } }), boy(5) },
        { "nobody on the player's own tile", mapMemory(fireRed, { { 2, 22, 10, 10, 1 } }), std::nullopt },
        { "nobody inactive", mapMemory(fireRed, { { 2, 22, 10, 11, 2, false } }), std::nullopt },
        { "a sign does not speak", mapMemory(fireRed, { { 2, 103, 10, 11, 2 }, { 3, 19, 12, 10, 0 } }),
            std::nullopt },
        { "the graphics of the vars", mapMemory(fireRed, { { 2, 240, 10, 11, 2 } }),
            Speaker { "3-5-3", "VARS", "male", "Vars" } },
        { "graphics missing from the table", mapMemory(fireRed, { { 2, 200, 10, 11, 2 } }),
            Speaker { "3-5-3", "UNKNOWN_200", "male", "Unknown 200" } },
    };
    std::uint64_t frames = 0;
    for (auto [story, memory, expected] : cases) {
        // Each case has its own TextMemory, so the sequence is set by hand to rise. update()
        // refuses a frame that is not newer than the last.
        memory.sequence = ++frames;
        ASSERT_TRUE(reader->update(memory.frame()));
        EXPECT_EQ(reader->currentSpeaker(), expected) << story;
    }

    // Games without the Kanto sprites know no graphics, and no scenery either.
    const auto ruby = textReader("AXVE");
    ASSERT_TRUE(ruby);
    // The same 103 that is a silent sign in FireRed speaks here as an unknown person.
    auto sign = mapMemory(GameTextReader::layouts().at("AXVE"), { { 2, 103, 10, 11, 2 } });
    ASSERT_TRUE(ruby->update(sign.frame()));
    EXPECT_EQ(ruby->currentSpeaker(), (Speaker { "3-5-3", "UNKNOWN_103", "male", "Unknown 103" }));
}

TEST(GameTextPeople, ReadsThePlayersNameAndTheNicknamesOfTheParty)
{
    const auto reader = textReader("BPRE");
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->liveNames(), std::vector<std::string> {});
    const auto& menus = GameTextReader::menuLayouts().at("BPRE");
    TextMemory memory;
    // The player's name is the first field of save block 2. Its leading space is trimmed from the
    // result.
    memory.putWord(menus.saveBlock2Pointer, 0x02024000).put(0x02024000, cartridgeText(" RED"));
    // Empty names, the single letter "A" and "12", which has no letters, are left out. "BO B"
    // keeps its inner space.
    const char* nicknames[] { "PIKA", "", "A", "12", "BO B", "" };
    // Party members are 100 bytes apart with the nickname at +8, so slot 4 has it at +408.
    for (std::uint32_t slot = 0; slot < 6; ++slot)
        memory.put(menus.playerParty + 100 * slot + 8, cartridgeText(nicknames[slot]));
    ASSERT_TRUE(reader->update(memory.frame()));
    EXPECT_EQ(reader->liveNames(), (std::vector<std::string> { "RED", "PIKA", "BO B" }));

    // The pointer now leads outside the readable memory. The player's name must go while the
    // nicknames, which do not depend on it, stay.
    memory.putWord(menus.saveBlock2Pointer, 0x01024000);
    ASSERT_TRUE(reader->update(memory.frame()));
    EXPECT_EQ(reader->liveNames(), (std::vector<std::string> { "PIKA", "BO B" }));
}

TEST(GameTextPeople, NamesTheMapSectionThePlayerIsIn)
{
    const auto& fireRed = GameTextReader::layouts().at("BPRE");
    auto cartridge = TextCartridge("BPRE", 0);
    cartridge.withNames("BPRE");
    cartridge.mapNames(*fireRed.mapNames, 0x08300000, 109);
    // Entries are 4-byte pointers. Entry 5 now points into RAM instead of the cartridge, and entry
    // 6 to a text without letters; both must read as no name. These writes have to follow
    // mapNames(), which fills the whole table.
    cartridge.putWord(*fireRed.mapNames + 4 * 5, 0x02000000);
    cartridge.put(0x08300400, cartridgeText("12"));
    cartridge.putWord(*fireRed.mapNames + 4 * 6, 0x08300400);
    const auto reader = std::move(cartridge.make().reader);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->currentMapArea(), std::nullopt);
    // Section numbers start at 88, so section 101 is entry 13, "ROUTE 1". With 109 entries the
    // last section is 196, and 87 and 197 fall just outside.
    const std::pair<int, std::optional<std::string>> cases[] { { 88, "PLACE" }, { 88 + 13, "ROUTE 1" },
        { 88 + 108, "PLACE" }, { 87, std::nullopt }, { 88 + 109, std::nullopt }, { 88 + 5, std::nullopt },
        { 88 + 6, std::nullopt } };
    TextMemory memory;
    for (const auto& [section, name] : cases) {
        memory.put(*fireRed.mapHeader + 20, { std::uint8_t(section) });
        ASSERT_TRUE(reader->update(memory.frame()));
        EXPECT_EQ(reader->currentMapName(), name) << section;
        // The area keeps the section number from the map header, such as 101, and not the table
        // index 13.
        EXPECT_EQ(reader->currentMapArea(),
            name ? std::optional(GameTextReader::MapArea { section, *name }) : std::nullopt);
    }
}

} // namespace
} // namespace prylfeatures
