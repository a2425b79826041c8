/*
 * Builds journal scopes, encoded revision files and chains of them for the tests, with small file
 * and error helpers beside them. The generated content follows from the scope, revision, variant
 * and previous digest given, so the same arguments describe the same record again. Chains are made
 * in order, since each record needs the digest read back from the framing of the one before.
 */
#include "PrylTradeStorage/tests/JournalTestFixtures.hpp"

#include "PrylTradeStorage/disk/JournalFrame.hpp"
#include "PrylTradeStorage/trade/JournalRecord.hpp"
#include "PrylTradeStorage/values/JournalCodec.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace journaltests {

using pryltradestorage::TradeJournalError;

pryltradestorage::TradeJournalScope sampleScope(const std::string& player)
{
    return pryltradestorage::TradeJournalScope::make("account-1", "https://trade.example.net", "/api/v3",
        player, std::string(40, 'a'), std::string(32, 'b'), "0123abcd");
}

namespace {

// The save that reservation `number` of a generated journal starts from: a checkpoint one revision after
// the last one, each with its own image, counter and transaction.
pryltradestorage::TradeJournalBaseline generatedBaseline(
    const pryltradestorage::TradeJournalScope& scope, std::uint64_t number)
{
    Bytes image(pryltradestorage::TradeJournalBaseline::saveImageBytes);
    // The sum is cut to one byte; adding the number gives neighbouring reservations different
    // images, as byte 0 is 1 for the first and 2 for the second.
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 13 + number);
    const Bytes offered(pryltrade::PartyMon::size, 0x31);
    Bytes party(600, 0);
    // The offered bytes also open the party, so the offered mon and the party image agree.
    std::ranges::copy(offered, party.begin());
    const auto counter = static_cast<std::uint32_t>(10 + number);
    char transaction[33];
    std::snprintf(transaction, sizeof transaction, "%032llx", static_cast<unsigned long long>(number + 1));
    // The receipt carries the digest of this very image and the same counter as the baseline.
    // Reservation 1 gets revisions 2 and 3, reservation 2 gets 4 and 5, so a later save never
    // reuses an earlier revision.
    const pryltradestorage::TradeServerSaveReceipt receipt { scope,
        pryltradestorage::JournalCodec::digest(image), static_cast<std::int64_t>(2 * number),
        static_cast<std::int64_t>(2 * number + 1), std::string(64, 'b'), counter,
        pryltradestorage::TradeServerSavePurpose::onlineCheckpoint, transaction, std::nullopt };
    return pryltradestorage::TradeJournalBaseline::make(image, std::string(64, 'd'), counter,
        pryltrade::TradePartyImage(party, 1),
        pryltrade::PartyMon(offered, pryltrade::PartyMon::Storage::plaintext), receipt);
}

std::string generatedReservationID(std::uint64_t number, std::size_t variant)
{
    // 36 characters and the closing zero; variant 1 of reservation 2 gives
    // 00000001-0000-4000-8000-000000000002.
    char id[37];
    std::snprintf(id, sizeof id, "%08llX-0000-4000-8000-%012llX", static_cast<unsigned long long>(variant),
        static_cast<unsigned long long>(number));
    return id;
}

} // namespace

Bytes recordFile(const pryltradestorage::TradeJournalScope& scope, std::uint64_t revision,
    std::size_t variant, const std::optional<std::string>& previousDigest)
{
    using pryltradestorage::JournalEvent;
    pryltradestorage::JournalRecord record;
    record.scope = scope;
    record.revision = revision;
    record.previousDigest = previousDigest;
    // A reservation and its release share a number: revisions 1 and 2 give 1, revisions 3 and 4
    // give 2.
    const std::uint64_t number = (revision + 1) / 2;
    if (revision % 2 == 1) {
        record.event = { JournalEvent::Reserved { generatedReservationID(number, variant),
            pryltradestorage::TradeJournalIntent::request("peer-z", 1), generatedBaseline(scope, number) } };
    } else {
        constexpr pryltradestorage::TradeJournalReleaseReason reasons[] {
            pryltradestorage::TradeJournalReleaseReason::declined,
            pryltradestorage::TradeJournalReleaseReason::expired,
            pryltradestorage::TradeJournalReleaseReason::cancelled
        };
        // Variants 0, 1 and 2 give declined, expired and cancelled, and 3 is declined again.
        record.event = { JournalEvent::Released { reasons[variant % 3] } };
    }
    return record.encoded().file;
}

std::vector<Bytes> chainedRecords(const pryltradestorage::TradeJournalScope& scope, std::uint64_t count)
{
    std::vector<Bytes> records;
    std::optional<std::string> previous;
    for (std::uint64_t revision = 1; revision <= count; ++revision) {
        records.push_back(recordFile(scope, revision, 0, previous));
        previous = recordDigest(records.back());
    }
    return records;
}

std::string recordDigest(const Bytes& record)
{
    // The last 64 bytes of the header, after the magic.
    constexpr std::size_t digestBytes = 64;
    const auto end = record.begin() + pryltradestorage::JournalFrame::headerBytes;
    return { end - digestBytes, end };
}

std::string fileURL(const std::filesystem::path& path)
{
    return "file://" + path.string();
}

Bytes contents(const std::filesystem::path& path)
{
    // Copied buffer by buffer: the journals under test hold tens of megabytes.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream read;
    // A file that cannot be opened adds nothing, so it gives the same result as an empty file.
    read << in.rdbuf();
    const std::string text = std::move(read).str();
    return { text.begin(), text.end() };
}

void put(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> names(const std::filesystem::path& folder)
{
    std::vector<std::string> result;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        result.push_back(entry.path().filename().string());
    // directory_iterator gives entries in no set order.
    std::ranges::sort(result);
    return result;
}

TradeJournalError journalErrorOf(const std::function<void()>& action)
{
    try {
        // Only TradeJournalError is caught; an exception of another type goes on to the test.
        action();
    } catch (const TradeJournalError& error) {
        return error;
    }
    ADD_FAILURE() << "no TradeJournalError was thrown";
    // ADD_FAILURE does not end the function, so a value must still be returned; the failure is
    // already recorded, whatever the caller compares this with.
    return TradeJournalError(TradeJournalError::Case::poisoned);
}

} // namespace journaltests
