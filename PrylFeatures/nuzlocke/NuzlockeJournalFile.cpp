/*
 * Keeps one journal image on disk, guarded by an advisory lock that the object holds for its
 * lifetime. Writing turns the image into JSON text, seals it in an envelope with its digest and
 * replaces the file; reading runs the same steps backwards and checks the digest before it
 * interprets the image.
 */
#include "PrylFeatures/nuzlocke/NuzlockeJournalFile.hpp"

#include "Platform/Digest.hpp"
#include "Platform/JsonReading.hpp"
#include "PrylCore/Base64.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeError.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeFiles.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeJsonReading.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeJsonText.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeLimits.hpp"
#include "PrylTradeStorage/disk/JournalFileSteps.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace prylfeatures {
namespace {

namespace files = pryltradestorage::journalfiles;
using pryltradestorage::JournalFault;
using pryltradestorage::TradeJournalError;

constexpr auto journalBytes = static_cast<std::size_t>(NuzlockeLimits::journalBytes);

// Runs a step of the disk layer; its failure is the journal's `journalCorrupt`.
template <typename Step> auto corruptOnFailure(Step&& step)
{
    // Only the disk layer's own error is translated; any other exception leaves unchanged.
    try {
        return step();
    } catch (const TradeJournalError&) {
        throw NuzlockeError(NuzlockeError::Case::journalCorrupt);
    }
}

} // namespace

NuzlockeJournalFile::NuzlockeJournalFile(const std::filesystem::path& directory)
    : m_folder(std::move(*files::openJournalRoot("file://" + directory.string(), true)))
{
    m_lock = corruptOnFailure([&] {
        return files::openLockFile(m_folder.get(), std::string(lockName), "open nuzlocke journal lock");
    });
    // A signal can interrupt the call with EINTR, which is simply tried again. Every other failure
    // ends in the conflict error.
    while (::flock(m_lock.get(), LOCK_EX | LOCK_NB) != 0) {
        // Another journal holds the directory; it is not waited for.
        if (errno != EINTR)
            throw NuzlockeError(NuzlockeError::Case::sequenceConflict);
    }
}

// The body runs before the members are destroyed, so the descriptor is still there to unlock. An
// explicit unlock also frees the lock when a duplicate of the descriptor exists, which closing
// this one alone would not.
NuzlockeJournalFile::~NuzlockeJournalFile()
{
    ::flock(m_lock.get(), LOCK_UN);
}

std::optional<NuzlockeJournalImage> NuzlockeJournalFile::read() const
{
    const std::optional<std::vector<std::uint8_t>> stored
        = readNuzlockeFile(m_folder.get(), std::string(fileName), journalBytes);
    if (!stored)
        return std::nullopt;
    return unseal(*stored);
}

// Base64 turns 3 bytes into 4 characters, and each "/" in it gains a backslash. An envelope limit
// of 67,108,864 bytes is therefore passed by any image of 50,331,648 bytes or more.
std::string NuzlockeJournalFile::seal(const std::string& imageText)
{
    const std::span<const std::uint8_t> image(
        reinterpret_cast<const std::uint8_t*>(imageText.data()), imageText.size());
    return nuzlockeJsonText(
        { { "image", prylcore::base64Encoded(image) }, { "sha256", platform::sha256Hex(image) } });
}

NuzlockeJournalImage NuzlockeJournalFile::unseal(std::span<const std::uint8_t> stored)
{
    // The size is checked again because this function can be called without `read`.
    requireNuzlocke(stored.size() <= journalBytes, NuzlockeError::Case::journalCorrupt);
    const nlohmann::json envelope = platform::parseJsonOrThrow(stored);
    const nuzlockejson::Fields fields(envelope);
    const std::vector<std::uint8_t> image = fields.base64("image");
    // The digest covers the stored bytes themselves, never a re-encoding of them.
    requireNuzlocke(platform::sha256Hex(image) == fields.text("sha256"), NuzlockeError::Case::journalCorrupt);
    return platform::parseJsonOrThrow(image).get<NuzlockeJournalImage>();
}

void NuzlockeJournalFile::persist(const NuzlockeJournalImage& image, const JournalFault& fault) const
{
    // Text that is not UTF-8 throws here, before the stored file is touched.
    const std::string sealed = seal(nuzlockeJsonText(image));
    const std::span<const std::uint8_t> text(
        reinterpret_cast<const std::uint8_t*>(sealed.data()), sealed.size());
    requireNuzlocke(text.size() <= journalBytes, NuzlockeError::Case::journalFull);

    corruptOnFailure([&] {
        replaceNuzlockeFile(m_folder.get(), ".nuzlocke-", std::string(fileName), text, fault);
        return 0;
    });
}

} // namespace prylfeatures
