/*
 * Judges the device's battery save before the service's save replaces it. unheldByService looks
 * for its digest among those the service is known to hold; reasonToSetAside then checks trainer,
 * head and counter in that order and returns the first reason that applies, or none. Both work
 * only on the values passed in.
 */
#include "PrylSaveCoordinator/UnheldDeviceSave.hpp"

#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylTrade/ledger/ServiceSaveCodec.hpp"

#include <algorithm>
#include <vector>

namespace prylsavecoordinator {

bool unheldByService(
    const KnownServiceSaves& known, std::string_view romSHA1, std::span<const std::uint8_t> battery)
{
    // Bytes that are no save of the game (a game never saved) hold nothing of the player's.
    try {
        prylruntime::GameSaveProfile::savedIdentity(romSHA1, battery);
    } catch (const std::exception&) {
        return false;
    }
    const std::string digest = pryltrade::ServiceSaveCodec::digest(battery);
    // Entries that are unset compare unequal to the battery's digest, so a missing base or
    // admitted save matches nothing.
    std::vector<std::optional<std::string>> held { known.head.digest, known.head.baseDigest, known.admitted };
    if (known.journaled) {
        const OrdinarySaveSnapshot& journaled = *known.journaled;
        if (!journaled.acceptedReceipt && std::ranges::equal(journaled.intent.image(), battery))
            return false;
        held.push_back(journaled.intent.base().digest);
        if (journaled.acceptedReceipt)
            held.push_back(journaled.acceptedReceipt->digest);
    }
    return std::ranges::find(held, std::optional(digest)) == held.end();
}

std::optional<SetAsideReason> reasonToSetAside(
    const KnownServiceSaves& known, std::string_view romSHA1, std::span<const std::uint8_t> battery)
{
    // Nothing is caught here, unlike above: an error for bytes that are no save of the game
    // reaches the caller.
    const prylruntime::SavedGameIdentity saved
        = prylruntime::GameSaveProfile::savedIdentity(romSHA1, battery);
    if (saved.lineage != known.head.scope.lineage)
        return SetAsideReason::anotherTrainer;
    std::uint32_t newest = known.head.counter;
    bool headIsThisDevices = known.admitted == known.head.digest;
    if (known.journaled) {
        const OrdinarySaveSnapshot& journaled = *known.journaled;
        if (journaled.acceptedReceipt)
            headIsThisDevices = headIsThisDevices || *journaled.acceptedReceipt == known.head;
        else if (journaled.intent.base() != known.head)
            // Its upload never applied was made on a save another device's overtook, and so was any later.
            headIsThisDevices = false;
        else {
            headIsThisDevices = true;
            // With the head at counter 10 and an unapplied upload at 11, a battery of generation
            // 11 is older, while one of 12 gets no reason.
            newest = std::max(newest, journaled.intent.provenance().saveCounter);
        }
    }
    if (!headIsThisDevices)
        return SetAsideReason::overtaken;
    if (saved.generation <= newest)
        return SetAsideReason::older;
    return std::nullopt;
}

} // namespace prylsavecoordinator
