/*
 * Gives each journal test its own temporary folder and builds the service replies that the journal
 * is fed. Each reply is encoded by the shared reply builder and then read through FerryResponse
 * together with the request it answers. Replies to quotes, statuses and contexts make that request
 * themselves, while those to begin and cancel take it from the test, which also hands it to the
 * journal.
 */
#include "FerryJournalFixture.hpp"

#include "PrylFerry/FerryCodec.hpp"

#include <fstream>
#include <iterator>
#include <stdlib.h>

namespace prylferry::fixtures {

void FerryJournalTest::SetUp()
{
    // mkdtemp replaces the six X characters in place, so the path needs a writable buffer, and the
    // folder is taken from it only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "ferry-journal-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_folder = pattern;
}

void FerryJournalTest::TearDown()
{
    // Removes the whole folder, including anything a test moved beside the journal's root.
    std::filesystem::remove_all(m_folder);
}

FerryJournalScope FerryJournalTest::scope() const
{
    // The scope is the same on every call, so a journal reopened in the same root is opened under
    // the scope it was written with.
    return FerryJournalScope::make("https://quor.example", "", account, profile);
}

std::optional<std::vector<std::uint8_t>> FerryJournalTest::stored() const
{
    std::ifstream in(file(), std::ios::binary);
    if (!in)
        return std::nullopt;
    // Stream buffer iterators copy every byte, whitespace included. An existing empty file gives
    // an empty vector, distinct from the nothing returned when it cannot be opened.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

FerryResponse FerryJournalTest::quoted(std::int64_t regionRevision) const
{
    // One request object serves both the body and the response, because a second quote() would be
    // another request.
    const FerryRequest request = quote();
    // The intent and its digest come from one value and so agree; a later begin for quoted(4) has
    // to carry intent(4).
    const FerryValue travel = intent(regionRevision);
    return FerryResponse(
        reply(request,
            FerryValue::Object { { "intent", travel }, { "intent_digest", FerryCodec::intentDigest(travel) },
                { "plan", FerryValue::Object { { "fare", 0 } } } }),
        request);
}

FerryResponse FerryJournalTest::begun(const FerryRequest& request, const std::string& transfer) const
{
    return FerryResponse(
        reply(request,
            FerryValue::Object { { "kind", "begin" }, { "operation", *request.operation() },
                { "transfer", transfer }, { "state", "pending" }, { "phase", "awaiting_initialization" } }),
        request);
}

FerryResponse FerryJournalTest::cancelled(const FerryRequest& request, const std::string& target) const
{
    return FerryResponse(reply(request,
                             FerryValue::Object { { "kind", "cancel" }, { "state", "cancelled" },
                                 { "operation", *request.operation() }, { "target_operation", target },
                                 { "transfer", nullptr } }),
        request);
}

FerryResponse FerryJournalTest::statusCancelled(const std::string& operation) const
{
    const FerryRequest request = status("operation", operation);
    return FerryResponse(
        reply(request,
            FerryValue::Object { { "kind", "cancel" }, { "state", "cancelled" },
                { "operation", hex('9', 32) }, { "target_operation", operation }, { "transfer", nullptr } }),
        request);
}

FerryResponse FerryJournalTest::contextReply(
    const std::string& transfer, const std::string& beginOperation, std::int64_t regionRevision) const
{
    const FerryRequest request = context(transfer);
    const FerryValue travel = intent(regionRevision);
    return FerryResponse(
        reply(request,
            FerryValue::Object { { "transfer", transfer }, { "begin_operation", beginOperation },
                { "intent", travel }, { "intent_digest", FerryCodec::intentDigest(travel) },
                { "candidate_digest", nullptr }, { "native_identity_digest", hex('e', 64) } }),
        request);
}

// For an adoption, pass the same transfer and revision as to contextReply: the kill test uses 4 in
// both, and the regions here repeat those of intent().
FerryResponse FerryJournalTest::statusPending(const std::string& transfer, std::int64_t regionRevision) const
{
    const FerryRequest request = status("transfer", transfer);
    return FerryResponse(
        reply(request,
            FerryValue::Object { { "transfer", transfer }, { "state", "pending" },
                { "source_region", "kanto" }, { "destination", "johto" },
                { "region_revision", regionRevision }, { "phase", "awaiting_initialization" }, { "fare", 0 },
                { "arrival_available", false } }),
        request);
}

} // namespace prylferry::fixtures
