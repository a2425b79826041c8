#pragma once

#include "FerryFixtures.hpp"

#include "PrylFerry/FerryJournal.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace prylferry::fixtures {

// The operations and the transfer of the journey the journal tests record.
inline const std::string beginOp = hex('a', 32);
inline const std::string cancelOp = hex('b', 32);
inline const std::string journeyTransfer = hex('f', 32);

// A journal in a fresh private folder, and the replies of one journey to journal in it.
class FerryJournalTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    FerryJournalScope scope() const;
    std::filesystem::path root() const { return m_folder / "journal"; }
    std::filesystem::path file() const { return root() / "journal.json"; }
    // The bytes of "journal.json", nothing while it does not exist.
    std::optional<std::vector<std::uint8_t>> stored() const;

    FerryResponse quoted(std::int64_t regionRevision = 3) const;
    FerryResponse begun(const FerryRequest& request, const std::string& transfer) const;
    // The cancellation reply to `request`, whose target is `target`.
    FerryResponse cancelled(const FerryRequest& request, const std::string& target) const;
    // A status by operation reporting that `operation` was cancelled.
    FerryResponse statusCancelled(const std::string& operation) const;
    FerryResponse contextReply(const std::string& transfer, const std::string& beginOperation,
        std::int64_t regionRevision = 3) const;
    FerryResponse statusPending(const std::string& transfer, std::int64_t regionRevision = 3) const;

    std::filesystem::path m_folder;
};

} // namespace prylferry::fixtures
