#include "Platform/JsonReading.hpp"
#include "PrylTradeStorage/disk/JournalFrame.hpp"
#include "PrylTradeStorage/trade/JournalLedger.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using pryltradestorage::JournalRecord;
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

// The revision file of `line` at `revision`, after the file whose digest is `previous`: a line that is a
// JSON object is written as the writer writes a record, with that revision and predecessor, so that a
// changed record breaks no chain and its transition is judged however deep it lies; any other line is
// sealed as it is.
std::vector<std::uint8_t> chained(
    std::span<const std::uint8_t> line, std::uint64_t revision, const std::optional<std::string>& previous)
{
    // A line that already names them, as an unchanged record does, is sealed without being read: reading
    // each record twice over would halve how much the fuzzer tries.
    const std::string named = (previous ? "\"previousDigest\":\"" + *previous + "\"," : std::string("},"))
        + "\"revision\":" + std::to_string(revision) + ",\"schema\":";
    if (std::string_view(reinterpret_cast<const char*>(line.data()), line.size()).find(named)
        != std::string_view::npos)
        return pryltradestorage::JournalFrame::seal(JournalRecord::magic, line);
    auto record = platform::parseJson(line);
    if (!record.is_object())
        return pryltradestorage::JournalFrame::seal(JournalRecord::magic, line);
    record["revision"] = revision;
    if (previous)
        record["previousDigest"] = *previous;
    else
        record.erase("previousDigest");
    return pryltradestorage::JournalFrame::encode(JournalRecord::magic, record);
}

} // namespace

// Each line is the JSON part of a trade journal's next revision file, chained and sealed as the writer
// writes it, so that a journal of several records replays through the transitions as a read of the scope
// does. The first record names the scope; a record the ledger takes moves its revision on by one under
// that record's digest, and one it refuses is refused only as corruptJournal or wrongScope, after which the
// read ends.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    pryltradestorage::JournalLedger ledger;
    std::optional<pryltradestorage::TradeJournalScope> scope;
    for (const auto line : lines({ data, size })) {
        const auto file = chained(line, static_cast<std::uint64_t>(ledger.count) + 1, ledger.lastDigest());
        if (!scope) {
            try {
                scope = pryltradestorage::JournalLedger::firstRecordScope(file);
            } catch (const std::exception& error) {
                // The first record's value checks refuse it with their own errors; a fault is no refusal.
                if (pryltradestorage::isCodeFault(error))
                    std::abort();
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

#ifdef TELLURIM_LIBFUZZER
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

// `text` mutated as bytes, with room to grow by a little.
std::string mutatedText(std::string text)
{
    const auto size = text.size();
    text.resize(size + 16);
    text.resize(LLVMFuzzerMutate(reinterpret_cast<std::uint8_t*>(text.data()), size, text.size()));
    return text;
}

// `json` and every value inside it.
void collectValues(nlohmann::json& json, std::vector<nlohmann::json*>& values)
{
    values.push_back(&json);
    if (json.is_structured()) {
        for (auto& inner : json)
            collectValues(inner, values);
    }
}

// `line` with one of its values changed, written as a record is, so that a change need not break the
// JSON around it; none when the line is no JSON.
std::optional<std::string> withValueMutated(std::span<const std::uint8_t> line, unsigned int seed)
{
    auto record = platform::parseJson(line);
    if (record.is_discarded())
        return std::nullopt;
    std::vector<nlohmann::json*> values;
    collectValues(record, values);
    auto& value = *values[seed % values.size()];
    if (value.is_string()) {
        value = mutatedText(value.get<std::string>());
    } else {
        auto changed = platform::parseJson(mutatedText(value.dump()));
        if (!changed.is_discarded())
            value = std::move(changed);
    }
    return record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

// Mutates one line, each as likely as another: the first record, a save image and more, is most of an
// input's bytes, and mutating bytes at random would leave the records after it almost never changed. Most
// often one value of the line changes, so that the record stays JSON and its transition is judged.
extern "C" std::size_t LLVMFuzzerCustomMutator(
    std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned int seed)
{
    const auto parts = lines({ data, size });
    if (parts.empty())
        return LLVMFuzzerMutate(data, size, maxSize);
    const auto line = parts[seed % parts.size()];
    const auto at = static_cast<std::size_t>(line.data() - data);
    const auto after = size - at - line.size();
    const auto room = maxSize - at - after;
    std::optional<std::string> mutated;
    if (seed / parts.size() % 4 != 0)
        mutated = withValueMutated(line, seed / parts.size() / 4);
    if (!mutated || mutated->size() > room) {
        if (room == 0)
            return LLVMFuzzerMutate(data, size, maxSize);
        mutated.emplace(line.begin(), line.end());
        mutated->resize(room);
        mutated->resize(
            LLVMFuzzerMutate(reinterpret_cast<std::uint8_t*>(mutated->data()), line.size(), room));
    }
    std::memmove(data + at + mutated->size(), data + at + line.size(), after);
    std::memcpy(data + at, mutated->data(), mutated->size());
    return at + mutated->size() + after;
}
#endif
