/*
 * Keeps each player's saves as campaigns of numbered revisions and answers the device requests
 * that enrol, download, play on, upload, replace or abort them. A request goes from `handle`
 * through `dispatch` to one handler, which checks the body's exact members, finds the campaign,
 * and makes any change through `newRevision`. A campaign is sought first in `cartridges_` and then
 * in the trade ledger, and `FakeSaveCampaign` hides which of them holds it. `operations_` and
 * `aborts_` let a repeated request get its first answer, and entries far enough behind the head
 * are let go of.
 */
#include "tests/service/FakeSaveCustody.hpp"

#include "Platform/CanonicalJson.hpp"
#include "Platform/Digest.hpp"
#include "Platform/JsonInteger.hpp"
#include "Platform/LowercaseHex.hpp"

#include "tests/service/FakePreparations.hpp"
#include "tests/service/FakeRandom.hpp"

#include "PrylRuntime/saves/FireRedSavedParty.hpp"

#include <set>

namespace fakeservice {
namespace {

using Json = nlohmann::json;

// Marked as not returning, so that a handler such as `receipt` or `operation` can end on a refusal
// without a value to return.
[[noreturn]] void refuseSave(int status, const std::string& code)
{
    refuseDevice(status, code);
}

// The body must have exactly `names` plus `action` and `rom`. Keys of a JSON object are unique, so
// equal counts with every key known also prove that none is missing. With empty `names`, for
// example, a body of three members is refused by its count alone.
void requireMembers(const Json& body, std::set<std::string> names)
{
    names.insert({ "action", "rom" });
    if (body.size() != names.size())
        refuseSave(400, "bad_request");
    for (const auto& [key, value] : body.items()) {
        if (!names.contains(key))
            refuseSave(400, "bad_request");
    }
}

std::string member(const Json& body, const char* key)
{
    const auto found = body.find(key);
    if (found == body.end() || !found->is_string())
        refuseSave(400, "bad_request");
    return found->get<std::string>();
}

// Uppercase digits are refused too, so ids and digests can be compared as plain text everywhere
// else.
std::string hexMember(const Json& body, const char* key, std::size_t length)
{
    std::string value = member(body, key);
    if (!platform::isLowercaseHex(value, length))
        refuseSave(400, "bad_request");
    return value;
}

// Revisions count from 1. Zero appears only as the `base_revision` of a first receipt, so a
// request cannot name it.
std::int64_t revisionMember(const Json& body)
{
    const auto found = body.find("revision");
    const auto revision = found == body.end() ? std::nullopt : platform::jsonInteger<std::int64_t>(*found);
    if (!revision || *revision < 1)
        refuseSave(400, "bad_request");
    return *revision;
}

// Decoding stops at the first character that is not Base64 instead of skipping it, and the length
// must match exactly. The section readers below rely on the length, as they read at fixed offsets.
QByteArray imageMember(const Json& body)
{
    const std::string text = member(body, "image");
    auto decoded = QByteArray::fromBase64Encoding(
        QByteArray::fromStdString(text), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != static_cast<qsizetype>(FakeSaveCustody::imageBytes))
        refuseSave(400, "bad_request");
    return decoded.decoded;
}

// The campaign's head receipt, which the body's revision and digest must name.
const Json& requireHead(const FakeSaveCampaign& campaign, const Json& body)
{
    // The campaign must already have a revision, as the head is used without a test for null.
    // `enroll`, `replaceCampaign` and `install` give a cartridge its first one within the same
    // call.
    const Json& head = *campaign.head();
    if (revisionMember(body) != head["revision"] || hexMember(body, "digest", 64) != head["digest"])
        refuseSave(409, "stale_base");
    return head;
}

// The answer that an operation did happen: the receipt of the revision it made.
Json receiptReply(const Json& receipt)
{
    return Json { { "state", "receipt" }, { "receipt", receipt } };
}

std::string digestOf(const QByteArray& bytes)
{
    return platform::sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// The digest is taken of the canonical text, so the order in which a client wrote the members does
// not make a repeated request look like another one.
std::string digestOf(const Json& value)
{
    return platform::sha256Hex(platform::canonicalJson(value));
}

// A text member that may be null, as a null or absent one.
std::optional<std::string> optionalText(const Json& value)
{
    return value.is_null() ? std::nullopt : std::optional<std::string>(value.get<std::string>());
}

// `headOf` splits this key at its first slash and `admitForTrades` searches by the prefix
// "<player>/", so a player id must not contain a slash itself.
std::string cartridgeKey(const std::string& player, const std::string& rom)
{
    return player + "/" + rom;
}

// The trade ledger's save of the player's cartridge, if it holds one.
template <typename Saves> auto* ledgerSave(Saves& saves, const std::string& player, const std::string& rom)
{
    // The ledger keeps one save per player, whatever the game, so the game has to be read from the
    // newest receipt. `receipts` must not be empty here. The template serves both the const and
    // the changeable ledger.
    const auto found = saves.find(player);
    return found != saves.end() && found->second.at("receipts").back().at("rom") == rom ? &found->second
                                                                                        : nullptr;
}

// Starts from the last byte and shifts it up: the bytes 25 20 01 08 give 0x08012025. There is no
// bounds check, so the caller must know that four bytes follow `offset`.
std::uint32_t littleEndian(const QByteArray& bytes, qsizetype offset)
{
    std::uint32_t value = 0;
    for (int index = 3; index >= 0; --index)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[offset + index]);
    return value;
}

// Where the newer slot of an image keeps the section `id`; none when it keeps no such section.
std::optional<qsizetype> sectionOf(const QByteArray& image, std::uint32_t id)
{
    // A slot is 14 sectors of 0x1000 bytes, which puts the second one at 0xE000. Each sector ends
    // in a footer with its section id at 0xFF4, the signature at 0xFF8 and the save counter at
    // 0xFFC.
    constexpr std::uint32_t signature = 0x08012025;
    constexpr qsizetype sectorBytes = 0x1000;
    std::optional<qsizetype> newer;
    // The first sector's footer speaks for its slot. Counters of 7 and 8 choose the second slot;
    // equal counters keep the first, as the comparison is strict. A slot without the signature is
    // not considered.
    for (const qsizetype slot : { 0x0000, 0xE000 }) {
        if (littleEndian(image, slot + 0xFF8) == signature
            && (!newer || littleEndian(image, slot + 0xFFC) > littleEndian(image, *newer + 0xFFC)))
            newer = slot;
    }
    // Sections are found by id and not by position, since a game may start them at any sector of
    // the slot. A section in sector 3 of the second slot, for example, is at 0xE000 + 0x3000 =
    // 0x11000. Without a signed slot the loop does not run.
    for (qsizetype sector = 0; newer && sector < 14; ++sector) {
        const qsizetype at = *newer + sector * sectorBytes;
        if (littleEndian(image, at + 0xFF8) == signature && (littleEndian(image, at + 0xFF4) & 0xFFFF) == id)
            return at;
    }
    return std::nullopt;
}

} // namespace

// The higher counter of the signed slots, which is that of the slot `sectionOf` reads from. An
// image with neither slot signed counts as 0 and is still accepted.
std::uint32_t FakeSaveCustody::saveCounter(const QByteArray& image)
{
    constexpr std::uint32_t signature = 0x08012025;
    std::uint32_t counter = 0;
    for (const qsizetype slot : { 0x0000, 0xE000 }) {
        if (littleEndian(image, slot + 0xFF8) == signature)
            counter = std::max(counter, littleEndian(image, slot + 0xFFC));
    }
    return counter;
}

// The four bytes at 0x0A of section 0 become eight hex digits in stored order, the length
// `campaign` asks of a lineage: 39 30 0a 00 gives "39300a00". Without a section 0 there is none,
// and callers take a random one of the same length.
std::optional<std::string> FakeSaveCustody::lineage(const QByteArray& image)
{
    constexpr qsizetype trainerID = 0x0A;
    const auto at = sectionOf(image, 0);
    if (!at)
        return std::nullopt;
    std::string hex;
    for (qsizetype index = 0; index < 4; ++index) {
        char pair[3];
        // The cast matters where char is signed: a byte of 0x80 would otherwise widen to ffffff80
        // and be cut to "ff" by the three-byte buffer.
        std::snprintf(pair, sizeof pair, "%02x", static_cast<std::uint8_t>(image[*at + trainerID + index]));
        hex += pair;
    }
    return hex;
}

std::optional<nlohmann::json> FakeSaveCustody::party(const std::string& rom, const QByteArray& image)
{
    // Each game keeps its team where its own profile says (FireRed's count at +0x34, Emerald's at +0x234),
    // six records of 100 bytes from 4 bytes on; a cartridge no profile describes is read as FireRed's.
    constexpr qsizetype fireRedCount = 0x34;
    // The offset counts from the start of section 1, not of the image. With a count at 0x34 the
    // records start at 0x38.
    const qsizetype count
        = static_cast<qsizetype>(prylruntime::FireRedSavedParty::countOffset(rom).value_or(fireRedCount));
    const qsizetype records = count + 4;
    constexpr qsizetype recordBytes = 100;
    const auto at = sectionOf(image, 1);
    // Room for all six records is required even when fewer are held, and it is checked before the
    // count is read, so no read below can run past the image.
    if (!at || *at + records + 6 * recordBytes > image.size())
        return std::nullopt;
    // A count outside 1 to 6 is taken as no readable team. `FakeSaveCampaign::append` then keeps
    // the party it knew, and `admitForTrades` enters six empty slots.
    const std::uint32_t held = littleEndian(image, *at + count);
    if (held == 0 || held > 6)
        return std::nullopt;
    // There are always six entries, so an index is a party slot: with two held, entries 0 and 1
    // are records and 2 to 5 are null.
    Json party = Json::array();
    for (std::uint32_t slot = 0; slot < 6; ++slot)
        party.push_back(slot < held
                ? Json(image.mid(*at + records + slot * recordBytes, recordBytes).toBase64().toStdString())
                : Json(nullptr));
    return party;
}

// Moves a campaign from `cartridges_` into the trade ledger, open and last ended session included,
// so that play goes on under the same ids. Nothing happens when the ledger already has a save for
// the player, whichever game it is of. `releaseFromTrades` is the way back.
void FakeSaveCustody::admitForTrades(const std::string& player, const std::string& rom)
{
    if (ledger_.saves.contains(player))
        return;
    // A test that plays another cartridge as the region's without standing it in has its campaign admitted.
    auto found = std::as_const(cartridges_).find(cartridgeKey(player, rom));
    if (found == cartridges_.end())
        found = std::ranges::find_if(
            cartridges_, [&](const auto& entry) { return entry.first.starts_with(player + "/"); });
    // A ledger save without receipts must not be made, as `ledgerSave` and `releaseFromTrades`
    // read the last receipt without asking whether there is one.
    if (found == cartridges_.end() || found->second.revisions.empty())
        return;
    const Cartridge& cartridge = found->second;
    Json receipts = Json::array();
    for (const Cartridge::Revision& revision : cartridge.revisions)
        receipts.push_back(revision.receipt);
    // All receipts move along, but only the head's image does, since earlier revisions have had
    // theirs cleared.
    const Cartridge::Revision& head = cartridge.revisions.back();
    ledger_.saves[player] = Json { { "receipts", receipts },
        { "party",
            party(head.receipt["rom"].get<std::string>(), head.image)
                .value_or(Json(std::vector<Json>(6, nullptr))) },
        { "session", cartridge.session ? Json(*cartridge.session) : Json(nullptr) },
        { "ended_session", cartridge.endedSession ? Json(*cartridge.endedSession) : Json(nullptr) },
        { "images",
            Json { { head.receipt["digest"].get<std::string>(), head.image.toBase64().toStdString() } } } };
    // This comes last because `cartridge` and `head` refer into the entry. It must not be left
    // out: lookups ask `cartridges_` first, so a remaining entry would hide the revisions that
    // trades add to the ledger's save.
    cartridges_.erase(found);
}

std::optional<std::int64_t> FakeSaveCustody::headRevision(
    const std::string& player, const std::string& rom) const
{
    const Json* head = headOf(player, rom);
    return head ? std::optional(head->at("revision").get<std::int64_t>()) : std::nullopt;
}

// A cartridge that is found decides the answer even when it has no image; the ledger is asked only
// when there is no cartridge.
std::optional<QByteArray> FakeSaveCustody::headImage(const std::string& player, const std::string& rom) const
{
    if (const auto found = cartridges().find(cartridgeKey(player, rom)); found != cartridges().end())
        return FakeSaveCampaign::headImage(found->second);
    if (const Json* save = ledgerSave(std::as_const(ledger_.saves), player, rom))
        return FakeSaveCampaign::headImage(*save);
    return std::nullopt;
}

// Hands out a copy, which stays valid across later changes. The pointer `headOf` returns is only
// for use before the campaign next changes.
std::optional<nlohmann::json> FakeSaveCustody::headReceipt(
    const std::string& player, const std::string& rom) const
{
    const Json* head = headOf(player, rom);
    return head ? std::optional(*head) : std::nullopt;
}

const nlohmann::json* FakeSaveCustody::headOf(const std::string& player, const std::string& rom) const
{
    if (const auto found = cartridges().find(cartridgeKey(player, rom)); found != cartridges().end())
        return FakeSaveCampaign::head(found->second);
    if (const Json* save = ledgerSave(std::as_const(ledger_.saves), player, rom))
        return FakeSaveCampaign::head(*save);
    return nullptr;
}

// The members written here are the ones `restore` reads back, so change both together. Saves held
// by the trade ledger are not included, and the images of earlier revisions are written as empty
// text.
nlohmann::json FakeSaveCustody::state() const
{
    Json cartridges = Json::object();
    for (const auto& [key, cartridge] : cartridges_) {
        Json revisions = Json::array();
        for (const Cartridge::Revision& revision : cartridge.revisions)
            revisions.push_back(
                { { "receipt", revision.receipt }, { "image", revision.image.toBase64().toStdString() } });
        cartridges[key] = { { "account", cartridge.account }, { "campaign", cartridge.campaign },
            { "lineage", cartridge.lineage }, { "revisions", revisions },
            { "session", cartridge.session ? Json(*cartridge.session) : Json() },
            { "ended_session", cartridge.endedSession ? Json(*cartridge.endedSession) : Json() } };
    }
    Json operations = Json::object();
    for (const auto& [id, operation] : operations_)
        operations[id] = { { "cartridge", operation.cartridge }, { "content", operation.contentDigest },
            { "receipt", operation.receipt } };
    Json aborts = Json::object();
    for (const auto& [id, abort] : aborts_)
        aborts[id] = abort.toJson();
    return { { "cartridges", cartridges }, { "operations", operations }, { "aborts", aborts } };
}

// Replaces everything held rather than merging into it. Sessions come back too, so a device that
// had one open can go on uploading under it.
void FakeSaveCustody::restore(const nlohmann::json& state)
{
    cartridges_.clear();
    operations_.clear();
    aborts_.clear();
    for (const auto& [key, cartridge] : state.at("cartridges").items()) {
        Cartridge& restored = cartridges_[key];
        restored = Cartridge { cartridge.at("account"), cartridge.at("campaign"), cartridge.at("lineage"), {},
            optionalText(cartridge.at("session")), optionalText(cartridge.at("ended_session")) };
        for (const Json& revision : cartridge.at("revisions"))
            restored.revisions.push_back(Cartridge::Revision { revision.at("receipt"), {} });
        // Only the newest image is ever downloaded: the earlier ones are let go of.
        if (!restored.revisions.empty())
            restored.revisions.back().image = QByteArray::fromBase64(
                QByteArray::fromStdString(cartridge.at("revisions").back().at("image").get<std::string>()));
    }
    for (const auto& [id, operation] : state.at("operations").items())
        operations_[id]
            = Operation { operation.at("cartridge"), operation.at("content"), operation.at("receipt") };
    for (const auto& [id, abort] : state.at("aborts").items())
        aborts_[id] = Abort::fromJson(abort);
}

FakeReply FakeSaveCustody::handle(const QHttpServerRequest& request)
{
    // The last callback uses up one pending drop each time it answers true: with two pending, it
    // answers true twice and then false, and the count does not go below zero.
    return devices_.serve(
        request, [this](const Device& device, const Json& body) { return dispatch(device, body); },
        [this] { return dropAfterApplying_ > 0 && dropAfterApplying_-- > 0; });
}

FakeSaveCustody::Json FakeSaveCustody::dispatch(const Device& device, const Json& body)
{
    const std::string action = member(body, "action");
    const std::string rom = hexMember(body, "rom", 40);
    using Handler = Json (FakeSaveCustody::*)(const Device&, const std::string&, const Json&);
    // A new action needs a row here and a handler of this signature. Only `action` and `rom` are
    // checked before the handler runs, so each handler has to call `requireMembers` for the rest.
    static const std::map<std::string, Handler> handlers {
        { "campaign_status", &FakeSaveCustody::campaignStatus }, { "enroll", &FakeSaveCustody::enroll },
        { "replace_campaign", &FakeSaveCustody::replaceCampaign }, { "download", &FakeSaveCustody::download },
        { "begin", &FakeSaveCustody::begin }, { "end", &FakeSaveCustody::end },
        { "upload", &FakeSaveCustody::upload }, { "receipt", &FakeSaveCustody::receipt },
        { "operation", &FakeSaveCustody::operation }, { "abort", &FakeSaveCustody::abort }
    };
    const auto handler = handlers.find(action);
    if (handler == handlers.end())
        refuseSave(400, "bad_request");
    return (this->*handler->second)(device, rom, body);
}

// The result is a handle that points into `cartridges_` or the ledger, not a copy: changes through
// it are changes to the stored campaign, and it must not be used once that entry is erased.
std::optional<FakeSaveCampaign> FakeSaveCustody::held(const std::string& player, const std::string& rom)
{
    if (const auto found = cartridges_.find(cartridgeKey(player, rom)); found != cartridges_.end())
        return FakeSaveCampaign(found->second);
    if (Json* save = ledgerSave(ledger_.saves, player, rom))
        return FakeSaveCampaign(*save);
    return std::nullopt;
}

// A save held under another account gets the same refusal as one that does not exist. Handlers
// that go through here or `campaign` need no account check of their own.
FakeSaveCampaign FakeSaveCustody::enrolled(const Device& device, const std::string& rom)
{
    const std::optional<FakeSaveCampaign> found = held(device.player, rom);
    if (!found || found->account() != device.account)
        refuseSave(404, "not_enrolled");
    return *found;
}

// Adds to `enrolled` that the body names the campaign held now, so a device still playing a
// replaced campaign is turned away before its revision is looked at.
FakeSaveCampaign FakeSaveCustody::campaign(const Device& device, const std::string& rom, const Json& body)
{
    const FakeSaveCampaign found = enrolled(device, rom);
    if (hexMember(body, "campaign", 32) != found.campaign()
        || hexMember(body, "lineage", 8) != found.lineage())
        refuseSave(409, "campaign_mismatch");
    return found;
}

// Null means the id is new, a record means the same request was already carried out, and its
// receipt is to be answered again. The same id with other content is refused. The pointer leads
// into `operations_`, so use it before changing that.
const FakeSaveCustody::Operation* FakeSaveCustody::repeated(
    const std::string& operationID, const std::string& contentDigest)
{
    const auto found = operations_.find(operationID);
    if (found == operations_.end()) {
        // An id is closed to new work both when an abort named it as its target and when it is the
        // id of an abort itself.
        if (abortIndex_.abortOf(aborts_, operationID) || std::as_const(aborts_).contains(operationID))
            refuseSave(409, "operation_aborted");
        return nullptr;
    }
    if (found->second.contentDigest != contentDigest)
        refuseSave(409, "operation_reused");
    return &found->second;
}

// Both kinds of campaign get their revisions here. The receipt is complete before anything is
// stored, and the caller records the operation afterwards, so `onAccepted` runs when the revision
// is held but its operation is not yet entered.
FakeSaveCustody::Json FakeSaveCustody::newRevision(FakeSaveCampaign campaign, const Device& device,
    const std::string& rom, const std::string& operation, const QByteArray& image, const std::string& purpose,
    const Json& trade)
{
    // `base` points at the old head and may no longer be valid after `append`, so it is used only
    // while the receipt is built. After revision 4 comes revision 5 with `base_revision` 4;
    // without a base it is revision 1 with base 0 and a null digest.
    const Json* base = campaign.head();
    Json receipt { { "account", device.account }, { "player", device.player }, { "rom", rom },
        { "campaign", campaign.campaign() }, { "lineage", campaign.lineage() },
        { "revision", base ? (*base)["revision"].get<std::int64_t>() + 1 : 1 }, { "digest", digestOf(image) },
        { "counter", saveCounter(image) }, { "transaction", operation }, { "purpose", purpose },
        { "trade", trade }, { "base_revision", base ? (*base)["revision"] : Json(0) },
        { "base_digest", base ? (*base)["digest"] : Json(nullptr) } };
    campaign.append(receipt, image);
    // This must follow `append`, because what is settled is counted back from the new head.
    letGoOfSettled(campaign, cartridgeKey(device.player, rom));
    if (onAccepted)
        onAccepted(device.player, receipt["revision"].get<std::int64_t>(), rom, saveCounter(image), image);
    return receipt;
}

// Forgetting an old upload does not let it happen twice: its base lies behind the head, so a
// repeat is refused as `stale_base`, while its receipt can still be found through `receiptOf`.
void FakeSaveCustody::letGoOfSettled(const FakeSaveCampaign& campaign, const std::string& key)
{
    for (const std::string& id : abortIndex_.abortsOf(aborts_, key)) {
        if (abortSettled(std::as_const(aborts_).at(id), campaign.head()))
            aborts_.erase(id);
    }
    // Each new revision moves the window on by one, so looking at the single revision
    // `askedRevisions` behind the head is enough here. `letGoOfSettledOperations` does the full
    // sweep.
    const Json* oldest = campaign.receiptBefore(askedRevisions);
    if (!oldest || !oldest->contains("transaction"))
        return;
    const std::string id = oldest->at("transaction").get<std::string>();
    // The whole receipt is compared, not just the id, so an operation recorded under the same id
    // for another save is kept.
    const auto found = std::as_const(operations_).find(id);
    if (found != operations_.end() && found->second.receipt == *oldest)
        operations_.erase(id);
}

// An abort made at revision 3 is settled once the head reaches 3 + `askedRevisions`. One without a
// revision stays as long as its campaign is the one being played.
bool FakeSaveCustody::abortSettled(const Abort& abort, const Json* head)
{
    // A campaign replaced, or a character deleted, is asked after no more.
    if (!head || head->value("campaign", Json()) != abort.proof.at("scope").value("campaign", Json()))
        return true;
    return abort.revision
        && head->at("revision").get<std::int64_t>() - *abort.revision
        >= static_cast<std::int64_t>(askedRevisions);
}

// The head receipt of the cartridge `key` ("<player>/<rom>"); none when it holds none.
const FakeSaveCustody::Json* FakeSaveCustody::headOf(const std::string& key) const
{
    const auto slash = key.find('/');
    return slash == std::string::npos ? nullptr : headOf(key.substr(0, slash), key.substr(slash + 1));
}

// Goes through all cartridges at once, where `letGoOfSettled` follows a single new revision. Ids
// are collected first and erased afterwards, so neither container changes while it is being
// walked.
void FakeSaveCustody::letGoOfSettledOperations()
{
    std::vector<std::string> settledOperations;
    for (const auto& [id, operation] : std::as_const(operations_)) {
        const Json* head = headOf(operation.cartridge);
        const Json& receipt = operation.receipt;
        // Only the operations of the campaign played now are let go of: its revisions count on from theirs.
        if (head && receipt.contains("revision")
            && receipt.value("campaign", Json()) == head->value("campaign", Json())
            && head->at("revision").get<std::int64_t>() - receipt.at("revision").get<std::int64_t>()
                >= static_cast<std::int64_t>(askedRevisions))
            settledOperations.push_back(id);
    }
    for (const std::string& id : settledOperations)
        operations_.erase(id);
    std::vector<std::string> settledAborts;
    // Aborts without a revision are given the head's of now, and so settle `askedRevisions`
    // revisions later instead of staying for the whole campaign.
    std::vector<std::pair<std::string, std::int64_t>> undated;
    for (const auto& [id, abort] : std::as_const(aborts_)) {
        const auto cartridge = FakeAbortIndex::cartridgeOf(abort);
        // A proof without its scope (none this build makes) cannot be told apart from a live one.
        if (!cartridge)
            continue;
        const Json* head = headOf(*cartridge);
        // `abortSettled` answers true when there is no head, so the branch after it can use `head`
        // without a test.
        if (abortSettled(abort, head))
            settledAborts.push_back(id);
        else if (!abort.revision)
            undated.emplace_back(id, head->at("revision").get<std::int64_t>());
    }
    for (const std::string& id : settledAborts)
        aborts_.erase(id);
    for (const auto& [id, revision] : undated)
        aborts_.at(id).revision = revision;
}

// The release must come first. When the arrival is for the game the ledger holds, releasing
// afterwards would write the old campaign over the save that just arrived.
void FakeSaveCustody::installArrival(const Json& receipt, const QByteArray& image)
{
    releaseFromTrades(receipt.at("scope").at("player"));
    install(receipt, image);
}

// Turns the player's ledger save back into a cartridge of its own, with all its receipts and its
// sessions but only the newest image, left empty if the ledger has none. Without a ledger save
// nothing happens, and preparations are left alone.
void FakeSaveCustody::releaseFromTrades(const std::string& player)
{
    const auto found = std::as_const(ledger_.saves).find(player);
    if (found == ledger_.saves.end())
        return;
    const Json& save = found->second;
    const Json& head = save.at("receipts").back();
    Cartridge released { head.at("account"), head.at("campaign"), head.at("lineage"), {},
        optionalText(save.value("session", Json())), optionalText(save.value("ended_session", Json())) };
    for (const Json& kept : save.at("receipts"))
        released.revisions.push_back({ kept, {} });
    released.revisions.back().image = FakeSaveCampaign::headImage(save).value_or(QByteArray());
    cartridges_[cartridgeKey(player, head.at("rom"))] = std::move(released);
    // `save` and `head` refer into this entry, so it goes only after the cartridge has been built
    // from them.
    ledger_.saves.erase(player);
    endPreparationsOf(ledger_, player);
}

// Makes the receipt the only revision of its cartridge and drops whatever campaign, history and
// session were there. An upload under the earlier campaign is then refused as a mismatch or as a
// closed session.
void FakeSaveCustody::install(const Json& receipt, const QByteArray& image)
{
    const Json& scope = receipt.at("scope");
    Cartridge& cartridge = cartridges_[cartridgeKey(scope.at("player"), scope.at("rom"))];
    // An arriving receipt nests its account, player, game, campaign and lineage under `scope`,
    // while stored receipts have them at the top level, as `newRevision` writes them. They are
    // lifted out here so that later lookups find them.
    Json held = receipt;
    held.erase("scope");
    for (const auto& [key, value] : scope.items())
        held[key] = value;
    cartridge = Cartridge { scope.at("account"), scope.at("campaign"), scope.at("lineage"),
        { { held, image } }, std::nullopt, std::nullopt };
}

// Nothing is entered in `operations_` and `onAccepted` is not called. The receipt can still be
// found by its transaction through `receiptOf`.
void FakeSaveCustody::installVisit(
    const std::string& account, const std::string& player, const std::string& rom, const QByteArray& image)
{
    // Enrolled as `enroll` enrols a save, under a receipt of the same form.
    install(Json { { "scope",
                       { { "account", account }, { "player", player }, { "rom", rom },
                           { "campaign", randomHex(16) },
                           { "lineage", lineage(image).value_or(randomHex(4)) } } },
                { "transaction", randomHex(16) }, { "purpose", "enrollment" }, { "trade", nullptr },
                { "digest", digestOf(image) }, { "base_revision", 0 }, { "revision", 1 },
                { "counter", saveCounter(image) }, { "base_digest", nullptr } },
        image);
}

// Uses `held` and not `enrolled`, so a save under another account is reported with that account
// instead of being refused as not enrolled.
FakeSaveCustody::Json FakeSaveCustody::campaignStatus(
    const Device& device, const std::string& rom, const Json& body)
{
    requireMembers(body, {});
    const std::optional<FakeSaveCampaign> found = held(device.player, rom);
    return Json { { "state", "campaign_status" }, { "player", device.player }, { "rom", rom },
        { "enrolled", found.has_value() }, { "account", found ? Json(found->account()) : Json(nullptr) } };
}

FakeSaveCustody::Json FakeSaveCustody::enroll(const Device& device, const std::string& rom, const Json& body)
{
    requireMembers(body, { "operation", "image" });
    const std::string operationID = hexMember(body, "operation", 32);
    const QByteArray image = imageMember(body);
    // Wrapping the body under the action's name keeps an enrolment's digest apart from that of any
    // other kind of request.
    const std::string content = digestOf(Json { { "enroll", body } });
    // The repeat is looked for before the held save: once an enrolment has succeeded, its retry
    // would otherwise be refused as `already_enrolled`.
    if (const Operation* done = repeated(operationID, content))
        return Json { { "state", "enrolled" }, { "receipt", done->receipt } };
    if (held(device.player, rom))
        refuseSave(409, "already_enrolled");
    const std::string key = cartridgeKey(device.player, rom);
    // The cartridge is entered first because `newRevision` takes the campaign and lineage for the
    // receipt from it.
    Cartridge& cartridge = cartridges_[key];
    // The campaign is the trainer's of the enrolled save; an image that is no save gets one at random.
    cartridge = Cartridge { device.account, randomHex(16), lineage(image).value_or(randomHex(4)), {},
        std::nullopt, std::nullopt };
    Json receipt
        = newRevision(FakeSaveCampaign(cartridge), device, rom, operationID, image, "enrollment", nullptr);
    operations_[operationID] = Operation { key, content, receipt };
    return Json { { "state", "enrolled" }, { "receipt", receipt } };
}

FakeSaveCustody::Json FakeSaveCustody::replaceCampaign(
    const Device& device, const std::string& rom, const Json& body)
{
    requireMembers(body, { "campaign", "lineage", "revision", "digest", "operation", "image" });
    const std::string operationID = hexMember(body, "operation", 32);
    const QByteArray image = imageMember(body);
    const std::string content = digestOf(Json { { "replace", body } });
    // This has to come before the campaign check. After a replacement the retried body still names
    // the old campaign, which would be refused as `campaign_mismatch`.
    if (const Operation* done = repeated(operationID, content))
        return Json { { "state", "replaced" }, { "receipt", done->receipt } };
    requireHead(campaign(device, rom, body), body);
    // The campaign replaced, with the trades its saves were held for, starts afresh in the custody's own
    // keeping. The new campaign is the trainer's of its first save, as an enrolled one is.
    ledger_.saves.erase(device.player);
    Cartridge& own = cartridges_[cartridgeKey(device.player, rom)];
    // The revisions start empty, so the new campaign counts from 1 again, and without a session
    // the device must call `begin` before it can upload.
    own = Cartridge { device.account, randomHex(16), lineage(image).value_or(randomHex(4)), {}, std::nullopt,
        std::nullopt };
    Json receipt = newRevision(FakeSaveCampaign(own), device, rom, operationID, image, "enrollment", nullptr);
    operations_[operationID] = Operation { cartridgeKey(device.player, rom), content, receipt };
    return Json { { "state", "replaced" }, { "receipt", receipt } };
}

FakeSaveCustody::Json FakeSaveCustody::download(
    const Device& device, const std::string& rom, const Json& body)
{
    requireMembers(body, {});
    const FakeSaveCampaign held = enrolled(device, rom);
    const std::optional<QByteArray> image = held.headImage();
    // A save tests gave the ledger by its receipt alone has no image to hand out.
    if (!image)
        refuseSave(404, "image_unavailable");
    return Json { { "state", "snapshot" }, { "receipt", *held.head() },
        { "image", image->toBase64().toStdString() } };
}

// A session can be opened only from the newest save. It takes the place of one already open, whose
// holder then gets `session_closed` on its next upload.
FakeSaveCustody::Json FakeSaveCustody::begin(const Device& device, const std::string& rom, const Json& body)
{
    requireMembers(body, { "campaign", "lineage", "revision", "digest" });
    FakeSaveCampaign held = campaign(device, rom, body);
    const Json& head = requireHead(held, body);
    const std::string session = randomHex(16);
    held.open(session);
    return Json { { "state", "session" }, { "receipt", head }, { "session", session } };
}

FakeSaveCustody::Json FakeSaveCustody::end(const Device& device, const std::string& rom, const Json& body)
{
    requireMembers(body, { "session" });
    FakeSaveCampaign held = enrolled(device, rom);
    const std::string session = hexMember(body, "session", 32);
    // A retry for the session ended last succeeds again, so a lost reply does no harm. One ended
    // earlier than that is unknown.
    if (!held.end(session))
        refuseSave(409, "session_unknown");
    return Json { { "state", "ended" }, { "rom", rom }, { "session", session } };
}

// The digest by which an upload is recognised, and which `operation` and `abort` must be given.
// The session is left out, so the same upload retried under a new session still counts as the
// same. Account and player are added because the body does not name them.
std::string FakeSaveCustody::intentDigest(const Device& device, const std::string& rom, const Json& body)
{
    Json canonical = body;
    canonical.erase("session");
    canonical["account"] = device.account;
    canonical["player"] = device.player;
    canonical["rom"] = rom;
    return digestOf(canonical);
}

FakeSaveCustody::Json FakeSaveCustody::upload(const Device& device, const std::string& rom, const Json& body)
{
    requireMembers(body,
        { "campaign", "lineage", "revision", "digest", "operation", "purpose", "trade", "image", "session" });
    const std::string operationID = hexMember(body, "operation", 32);
    const std::string session = hexMember(body, "session", 32);
    const QByteArray image = imageMember(body);
    const std::string purpose = member(body, "purpose");
    const Json& trade = body["trade"];
    const bool delivery = purpose == "trade-delivery";
    // A delivery must name its trade with 32 hex digits, and a checkpoint must have a null trade.
    // The type is tested before the text is read, so a number or null there is refused and not
    // converted.
    if ((purpose != "online-checkpoint" && !delivery) || (delivery ? !trade.is_string() : !trade.is_null())
        || (delivery && !platform::isLowercaseHex(trade.get<std::string>(), 32)))
        refuseSave(400, "bad_request");
    const FakeSaveCampaign held = campaign(device, rom, body);
    // The session is checked before the repeat, so even the retry of an accepted upload needs the
    // session that is open now.
    if (held.session() != session)
        refuseSave(409, "session_closed");
    const std::string content = intentDigest(device, rom, body);
    // A retry is answered before the head is compared, since the accepted upload has itself moved
    // the head past the base that the body names.
    if (const Operation* done = repeated(operationID, content))
        return Json { { "state", "accepted" }, { "receipt", done->receipt }, { "session", session } };
    requireHead(held, body);
    Json receipt = newRevision(held, device, rom, operationID, image, purpose, trade);
    operations_[operationID] = Operation { cartridgeKey(device.player, rom), content, receipt };
    return Json { { "state", "accepted" }, { "receipt", receipt }, { "session", session } };
}

FakeSaveCustody::Json FakeSaveCustody::receipt(const Device& device, const std::string& rom, const Json& body)
{
    requireMembers(body, { "campaign", "lineage", "operation" });
    const FakeSaveCampaign held = campaign(device, rom, body);
    const std::string operationID = hexMember(body, "operation", 32);
    const auto found = operations_.find(operationID);
    // `operations_` spans all players and games, so a recorded operation answers only when it
    // belongs to this cartridge and to the campaign asked about.
    if (found != operations_.end() && found->second.cartridge == cartridgeKey(device.player, rom)
        && found->second.receipt["campaign"] == body["campaign"])
        return receiptReply(found->second.receipt);
    // Falls back on the campaign's own receipts, for operations already let go of and for
    // revisions that were installed without one.
    if (const Json* applied = held.receiptOf(operationID))
        return receiptReply(*applied);
    refuseSave(404, "operation_unknown");
}

FakeSaveCustody::Json FakeSaveCustody::operation(
    const Device& device, const std::string& rom, const Json& body)
{
    requireMembers(body, { "campaign", "lineage", "operation", "intent_digest" });
    const FakeSaveCampaign held = campaign(device, rom, body);
    const std::string target = hexMember(body, "operation", 32);
    const std::string digest = hexMember(body, "intent_digest", 64);
    if (const auto found = operations_.find(target); found != operations_.end()) {
        // The same id with another digest means the device is asking about different content, so
        // it is not told that its upload arrived.
        if (found->second.contentDigest != digest)
            refuseSave(409, "intent_mismatch");
        return receiptReply(found->second.receipt);
    }
    // An upload whose operation was let go of is still the revision it made: its receipt answers.
    if (const Json* applied = held.receiptOf(target))
        return receiptReply(*applied);
    // The target never became a revision and was aborted: the stored proof is the answer, provided
    // that it was made for the same intent.
    if (const auto aborted = abortIndex_.abortOf(aborts_, target)) {
        const Abort& abort = std::as_const(aborts_).at(*aborted);
        if (abort.proof["intent_digest"] != digest)
            refuseSave(409, "intent_mismatch");
        return abort.proof;
    }
    refuseSave(404, "operation_unknown");
}

// Closes an operation id whose upload did not arrive, so that the device can give it up for
// certain. Once the proof is stored, `repeated` refuses the target if its upload comes in late.
FakeSaveCustody::Json FakeSaveCustody::abort(const Device& device, const std::string& rom, const Json& body)
{
    requireMembers(body, { "campaign", "lineage", "operation", "target_operation", "intent_digest" });
    const FakeSaveCampaign held = campaign(device, rom, body);
    const std::string abortID = hexMember(body, "operation", 32);
    const std::string target = hexMember(body, "target_operation", 32);
    const std::string digest = hexMember(body, "intent_digest", 64);
    if (abortID == target)
        refuseSave(400, "bad_request");
    // An upload that did arrive is not undone: the answer is its receipt.
    if (const auto found = operations_.find(target); found != operations_.end()) {
        if (found->second.contentDigest != digest)
            refuseSave(409, "intent_mismatch");
        return receiptReply(found->second.receipt);
    }
    if (const Json* applied = held.receiptOf(target))
        return receiptReply(*applied);
    // A retried abort gets its first proof back. It must be recognised before the test of the
    // target below, which would otherwise find this very abort and refuse it.
    if (const auto found = std::as_const(aborts_).find(abortID); found != aborts_.end()) {
        if (found->second.target != target || found->second.proof["intent_digest"] != digest)
            refuseSave(409, "operation_reused");
        return found->second.proof;
    }
    if (operations_.contains(abortID))
        refuseSave(409, "operation_reused");
    // The target was already aborted under another id; a second proof for it is not made.
    if (abortIndex_.abortOf(aborts_, target))
        refuseSave(409, "operation_aborted");
    Json proof { { "state", "aborted" },
        { "scope",
            { { "account", device.account }, { "player", device.player }, { "rom", rom },
                { "campaign", held.campaign() }, { "lineage", held.lineage() } } },
        { "operation", abortID }, { "target_operation", target }, { "intent_digest", digest } };
    // The head's revision is kept beside the proof, as `abortSettled` counts from it when deciding
    // how long the abort is remembered.
    aborts_[abortID] = Abort { target, proof, (*held.head())["revision"].get<std::int64_t>() };
    return proof;
}

} // namespace fakeservice
