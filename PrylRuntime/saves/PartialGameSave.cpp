/*
 * Accepts a battery image that changed while its save counter and trainer stayed the same: the ROM
 * identities and the digest chain are checked first, then both images are validated and compared.
 */
#include "PrylRuntime/saves/PartialGameSave.hpp"

#include "PrylRuntime/saves/SaveError.hpp"

namespace prylruntime::PartialGameSave {

CompletedPartialGameSave validate(const CompletedBatterySave& battery, const BatterySaveImage& previous)
{
    const GameSaveProfile& emerald = GameSaveProfile::emerald();
    if (battery.image.romSHA1() != emerald.romSHA1() || previous.romSHA1() != emerald.romSHA1()
        || battery.previousDigest != previous.digest() || battery.image.digest() == previous.digest())
        throw SaveError(SaveError::Case::wrongGame);
    const ValidatedSaveImage old = emerald.validate(previous.bytes());
    ValidatedSaveImage fresh = emerald.validate(battery.image.bytes());
    // The battery bytes already differ here, so an equal image digest means that the validated
    // image itself did not change.
    if (fresh.generation != old.generation || fresh.lineage != old.lineage || fresh.digest == old.digest)
        throw SaveError(SaveError::Case::invalidLayout);
    return { std::move(fresh), battery.sessionGeneration, battery.frameSequence, old.digest,
        previous.digest() };
}

} // namespace prylruntime::PartialGameSave
