#include "tests/service/FakeSharedDex.hpp"

#include "Platform/Digest.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/profiles/Overloaded.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "tests/service/FakeRegionCargo.hpp"
#include "tests/service/FakeSaveSections.hpp"

#include <algorithm>
#include <set>
#include <vector>

namespace fakeservice {
namespace {

using PokedexFlags = prylfeatures::profile::AutoSaveLayout::PokedexFlags;
using Progress = prylfeatures::profile::AutoSaveLayout::Progress;

constexpr std::size_t sharedSpecies = 493;
// The species of the third generation, all a Pokédex in save block 2 keeps.
constexpr std::size_t thirdGenerationSpecies = 386;
constexpr std::uint16_t dexBlock2Section = 0;
constexpr std::uint16_t firstDexBlock1Section = 1;
constexpr std::uint16_t lastDexBlock1Section = 4;
// Liquid Crystal keeps its Pokédex in the order of its own species, which follows the national one up to
// the second generation's last.
constexpr std::size_t liquidCrystalNationalFlags = 251;
constexpr const char* sharedDexPolicy = "quor-dex-v1";

// A flag field in save block 2 (section 0) or save block 1 (sections 1 to 4 joined).
struct FlagField {
    bool block1 = false;
    std::size_t offset = 0;
};

// Where a game keeps its Pokédex: the caught flags, each copy of the seen flags (the first the one the
// others must agree with), and how many of their first flags are the national numbers' in order.
struct DexLayout {
    const prylruntime::GameSaveProfile* save = nullptr;
    FlagField caught;
    std::vector<FlagField> seen;
    std::size_t national = 0;
};

std::optional<DexLayout> dexLayoutOf(const std::string& rom)
{
    const auto* save = prylruntime::GameSaveProfile::matching(rom);
    const auto game = prylfeatures::GameProfile::forROM(rom);
    if (!save || !game)
        return std::nullopt;
    using prylfeatures::GameProfile;
    return std::visit(
        prylfeatures::Overloaded {
            [&](const PokedexFlags::SaveBlock1& flags) {
                return DexLayout { save, { true, flags.caught }, { { true, flags.seen } },
                    std::min(std::size_t(flags.length) * 8, sharedSpecies) };
            },
            [&](const PokedexFlags::SaveBlock2&) {
                const auto half = std::size_t(Progress::pokedex.length / 2);
                DexLayout layout { save, { false, std::size_t(Progress::pokedex.offset) },
                    { { false, std::size_t(Progress::pokedex.offset) + half } },
                    std::min(half * 8, thirdGenerationSpecies) };
                // The original games keep two more copies of the seen flags in save block 1.
                if (rom == GameProfile::emerald().sha1)
                    layout.seen.insert(layout.seen.end(), { { true, 2440 }, { true, 15140 } });
                else if (rom == GameProfile::fireRed().sha1 || rom == GameProfile::liquidCrystal().sha1)
                    layout.seen.insert(layout.seen.end(), { { true, 1528 }, { true, 14872 } });
                if (rom == GameProfile::liquidCrystal().sha1)
                    layout.national = liquidCrystalNationalFlags;
                return layout;
            },
        },
        game->autoSave.progress.pokedexFlags.value);
}

// Where byte `at` of a flag field lies in `image`, and the section that holds it; none when the image has
// no such section or the byte lies beyond it.
std::optional<std::pair<std::size_t, std::uint16_t>> placeOf(
    const QByteArray& image, const DexLayout& layout, const FlagField& field, std::size_t at)
{
    const auto& lengths = layout.save->payloadLengths();
    std::size_t offset = field.offset + at;
    std::uint16_t section = dexBlock2Section;
    if (field.block1) {
        section = firstDexBlock1Section;
        while (section < lastDexBlock1Section && offset >= std::size_t(lengths[section]))
            offset -= std::size_t(lengths[section++]);
    }
    const auto base = savesections::sectionBase(image, section);
    if (!base || offset >= std::size_t(lengths[section]))
        return std::nullopt;
    return std::pair(*base + offset, section);
}

// The mask of the national numbers' flags in byte `index` of a field whose first `national` flags are theirs.
std::uint8_t nationalMask(std::size_t index, std::size_t national)
{
    if (index * 8 >= national)
        return 0;
    const std::size_t bits = std::min<std::size_t>(8, national - index * 8);
    return std::uint8_t((1U << bits) - 1);
}

bool isOriginal(const std::string& rom)
{
    return std::ranges::any_of(prylservices::ServiceGameRegion::standard(),
        [&](prylservices::ServiceGameRegion region) { return region.romSHA1() == rom; });
}

} // namespace

std::optional<FakeSharedDex> FakeSharedDex::read(const std::string& rom, const QByteArray& image)
{
    const auto layout = dexLayoutOf(rom);
    if (!layout)
        return std::nullopt;
    FakeSharedDex dex;
    for (std::size_t index = 0; nationalMask(index, layout->national) != 0; ++index) {
        const std::uint8_t mask = nationalMask(index, layout->national);
        const auto caught = placeOf(image, *layout, layout->caught, index);
        const auto seen = placeOf(image, *layout, layout->seen.front(), index);
        if (!caught || !seen)
            return std::nullopt;
        dex.caught[index] = std::uint8_t(image[qsizetype(caught->first)]) & mask;
        dex.seen[index] = std::uint8_t(image[qsizetype(seen->first)]) & mask;
    }
    return dex;
}

std::optional<FakeSharedDex> FakeSharedDex::ofFamily(prylservices::ServiceGameRegion region,
    const std::function<std::optional<QByteArray>(const std::string& rom)>& image)
{
    std::optional<FakeSharedDex> shared;
    for (const auto member : regionFamily(region)) {
        const auto saved = image(member.romSHA1());
        const auto dex = saved ? read(member.romSHA1(), *saved) : std::nullopt;
        if (!dex)
            continue;
        if (!shared)
            shared.emplace();
        for (std::size_t index = 0; index < flagBytes; ++index) {
            shared->seen[index] |= dex->seen[index];
            shared->caught[index] |= dex->caught[index];
        }
    }
    return shared;
}

nlohmann::json FakeSharedDex::json() const
{
    return nlohmann::json { { "policy", sharedDexPolicy }, { "seen", platform::hexLowercase(seen) },
        { "caught", platform::hexLowercase(caught) } };
}

std::optional<QByteArray> FakeSharedDex::into(const std::string& rom, QByteArray image) const
{
    if (!isOriginal(rom))
        return image;
    const auto layout = dexLayoutOf(rom);
    if (!layout)
        return std::nullopt;
    std::set<std::pair<std::size_t, std::uint16_t>> touched;
    const auto add = [&](const FlagField& field, std::size_t index, std::uint8_t flags) {
        const auto place = placeOf(image, *layout, field, index);
        if (!place)
            return false;
        image[qsizetype(place->first)] = char(std::uint8_t(image[qsizetype(place->first)]) | flags);
        touched.insert({ *savesections::sectionBase(image, place->second), place->second });
        return true;
    };
    for (std::size_t index = 0; nationalMask(index, layout->national) != 0; ++index) {
        const std::uint8_t mask = nationalMask(index, layout->national);
        // A caught Pokémon was seen too.
        const auto seenFlags = std::uint8_t((seen[index] | caught[index]) & mask);
        if (!add(layout->caught, index, std::uint8_t(caught[index] & mask))
            || !std::ranges::all_of(
                layout->seen, [&](const FlagField& copy) { return add(copy, index, seenFlags); }))
            return std::nullopt;
    }
    for (const auto& [base, section] : touched)
        savesections::seal(image, base, std::size_t(layout->save->payloadLengths()[section]));
    return image;
}

} // namespace fakeservice
