/*
 * Works out the tint for a moment of the game's day and blends colours with it. night_state
 * chooses the palette banks and looks up a ten-minute entry in the table that quor_night_table
 * builds on first use; night_colour then moves one colour towards that entry. Nothing but the
 * constant table outlives a call, so the caller keeps the current state.
 */
#include "VeskCore/patches/ClockPolicy.hpp"

namespace veskcore {

namespace {

constexpr std::uint32_t overworldTintMask = 0xFFFF1FFF; // every bank but background banks 13 to 15
constexpr std::uint32_t battleTintMask = 0x1C; // background banks 2 to 4

// One hour of the table: six entries of a colour each, or one colour for the whole hour.
void nightHour(std::array<NightEntry, 144>& table, unsigned hour, std::array<std::uint16_t, 6> colours,
    std::uint8_t intensity)
{
    for (unsigned slot = 0; slot < 6; ++slot) {
        table[hour * 6 + slot] = { colours[slot], intensity };
    }
}

void nightHour(
    std::array<NightEntry, 144>& table, unsigned hour, std::uint16_t colour, std::uint8_t intensity)
{
    nightHour(table, hour, { colour, colour, colour, colour, colour, colour }, intensity);
}

int nightChannel(std::uint16_t colour, unsigned shift)
{
    return colour >> shift & 0x1F;
}

// Floor division of a possibly negative number by 16.
int floorSixteenth(int value)
{
    // Plain division would turn -54 / 16 into -3; adding 15 to the magnitude first gives -4, so
    // both signs round downwards.
    return value >= 0 ? value / 16 : -((-value + 15) / 16);
}

} // namespace

const std::array<NightEntry, 144>& quor_night_table()
{
    static const std::array<NightEntry, 144> table = [] {
        // Hours 8 to 16 are not filled in below and keep intensity 0, which night_state treats as
        // no tint.
        std::array<NightEntry, 144> entries {};
        for (unsigned hour = 0; hour <= 2; ++hour) {
            nightHour(entries, hour, 0x4401, 6);
        }
        nightHour(entries, 3, 0x4401, 5);
        nightHour(entries, 4, { 0x40C0, 0x40E0, 0x4100, 0x4120, 0x4140, 0x4160 }, 4);
        nightHour(entries, 5, { 0x4180, 0x41A0, 0x41C0, 0x41E0, 0x4200, 0x4220 }, 3);
        nightHour(entries, 6, { 0x4240, 0x4260, 0x4280, 0x42A0, 0x42C0, 0x42E0 }, 2);
        nightHour(entries, 7, 0x4300, 1);
        nightHour(entries, 17, 0x2813, 1);
        nightHour(entries, 18, { 0x2C12, 0x3011, 0x3410, 0x380F, 0x3C0E, 0x400D }, 2);
        nightHour(entries, 19, { 0x440C, 0x440B, 0x480A, 0x4809, 0x4C08, 0x4C07 }, 3);
        nightHour(entries, 20, 0x5405, 3);
        nightHour(entries, 21, { 0x5405, 0x5405, 0x5405, 0x5004, 0x5004, 0x5004 }, 4);
        nightHour(entries, 22, { 0x4C03, 0x4C03, 0x4C03, 0x4802, 0x4802, 0x4802 }, 5);
        nightHour(entries, 23, 0x4401, 5);
        return entries;
    }();
    return table;
}

std::uint16_t night_colour(std::uint16_t colour, std::uint16_t tint, std::uint8_t intensity)
{
    // Black stays black here, since blending would lift it towards the tint.
    if ((colour & 0x7FFF) == 0 || intensity == 0) {
        return colour;
    }
    std::uint16_t result = colour & 0x8000;
    for (unsigned shift : { 0u, 5u, 10u }) {
        const int channel = nightChannel(colour, shift);
        // White's red under tint 0x4401 at 6 becomes 31 + floor(-30 * 6 / 16) = 19. Up to
        // intensity 16 the result stays between the two channels, so no bits spill into the next
        // one.
        const int moved = channel + floorSixteenth((nightChannel(tint, shift) - channel) * intensity);
        result = static_cast<std::uint16_t>(result | moved << shift);
    }
    return result;
}

NightState night_state(
    std::uint8_t mapType, bool overworld, bool inBattle, std::uint8_t hours, std::uint8_t minutes)
{
    if (hours > 23 || minutes >= 60 || mapType == 0 || mapType == 4 || mapType == 8 || mapType == 9) {
        return {};
    }
    // For 0 to 59, minutes * 205 / 2048 equals minutes / 10: 9 gives 0, 10 gives 1, 59 gives 5.
    // The last index is 23 * 6 + 5 = 143.
    const NightEntry& entry = quor_night_table()[hours * 6u + (minutes * 205u) / 2048u];
    if (entry.intensity == 0) {
        return {};
    }
    if (overworld) {
        return { overworldTintMask, entry.colour, entry.intensity };
    }
    if (inBattle) {
        return { battleTintMask, entry.colour, entry.intensity };
    }
    return {};
}

} // namespace veskcore
