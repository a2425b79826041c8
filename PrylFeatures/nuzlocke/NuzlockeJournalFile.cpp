#include "PrylFeatures/nuzlocke/NuzlockeJournalFile.hpp"

#include "Platform/Digest.hpp"
#include "Platform/DurableFile.hpp"
#include "PrylCore/Base64.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeError.hpp"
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
using pryltradestorage::JournalWriteStage;
using pryltradestorage::TradeJournalError;

constexpr auto journalBytes = static_cast<std::size_t>(NuzlockeLimits::journalBytes);

// Runs a step of the disk layer; its failure is the journal's `journalCorrupt`.
template <typename Step> auto corruptOnFailure(Step&& step)
{
    try {
        return step();
    } catch (const TradeJournalError&) {
        throw NuzlockeError(NuzlockeError::Case::journalCorrupt);
    }
}

void reach(const JournalFault& fault, JournalWriteStage stage)
{
    if (fault)
        fault(stage);
}

// The whole file, which must hold at most `journalBytes`; one byte more than its size must find its end.
std::vector<std::uint8_t> readAll(int file)
{
    const std::uint64_t size = files::checkRegular(file);
    requireNuzlocke(size <= journalBytes, NuzlockeError::Case::journalCorrupt);
    std::vector<std::uint8_t> bytes(size + 1);
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t result = ::read(file, bytes.data() + filled, bytes.size() - filled);
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0)
            files::failIO("read nuzlocke journal", errno);
        if (result == 0)
            break;
        filled += static_cast<std::size_t>(result);
    }
    requireNuzlocke(filled == size, NuzlockeError::Case::journalCorrupt);
    bytes.resize(size);
    return bytes;
}

} // namespace

NuzlockeJournalFile::NuzlockeJournalFile(const std::filesystem::path& directory)
    : m_folder(std::move(*files::openJournalRoot("file://" + directory.string(), true)))
{
    m_lock = corruptOnFailure([&] {
        return files::openLockFile(m_folder.get(), std::string(lockName), "open nuzlocke journal lock");
    });
    while (::flock(m_lock.get(), LOCK_EX | LOCK_NB) != 0) {
        // Another journal holds the directory; it is not waited for.
        if (errno != EINTR)
            throw NuzlockeError(NuzlockeError::Case::sequenceConflict);
    }
}

NuzlockeJournalFile::~NuzlockeJournalFile()
{
    ::flock(m_lock.get(), LOCK_UN);
}

std::optional<NuzlockeJournalImage> NuzlockeJournalFile::read() const
{
    const std::optional<files::Descriptor> file = files::openAt(
        m_folder.get(), std::string(fileName), O_RDONLY | O_NONBLOCK, "open nuzlocke journal", true);
    if (!file)
        return std::nullopt;
    return unseal(readAll(file->get()));
}

std::string NuzlockeJournalFile::seal(const std::string& imageText)
{
    const std::span<const std::uint8_t> image(
        reinterpret_cast<const std::uint8_t*>(imageText.data()), imageText.size());
    return nuzlockeJsonText(
        { { "image", prylcore::base64Encoded(image) }, { "sha256", platform::sha256Hex(image) } });
}

NuzlockeJournalImage NuzlockeJournalFile::unseal(std::span<const std::uint8_t> stored)
{
    requireNuzlocke(stored.size() <= journalBytes, NuzlockeError::Case::journalCorrupt);
    const nlohmann::json envelope = nlohmann::json::parse(stored.begin(), stored.end());
    const nuzlockejson::Fields fields(envelope);
    const std::vector<std::uint8_t> image = fields.base64("image");
    // The digest covers the stored bytes themselves, never a re-encoding of them.
    requireNuzlocke(platform::sha256Hex(image) == fields.text("sha256"), NuzlockeError::Case::journalCorrupt);
    return nlohmann::json::parse(image.begin(), image.end()).get<NuzlockeJournalImage>();
}

void NuzlockeJournalFile::persist(const NuzlockeJournalImage& image, const JournalFault& fault) const
{
    const std::string sealed = seal(nuzlockeJsonText(image));
    const std::span<const std::uint8_t> text(
        reinterpret_cast<const std::uint8_t*>(sealed.data()), sealed.size());
    requireNuzlocke(text.size() <= journalBytes, NuzlockeError::Case::journalFull);

    const std::string temporary = ".nuzlocke-" + platform::randomUuid();
    const std::string target(fileName);
    bool placed = false;
    try {
        corruptOnFailure([&] {
            files::Descriptor file
                = files::createPending(m_folder.get(), temporary, "create nuzlocke journal");
            reach(fault, JournalWriteStage::temporaryCreated);
            files::writeAll(text.first(text.size() / 2), file.get());
            reach(fault, JournalWriteStage::partialWrite);
            files::writeAll(text.subspan(text.size() / 2), file.get());
            files::syncFile(file.get(), "sync nuzlocke journal");
            reach(fault, JournalWriteStage::fileSynced);
            files::renameReplacing(m_folder.get(), temporary, target, "replace nuzlocke journal");
            placed = true;
            reach(fault, JournalWriteStage::renamed);
            files::syncDirectory(m_folder.get());
            reach(fault, JournalWriteStage::directorySynced);
            return 0;
        });
    } catch (...) {
        if (!placed)
            ::unlinkat(m_folder.get(), temporary.c_str(), 0);
        throw;
    }
}

} // namespace prylfeatures
