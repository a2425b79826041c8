#pragma once

#include "PrylRegionalPolicy/RegionalNativeInventory.hpp"
#include "PrylRegionalPolicy/RegionalSaveBinding.hpp"
#include "PrylRuntime/session/EmulatorInputReservation.hpp"
#include "PrylRuntime/session/TrainerIdentity.hpp"

#include <cstdint>
#include <span>

namespace prylsavecoordinator {

// The holdings and the trainer of a game at one moment, as the regional policy controller compares them.
struct RegionalInventoryView {
    prylregionalpolicy::RegionalNativeInventory inventory;
    prylruntime::CanonicalTrainerIdentity trainer;
};

// The two views of a character's holdings besides the manifest's: the accepted save's and the running
// game's. Pure: they read their arguments and fixed tables only.
struct RegionalInventoryReaders {
    // The holdings of a save image that must be exactly the bound save. Throws
    // RegionalManifestError::scopeChanged for a cartridge without a save profile, inventoryChanged for
    // another save (digest, counter or lineage bytes) or a malformed record, invalidManifest for a binding
    // lineage that is not hexadecimal; the errors of the save validation and the section readers pass on.
    static RegionalInventoryView accepted(
        std::span<const std::uint8_t> image, const prylregionalpolicy::RegionalSaveBinding& save);

    // The holdings of the paused running game. Throws scopeChanged for a cartridge without a save profile,
    // inventoryChanged when the save blocks do not sit at one common shift of at most 124 bytes above their
    // bases, or for a malformed record; memory read errors pass on.
    static RegionalInventoryView live(const prylruntime::ReservedEmulatorSnapshot& snapshot);
};

} // namespace prylsavecoordinator
