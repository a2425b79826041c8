#include "Platform/JsonReading.hpp"
#include "PrylTradeStorage/disk/JournalFrame.hpp"
#include "PrylTradeStorage/trade/JournalLedger.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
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

#ifdef TELLURIM_LIBFUZZER
// One counter for each depth of a journal and each of a few kinds of record file, read by libFuzzer as
// coverage of its own: a record the ledger takes with a file not yet seen at its depth is new, so the
// corpus keeps changed records accepted deep in a journal, not only at its first record.
constexpr std::size_t countedDepths = 16;
constexpr std::size_t contentKinds = 32;
__attribute__((used, section("__libfuzzer_extra_counters")))
std::uint8_t takenCounters[countedDepths * contentKinds];

void noteTaken(std::size_t record, const std::string& digest)
{
    ++takenCounters[std::min(record, countedDepths - 1) * contentKinds
        + std::hash<std::string> {}(digest) % contentKinds];
}
#else
void noteTaken(std::size_t, const std::string&)
{
}
#endif

// Each line is the JSON part of a trade journal's next revision file, chained and sealed as the writer
// writes it, so that a journal of several records replays through the transitions as a read of the scope
// does. The first record names the scope; a record the ledger takes moves its revision on by one under
// that record's digest, and one it refuses is refused as wrongScope exactly when it names another scope,
// else as corruptJournal, after which the read ends. Returns how many records the ledger took.
std::size_t replayed(std::span<const std::uint8_t> input)
{
    pryltradestorage::JournalLedger ledger;
    std::optional<pryltradestorage::TradeJournalScope> scope;
    const auto parts = lines(input);
    for (std::size_t record = 0; record < parts.size(); ++record) {
        const auto file = chained(parts[record], record + 1, ledger.lastDigest());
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
        bool otherScope = false;
        try {
            auto decoded = pryltradestorage::JournalLedger::decode(file);
            digest = decoded.digest;
            otherScope = decoded.record.scope != *scope;
            ledger.include(std::move(decoded), file.size(), *scope, std::nullopt);
        } catch (const TradeJournalError& error) {
            // A record of another journal is refused as that, whatever else is wrong with it; any other
            // refusal is corruptJournal.
            const auto expected
                = otherScope ? TradeJournalError::Case::wrongScope : TradeJournalError::Case::corruptJournal;
            if (error.errorCase() != expected)
                std::abort();
            return record;
        }
        const auto& snapshot = ledger.snapshot;
        if (otherScope || !snapshot || snapshot->token.revision != static_cast<std::uint64_t>(ledger.count)
            || snapshot->token.digest != digest || snapshot->scope != *scope || ledger.lastDigest() != digest)
            std::abort();
        noteTaken(record, digest);
    }
    return parts.size();
}

#ifdef TELLURIM_LIBFUZZER
// How many records the ledger took of each recent input, by the input's hash: the mutator changes one of
// the records the replay judged, as a change after the record that ends the replay is never read.
std::unordered_map<std::size_t, std::size_t> takenByInput;
// Recent journals the ledger took whole, to start from in place of a refused input.
std::vector<std::vector<std::uint8_t>> wholeJournals;
std::size_t wholeJournalsSeen = 0;

std::size_t inputHash(std::span<const std::uint8_t> input)
{
    return std::hash<std::string_view> {}(
        std::string_view(reinterpret_cast<const char*>(input.data()), input.size()));
}

void remember(std::span<const std::uint8_t> input, std::size_t taken)
{
    // Bounded: libFuzzer mutates what it ran last or keeps in the corpus, which is soon judged again.
    if (takenByInput.size() >= 1 << 16)
        takenByInput.clear();
    takenByInput[inputHash(input)] = taken;
    if (taken < 2 || taken != lines(input).size())
        return;
    constexpr std::size_t keptJournals = 64;
    std::vector<std::uint8_t> journal(input.begin(), input.end());
    if (wholeJournals.size() < keptJournals)
        wholeJournals.push_back(std::move(journal));
    else
        wholeJournals[wholeJournalsSeen % keptJournals] = std::move(journal);
    ++wholeJournalsSeen;
}

std::size_t takenRecords(std::span<const std::uint8_t> input)
{
    const auto known = takenByInput.find(inputHash(input));
    return known != takenByInput.end() ? known->second : replayed(input);
}
#else
void remember(std::span<const std::uint8_t>, std::size_t)
{
}
#endif

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    remember({ data, size }, replayed({ data, size }));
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

// The characters identifiers, digests and encoded bytes are written in, in classes that keep their forms.
constexpr std::array<std::string_view, 5> characterClasses { "0123456789", "abcdef", "ghijklmnopqrstuvwxyz",
    "ABCDEF", "GHIJKLMNOPQRSTUVWXYZ" };

// `text` with one character swapped for another of its class, so that an identifier or a digest keeps its
// form and only what it says changes.
std::string withCharacterSwapped(std::string text, std::minstd_rand& random)
{
    if (text.empty())
        return text;
    auto& character = text[random() % text.size()];
    for (const auto characters : characterClasses) {
        if (const auto at = characters.find(character); at != std::string_view::npos) {
            character = characters[(at + 1 + random() % (characters.size() - 1)) % characters.size()];
            break;
        }
    }
    return text;
}

// `value` changed: most often as a writer might have written it otherwise (a character of a string swapped
// within its class, an integer moved by a little), else as mutated bytes.
void mutateValue(nlohmann::json& value, std::minstd_rand& random)
{
    const bool alike = random() % 2 == 0;
    if (value.is_string()) {
        value = alike ? withCharacterSwapped(value.get<std::string>(), random)
                      : mutatedText(value.get<std::string>());
    } else if (alike && value.is_number_integer()) {
        const auto step = 1 + random() % 3;
        const auto moved = value.get<std::uint64_t>() + (random() % 2 == 0 ? step : -step);
        if (value.is_number_unsigned())
            value = moved;
        else
            value = static_cast<std::int64_t>(moved);
    } else if (auto changed = platform::parseJson(mutatedText(value.dump())); !changed.is_discarded()) {
        value = std::move(changed);
    }
}

// `line` with one of its values changed, written as a record is, so that a change need not break the
// JSON around it; none when the line is no JSON.
std::optional<std::string> withValueMutated(std::span<const std::uint8_t> line, std::minstd_rand& random)
{
    auto record = platform::parseJson(line);
    if (record.is_discarded())
        return std::nullopt;
    std::vector<nlohmann::json*> values;
    collectValues(record, values);
    // The replay writes each record's revision and predecessor itself, which would undo a change to them.
    if (record.is_object()) {
        for (const auto* chain : { "revision", "previousDigest" }) {
            if (const auto written = record.find(chain); written != record.end())
                std::erase(values, &*written);
        }
    }
    mutateValue(*values[random() % values.size()], random);
    return record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

// Mutates one of the records the replay judged, the later of two drawn: the first record, a save image and
// more, is most of an input's bytes, and a change to it is most often refused, which ends the replay before
// any transition after it. Refused inputs soon fill the corpus, so one is as often set aside for a journal
// the ledger took whole. Most often one value of the line changes, so that the record stays JSON
// and its transition is judged.
extern "C" std::size_t LLVMFuzzerCustomMutator(
    std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned int seed)
{
    std::minstd_rand random(seed);
    const auto draw = [&](std::size_t bound) { return static_cast<std::size_t>(random() % bound); };
    auto taken = takenRecords({ data, size });
    if (taken != lines({ data, size }).size() && !wholeJournals.empty() && draw(2) == 0) {
        const auto& journal = wholeJournals[draw(wholeJournals.size())];
        if (journal.size() <= maxSize) {
            std::ranges::copy(journal, data);
            size = journal.size();
            taken = lines({ data, size }).size();
        }
    }
    const auto parts = lines({ data, size });
    if (parts.empty())
        return LLVMFuzzerMutate(data, size, maxSize);
    const auto judged = std::clamp<std::size_t>(taken + 1, 1, parts.size());
    const auto line = parts[std::max(draw(judged), draw(judged))];
    const auto at = static_cast<std::size_t>(line.data() - data);
    const auto after = size - at - line.size();
    const auto room = maxSize - at - after;
    std::optional<std::string> mutated;
    if (draw(4) != 0)
        mutated = withValueMutated(line, random);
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
