/*
 * Supplies the strategy data for each supported cartridge and answers whether a trainer counts as
 * a boss. Lookups by digest draw on the built-in rows and on rows added at run time. The boss test
 * combines the rivals of the randomizer's profile with the row's own boss list, and the load-time
 * difficulty step uses it to choose which parties to rewrite.
 */
#include "VeskCore/patches/TrainerStrategy.hpp"
#include "VeskCore/policies/CartridgeRows.hpp"

#include <algorithm>
#include <mutex>

namespace veskcore {

namespace {

using Profile = std::array<std::uint32_t, trainerProfileEntries>;

// FireRed and Liquid Crystal share one battle engine and so one profile.
constexpr Profile fireRedProfile { 0x08039C06, 0x08039C60, 0x08039C74, 0x08039E3C, 0x0800E848, 0x02022B4C,
    0x02023BC4, 0x02023BCE, 0x02023BD6, 0x02023BE4, 0x0202402C, 0x02023FE8, 0x02023DA0, 0x02023E0C,
    0x02023DFC, 0x03004F90, 0x020386AE, 0x02023DE4, 0x254784, 0x250C04, 0x24F050, 0x08012434, 0x3DB028,
    0x02023F54 };
// Values are positional and must follow the order of TrainerProfileEntry: index 18 is
// baseStatsTable, for instance. Inserting an enum entry shifts the meaning of everything after it
// in both profiles.
constexpr Profile emeraldProfile { 0x080637F8, 0x08063852, 0x0806386C, 0x08063A90, 0x08034158, 0x02022FEC,
    0x02024064, 0x0202406E, 0x02024076, 0x02024084, 0x02024744, 0x0202449C, 0x02024250, 0x020242BC,
    0x020242AC, 0x03005D10, 0x02038BCA, 0x02024294, 0x3203CC, 0x31C898, 0x31ACE8, 0x08039F40, 0x5839A0,
    0x02024404 };

std::vector<TrainerBoss> emeraldBosses()
{
    std::vector<TrainerBoss> bosses { { 261, 17 }, { 262, 7 }, { 263, 15 }, { 264, 16 }, { 265, 5 },
        { 266, 1 }, { 267, 13 }, { 268, 10 }, { 269, 0 }, { 270, 2 }, { 271, 14 }, { 272, 11 }, { 335, 11 } };
    // Trainers 770 to 801 come in runs of four rematches of one gym leader.
    constexpr std::array<std::uint8_t, 8> rematchTypes { 5, 1, 13, 10, 0, 2, 14, 11 };
    for (std::uint16_t trainer = 770; trainer <= 801; ++trainer) {
        // Integer division maps each run of four to one type: trainer 777 gives 7 / 4 = 1, hence
        // type 1, and trainer 801 gives 31 / 4 = 7, the last entry. Eight types times four must
        // match the range of the loop.
        bosses.push_back({ trainer, rematchTypes[(trainer - 770) / 4] });
    }
    return bosses;
}

// The retail rows lack the instructions at their hook sites until they are taken from the cartridges;
// they get the load-time changes, and no hooks.
const std::vector<TrainerStrategyRow>& builtInTrainerStrategyRows()
{
    // Built once, on the first call, so the returned reference stays valid. The rows leave out the
    // last two members and so take the default party space from the struct.
    static const std::vector<TrainerStrategyRow> rows {
        { romDigest("41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc"), RandomRules::fireRed, fireRedProfile,
            { { 350, 4 }, { 410, 15 }, { 411, 1 }, { 412, 7 }, { 413, 16 }, { 414, 5 }, { 415, 11 },
                { 416, 13 }, { 417, 12 }, { 418, 3 }, { 419, 10 }, { 420, 14 }, { 735, 15 }, { 736, 1 },
                { 737, 7 }, { 738, 16 } },
            std::nullopt },
        { romDigest("7acf9d4c14b570a375402cb4dd2619f910a8a45b"), RandomRules::liquidCrystal, fireRedProfile,
            { { 21, 2 }, { 509, 6 }, { 103, 0 }, { 172, 7 }, { 365, 1 }, { 186, 8 }, { 332, 15 }, { 382, 16 },
                { 470, 2 }, { 471, 6 }, { 472, 0 }, { 473, 7 }, { 395, 1 }, { 334, 8 }, { 396, 15 },
                { 432, 16 }, { 410, 14 }, { 411, 1 }, { 412, 3 }, { 413, 17 }, { 440, 16 }, { 735, 14 },
                { 736, 3 }, { 737, 1 }, { 738, 17 }, { 739, 16 } },
            std::nullopt },
        { romDigest("f3ae088181bf583e55daf962a92bb46f4f1d07b7"), RandomRules::emerald, emeraldProfile,
            emeraldBosses(), std::nullopt },
    };
    return rows;
}

CartridgeRows<TrainerStrategyRow> trainerStrategyRows;

} // namespace

std::optional<TrainerStrategyRow> trainerStrategyRow(const RomDigest& romSHA1)
{
    // Passes the built-in rows along with each search, so they need no registration.
    return trainerStrategyRows.find(romSHA1, builtInTrainerStrategyRows());
}

void addTrainerStrategyRow(const TrainerStrategyRow& row)
{
    trainerStrategyRows.add(row);
}

// The FireRed exception switches off only the rival lookup; trainers 326 to 328 would still count
// if the row listed them as bosses. A digest without a randomizer profile has no known rivals, and
// the boss list alone decides.
bool trainer_policy_is_boss(const TrainerStrategyRow& row, std::uint16_t trainer)
{
    // FireRed's first rival battles (trainers 326 to 328) are not looked up as rivals.
    const bool rivalLookup = !(row.rules == RandomRules::fireRed && trainer >= 326 && trainer <= 328);
    if (rivalLookup) {
        if (const std::optional<RandomProfile> profile = randomProfile(row.romSHA1)) {
            if (std::ranges::any_of(
                    profile->rivals, [&](const RivalRow& rival) { return rival.trainer == trainer; })) {
                return true;
            }
        }
    }
    return std::ranges::any_of(row.bosses, [&](const TrainerBoss& boss) { return boss.trainer == trainer; });
}

} // namespace veskcore
