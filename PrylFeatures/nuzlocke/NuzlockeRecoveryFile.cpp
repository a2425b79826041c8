/*
 * Keeps one recovery image on disk under an exclusive lock that lasts as long as the object.
 * Writing turns the image into JSON text, seals it in an envelope with its digest and replaces the
 * file; reading goes the other way and checks the digest before it parses the image. Failures of
 * the disk layer while opening the lock or writing are wrapped in a recovery error with the cause
 * nested.
 */
#include "PrylFeatures/nuzlocke/NuzlockeRecoveryFile.hpp"

#include "Platform/Digest.hpp"
#include "Platform/JsonReading.hpp"
#include "PrylCore/Base64.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeFiles.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeJsonReading.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeJsonText.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRecoveryError.hpp"
#include "PrylTradeStorage/disk/JournalFileSteps.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <cerrno>
#include <exception>
#include <sys/file.h>

namespace prylfeatures {
namespace {

namespace files = pryltradestorage::journalfiles;
using pryltradestorage::TradeJournalError;
using Refusal = NuzlockeRecoveryError::Case;

// The span borrows the string's memory, so the string must outlive every use of it; a temporary
// may be passed only within a single full expression.
std::span<const std::uint8_t> bytesOf(const std::string& text)
{
    return { reinterpret_cast<const std::uint8_t*>(text.data()), text.size() };
}

} // namespace

NuzlockeRecoveryFile::NuzlockeRecoveryFile(const std::filesystem::path& directory)
    : m_folder(std::move(*files::openJournalRoot("file://" + directory.string(), true)))
{
    try {
        m_lock = files::openLockFile(m_folder.get(), std::string(lockName), "open nuzlocke recovery lock");
    } catch (const TradeJournalError&) {
        // The player's words name no cause; the log finds it nested.
        std::throw_with_nested(NuzlockeRecoveryError(Refusal::unavailable));
    }
    // flock ties the lock to the open file description, so a second store in this same process is
    // refused as well. Only an interrupted call is tried again; any other errno ends as conflict.
    while (::flock(m_lock.get(), LOCK_EX | LOCK_NB) != 0) {
        // Another store holding the folder is not waited for.
        requireRecovery(errno == EINTR, Refusal::conflict);
    }
}

NuzlockeRecoveryFile::~NuzlockeRecoveryFile()
{
    ::flock(m_lock.get(), LOCK_UN);
}

std::optional<NuzlockeRecoveryImage> NuzlockeRecoveryFile::read() const
{
    const std::optional<std::vector<std::uint8_t>> stored
        = readNuzlockeFile(m_folder.get(), std::string(fileName), maximumBytes);
    // Only a missing file yields nothing. A damaged one throws in unseal, so the caller cannot
    // mistake it for a first start and write a fresh image over it.
    if (!stored)
        return std::nullopt;
    return unseal(*stored);
}

std::string NuzlockeRecoveryFile::seal(const std::string& payload)
{
    // The payload travels as base64, so the envelope's own formatting and escaping cannot alter
    // the bytes that the digest was taken over.
    return nuzlockeJsonText({ { "data", prylcore::base64Encoded(bytesOf(payload)) },
        { "sha256", platform::sha256Hex(bytesOf(payload)) } });
}

NuzlockeRecoveryImage NuzlockeRecoveryFile::unseal(std::span<const std::uint8_t> stored)
{
    // Repeated here because unseal can be called without read, and done before parsing so that
    // oversized input costs nothing more.
    requireRecovery(stored.size() <= maximumBytes, Refusal::corrupt);
    const nlohmann::json envelope = platform::parseJsonOrThrow(stored);
    const nuzlockejson::Fields fields(envelope);
    const std::vector<std::uint8_t> payload = fields.base64("data");
    // The digest covers the stored bytes themselves, never a re-encoding of them.
    requireRecovery(platform::sha256Hex(payload) == fields.text("sha256"), Refusal::corrupt);
    return platform::parseJsonOrThrow(payload).get<NuzlockeRecoveryImage>();
}

void NuzlockeRecoveryFile::persist(
    const NuzlockeRecoveryImage& image, const pryltradestorage::JournalFault& fault) const
{
    const std::string sealed = seal(nuzlockeJsonText(image));
    // The limit applies to the sealed text, and base64 makes 4 characters from 3 bytes: 2,097,152
    // characters hold at most 1,572,864 payload bytes, less what the envelope itself takes.
    requireRecovery(sealed.size() <= maximumBytes, Refusal::invalid);
    try {
        replaceNuzlockeFile(
            m_folder.get(), std::string(temporaryPrefix), std::string(fileName), bytesOf(sealed), fault);
    } catch (const TradeJournalError&) {
        std::throw_with_nested(NuzlockeRecoveryError(Refusal::unavailable));
    }
}

} // namespace prylfeatures
