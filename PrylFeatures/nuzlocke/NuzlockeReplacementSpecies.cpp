/*
 * Holds two number tables for the replacement cartridges: from a cartridge's internal species
 * number to the national number, and from a national number to the smallest number of its
 * evolution family. The first is written as compact runs and expanded into a flat vector per
 * cartridge; the second is filled from a list of families. Each vector is a function-local static,
 * built on the first call that needs it and then handed out as a read-only span. The two chain: a
 * value from the first table is a valid index into the second, with 0 staying 0.
 */
#include "PrylFeatures/nuzlocke/NuzlockeReplacementCatalog.hpp"

#include "PrylFeatures/profiles/InclementEmeraldAddresses.hpp"
#include "PrylFeatures/profiles/RadicalRedAddresses.hpp"
#include "PrylFeatures/profiles/ReduxAddresses.hpp"

#include <vector>

namespace prylfeatures {
namespace {

// Indices `first` to `last` of a national table hold `value`, counting up by one from it when `counts`.
struct Run {
    // The first internal species number the run covers.
    std::uint16_t first;
    // The last one, included in the run. It must be below the size passed to expanded() and below
    // 65535, the largest value the 16-bit loop index can hold.
    std::uint16_t last;
    // The national number at `first`, and at every other index too when `counts` is false.
    std::uint16_t value;
    bool counts;
};

// For a stretch where both numberings rise together: counting(277, 300, 252) maps 277 to 252, 278
// to 253 and so on up to 300, which gets 252 + 23 = 275.
constexpr Run counting(std::uint16_t first, std::uint16_t last, std::uint16_t value)
{
    return { first, last, value, true };
}
// For several forms of one species: repeating(413, 439, 201) gives all 27 indices the number 201.
constexpr Run repeating(std::uint16_t first, std::uint16_t last, std::uint16_t value)
{
    return { first, last, value, false };
}
// A run of a single index. Whether it counts makes no difference, since the distance from `first`
// is 0.
constexpr Run one(std::uint16_t index, std::uint16_t value)
{
    return { index, index, value, false };
}

// Every index no run names has no national number.
std::vector<std::uint16_t> expanded(std::size_t size, std::span<const Run> runs)
{
    // Starts with 0 everywhere, so indices between or after the runs read as "no national number"
    // without being listed. In the Radical Red table 252 to 276 are such a gap.
    std::vector<std::uint16_t> table(size, 0);
    // Runs are applied in the order they are listed, so if two covered the same index the later
    // one would win.
    for (const Run& run : runs) {
        // `last` is included, hence <=. at() checks the index, so a run that reaches past `size`
        // throws std::out_of_range instead of writing outside the table. The sum is computed as
        // int, which is why it is cast back to 16 bits.
        for (std::uint16_t index = run.first; index <= run.last; ++index)
            table.at(index)
                = run.counts ? static_cast<std::uint16_t>(run.value + (index - run.first)) : run.value;
    }
    return table;
}

// Species 1 to 251 at their own numbers, the Hoenn species in the Gen-3 internal order from 277, and the
// Sinnoh species from 440, then the alternative forms.
constexpr Run radicalRedRuns[] = { counting(1, 251, 1), counting(277, 300, 252), counting(301, 303, 290),
    counting(304, 305, 276), counting(306, 307, 285), one(308, 327), counting(309, 310, 278),
    counting(311, 312, 283), counting(313, 314, 320), counting(315, 316, 300), one(317, 352),
    counting(318, 319, 343), one(320, 299), one(321, 324), one(322, 302), counting(323, 324, 339),
    one(325, 370), counting(326, 327, 341), counting(328, 329, 349), counting(330, 331, 318),
    counting(332, 334, 328), counting(335, 336, 296), counting(337, 338, 309), counting(339, 340, 322),
    counting(341, 343, 363), counting(344, 345, 331), counting(346, 347, 361), counting(348, 349, 337),
    one(350, 298), counting(351, 352, 325), counting(353, 354, 311), one(355, 303), counting(356, 357, 307),
    counting(358, 359, 333), one(360, 360), counting(361, 362, 355), one(363, 315), counting(364, 366, 287),
    counting(367, 368, 316), one(369, 357), counting(370, 372, 293), counting(373, 375, 366), one(376, 359),
    counting(377, 378, 353), one(379, 336), one(380, 335), one(381, 369), counting(382, 384, 304),
    one(385, 351), counting(386, 387, 313), counting(388, 391, 345), counting(392, 394, 280),
    counting(395, 403, 371), counting(404, 406, 382), counting(407, 408, 380), counting(409, 410, 385),
    one(411, 358), repeating(413, 439, 201), counting(440, 546, 387), repeating(707, 708, 412),
    repeating(709, 710, 413), counting(711, 712, 422), repeating(713, 717, 479), one(718, 487),
    counting(719, 720, 492), repeating(721, 735, 493), counting(744, 745, 449), one(751, 421), one(834, 493),
    one(869, 3), repeating(870, 871, 6), one(872, 9), one(873, 15), one(874, 18), one(875, 65), one(876, 80),
    one(877, 94), one(878, 115), one(879, 127), one(880, 130), one(881, 142), repeating(882, 883, 150),
    one(884, 181), one(885, 208), one(886, 212), one(887, 214), one(888, 229), one(889, 248), one(890, 254),
    one(891, 257), one(892, 260), one(893, 282), counting(894, 895, 302), one(896, 306), one(897, 308),
    one(898, 310), one(899, 319), one(900, 323), one(901, 334), one(902, 354), one(903, 359), one(904, 362),
    one(905, 373), one(906, 376), counting(907, 908, 380), one(909, 383), one(910, 382), one(911, 384),
    one(912, 428), one(913, 445), one(914, 448), one(915, 460), one(916, 475), counting(919, 920, 483),
    one(930, 194), counting(1020, 1021, 19), counting(1022, 1024, 26), counting(1025, 1026, 37),
    counting(1027, 1030, 50), counting(1031, 1033, 74), counting(1034, 1035, 88), counting(1036, 1039, 102),
    repeating(1040, 1042, 386), repeating(1085, 1099, 25), one(1208, 52), counting(1209, 1212, 77),
    one(1213, 83), counting(1214, 1215, 109), one(1216, 122), counting(1217, 1219, 144), one(1220, 199),
    one(1221, 222), counting(1222, 1223, 263), one(1224, 439), one(1233, 12), one(1236, 68), one(1238, 99),
    one(1239, 131), one(1241, 143), counting(1271, 1272, 58), counting(1276, 1277, 84),
    counting(1278, 1279, 216), one(1282, 455), one(1283, 458), one(1284, 226), counting(1285, 1286, 349),
    counting(1295, 1296, 100), one(1299, 157), one(1304, 215), one(1307, 211), counting(1310, 1311, 483),
    one(1375, 162) };

// Radical Red's first 547 entries without its forms of Unown, then forms of its own.
constexpr Run reduxRuns[] = { counting(1, 251, 1), counting(277, 300, 252), counting(301, 303, 290),
    counting(304, 305, 276), counting(306, 307, 285), one(308, 327), counting(309, 310, 278),
    counting(311, 312, 283), counting(313, 314, 320), counting(315, 316, 300), one(317, 352),
    counting(318, 319, 343), one(320, 299), one(321, 324), one(322, 302), counting(323, 324, 339),
    one(325, 370), counting(326, 327, 341), counting(328, 329, 349), counting(330, 331, 318),
    counting(332, 334, 328), counting(335, 336, 296), counting(337, 338, 309), counting(339, 340, 322),
    counting(341, 343, 363), counting(344, 345, 331), counting(346, 347, 361), counting(348, 349, 337),
    one(350, 298), counting(351, 352, 325), counting(353, 354, 311), one(355, 303), counting(356, 357, 307),
    counting(358, 359, 333), one(360, 360), counting(361, 362, 355), one(363, 315), counting(364, 366, 287),
    counting(367, 368, 316), one(369, 357), counting(370, 372, 293), counting(373, 375, 366), one(376, 359),
    counting(377, 378, 353), one(379, 336), one(380, 335), one(381, 369), counting(382, 384, 304),
    one(385, 351), counting(386, 387, 313), counting(388, 391, 345), counting(392, 394, 280),
    counting(395, 403, 371), counting(404, 406, 382), counting(407, 408, 380), counting(409, 410, 385),
    one(411, 358), counting(440, 546, 387), counting(547, 548, 412), counting(549, 550, 412),
    counting(551, 552, 422), one(553, 421), one(554, 492), one(608, 150), counting(609, 611, 144),
    one(612, 487), one(613, 484), one(614, 483), repeating(615, 619, 479), repeating(620, 622, 128),
    repeating(623, 625, 25), repeating(627, 629, 386), one(630, 3), one(631, 6), one(632, 9), one(633, 95),
    one(634, 208) };

// Every species at its own number, then the alternative forms from 899.
constexpr Run inclementEmeraldRuns[] = { counting(1, 493, 1), one(899, 3), repeating(900, 901, 6),
    one(902, 9), one(903, 15), one(904, 18), one(905, 65), one(906, 80), one(907, 94), one(908, 115),
    one(909, 127), one(910, 130), one(911, 142), repeating(912, 913, 150), one(914, 181), one(915, 208),
    one(916, 212), one(917, 214), one(918, 229), one(919, 248), one(920, 254), one(921, 257), one(922, 260),
    one(923, 282), counting(924, 925, 302), one(926, 306), one(927, 308), one(928, 310), one(929, 319),
    one(930, 323), one(931, 334), one(932, 354), one(933, 359), one(934, 362), one(935, 373), one(936, 376),
    counting(937, 938, 380), one(939, 428), one(940, 445), one(941, 448), one(942, 460), one(943, 475),
    one(946, 384), counting(947, 948, 382), counting(949, 950, 19), counting(951, 953, 26),
    counting(954, 955, 37), counting(956, 959, 50), counting(960, 962, 74), counting(963, 964, 88),
    one(965, 103), one(966, 105), one(967, 52), counting(968, 971, 77), one(972, 83), one(973, 110),
    one(974, 122), counting(975, 977, 144), one(978, 199), one(979, 222), counting(980, 981, 263),
    repeating(986, 999, 25), one(1000, 172), repeating(1001, 1027, 201), repeating(1028, 1030, 351),
    repeating(1031, 1033, 386), repeating(1034, 1035, 412), repeating(1036, 1037, 413),
    counting(1038, 1040, 421), repeating(1041, 1045, 479), one(1046, 487), counting(1047, 1048, 492),
    repeating(1049, 1064, 493), one(1207, 350), one(1208, 12), one(1209, 68), one(1210, 99), one(1211, 131),
    one(1212, 330), one(1213, 230) };

// This getter and the two after it build their table on first call. The language makes the
// initialisation of a local static happen once even when several threads arrive together, and the
// returned reference stays valid afterwards. If the expansion threw, the static would stay unbuilt
// and the next call would try again.
const std::vector<std::uint16_t>& radicalRedNational()
{
    // The size is one more than the highest index a run names, 1375. Adding a run beyond that
    // means raising the size too.
    static const auto table = expanded(1'376, radicalRedRuns);
    return table;
}

const std::vector<std::uint16_t>& reduxNational()
{
    // Larger than the runs need: the last one ends at 634, so 635 to 759 are valid indices that
    // read 0.
    static const auto table = expanded(760, reduxRuns);
    return table;
}

const std::vector<std::uint16_t>& inclementEmeraldNational()
{
    // The highest index named by a run is 1213, so this is the smallest size that fits.
    static const auto table = expanded(1'214, inclementEmeraldRuns);
    return table;
}

// The highest national number in the tables above; for instance counting(440, 546, 387) ends at
// 387 + 106 = 493. It also sets the size of the line table, so the two must grow together.
constexpr std::uint16_t maxNational = 493;

// The evolution families of more than one species up to Sinnoh, smallest member first; every other species
// is a family of its own. Babies and later evolutions join the family of the species they grow into.
std::vector<std::uint16_t> evolutionLines()
{
    // The order inside a family matters only for its first member, which becomes the line number
    // of the whole family, so the smallest must stand first. A species should be listed in one
    // family only, because a later family would overwrite the line set by an earlier one.
    const std::vector<std::vector<std::uint16_t>> families {
        // Kanto
        { 1, 2, 3 },
        { 4, 5, 6 },
        { 7, 8, 9 },
        { 10, 11, 12 },
        { 13, 14, 15 },
        { 16, 17, 18 },
        { 19, 20 },
        { 21, 22 },
        { 23, 24 },
        { 25, 26, 172 },
        { 27, 28 },
        { 29, 30, 31 },
        { 32, 33, 34 },
        { 35, 36, 173 },
        { 37, 38 },
        { 39, 40, 174 },
        { 41, 42, 169 },
        { 43, 44, 45, 182 },
        { 46, 47 },
        { 48, 49 },
        { 50, 51 },
        { 52, 53 },
        { 54, 55 },
        { 56, 57 },
        { 58, 59 },
        { 60, 61, 62, 186 },
        { 63, 64, 65 },
        { 66, 67, 68 },
        { 69, 70, 71 },
        { 72, 73 },
        { 74, 75, 76 },
        { 77, 78 },
        { 79, 80, 199 },
        { 81, 82, 462 },
        { 84, 85 },
        { 86, 87 },
        { 88, 89 },
        { 90, 91 },
        { 92, 93, 94 },
        { 95, 208 },
        { 96, 97 },
        { 98, 99 },
        { 100, 101 },
        { 102, 103 },
        { 104, 105 },
        { 106, 107, 236, 237 },
        { 108, 463 },
        { 109, 110 },
        { 111, 112, 464 },
        { 113, 242, 440 },
        { 114, 465 },
        { 116, 117, 230 },
        { 118, 119 },
        { 120, 121 },
        { 122, 439 },
        { 123, 212 },
        { 124, 238 },
        { 125, 239, 466 },
        { 126, 240, 467 },
        { 129, 130 },
        { 133, 134, 135, 136, 196, 197, 470, 471 },
        { 137, 233, 474 },
        { 138, 139 },
        { 140, 141 },
        { 143, 446 },
        { 147, 148, 149 },
        // Johto
        { 152, 153, 154 },
        { 155, 156, 157 },
        { 158, 159, 160 },
        { 161, 162 },
        { 163, 164 },
        { 165, 166 },
        { 167, 168 },
        { 170, 171 },
        { 175, 176, 468 },
        { 177, 178 },
        { 179, 180, 181 },
        { 183, 184, 298 },
        { 185, 438 },
        { 187, 188, 189 },
        { 190, 424 },
        { 191, 192 },
        { 193, 469 },
        { 194, 195 },
        { 198, 430 },
        { 200, 429 },
        { 202, 360 },
        { 204, 205 },
        { 207, 472 },
        { 209, 210 },
        { 215, 461 },
        { 216, 217 },
        { 218, 219 },
        { 220, 221, 473 },
        { 223, 224 },
        { 226, 458 },
        { 228, 229 },
        { 231, 232 },
        { 246, 247, 248 },
        // Hoenn
        { 252, 253, 254 },
        { 255, 256, 257 },
        { 258, 259, 260 },
        { 261, 262 },
        { 263, 264 },
        { 265, 266, 267, 268, 269 },
        { 270, 271, 272 },
        { 273, 274, 275 },
        { 276, 277 },
        { 278, 279 },
        { 280, 281, 282, 475 },
        { 283, 284 },
        { 285, 286 },
        { 287, 288, 289 },
        { 290, 291, 292 },
        { 293, 294, 295 },
        { 296, 297 },
        { 299, 476 },
        { 300, 301 },
        { 304, 305, 306 },
        { 307, 308 },
        { 309, 310 },
        { 315, 406, 407 },
        { 316, 317 },
        { 318, 319 },
        { 320, 321 },
        { 322, 323 },
        { 325, 326 },
        { 328, 329, 330 },
        { 331, 332 },
        { 333, 334 },
        { 339, 340 },
        { 341, 342 },
        { 343, 344 },
        { 345, 346 },
        { 347, 348 },
        { 349, 350 },
        { 353, 354 },
        { 355, 356, 477 },
        { 358, 433 },
        { 361, 362, 478 },
        { 363, 364, 365 },
        { 366, 367, 368 },
        { 371, 372, 373 },
        { 374, 375, 376 },
        // Sinnoh
        { 387, 388, 389 },
        { 390, 391, 392 },
        { 393, 394, 395 },
        { 396, 397, 398 },
        { 399, 400 },
        { 401, 402 },
        { 403, 404, 405 },
        { 408, 409 },
        { 410, 411 },
        { 412, 413, 414 },
        { 415, 416 },
        { 418, 419 },
        { 420, 421 },
        { 422, 423 },
        { 425, 426 },
        { 427, 428 },
        { 431, 432 },
        { 434, 435 },
        { 436, 437 },
        { 443, 444, 445 },
        { 447, 448 },
        { 449, 450 },
        { 451, 452 },
        { 453, 454 },
        { 456, 457 },
        { 459, 460 },
    };
    // One element more than the highest number, so that national numbers index the table directly
    // and 0 has a place as well.
    std::vector<std::uint16_t> lines(maxNational + 1);
    // Each number first forms its own line. This gives species without a listed family their
    // result, and keeps 0, the mark for no national number, at 0 so that it joins no family.
    for (std::uint16_t species = 0; species <= maxNational; ++species)
        lines[species] = species;
    // Must follow the loop above, which would otherwise reset the families. For { 25, 26, 172 }
    // all three entries become 25, so 172 leads to 25 although it is the baby; 25 is written with
    // the value it already had.
    for (const auto& family : families) {
        for (const std::uint16_t member : family)
            lines.at(member) = family.front();
    }
    return lines;
}

} // namespace

// Returns a view of the cached table, so repeated calls copy nothing. The span's length differs
// between cartridges (1376, 760 and 1214), so a caller has to check an internal number against the
// size of the span it received; operator[] on a span isn't required to check it.
std::optional<std::span<const std::uint16_t>> NuzlockeReplacementCatalog::national(std::string_view rom)
{
    if (rom == RadicalRedAddresses::sha1)
        return radicalRedNational();
    if (rom == ReduxAddresses::sha1)
        return reduxNational();
    if (rom == InclementEmeraldAddresses::sha1)
        return inclementEmeraldNational();
    // An unknown cartridge gives no span at all, which keeps it apart from a known cartridge whose
    // entry for a species is 0.
    return std::nullopt;
}

// Needs no ROM argument because it is indexed by national number, which the cartridges share. The
// span has 494 elements, and a number taken from national() is always within it.
std::span<const std::uint16_t> NuzlockeReplacementCatalog::lines()
{
    // Keeps the result for the rest of the run, so the nested family list is built and thrown away
    // only once.
    static const auto table = evolutionLines();
    return table;
}

} // namespace prylfeatures
