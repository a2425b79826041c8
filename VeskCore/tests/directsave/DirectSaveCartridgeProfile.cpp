/*
 * Builds a direct-save profile from the cartridge's image and registers it on first use, together
 * with the clock, randomizer, trainer strategy and run rules entries for the same image. The
 * profile, clock and randomizer entries share one SHA-1 of the whole image, so a changed image
 * gets new keys without edits here. Callers reach all of this through the one function that
 * returns the image.
 */
#include "VeskCore/tests/directsave/DirectSaveCartridgeProfile.hpp"

#include "VeskCore/internal/CartridgeClock.hpp"
#include "VeskCore/internal/DirectSave.hpp"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/tests/cartridge/RandomizerTables.hpp"
#include "VeskCore/tests/cartridge/RunRulesSites.hpp"
#include "VeskCore/tests/cartridge/TrainerStrategySites.hpp"
#include "VeskCore/tests/directsave/DirectSaveCartridge.hpp"

#include "Platform/Digest.hpp"

#include <span>

namespace veskcore::directsavecartridge {
namespace {

platform::Sha1Digest codeDigest(
    const std::vector<std::uint8_t>& rom, std::uint32_t address, std::uint32_t length)
{
    // Routine addresses carry the Thumb bit, which is no part of the code's position: 0x08000501
    // is hashed from 0x08000500. The image must reach offset + length, since subspan does not
    // check it.
    const std::size_t offset = (address & ~1U) - romBase;
    return platform::sha1(std::span(rom).subspan(offset, length));
}

// Where the cartridge's overworld step can be hooked and which of its routines save, as the bridge's
// built-in profiles say it of a commercial game.
VeskDirectSaveProfile directSaveProfile(const std::vector<std::uint8_t>& rom)
{
    VeskDirectSaveProfile profile;
    profile.rom_sha1 = platform::sha1(rom);
    profile.hook_site = hookSite;
    profile.hook_address = hookSite + 2;
    profile.hook_site_length = hookSiteLength;
    profile.hook_site_digest = codeDigest(rom, hookSite, hookSiteLength);
    profile.callback_address = callbackAddress;
    // Bit 0 marks Thumb code, so the callback value is 0x08000401 while the hook address is
    // 0x08000402.
    profile.overworld_callback = hookSite | 1;
    // Five consecutive bytes, 0x03000110 to 0x03000114.
    for (std::uint32_t i = 0; i < 5; ++i)
        profile.gate[i] = gateAddress + i;
    profile.flag_address = flagAddress;
    profile.counter_address = counterAddress;
    profile.result_address = resultAddress;
    profile.error_address = errorAddress;
    profile.busy_address = busyAddress;
    profile.preserved_address = preservedAddress;
    // Must match the number of entries filled below, as must the cell count.
    profile.call_count = 2;
    profile.calls[0]
        = { saveRoutine, 0, 0, saveRoutineLength, codeDigest(rom, saveRoutine, saveRoutineLength) };
    profile.calls[1]
        = { finishRoutine, 0, 0, finishRoutineLength, codeDigest(rom, finishRoutine, finishRoutineLength) };
    profile.cell_count = 3;
    profile.cells[0] = { counterAddress, 4, 0 };
    profile.cells[1] = { resultAddress, 2, 0 };
    profile.cells[2] = { errorAddress, 4, 0 };
    return profile;
}

} // namespace

const std::vector<std::uint8_t>& profiledImage()
{
    // The static initialiser runs once, even with concurrent first callers, so repeated calls
    // register nothing twice.
    static const std::vector<std::uint8_t> image = [] {
        std::vector<std::uint8_t> rom = testcartridge::readImage(imagePath);
        const VeskDirectSaveProfile profile = directSaveProfile(rom);
        addDirectSaveProfile(profile);
        addCartridgeClock(profile.rom_sha1);
        addRandomizerProfile(testcartridge::randomProfileOf(profile.rom_sha1));
        addTrainerStrategyRow(testcartridge::trainerStrategyRowOf(rom));
        // A seeded load attaches the run rules, which then hook this image's unused sites.
        addRunRulesRow(testcartridge::runRulesRowOf(rom));
        return rom;
    }();
    return image;
}

} // namespace veskcore::directsavecartridge
