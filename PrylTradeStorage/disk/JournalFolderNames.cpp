/*
 * Reads each entry name of a scope folder by its exact shape and sorts the entries into revisions,
 * pending records and two head flags. Revision and pending names are told by prefix and content,
 * the remaining ones by exact comparison. One unknown name fails the whole listing, so a caller
 * gets a complete sorting or an exception.
 */
#include "PrylTradeStorage/disk/JournalFolderNames.hpp"

#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include "Platform/UuidText.hpp"

#include <algorithm>
#include <charconv>

namespace pryltradestorage {
namespace {

constexpr std::string_view revisionPrefix = "revision-";
constexpr std::string_view revisionSuffix = ".journal";
constexpr std::size_t revisionNameLength = 37;
constexpr std::string_view pendingPrefix = ".pending-";

} // namespace

std::uint64_t revisionNumber(std::string_view name)
{
    if (name.size() != revisionNameLength || !name.starts_with(revisionPrefix)
        || !name.ends_with(revisionSuffix))
        return 0;
    // Twenty digits that all parse are the canonical text of their value.
    const std::string_view digits = name.substr(revisionPrefix.size(), 20);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Zero doubles as the refusal, so "revision-00000000000000000000.journal" is no revision name.
    // Twenty nines overflow 64 bits, from_chars reports an error, and the result is 0 as well.
    return error == std::errc() && end == digits.data() + digits.size() ? value : 0;
}

bool isRevisionName(std::string_view name)
{
    return revisionNumber(name) != 0;
}

bool isPendingRecordName(std::string_view name)
{
    return name.starts_with(pendingPrefix) && platform::isUppercaseUuid(name.substr(pendingPrefix.size()));
}

JournalFolderNames JournalFolderNames::sort(const std::vector<std::string>& names)
{
    JournalFolderNames sorted;
    for (const std::string& name : names) {
        if (name == "." || name == ".." || name == ".lock")
            continue;
        if (name == "HEAD")
            sorted.hasHead = true;
        else if (name == ".head-pending")
            sorted.hasHeadPending = true;
        else if (isRevisionName(name))
            sorted.revisions.push_back(name);
        else if (isPendingRecordName(name))
            sorted.pendingRecords.push_back(name);
        else
            throw TradeJournalError(TradeJournalError::Case::corruptJournal);
    }
    // Works as text order because the digits are zero-padded to one width: ...0009 sorts before
    // ...0010. Pending records keep their listing order.
    std::ranges::sort(sorted.revisions);
    return sorted;
}

} // namespace pryltradestorage
