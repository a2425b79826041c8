#pragma once

// Where the test cartridge keeps the player-avatar art and map tables of WorldTables.inc. Addresses are
// GBA bus addresses. Only test executables include this.

#include <cstdint>

namespace veskcore::testcartridge::world {

// The object graphics table, reached directly or through the literal-pool word that holds its address.
inline constexpr std::uint32_t graphicsTablePool = 0x08047000;
inline constexpr std::uint32_t graphicsTable = 0x08047010;

// Graphics ids of the table. Walking sheets are 16 x 32 with `walkingFrames` frames, the bike's 32 x 32.
inline constexpr std::int64_t noRecordId = 0;
inline constexpr std::int64_t boyId = 1;
inline constexpr std::int64_t girlId = 2;
inline constexpr std::int64_t bikeId = 3;
inline constexpr std::int64_t surferId = 4; // the walking frames again
inline constexpr std::int64_t wideId = 5; // 24 pixels wide
inline constexpr std::int64_t shortId = 6; // 16 x 16
inline constexpr std::int64_t strayPointerId = 7; // its entry is not a ROM pointer
// A person's figure in every walking frame, colour 1 its outline and colour 2 its body, with its palette.
inline constexpr std::int64_t personId = 8;
inline constexpr std::uint32_t personPalette = 0x080470C0;
inline constexpr std::int64_t walkingFrames = 18;
// The boy's object graphics record, and the image records of the walking frames (8 bytes each).
inline constexpr std::uint32_t boyRecord = 0x08047100;
inline constexpr std::uint32_t walkingImages = 0x08047200;
inline constexpr std::int64_t bikeFrames = 9;

// Palettes of 16 BGR555 colours: colour j is base + j × step.
inline constexpr std::uint32_t boyPalette = 0x08047040;
inline constexpr std::uint32_t girlPalette = 0x08047060;
inline constexpr std::uint32_t bikePalette = 0x08047080;
inline constexpr std::uint16_t boyPaletteBase = 0x0000, boyPaletteStep = 0x0421;
inline constexpr std::uint16_t girlPaletteBase = 0x7C00, girlPaletteStep = 0x0001;
inline constexpr std::uint16_t bikePaletteBase = 0x0000, bikePaletteStep = 0x0020;

// The surfing mount's sprite template; its three frames are the bike's first three.
inline constexpr std::uint32_t surfBlobTemplate = 0x080470A0;

// Frame n of a walking sheet has the number n, frame n of the bike 0x20 + n. A frame of number m is
// filled with colour m & 15, except pixels (8, 0) and (9, 0), which are 1 and 2, and pixels (0, 8) and
// (1, 8), which are m & 15 and m >> 4.
inline constexpr std::uint8_t bikeFrameNumber = 0x20;

// Map groups in the third-generation layout: group 0 holds the town, the route, the cave and a map
// without width; group 1 the field and the pond. Each header is 28 bytes.
inline constexpr std::uint32_t mapGroupsTable = 0x08047400;
inline constexpr std::uint32_t townHeader = 0x08047420; // 20 x 30, eight connections
inline constexpr std::uint32_t routeHeader = 0x0804743C; // 24 x 10, north to the town at offset 3
inline constexpr std::uint32_t caveHeader = 0x08047458; // 16 x 12, no connections
inline constexpr std::uint32_t voidHeader = 0x08047474; // width 0, a connection count of 0
inline constexpr std::uint32_t fieldHeader = 0x08047490; // 40 x 18, a negative connection count
inline constexpr std::uint32_t pondHeader = 0x080474AC; // 10 x 10, no connections
inline constexpr std::uint32_t mapHeaderSize = 28;
// Of the town's connections: 1 south to the route at -3, 2 north to the cave at 2, 3 west to the field
// at 4, 4 east to the pond at -1; then a second one to the route, one to itself, a dive to the cave and
// one north to the map without width.
inline constexpr std::uint32_t townConnectionList = 0x08047560;
inline constexpr int townConnectionCount = 8;

} // namespace veskcore::testcartridge::world
