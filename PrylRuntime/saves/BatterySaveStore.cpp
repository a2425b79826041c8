/*
 * Loads and stores battery images inside a locked folder for each ROM, and refuses a save that was
 * not made from the image on disk. Every write goes through commit(), which reads the disk state
 * and compares digests under the lock before it writes. The legacy and authoritative paths only
 * prepare an image and the digest they expect, then hand both to commit(). The folder helper does
 * the locking and file work, while the envelope functions define what counts as a valid file.
 */
#include "PrylRuntime/saves/BatterySaveStore.hpp"

#include "PrylRuntime/saves/SaveError.hpp"

namespace prylruntime {
namespace {

constexpr SaveFileLabels batterySaveLabels {
    .openLock = "open battery save lock",
    .inspectLock = "inspect battery save lock",
    .lock = "lock battery save directory",
    .openFile = "open battery save",
    .inspectFile = "inspect battery save",
    .readFile = "read battery save",
    .inspectPath = "inspect battery path",
    .createTemporary = "create battery temporary",
    .writeTemporary = "write battery temporary",
    .syncTemporary = "sync battery temporary",
    .closeTemporary = "close battery temporary",
    .replace = "replace battery save",
    .openFolder = "open battery directory",
    .syncFolder = "sync battery directory",
    .temporaryPrefix = ".battery-",
};

// load() takes its identity from the caller, so it is checked before it reaches the folder lock.
// commit() needs no such call because building its image makes the same check.
void requireIdentity(std::string_view romSHA1)
{
    if (!BatterySaveImage::validROMIdentity(romSHA1))
        throw SaveError(SaveError::Case::invalidLayout);
}

} // namespace

BatterySaveStore::BatterySaveStore(std::filesystem::path directory, SaveFault fault)
    : m_folder(std::move(directory), batterySaveLabels, std::move(fault))
{
}

std::optional<LoadedBatterySave> BatterySaveStore::load(std::string_view romSHA1)
{
    requireIdentity(romSHA1);
    return m_folder.withLock(
        romSHA1, [&](const std::filesystem::path& folder) { return recover(folder, romSHA1); });
}

// Expects the folder lock to be held already, which is why commit() calls this inside its own lock
// instead of load().
std::optional<LoadedBatterySave> BatterySaveStore::recover(
    const std::filesystem::path& folder, std::string_view romSHA1)
{
    // The decoder is bound to the requested ROM, so a file carrying another ROM's identity is
    // rejected like a damaged one. The second member of the result becomes the recoveredBackup
    // flag.
    auto found = m_folder.recover<BatterySaveImage>(folder / "current.battery", folder / "previous.battery",
        BatteryEnvelope::minimumFileSize, BatteryEnvelope::maximumFileSize,
        [&](std::span<const std::uint8_t> bytes) { return BatteryEnvelope::decode(bytes, romSHA1); });
    if (!found)
        return std::nullopt;
    return LoadedBatterySave { std::move(found->first), found->second };
}

LoadedBatterySave BatterySaveStore::commit(const CompletedBatterySave& completed)
{
    // Rebuilding the image from its parts checks it again and recomputes the digest that the
    // comparisons below depend on.
    BatterySaveImage image(completed.image.romSHA1(), completed.image.bytes(), completed.image.rtc());
    m_folder.withLock(image.romSHA1(), [&](const std::filesystem::path& folder) {
        const auto current = folder / "current.battery";
        const std::optional<LoadedBatterySave> disk = recover(folder, image.romSHA1());
        if (!disk) {
            // The save names a predecessor, but the folder holds no battery, so it cannot follow
            // from what is on disk.
            if (completed.previousDigest)
                throw SaveError(SaveError::Case::staleDiskVersion);
            m_folder.write(current, BatteryEnvelope::encode(image));
            return;
        }
        // Storing the same image again succeeds whatever previousDigest says, which makes a
        // repeated commit harmless. The file is rewritten only if the image came from the backup,
        // because then "current.battery" was not the source.
        if (disk->image.digest() == image.digest()) {
            if (disk->recoveredBackup)
                m_folder.write(current, BatteryEnvelope::encode(image));
            m_folder.sync(folder);
            return;
        }
        // An absent previousDigest differs from any digest. With B on disk, a save made from A or
        // from nothing is refused, and one made from B goes on.
        if (completed.previousDigest != disk->image.digest())
            throw SaveError(SaveError::Case::staleDiskVersion);
        // The backup is encoded from the image just recovered, not copied from the current file.
        // If that image came from the backup, the backup keeps its good contents.
        m_folder.writeWithBackup(current, folder / "previous.battery", BatteryEnvelope::encode(image),
            BatteryEnvelope::encode(disk->image));
    });
    return { std::move(image), false };
}

LoadedBatterySave BatterySaveStore::migrateLegacy(const ValidatedSaveImage& image)
{
    const GameSaveProfile* profile = GameSaveProfile::matching(image.romSHA1);
    if (!profile)
        throw SaveError(SaveError::Case::wrongGame);
    // The bytes are validated again under the matched profile, and the battery image is built from
    // that result rather than from the argument.
    const ValidatedSaveImage validated = profile->validate(image.bytes);
    // Without a previous digest, the commit succeeds only if the ROM has no battery yet or already
    // holds this same image.
    return commit({ BatterySaveImage(validated.romSHA1, validated.bytes, std::nullopt), 0, 0, std::nullopt });
}

BatterySaveImage BatterySaveStore::replacementImage(
    const AuthoritativeBatteryReplacement& replacement, const std::optional<LoadedBatterySave>& current)
{
    // The replacement supplies only bytes, so the clock is carried over from the current image.
    // Without a current image the result has no clock.
    return BatterySaveImage(replacement.context().romSHA1(), replacement.image().bytes,
        current ? current->image.rtc() : std::nullopt);
}

LoadedBatterySave BatterySaveStore::commitAuthoritative(AuthoritativeRestoreTicket& ticket)
{
    return ticket.whileActive([&] {
        const auto& replacement = ticket.replacement();
        const std::optional<LoadedBatterySave> current = load(replacement.context().romSHA1());
        const std::optional<std::string> currentDigest
            = current ? std::optional(current->image.digest()) : std::nullopt;
        // Two absent digests are equal, so a ticket issued when no battery existed still matches
        // an empty folder. commit() repeats the comparison under its own lock, which catches a
        // change made after this load.
        if (ticket.previousDigest() != currentDigest)
            throw SaveError(SaveError::Case::staleDiskVersion);
        return commit({ replacementImage(replacement, current), ticket.permit().expectedGeneration(), 0,
            ticket.previousDigest() });
    });
}

LoadedBatterySave BatterySaveStore::retainAuthoritative(const AuthoritativeBatteryReplacement& replacement,
    AuthoritativeRestorePermit& permit, const std::optional<std::string>& expectedBatteryDigest)
{
    permit.validateReplacement(replacement);
    // A trade recovery on either side, permit or replacement, is refused before the disk is
    // touched.
    if (permit.recovery().asTradeRecovery() || replacement.tradeRecovery())
        throw AuthoritativeRestoreError(AuthoritativeRestoreError::Case::recoveryMismatch);
    return permit.whileValid([&] {
        const std::optional<LoadedBatterySave> current = load(replacement.context().romSHA1());
        BatterySaveImage image = replacementImage(replacement, current);
        const std::optional<std::string> currentDigest
            = current ? std::optional(current->image.digest()) : std::nullopt;
        // Lets a repeated call through after the first one has stored its image. If A was expected
        // and the disk already holds the replacement B, the digests differ but the images are
        // equal.
        const bool alreadyStored = current && current->image == image;
        if (currentDigest != expectedBatteryDigest && !alreadyStored)
            throw SaveError(SaveError::Case::staleDiskVersion);
        // Passes the digest found on disk, not the expected one, so commit() still refuses if the
        // battery changes in between.
        return commit({ std::move(image), permit.expectedGeneration(), 0, currentDigest });
    });
}

} // namespace prylruntime
