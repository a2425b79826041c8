/*
 * Builds the player art of an Emerald-based profile from a set of addresses. Two constant records
 * hold the ids that differ between the characters, and a local helper expands each record into a
 * keyed entry with four movement states. The public function joins both entries with the addresses
 * they share, so its result depends on nothing but the caller's argument.
 */
#include "PrylFeatures/profiles/EmeraldFamilyArt.hpp"

namespace prylfeatures::profile {
namespace {

struct CharacterArt {
    std::int64_t gender;
    std::int64_t graphicsId;
    std::int64_t machBike;
    std::int64_t acroBike;
    std::int64_t surfing;
    // The one id that is drawn with the shared underwater palette; the other four use the
    // character's own palette.
    std::int64_t underwater;
};

constexpr CharacterArt brendan { 0, 0, 1, 63, 2, 111 };
// Gender and graphics id are separate numbers: gender 1 selects this record, while its base sheet
// is 89 and its Acro Bike sheet is 91.
constexpr CharacterArt may { 1, 89, 90, 91, 92, 112 };

std::pair<const PlayerArt::CharacterKey, PlayerArt::Character> character(
    const CharacterArt& art, Address palette, Address underwaterPalette)
{
    using enum PlayerArt::StateKind;
    // Acro Bike animation numbers that are wheelie poses. Built here rather than at namespace scope, so that
    // a profile built during another file's static initialisation never sees an empty set.
    const std::set<std::int64_t> wheelieAnims { 20, 21, 22, 23, 36, 37, 38, 39 };
    // The region stays empty, so gender alone tells the two keys apart and has to differ between
    // the records.
    return { { .gender = art.gender, .region = std::nullopt },
        { .graphicsId = art.graphicsId,
            .basePalette = palette,
            .run = PlayerArt::Run::emerald,
            .frames = 18,
            .states = {
                { .kind = machBike,
                    .graphicsId = art.machBike,
                    .frames = 9,
                    .basePalette = palette,
                    .wheelieAnims = {} },
                { .kind = acroBike,
                    .graphicsId = art.acroBike,
                    .frames = 27,
                    .basePalette = palette,
                    .wheelieAnims = wheelieAnims },
                { .kind = surfing,
                    .graphicsId = art.surfing,
                    .frames = 9,
                    .basePalette = palette,
                    .wheelieAnims = {} },
                { .kind = underwater,
                    .graphicsId = art.underwater,
                    .frames = 9,
                    .basePalette = underwaterPalette,
                    .wheelieAnims = {} },
            } } };
}

} // namespace

PlayerArt emeraldFamilyArt(const EmeraldFamilyArtAddresses& addresses)
{
    return {
        .table = addresses.table,
        .characters = {
            character(brendan, addresses.brendanPalette, addresses.underwaterPalette),
            character(may, addresses.mayPalette, addresses.underwaterPalette),
        },
        .drawsEachCharacter = true,
        .surfBlob = addresses.surfBlob,
        .droughtColors = addresses.droughtColors,
    };
}

} // namespace prylfeatures::profile
