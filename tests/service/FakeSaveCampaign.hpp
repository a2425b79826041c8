#pragma once

#include "tests/service/FakeSaveCustodyState.hpp"

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <variant>

namespace fakeservice {

// One campaign the save custody answers for: a cartridge of its own, or the save the trade ledger holds
// for a player's trades (a FakeLedgerState save). The ledger's save keeps its receipts, images and session
// itself, so the save a trade delivered is the head a begin must name and a session begun here is the one
// the ledger's actions must name: the service has one custody.
class FakeSaveCampaign {
public:
    explicit FakeSaveCampaign(FakeCartridge& cartridge)
        : held_(&cartridge)
    {
    }
    explicit FakeSaveCampaign(nlohmann::json& ledgerSave)
        : held_(&ledgerSave)
    {
    }

    std::string account() const { return scope("account", &FakeCartridge::account); }
    std::string campaign() const { return scope("campaign", &FakeCartridge::campaign); }
    std::string lineage() const { return scope("lineage", &FakeCartridge::lineage); }
    // The newest revision's receipt; none before the first.
    const nlohmann::json* head() const;
    // The newest revision's image; none when the ledger was never given it.
    std::optional<QByteArray> headImage() const;
    // The receipt of the revision `back` revisions before the newest; none when there is no such revision.
    const nlohmann::json* receiptBefore(std::size_t back) const;
    // The receipt of the revision the operation `operation` made, sought from the newest back; none when no
    // revision of the campaign was made by it.
    const nlohmann::json* receiptOf(const std::string& operation) const;
    // The same of a cartridge or a ledger's save that is only read.
    static const nlohmann::json* head(const FakeCartridge& cartridge);
    static const nlohmann::json* head(const nlohmann::json& ledgerSave);
    static std::optional<QByteArray> headImage(const FakeCartridge& cartridge);
    static std::optional<QByteArray> headImage(const nlohmann::json& ledgerSave);

    std::optional<std::string> session() const;
    void open(const std::string& session);
    // Ends `session` if it is the open one; whether it was open or had already been ended.
    bool end(const std::string& session);

    // Makes `receipt` with `image` the newest revision.
    void append(const nlohmann::json& receipt, const QByteArray& image);

private:
    // A cartridge's own field, or the ledger's newest receipt's `key`.
    std::string scope(const char* key, std::string FakeCartridge::*field) const;

    std::variant<FakeCartridge*, nlohmann::json*> held_;
};

} // namespace fakeservice
