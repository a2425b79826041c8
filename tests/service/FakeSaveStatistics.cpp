/*
 * Turns a flash image into the counts the service shows, then into their JSON. `read` validates
 * the image with the cartridge's layout, joins its sections into the two save blocks, and picks
 * each figure out at the offsets the game profile gives. The reads at profile offsets go through
 * `within`, whose SaveError `read` turns into none, as it does one from validation. The spans
 * handed about are views into the two blocks, which must outlive them.
 */
#include "tests/service/FakeSaveStatistics.hpp"

#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/profiles/Overloaded.hpp"
#include "PrylRuntime/saves/FireRedSavedParty.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylRuntime/saves/SaveError.hpp"

#include <span>
#include <vector>

namespace fakeservice {
namespace {

using Bytes = std::vector<std::uint8_t>;
using PokedexFlags = prylfeatures::profile::AutoSaveLayout::PokedexFlags;
using Progress = prylfeatures::profile::AutoSaveLayout::Progress;
using SaveBlocks = prylfeatures::profile::SaveBlocks;

// Save block 2 is section 0; save block 1 is sections 1 to 4 joined.
constexpr int block2Section = 0;
constexpr int firstBlock1Section = 1;
constexpr int lastBlock1Section = 4;

Bytes section(const prylruntime::ValidatedSaveImage& save, const prylruntime::GameSaveProfile& layout, int id)
{
    return save.logicalPayload(id, 0, layout.payloadLengths().at(static_cast<std::size_t>(id)));
}

// `length` bytes from `offset`; a profile whose places lie beyond the save's blocks cannot be read.
std::span<const std::uint8_t> within(const Bytes& bytes, std::size_t offset, std::size_t length)
{
    // The first test keeps the subtraction from wrapping, and offset + length, which could
    // overflow, is never formed. In a block of 100 bytes, 4 bytes from offset 98 are refused, as
    // only 2 remain.
    if (offset > bytes.size() || length > bytes.size() - offset)
        throw prylruntime::SaveError(prylruntime::SaveError::Case::invalidLayout);
    return std::span(bytes).subspan(offset, length);
}

std::uint32_t word(std::span<const std::uint8_t> bytes)
{
    // Needs at least four bytes. The top byte is widened to unsigned before its shift, as it could
    // otherwise reach the sign bit of an int.
    return static_cast<std::uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16)
        | static_cast<std::uint32_t>(bytes[3]) << 24;
}

bool bitSet(std::span<const std::uint8_t> bits, std::int64_t index)
{
    // Flags run from the lowest bit of each byte: index 10 is bit 2 of byte 1. The caller keeps
    // the index inside the span.
    return (bits[static_cast<std::size_t>(index / 8)] >> (index % 8) & 1) != 0;
}

std::int64_t setBits(std::span<const std::uint8_t> bits, std::int64_t count)
{
    // A bound beyond the flags is cut to what they hold: 49 bytes hold 392 flags, so a bound of
    // 400 counts 392.
    count = std::min<std::int64_t>(count, static_cast<std::int64_t>(bits.size()) * 8);
    std::int64_t set = 0;
    for (std::int64_t index = 0; index < count; ++index)
        set += bitSet(bits, index) ? 1 : 0;
    return set;
}

// The caught and the seen flags, in that order.
std::pair<std::span<const std::uint8_t>, std::span<const std::uint8_t>> pokedex(
    const prylfeatures::GameProfile& game, const Bytes& block1, const Bytes& block2)
{
    return std::visit(prylfeatures::Overloaded {
                          [&](const PokedexFlags::SaveBlock1& flags) {
                              // This kind of profile gives each set its own offset, with one
                              // length for both.
                              const auto length = static_cast<std::size_t>(flags.length);
                              return std::pair(
                                  within(block1, flags.caught, length), within(block1, flags.seen, length));
                          },
                          [&](const PokedexFlags::SaveBlock2&) {
                              // Caught, then seen: each half of the range.
                              const auto half = static_cast<std::size_t>(Progress::pokedex.length / 2);
                              return std::pair(within(block2, Progress::pokedex.offset, half),
                                  within(block2, Progress::pokedex.offset + half, half));
                          },
                      },
        game.autoSave.progress.pokedexFlags.value);
}

} // namespace

std::optional<FakeSaveStatistics> FakeSaveStatistics::read(
    const std::string& rom, const QByteArray& image, std::int64_t pokedexBound)
{
    const prylruntime::GameSaveProfile* layout = prylruntime::GameSaveProfile::matching(rom);
    const std::optional<prylfeatures::GameProfile> game = prylfeatures::GameProfile::forROM(rom);
    if (!layout || !game)
        return std::nullopt;
    try {
        const auto save = layout->validate(std::span(
            reinterpret_cast<const std::uint8_t*>(image.data()), static_cast<std::size_t>(image.size())));
        const Bytes block2 = section(save, *layout, block2Section);
        Bytes block1;
        // The sections are joined in id order without gaps, because the profile's offsets count
        // through save block 1 as a whole.
        for (int id = firstBlock1Section; id <= lastBlock1Section; ++id) {
            const Bytes part = section(save, *layout, id);
            block1.insert(block1.end(), part.begin(), part.end());
        }
        FakeSaveStatistics statistics;
        statistics.partyCount = prylruntime::FireRedSavedParty(save, save.lineage).countByte();
        for (std::int64_t badge = 0; badge < prylfeatures::profile::ObedienceRule::badges; ++badge) {
            const std::int64_t flag = game->obedience.badgeFlag(badge);
            // `within` hands over just the flag's byte, so the index left is below 8: flag 19 is
            // bit 3 of the byte 2 past the start of the flags.
            statistics.badges
                += bitSet(within(block1, game->saveBlocks.flags + flag / 8, 1), flag % 8) ? 1 : 0;
        }
        const auto [caught, seen] = pokedex(*game, block1, block2);
        statistics.pokedexCaught = setBits(caught, pokedexBound);
        statistics.pokedexSeen = setBits(seen, pokedexBound);
        // The hours take two bytes, low first, then come minutes and seconds: 2, 0, 30, 5 is 2 *
        // 3600 + 30 * 60 + 5 = 9005 seconds. The range is checked even for a game that counts no
        // play time.
        const auto clock = within(block2, SaveBlocks::playTime, 4);
        statistics.playtimeSeconds = game->saveBlocks.playTimeCounted
            ? std::optional<std::int64_t>((clock[0] | clock[1] << 8) * 3600 + clock[2] * 60 + clock[3])
            : std::nullopt;
        // The money opens the belongings, kept exclusive-or the key of save block 2.
        const auto& progress = game->autoSave.progress;
        // The same exclusive-or that hid the amount brings it back: 0xED34 stored under the key
        // 0xFF00 is 0x1234. The unsigned result is widened, so it is not negative.
        statistics.money = word(within(block1, static_cast<std::size_t>(progress.belongings.offset), 4))
            ^ word(within(block2, progress.encryptionKey, 4));
        return statistics;
    } catch (const prylruntime::SaveError&) {
        return std::nullopt;
    }
}

nlohmann::json FakeSaveStatistics::json(const std::optional<std::string>& pokedexScope) const
{
    // The play time alone decides the status; money that is withheld leaves it "available". Absent
    // values are left out below, not written as null.
    nlohmann::json stats { { "status", playtimeSeconds ? "available" : "partial" },
        { "party_count", partyCount }, { "badges", badges },
        { "badge_capacity", prylfeatures::profile::ObedienceRule::badges }, { "pokedex_seen", pokedexSeen },
        { "pokedex_caught", pokedexCaught } };
    if (playtimeSeconds)
        stats["playtime_seconds"] = *playtimeSeconds;
    if (const auto shown = shownMoney())
        stats["money"] = *shown;
    if (pokedexScope)
        stats["pokedex_scope"] = *pokedexScope;
    return stats;
}

std::optional<std::int64_t> FakeSaveStatistics::shownMoney() const
{
    // `money` itself keeps the amount as read, so only what is shown is limited: 999,999 passes
    // and 1,000,000 gives none.
    return money <= 999999 ? std::optional(money) : std::nullopt;
}

} // namespace fakeservice
