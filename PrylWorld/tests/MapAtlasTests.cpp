/*
 * Checks how MapAtlas finds the table of map groups in a ROM from a single map's header, and how
 * it turns the connections between maps into tile shifts around a centre map. An atlas is made
 * from an image and rules, has to learn a header that leads to the table, and only then answers
 * for neighbourhoods. Ordinary maps come from the test cartridge, while edge cases use a small
 * image whose tables the tests write and damage themselves.
 */
#include "PrylWorld/atlas/MapAtlas.hpp"

#include "PrylWorld/tests/CartridgeWorld.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace prylworld {
namespace {

using namespace testing;
using Shift = MapAtlas::Shift;
using Shifts = std::map<std::int64_t, Shift>;

// One connection as the image stores it. In the tests below direction 1 is south, 2 north and 4
// east, and the offset slides the neighbour along the shared edge.
struct Connection {
    std::uint8_t direction;
    std::int32_t offset;
    std::uint8_t group;
    std::uint8_t num;
};

// A 64 KiB image with one map group: each map has a header of its own bytes, a 10 x 10 layout and no
// connections until it is given some.
class MapTableImage {
public:
    // These are offsets into the image, spaced so that the tables don't overlap for the few maps
    // used here. A map's list has 0x200 bytes, enough for 42 connections of 12 bytes.
    static constexpr std::uint32_t groups = 0x1000;
    static constexpr std::uint32_t group = 0x1100;
    static constexpr std::uint32_t headers = 0x2000;
    static constexpr std::uint32_t layouts = 0x3000;
    static constexpr std::uint32_t records = 0x4000;
    static constexpr std::uint32_t lists = 0x5000;

    // The values at header offsets 4 and 16 differ from map to map, so no two headers hold the
    // same bytes. Offset 12, the connections pointer, stays zero until connect fills it.
    explicit MapTableImage(int maps)
    {
        put(groups, pointer(group));
        for (int map = 0; map < maps; ++map) {
            put(group + 4 * map, pointer(headers + 32 * map));
            put(headers + 32 * map, pointer(layouts + 16 * map));
            put(headers + 32 * map + 4, 0x0900'0000 + map);
            put(headers + 32 * map + 16, 0x0300 + map);
            setSize(map, 10, 10);
        }
    }

    // Writes the low byte first, so 0x0300 becomes 00 03 00 00. Writing past the image throws
    // through at.
    void put(std::uint32_t at, std::uint32_t value)
    {
        for (std::uint32_t i = 0; i < 4; ++i)
            bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
    }
    // The tables hold ROM addresses and not image offsets, so every stored link passes through
    // here.
    static std::uint32_t pointer(std::uint32_t offset) { return WorldROM::base + offset; }

    void setSize(int map, std::uint32_t width, std::uint32_t height)
    {
        put(layouts + 16 * map, width);
        put(layouts + 16 * map + 4, height);
    }
    // The direction is at byte 0, the offset at 4 to 7, the group at 8 and the number at 9. The
    // other bytes of the 12 are left alone.
    void writeConnection(std::uint32_t at, const Connection& connection)
    {
        bytes.at(at) = connection.direction;
        put(at + 4, static_cast<std::uint32_t>(connection.offset));
        bytes.at(at + 8) = connection.group;
        bytes.at(at + 9) = connection.num;
    }
    // The record names `count` connections; the list holds the given ones.
    void connect(int map, std::int32_t count, const std::vector<Connection>& list)
    {
        // The count is written as given and need not match the list, so a test can claim too many
        // connections or a negative number; -1 is stored as 0xFFFFFFFF.
        const std::uint32_t record = records + 16 * map;
        const std::uint32_t first = lists + 0x200 * map;
        put(headers + 32 * map + 12, pointer(record));
        put(record, static_cast<std::uint32_t>(count));
        put(record + 4, pointer(first));
        for (std::size_t i = 0; i < list.size(); ++i)
            writeConnection(first + 12 * static_cast<std::uint32_t>(i), list[i]);
    }
    // Headers lie 32 bytes apart but only 28 belong to each. The result is a copy, so later edits
    // of the image don't change it.
    std::vector<std::uint8_t> header(int map) const
    {
        const auto first = bytes.begin() + headers + 32 * map;
        return { first, first + 28 };
    }
    // Builds a new atlas from the bytes as they are at the call, so a test may edit the image and
    // ask again. It learns from map 0's header, which must therefore still match the table.
    MapAtlas readyAtlas() const
    {
        auto atlas = MapAtlas::make(WorldROM { bytes }, cartridgeAtlasRules()).value();
        atlas.learn(header(0), 0, 0, 0);
        EXPECT_TRUE(atlas.isReady());
        return atlas;
    }

    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(0x10000);
};

MapAtlas cartridgeAtlas()
{
    auto atlas = MapAtlas::make(cartridgeROM(), cartridgeAtlasRules()).value();
    atlas.learn(cartridgeHeader(tables::townHeader), 0, 0, 0);
    EXPECT_TRUE(atlas.isReady());
    return atlas;
}

// A key is group * 256 + number, so map 1.2 gives 258.
TEST(MapAtlas, keysPutTheGroupAboveTheNumber)
{
    EXPECT_EQ(MapAtlas::key(0, 0), 0);
    EXPECT_EQ(MapAtlas::key(0, 255), 255);
    EXPECT_EQ(MapAtlas::key(1, 2), 258);
    EXPECT_EQ(MapAtlas::key(255, 255), 65'535);
}

// The header range includes its start but not its end and must lie within the 28 header bytes, so
// 27 to 28 is one usable byte. The image has to be larger than 4,096 bytes, not equal to it.
TEST(MapAtlas, madeOnlyForUsableRulesAndImagesAboveFourKilobytes)
{
    struct Case {
        std::string what;
        std::size_t imageBytes;
        WorldConfiguration::AtlasRules rules;
        bool made;
    };
    const std::vector<Case> cases = {
        { "the whole header", 4097, { { 0, 28 }, std::nullopt }, true },
        { "one byte of it", 4097, { { 27, 28 }, std::nullopt }, true },
        { "an image of 4,096 bytes", 4096, { { 0, 28 }, std::nullopt }, false },
        { "past the header", 4097, { { 0, 29 }, std::nullopt }, false },
        { "an empty range", 4097, { { 5, 5 }, std::nullopt }, false },
        { "a reversed range", 4097, { { 6, 5 }, std::nullopt }, false },
        { "a negative start", 4097, { { -1, 28 }, std::nullopt }, false },
        { "layouts behind a literal pool", 4097, { { 0, 28 }, 0x08001000 }, false },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(MapAtlas::make(WorldROM { std::vector<std::uint8_t>(testCase.imageBytes) }, testCase.rules)
                      .has_value(),
            testCase.made)
            << testCase.what;
}

// South and east neighbours start past the centre's own height or width, while north and west ones
// are moved back by their own. The same link seen from the other side is the reverse: (-3, 30)
// from the town is (3, -30) from the route.
TEST(MapAtlas, cartridgeMapsLieAcrossTheirConnections)
{
    auto atlas = cartridgeAtlas();
    const auto key = MapAtlas::key;
    struct Case {
        std::string what;
        std::int64_t group, num;
        // Empty means that there is no neighbourhood at all, unlike a map without usable
        // connections, which still has itself at (0, 0).
        std::optional<Shifts> shifts;
    };
    const std::vector<Case> cases = {
        // South from 20 x 30 at -3, north to 12 high at 2, west to 40 wide at 4, east from 20 wide at -1;
        // the second route, the town itself, the dive and the map without width change nothing.
        { "the town", 0, 0,
            Shifts { { key(0, 0), { 0, 0 } }, { key(0, 1), { -3, 30 } }, { key(0, 2), { 2, -12 } },
                { key(1, 0), { -40, 4 } }, { key(1, 1), { 20, -1 } } } },
        { "the route", 0, 1, Shifts { { key(0, 1), { 0, 0 } }, { key(0, 0), { 3, -30 } } } },
        { "no connections pointer", 0, 2, Shifts { { key(0, 2), { 0, 0 } } } },
        { "a map without width", 0, 3, std::nullopt },
        { "a negative connection count", 1, 0, Shifts { { key(1, 0), { 0, 0 } } } },
        { "a map past its group's maps", 1, 2, std::nullopt },
        { "a group past the groups", 9, 0, std::nullopt },
        { "group 256", 256, 0, std::nullopt },
        { "number 1,024", 0, 1024, std::nullopt },
        { "a negative number", 0, -1, std::nullopt },
    };
    for (const auto& testCase : cases) {
        const auto found = atlas.neighbourhood(testCase.group, testCase.num);
        // This has to stop the test on a mismatch, because the lines below read both optionals.
        ASSERT_EQ(found.has_value(), testCase.shifts.has_value()) << testCase.what;
        if (!found)
            continue;
        EXPECT_EQ(found->mapGroup, testCase.group) << testCase.what;
        EXPECT_EQ(found->mapNum, testCase.num) << testCase.what;
        EXPECT_EQ(found->shifts, *testCase.shifts) << testCase.what;
        // Asking a second time must give an equal answer.
        EXPECT_EQ(atlas.neighbourhood(testCase.group, testCase.num), found) << testCase.what << ", again";
    }
}

TEST(MapAtlas, anyMapsHeaderLeadsToTheGroupsTable)
{
    struct Case {
        std::uint32_t header;
        std::int64_t group, num;
    };
    for (const auto& [header, group, num] :
        std::vector<Case> { { tables::townHeader, 0, 0 }, { tables::routeHeader, 0, 1 },
            { tables::caveHeader, 0, 2 }, { tables::fieldHeader, 1, 0 }, { tables::pondHeader, 1, 1 } }) {
        // A fresh atlas per header makes each header find the table by itself.
        auto atlas = MapAtlas::make(cartridgeROM(), cartridgeAtlasRules()).value();
        EXPECT_FALSE(atlas.isReady());
        EXPECT_FALSE(atlas.neighbourhood(0, 0));
        atlas.learn(cartridgeHeader(header), group, num, 0);
        EXPECT_TRUE(atlas.isReady()) << group << "." << num;
        // The route and the town: the answer must not depend on which map was learned from.
        EXPECT_EQ(atlas.neighbourhood(0, 1)->shifts.size(), 2u) << group << "." << num;
    }
}

// The header is that of map 0.1 but is announced as 0.2, whose table entry leads to another
// header, so the search has to fail.
TEST(MapAtlas, headerOfAnotherMapNumberFindsNoTable)
{
    auto atlas = MapAtlas::make(cartridgeROM(), cartridgeAtlasRules()).value();
    atlas.learn(cartridgeHeader(tables::routeHeader), 0, 2, 0);
    EXPECT_FALSE(atlas.isReady());
}

// The wait must be longer than ten seconds, since exactly 10.0 is still refused. The refused call
// does not restart the wait: the last one comes only a millisecond after it and succeeds.
TEST(MapAtlas, searchesAtMostOnceEveryTenSeconds)
{
    auto atlas = MapAtlas::make(cartridgeROM(), cartridgeAtlasRules()).value();
    const auto town = cartridgeHeader(tables::townHeader);
    atlas.learn(town, 0, 3, -1e9); // the first call searches, whenever it comes; this one fails
    EXPECT_FALSE(atlas.isReady());
    atlas.learn(town, 0, 0, -1e9 + 10.0);
    EXPECT_FALSE(atlas.isReady());
    atlas.learn(town, 0, 0, -1e9 + 10.001);
    EXPECT_TRUE(atlas.isReady());
}

TEST(MapAtlas, unusableLearnCallsDoNotSpendTheAttempt)
{
    const auto town = cartridgeHeader(tables::townHeader);
    struct Case {
        std::string what;
        std::vector<std::uint8_t> header;
        std::int64_t group, num;
    };
    const std::vector<Case> cases = {
        { "a header one byte short", { town.begin(), town.end() - 1 }, 0, 0 },
        { "group 256", town, 256, 0 },
        { "group -1", town, -1, 0 },
        { "number 1,024", town, 0, 1024 },
    };
    // The good call comes one second after the refused one. Had the refused call counted as a
    // search, the ten-second wait would block it.
    for (const auto& testCase : cases) {
        auto atlas = MapAtlas::make(cartridgeROM(), cartridgeAtlasRules()).value();
        atlas.learn(testCase.header, testCase.group, testCase.num, 100);
        EXPECT_FALSE(atlas.isReady()) << testCase.what;
        atlas.learn(town, 0, 0, 101);
        EXPECT_TRUE(atlas.isReady()) << testCase.what;
    }
}

// The copies at 0x6002 and 0x6001 hold the right bytes and the table points to them, yet only the
// one on a multiple of four is found.
TEST(MapAtlas, onlyHeadersAlignedWithTheSearchedRangeCount)
{
    for (const auto& [copyAt, found] : std::vector<std::pair<std::uint32_t, bool>> {
             { 0x6004, true }, { 0x6002, false }, { 0x6001, false } }) {
        MapTableImage image(2);
        // Taken before the image is changed, so it still equals the copy after the original header
        // is altered.
        const auto original = image.header(0);
        std::ranges::copy(original, image.bytes.begin() + copyAt);
        image.put(MapTableImage::group, MapTableImage::pointer(copyAt));
        image.put(MapTableImage::headers + 16, 0xBEEF); // the original no longer matches
        auto atlas = MapAtlas::make(WorldROM { image.bytes }, cartridgeAtlasRules()).value();
        atlas.learn(original, 0, 0, 0);
        EXPECT_EQ(atlas.isReady(), found) << std::hex << copyAt;
    }
}

TEST(MapAtlas, connectionCountsBeyondSixteenUseTheFirstSixteen)
{
    MapTableImage image(18);
    std::vector<Connection> connections;
    // Each map lies east of the 10 wide centre with its own number as offset, so map 3 is expected
    // at (10, 3). Map 17 is in the list but must not appear.
    for (std::uint8_t map = 1; map <= 17; ++map)
        connections.push_back({ 4, map, 0, map });
    Shifts expected { { MapAtlas::key(0, 0), { 0, 0 } } };
    for (std::int64_t map = 1; map <= 16; ++map)
        expected[MapAtlas::key(0, map)] = { 10, map };
    for (const std::int32_t count : { 16, 17, 20 }) {
        // A copy for each count keeps the base image free of connections.
        MapTableImage connected = image;
        connected.connect(0, count, connections);
        EXPECT_EQ(connected.readyAtlas().neighbourhood(0, 0)->shifts, expected) << count;
    }
}

TEST(MapAtlas, emptyOrMissingConnectionsLeaveTheCentreAlone)
{
    const Connection east { 4, 0, 0, 1 };
    for (const std::int32_t count : { 0, -1, -20 }) {
        MapTableImage image(2);
        image.connect(0, count, { east });
        // The one entry left is the centre map itself.
        EXPECT_EQ(image.readyAtlas().neighbourhood(0, 0)->shifts.size(), 1u) << count;
    }
    MapTableImage image(2);
    image.connect(0, 1, { east });
    image.put(MapTableImage::records + 4, 0x0801'0000); // the list pointer past the image
    EXPECT_EQ(image.readyAtlas().neighbourhood(0, 0)->shifts.size(), 1u);
    // With a zero pointer in the header there is no record to read at all.
    image.put(MapTableImage::headers + 12, 0);
    EXPECT_EQ(image.readyAtlas().neighbourhood(0, 0)->shifts.size(), 1u);
}

// Width and height must each be 1 to 1,024. Map 2 is listed after the map under test and must keep
// its place at (5, 10), so leaving one map out does not end the list.
TEST(MapAtlas, connectedMapsOfImplausibleSizeAreLeftOut)
{
    struct Case {
        std::uint32_t width, height;
        bool kept;
    };
    for (const auto& [width, height, kept] :
        std::vector<Case> { { 1, 1, true }, { 1024, 1024, true }, { 0, 10, false }, { 1025, 10, false },
            { 10, 0, false }, { 10, 1025, false }, { 0xFFFFFFFF, 10, false } }) {
        MapTableImage image(3);
        image.setSize(1, width, height);
        image.connect(0, 2, { { 2, 0, 0, 1 }, { 1, 5, 0, 2 } });
        const auto shifts = image.readyAtlas().neighbourhood(0, 0)->shifts;
        EXPECT_EQ(shifts.contains(MapAtlas::key(0, 1)), kept) << width << " x " << height;
        // A northern neighbour is moved up by its own height: 1,024 rows give (0, -1024).
        if (kept)
            EXPECT_EQ(shifts.at(MapAtlas::key(0, 1)), (Shift { 0, -static_cast<std::int64_t>(height) }));
        EXPECT_EQ(shifts.at(MapAtlas::key(0, 2)), (Shift { 5, 10 })) << width << " x " << height;
    }
}

TEST(MapAtlas, aConnectionMustLieWhollyInsideTheImage)
{
    // The ten bytes read of a connection end with its map number.
    for (const auto& [bytesLeft, kept] :
        std::vector<std::pair<std::uint32_t, bool>> { { 10, true }, { 9, false } }) {
        MapTableImage image(2);
        image.connect(0, 1, {});
        // With ten bytes left the list starts at 65,526, and its map number is the image's last
        // byte, 65,535. With nine left the number would lie just outside.
        const std::uint32_t list = static_cast<std::uint32_t>(image.bytes.size()) - bytesLeft;
        image.put(MapTableImage::records + 4, MapTableImage::pointer(list));
        image.bytes.at(list) = 4; // east at offset 0 to group 0
        // The number can be written only when it fits; with nine bytes left at would throw here.
        if (kept)
            image.bytes.at(list + 9) = 1;
        EXPECT_EQ(image.readyAtlas().neighbourhood(0, 0)->shifts.size(), kept ? 2u : 1u) << bytesLeft;
    }
}

// Adds the shift of the presence's map to its position: (17, 9) on the route becomes (17 - 3, 9 +
// 30) = (14, 39). Negative results such as -23 are kept, and maps outside the neighbourhood give
// nothing.
TEST(MapAtlas, presencesOnNeighbouringMapsAreTranslatedToTheCentre)
{
    const auto town = cartridgeAtlas().neighbourhood(0, 0).value();
    PrylPresence presence;
    presence.x = 17;
    presence.y = 9;
    presence.facing = 3;
    presence.trainerName = "MAY";
    struct Case {
        std::int64_t group, num;
        std::optional<std::pair<std::int64_t, std::int64_t>> position;
    };
    const std::vector<Case> cases = {
        { 0, 0, std::pair { 17, 9 } },
        { 0, 1, std::pair { 14, 39 } },
        { 1, 0, std::pair { -23, 13 } },
        { 0, 3, std::nullopt },
        { 7, 7, std::nullopt },
    };
    for (const auto& testCase : cases) {
        presence.mapGroup = testCase.group;
        presence.mapNum = testCase.num;
        const auto translated = town.translate(presence);
        ASSERT_EQ(translated.has_value(), testCase.position.has_value())
            << testCase.group << "." << testCase.num;
        if (!translated)
            continue;
        // Starts from the original presence, so the comparison also demands that the facing, the
        // name and the other fields come through unchanged.
        PrylPresence expected = presence;
        expected.mapGroup = 0;
        expected.mapNum = 0;
        expected.x = testCase.position->first;
        expected.y = testCase.position->second;
        EXPECT_EQ(*translated, expected) << testCase.group << "." << testCase.num;
    }
}

} // namespace
} // namespace prylworld
