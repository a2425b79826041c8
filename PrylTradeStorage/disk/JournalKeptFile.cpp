/*
 * Keeps a verified file either as a stamp or as its bytes, never both, and later compares the file
 * on disk with whichever is held. A match by bytes goes through `of` again, so it can turn into
 * the cheaper stamp once the file has settled.
 */
#include "PrylTradeStorage/disk/JournalKeptFile.hpp"

#include "PrylTradeStorage/disk/JournalFileSteps.hpp"

namespace pryltradestorage::journalfiles {

KeptFile KeptFile::of(StampedFile file)
{
    if (file.settled)
        return { file.stamp, {} };
    return { std::nullopt, std::move(file.bytes) };
}

KeptFile KeptFile::written(std::vector<std::uint8_t> bytes)
{
    return { std::nullopt, std::move(bytes) };
}

std::optional<KeptFile> KeptFile::recognised(int folder, const std::string& name, std::uint64_t maximum) const
{
    if (stamp)
        return stampAt(folder, name) == stamp ? std::optional(*this) : std::nullopt;
    // With neither stamp nor bytes there is nothing to compare, so even an empty file is not
    // recognised.
    if (bytes.empty())
        return std::nullopt;
    try {
        StampedFile file = readStampedJournalFile(name, folder, maximum);
        if (file.bytes == bytes)
            return of(std::move(file));
    } catch (const TradeJournalError&) {
        // Whatever is wrong with the file, a fresh replay finds it.
    }
    return std::nullopt;
}

} // namespace pryltradestorage::journalfiles
