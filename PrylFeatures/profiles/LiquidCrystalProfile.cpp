#include "PrylFeatures/profiles/GameProfile.hpp"

namespace prylfeatures {
namespace {

using namespace profile;

// A binary patch over FireRed that keeps FireRed's memory layout: only its name, digest, day-and-night
// palette tint and larger name tables differ.
GameProfile makeLiquidCrystal()
{
    GameProfile profile = GameProfile::fireRed();
    profile.name = "Pokémon Liquid Crystal";
    profile.sha1 = "7acf9d4c14b570a375402cb4dd2619f910a8a45b";
    profile.palette = { PaletteSource::LiquidCrystalTint {
        .mode = sym("tint mode byte, literal at 0x08AF0588", 0x0203E000),
        .faded = sym("gPlttBufferFaded", 0x020375F8),
        .tinted = sym("tinted palette buffer, literal at 0x08AF0590", 0x0203E004),
        .unfaded = sym("gPlttBufferUnfaded", 0x020371F8),
    } };
    profile.names.species = { NameTable::FixedWidth { sym("gSpeciesNames", 0x08245EE0), 11, 440 } };
    profile.names.moves = { NameTable::FixedWidth { sym("gMoveNames", 0x08247094), 13, 400 } };
    profile.names.items = { NameTable::InStruct { sym("gItems", 0x083DB028), 44, 0, 14, 1000 } };
    return profile;
}

} // namespace

const GameProfile& GameProfile::liquidCrystal()
{
    static const GameProfile profile = makeLiquidCrystal();
    return profile;
}

} // namespace prylfeatures
