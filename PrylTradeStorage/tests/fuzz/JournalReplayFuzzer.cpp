#include "PrylTradeStorage/disk/JournalFrame.hpp"
#include "PrylTradeStorage/trade/JournalLedger.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

namespace {

using pryltradestorage::TradeJournalError;

// The input's lines, each the JSON part of one revision file.
std::vector<std::span<const std::uint8_t>> lines(std::span<const std::uint8_t> input)
{
    std::vector<std::span<const std::uint8_t>> parts;
    while (!input.empty()) {
        std::size_t end = 0;
        while (end < input.size() && input[end] != '\n')
            ++end;
        parts.push_back(input.first(end));
        input = input.subspan(std::min(end + 1, input.size()));
    }
    return parts;
}

} // namespace

// Each line is the JSON part of a trade journal's next revision file, sealed as the writer seals it, so
// that a journal of several records replays through the transitions as a read of the scope does. The first
// record names the scope; a record the ledger takes moves its revision on by one under that record's
// digest, and one it refuses is refused only as corruptJournal or wrongScope, after which the read ends.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using pryltradestorage::JournalRecord;
    pryltradestorage::JournalLedger ledger;
    std::optional<pryltradestorage::TradeJournalScope> scope;
    for (const auto line : lines({ data, size })) {
        const auto file = pryltradestorage::JournalFrame::seal(JournalRecord::magic, line);
        if (!scope) {
            try {
                scope = pryltradestorage::JournalLedger::firstRecordScope(file);
            } catch (const std::exception&) {
                return 0;
            }
        }
        std::string digest;
        try {
            auto decoded = pryltradestorage::JournalLedger::decode(file);
            digest = decoded.digest;
            ledger.include(std::move(decoded), file.size(), *scope, std::nullopt);
        } catch (const TradeJournalError& error) {
            if (error.errorCase() != TradeJournalError::Case::corruptJournal
                && error.errorCase() != TradeJournalError::Case::wrongScope)
                std::abort();
            return 0;
        }
        const auto& snapshot = ledger.snapshot;
        if (!snapshot || snapshot->token.revision != static_cast<std::uint64_t>(ledger.count)
            || snapshot->token.digest != digest || snapshot->scope != *scope || ledger.lastDigest() != digest)
            std::abort();
    }
    return 0;
}
