#include "tests/service/FakeSaveCampaign.hpp"

#include "tests/service/FakeSaveCustody.hpp"

#include <utility>

namespace fakeservice {
namespace {

using Json = nlohmann::json;

// The ledger's record of the session last ended by the save custody; absent from saves stored before.
constexpr const char* endedSessionKey = "ended_session";

std::optional<std::string> optionalText(const Json& save, const char* key)
{
    const auto found = save.find(key);
    if (found == save.end() || found->is_null())
        return std::nullopt;
    return found->get<std::string>();
}

} // namespace

std::string FakeSaveCampaign::scope(const char* key, std::string FakeCartridge::*field) const
{
    if (const auto* const* cartridge = std::get_if<FakeCartridge*>(&held_))
        return (*cartridge)->*field;
    // Every receipt of a ledger's save names its scope; the newest is the campaign's now.
    return head()->at(key).get<std::string>();
}

const Json* FakeSaveCampaign::head() const
{
    return std::visit([](const auto* held) { return head(*held); }, held_);
}

std::optional<QByteArray> FakeSaveCampaign::headImage() const
{
    return std::visit([](const auto* held) { return headImage(*held); }, held_);
}

const Json* FakeSaveCampaign::receiptBefore(std::size_t back) const
{
    if (const auto* const* cartridge = std::get_if<FakeCartridge*>(&held_)) {
        const auto& revisions = (*cartridge)->revisions;
        return revisions.size() > back ? &revisions[revisions.size() - 1 - back].receipt : nullptr;
    }
    const Json& receipts = std::as_const(*std::get<Json*>(held_)).at("receipts");
    return receipts.size() > back ? &receipts[receipts.size() - 1 - back] : nullptr;
}

const Json* FakeSaveCampaign::receiptOf(const std::string& operation) const
{
    for (std::size_t back = 0;; ++back) {
        const Json* receipt = receiptBefore(back);
        if (!receipt || receipt->value("transaction", Json()) == operation)
            return receipt;
    }
}

const Json* FakeSaveCampaign::head(const FakeCartridge& cartridge)
{
    return cartridge.revisions.empty() ? nullptr : &cartridge.revisions.back().receipt;
}

const Json* FakeSaveCampaign::head(const Json& ledgerSave)
{
    const auto receipts = ledgerSave.find("receipts");
    return receipts == ledgerSave.end() || receipts->empty() ? nullptr : &receipts->back();
}

std::optional<QByteArray> FakeSaveCampaign::headImage(const FakeCartridge& cartridge)
{
    if (cartridge.revisions.empty())
        return std::nullopt;
    return cartridge.revisions.back().image;
}

std::optional<QByteArray> FakeSaveCampaign::headImage(const Json& ledgerSave)
{
    const auto images = ledgerSave.find("images");
    const Json* receipt = head(ledgerSave);
    if (images == ledgerSave.end() || !receipt)
        return std::nullopt;
    const auto found = images->find(receipt->at("digest").get<std::string>());
    if (found == images->end())
        return std::nullopt;
    return QByteArray::fromBase64(QByteArray::fromStdString(found->get<std::string>()));
}

std::optional<std::string> FakeSaveCampaign::session() const
{
    if (const auto* const* cartridge = std::get_if<FakeCartridge*>(&held_))
        return (*cartridge)->session;
    return optionalText(*std::get<Json*>(held_), "session");
}

void FakeSaveCampaign::open(const std::string& session)
{
    if (auto* const* cartridge = std::get_if<FakeCartridge*>(&held_))
        (*cartridge)->session = session;
    else
        (*std::get<Json*>(held_))["session"] = session;
}

bool FakeSaveCampaign::end(const std::string& session)
{
    if (auto* const* cartridge = std::get_if<FakeCartridge*>(&held_)) {
        if ((*cartridge)->session == session) {
            (*cartridge)->endedSession = session;
            (*cartridge)->session.reset();
            return true;
        }
        return (*cartridge)->endedSession == session;
    }
    Json& save = *std::get<Json*>(held_);
    if (optionalText(save, "session") == session) {
        save[endedSessionKey] = session;
        save["session"] = nullptr;
        return true;
    }
    return optionalText(save, endedSessionKey) == session;
}

void FakeSaveCampaign::append(const Json& receipt, const QByteArray& image)
{
    if (auto* const* cartridge = std::get_if<FakeCartridge*>(&held_)) {
        // Only the newest image is ever downloaded: earlier revisions keep their receipts alone.
        if (!(*cartridge)->revisions.empty())
            (*cartridge)->revisions.back().image.clear();
        (*cartridge)->revisions.push_back({ receipt, image });
        return;
    }
    // The ledger keeps the image while a request can still ask for it (FakeKeptImages): the newest, and a
    // trade's baseline until the trade is delivered. It trades the party the newest save holds; an image that
    // holds none leaves the party it knew.
    Json& save = *std::get<Json*>(held_);
    save["receipts"].push_back(receipt);
    save["images"][receipt["digest"].get<std::string>()] = image.toBase64().toStdString();
    if (auto party = FakeSaveCustody::party(receipt.at("rom").get<std::string>(), image))
        save["party"] = std::move(*party);
}

} // namespace fakeservice
