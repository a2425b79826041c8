#include "PrylTradeStorage/disk/JournalFolderNames.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace {

// The names of one listing, one a line: no file name holds a line break.
std::vector<std::string> namesOf(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> names(1);
    for (std::size_t at = 0; at < size; ++at) {
        if (data[at] == '\n')
            names.emplace_back();
        else
            names.back() += static_cast<char>(data[at]);
    }
    return names;
}

bool isRevision(const std::string& name)
{
    static const std::regex pattern("revision-([0-9]{20})\\.journal");
    std::smatch match;
    if (!std::regex_match(name, match, pattern))
        return false;
    const std::string digits = match[1];
    // Twenty digits of a non-zero 64-bit number.
    return digits <= "18446744073709551615" && digits != std::string(20, '0');
}

bool isPending(const std::string& name)
{
    static const std::regex pattern(
        "\\.pending-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    return std::regex_match(name, pattern);
}

} // namespace

// A listing is sorted into its groups exactly as the names' formats say, or refused as corruptJournal when
// it holds a name of no format; revisions come in numeric order, each name the text of its number.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string> names = namesOf(data, size);
    std::vector<std::string> revisions;
    std::vector<std::string> pending;
    bool head = false;
    bool headPending = false;
    bool foreign = false;
    for (const std::string& name : names) {
        if (name == "." || name == ".." || name == ".lock")
            continue;
        if (name == "HEAD")
            head = true;
        else if (name == ".head-pending")
            headPending = true;
        else if (isRevision(name))
            revisions.push_back(name);
        else if (isPending(name))
            pending.push_back(name);
        else
            foreign = true;
    }
    try {
        const auto sorted = pryltradestorage::JournalFolderNames::sort(names);
        if (foreign || sorted.hasHead != head || sorted.hasHeadPending != headPending
            || sorted.pendingRecords != pending || !std::ranges::is_permutation(sorted.revisions, revisions))
            std::abort();
        std::uint64_t previous = 0;
        for (const std::string& name : sorted.revisions) {
            const std::uint64_t number = pryltradestorage::revisionNumber(name);
            char text[21];
            std::snprintf(text, sizeof text, "%020llu", static_cast<unsigned long long>(number));
            if (number < previous || name.substr(9, 20) != text)
                std::abort();
            previous = number;
        }
    } catch (const pryltradestorage::TradeJournalError& error) {
        if (!foreign || error.errorCase() != pryltradestorage::TradeJournalError::Case::corruptJournal)
            std::abort();
    }
    return 0;
}
