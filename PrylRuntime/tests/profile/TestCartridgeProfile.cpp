/*
 * Builds one static entry, the cartridge image together with its save profile, on the first call
 * of an accessor, and registers the profile with the runtime in the same step. Later calls return
 * references into that entry. Code that needs the profile registered must therefore call an
 * accessor first.
 */
#include "PrylRuntime/tests/profile/TestCartridgeProfile.hpp"

#include "PrylRuntime/saves/AddedGameProfiles.hpp"

#include "VeskCore/tests/directsave/DirectSaveCartridge.hpp"
#include "VeskCore/tests/directsave/DirectSaveCartridgeProfile.hpp"

namespace testprofile {
namespace {

namespace game = veskcore::directsavecartridge;

struct Entry {
    std::vector<std::uint8_t> rom;
    prylruntime::AddedGameProfile profile;
};

prylruntime::AddedGameProfile gameProfile(const std::vector<std::uint8_t>& rom)
{
    prylruntime::GameSaveProfile::PayloadLengths lengths {};
    lengths.fill(game::sectionSize);
    prylruntime::GameSaveProfile save(prylruntime::GameSaveProfile::identify(rom),
        "Direct-save test cartridge", lengths, game::trainerIDOffset);
    // The cartridge has no save dialog: its dialog symbols name nothing, and its task list stays empty.
    prylruntime::SaveCompletionSymbols completion { game::taskListAddress, 0, 0, 0, 0, 0,
        game::counterAddress, 0, 0, game::resultAddress, game::errorAddress, game::saveBlockPointerAddress,
        game::saveBlockAddress, {}, {} };
    return { std::move(save), std::move(completion), std::nullopt };
}

const Entry& entry()
{
    static const Entry registered = [] {
        // The profile is identified from a second call of profiledImage, so both calls must return
        // equal bytes for romSHA1 to match the stored ROM.
        Entry made { game::profiledImage(), gameProfile(game::profiledImage()) };
        // Runs inside the static's initialiser, so it happens once; if it throws, the static stays
        // uninitialised and the next call tries again.
        prylruntime::addGameProfile(made.profile);
        return made;
    }();
    return registered;
}

} // namespace

const std::vector<std::uint8_t>& cartridgeROM()
{
    return entry().rom;
}

const std::string& romSHA1()
{
    return entry().profile.save.romSHA1();
}

const prylruntime::GameSaveProfile& saveProfile()
{
    return entry().profile.save;
}

} // namespace testprofile
