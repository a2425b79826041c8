/*
 * Translates the service's state into rows and back, one collection for each kind of record. A
 * collection can list the rows of changed records, put back or erase one record by its id, and
 * take the pending changes. Images and growing lists stay out of a row's document and travel as
 * its images and entries. Such rows hold functions that point into the state instead of copies, so
 * a row must be used before its record changes or goes. Separately, a whole JSON document can be
 * split into rows by JSON pointer and joined again.
 */
#include "tests/service/FakeStoredRecords.hpp"

#include "tests/service/FakeNuzlockeRuns.hpp"

#include <type_traits>
#include <utility>

namespace fakeservice::storedrecords {
namespace {

using State = FakeServiceState;
using Pair = std::pair<std::string, std::string>;

// None becomes null instead of a missing key, because the readers fetch these fields with `at`,
// which throws when a key is absent.
Json optionalJson(const std::optional<std::string>& text)
{
    return text ? Json(*text) : Json();
}

std::optional<std::string> optionalText(const Json& value)
{
    return value.is_null() ? std::nullopt : std::optional(value.get<std::string>());
}

std::string idOf(const std::string& key)
{
    return key;
}

// The pair is written as JSON text, so ("a", "b") becomes ["a","b"]. Quoting keeps two different
// pairs apart whatever characters their names hold, and `keyOf` can parse the id back.
std::string idOf(const Pair& key)
{
    return Json::array({ key.first, key.second }).dump();
}

// The inverse of `idOf`: a string key is its own id, and any other key type is read as a pair.
template <typename Key> Key keyOf(const std::string& id)
{
    if constexpr (std::is_same_v<Key, std::string>) {
        return id;
    } else {
        const Json pair = Json::parse(id);
        return Pair(pair.at(0).get<std::string>(), pair.at(1).get<std::string>());
    }
}

// The image `base64` holds, decoded when the store asks for it; `base64` lives as long as the state holds it.
std::function<QByteArray()> decoded(const Json& base64)
{
    // `get_ref` gives a reference to the string inside the JSON value, so only a pointer is
    // captured and building a row copies no image. It throws when the value is not a string.
    const std::string* text = &base64.get_ref<const std::string&>();
    return [text] { return QByteArray::fromBase64(QByteArray::fromStdString(*text)); };
}

Json encoded(const QByteArray& image)
{
    return image.toBase64().toStdString();
}

// Takes the ids of the records of the collection `access` reaches that changed since last asked.
template <typename Access> auto changedIDs(Access access)
{
    // `takeChanges` alters the collection's record of changes, so this needs a mutable state,
    // unlike the row listing, which reads `changes()` from a const one.
    return [access](State& state) {
        std::vector<std::string> ids;
        for (const auto& key : access(state).takeChanges())
            ids.push_back(idOf(key));
        return ids;
    };
}

// A collection of `FakeRecords`, each record written by `write` and read back by `read` (given the record's
// id too, when it takes it).
template <typename Access, typename Write, typename ReadBack>
Collection records(std::string kind, Access access, Write write, ReadBack read)
{
    // The three functions share `access`, a generic lambda that works on both the const state and
    // the mutable one.
    return Collection {
        std::move(kind),
        [access, write](const State& state) {
            const auto& held = access(state);
            std::map<std::string, std::optional<Row>> rows;
            for (const auto& key : held.changes()) {
                // A key that changed but is no longer held maps to none, which tells the reader of
                // the rows that the record was erased.
                const auto found = held.find(key);
                rows[idOf(key)] = found == held.end() ? std::nullopt : std::optional(write(found->second));
            }
            return rows;
        },
        [access, read](State& state, const std::string& id, const std::optional<Read>& kept) {
            auto& held = access(state);
            using Key = typename std::decay_t<decltype(held)>::key_type;
            // None erases the record, mirroring what the listing above reports for a record that
            // is gone.
            if (!kept)
                held.erase(keyOf<Key>(id));
            else if constexpr (std::is_invocable_v<ReadBack, const std::string&, const Read&>)
                held[keyOf<Key>(id)] = read(id, *kept);
            else
                held[keyOf<Key>(id)] = read(*kept);
        },
        changedIDs(access),
    };
}

// A collection of a `FakeRecordSet`, each record a row without a document of its own.
template <typename Access> Collection recordSet(std::string kind, Access access)
{
    // Membership is the whole record: a held pair gives a row with a null document, and an erased
    // pair gives none. Restoring therefore looks only at whether a row was kept, not at what is in
    // it.
    return Collection {
        std::move(kind),
        [access](const State& state) {
            const auto& held = access(state);
            std::map<std::string, std::optional<Row>> rows;
            for (const auto& key : held.changes())
                rows[idOf(key)] = held.contains(key) ? std::optional(Row { Json(), {} }) : std::nullopt;
            return rows;
        },
        [access](State& state, const std::string& id, const std::optional<Read>& kept) {
            if (kept)
                access(state).insert(keyOf<Pair>(id));
            else
                access(state).erase(keyOf<Pair>(id));
        },
        changedIDs(access),
    };
}

Row plain(const Json& document)
{
    return Row { document, {} };
}

Json plainRead(const Read& kept)
{
    return kept.document;
}

// A ledger save's images are its "images", by digest, and its entries its "receipts"; its document keeps
// each as an empty object or array.
Row ledgerSave(const Json& save)
{
    // The empty placeholders record that a key was there. A save with "images" but no image in it
    // comes back with an empty object, while a save without the key comes back without it.
    Row row { Json::object(), {} };
    for (const auto& [key, value] : save.items()) {
        if (key == "images")
            row.document[key] = Json::object();
        else if (key == "receipts")
            row.document[key] = Json::array();
        else
            row.document[key] = value;
    }
    if (const auto images = save.find("images"); images != save.end()) {
        for (const auto& [digest, image] : images->items())
            row.images[digest] = decoded(image);
    }
    if (const auto receipts = save.find("receipts"); receipts != save.end()) {
        // The address is that of the array inside the save, not of the local iterator, so `entry`
        // stays valid after this function returns, as long as the save is left alone.
        const Json* list = &*receipts;
        row.entries = list->size();
        row.entry = [list](std::size_t position) -> const Json& { return (*list)[position]; };
    }
    return row;
}

Json ledgerSaveRead(const Read& kept)
{
    // Undoes `ledgerSave`: the placeholders decide which keys are filled again, so images or
    // entries are ignored when the document lacks their key.
    Json save = kept.document;
    if (save.contains("images")) {
        for (const auto& [digest, image] : kept.images)
            save["images"][digest] = encoded(image);
    }
    if (save.contains("receipts"))
        save["receipts"] = Json(kept.entries);
    return save;
}

// A social exchange's images are the saves it hands each side, by their "sha256".
Row exchange(const Json& exchange)
{
    // All but "targets" is copied as it stands; the targets are taken apart below, because each
    // may hold an image.
    Row row { Json::object(), {} };
    for (const auto& [key, value] : exchange.items()) {
        if (key != "targets")
            row.document[key] = value;
    }
    if (!exchange.contains("targets"))
        return row;
    row.document["targets"] = Json::object();
    for (const auto& [owner, target] : exchange["targets"].items()) {
        Json& kept = row.document["targets"][owner] = Json::object();
        for (const auto& [key, value] : target.items()) {
            // The image is filed under the target's "sha256", which itself stays in the document
            // so that `exchangeRead` can find the image again. Two targets with the same digest
            // share one stored image and both get it back.
            if (key == "image")
                row.images[target.at("sha256").get<std::string>()] = decoded(value);
            else
                kept[key] = value;
        }
    }
    return row;
}

Json exchangeRead(const Read& kept)
{
    Json exchange = kept.document;
    if (!exchange.contains("targets"))
        return exchange;
    for (auto& [owner, target] : exchange["targets"].items()) {
        const auto image = kept.images.find(target.at("sha256").get<std::string>());
        // A target whose digest has no kept image is left without an "image" key, which is also
        // how a target that had none returns.
        if (image != kept.images.end())
            target["image"] = encoded(image->second);
    }
    return exchange;
}

Row account(const State::Account& account)
{
    return plain({ { "id", account.id }, { "login", account.login }, { "password", account.password },
        { "email", optionalJson(account.email) }, { "policies_accepted", account.policiesAccepted } });
}

State::Account accountRead(const Read& kept)
{
    const Json& row = kept.document;
    // The braces fill the struct by position, so this order must follow the order of its members;
    // the same holds for the other readers that return a braced list.
    return { row.at("id"), row.at("login"), row.at("password"), optionalText(row.at("email")),
        row.at("policies_accepted") };
}

Row session(const State::Session& session)
{
    return plain({ { "account", session.account }, { "expires_at", session.expiresAt } });
}

State::Session sessionRead(const Read& kept)
{
    return { kept.document.at("account"), kept.document.at("expires_at") };
}

Row device(const State::Device& device)
{
    return plain({ { "account", device.account }, { "player", device.player },
        { "expires_at", device.expiresAt }, { "username", device.username } });
}

State::Device deviceRead(const Read& kept)
{
    const Json& row = kept.document;
    return { row.at("account"), row.at("player"), row.at("expires_at"), row.at("username") };
}

Row character(const State::Character& character)
{
    // `travel` is stored as an array of two or as null, so a character without one can be told
    // apart on reading.
    return plain({ { "id", character.id }, { "owner", character.owner }, { "username", character.username },
        { "region", character.region }, { "nuzlocke", character.nuzlocke },
        { "moved_to", optionalJson(character.movedTo) }, { "reset", character.reset },
        { "travel",
            character.travel ? Json::array({ character.travel->first, character.travel->second }) : Json() },
        { "run_ended", character.runEnded }, { "recovery_pending", character.recoveryPending } });
}

State::Character characterRead(const Read& kept)
{
    const Json& row = kept.document;
    // The braces set the first seven members; `travel` and the two flags after it are assigned by
    // name below.
    State::Character character { row.at("id"), row.at("owner"), row.at("username"), row.at("region"),
        row.at("nuzlocke"), optionalText(row.at("moved_to")), row.at("reset") };
    if (const Json& travel = row.at("travel"); !travel.is_null())
        character.travel = Pair(travel.at(0), travel.at(1));
    character.runEnded = row.at("run_ended");
    character.recoveryPending = row.at("recovery_pending");
    return character;
}

Row conversation(const std::vector<State::Message>& messages)
{
    // The document is the array itself, in the order of the messages, so reading it front to back
    // restores that order. An empty conversation is an empty array, not a missing record.
    Json list = Json::array();
    for (const auto& message : messages)
        list.push_back({ { "id", message.id }, { "player", message.player }, { "text", message.text },
            { "sent_at", message.sentAt }, { "nonce", optionalJson(message.nonce) } });
    return plain(list);
}

std::vector<State::Message> conversationRead(const Read& kept)
{
    std::vector<State::Message> messages;
    for (const Json& message : kept.document)
        messages.push_back({ message.at("id"), message.at("player"), message.at("text"),
            message.at("sent_at"), optionalText(message.at("nonce")) });
    return messages;
}

// A cartridge's entries are its revisions' receipts. Only its newest revision holds an image (an append lets
// go of the one before), kept by that receipt's digest.
Row cartridge(const FakeCartridge& cartridge)
{
    const auto& revisions = cartridge.revisions;
    // The flag tells `cartridgeRead` whether to expect an image; with no revisions, or an empty
    // image in the newest one, it is false and no image is listed.
    const bool imaged = !revisions.empty() && !revisions.back().image.isEmpty();
    Row row { { { "account", cartridge.account }, { "campaign", cartridge.campaign },
                  { "lineage", cartridge.lineage }, { "image", imaged },
                  { "session", optionalJson(cartridge.session) },
                  { "ended_session", optionalJson(cartridge.endedSession) } },
        {} };
    if (imaged) {
        // The pointer leads into the state; the function copies the byte array only when called,
        // and Qt shares its data until one side changes.
        const QByteArray* image = &revisions.back().image;
        row.images[revisions.back().receipt.at("digest").get<std::string>()] = [image] { return *image; };
    }
    row.entries = revisions.size();
    row.entry = [&revisions](std::size_t position) -> const Json& { return revisions[position].receipt; };
    return row;
}

FakeCartridge cartridgeRead(const Read& kept)
{
    const Json& row = kept.document;
    FakeCartridge cartridge { row.at("account"), row.at("campaign"), row.at("lineage"), {},
        optionalText(row.at("session")), optionalText(row.at("ended_session")) };
    // The revisions are first rebuilt without images, then the last one gets its own. Of three
    // receipts, positions 0 and 1 stay without an image and position 2 receives it.
    for (const Json& receipt : kept.entries)
        cartridge.revisions.push_back({ receipt, {} });
    if (row.at("image").get<bool>()) {
        // `at` throws if the flag is set but there are no revisions, and the lookup below throws
        // if the image is not among the kept ones, so an inconsistent row does not load quietly.
        auto& head = cartridge.revisions.at(cartridge.revisions.size() - 1);
        head.image = kept.images.at(head.receipt.at("digest").get<std::string>());
    }
    return cartridge;
}

Row custodyOperation(const FakeCustodyOperation& operation)
{
    return plain({ { "cartridge", operation.cartridge }, { "content", operation.contentDigest },
        { "receipt", operation.receipt } });
}

FakeCustodyOperation custodyOperationRead(const Read& kept)
{
    return { kept.document.at("cartridge"), kept.document.at("content"), kept.document.at("receipt") };
}

Row custodyAbort(const FakeCustodyAbort& abort)
{
    return plain(abort.toJson());
}

FakeCustodyAbort custodyAbortRead(const Read& kept)
{
    return FakeCustodyAbort::fromJson(kept.document);
}

// A rule run's entries are the requests it applied; it keeps nothing else of its own.
Row nuzlockeRun(const FakeNuzlockeRun& run)
{
    // The document is an empty object, so the row carries no player; `nuzlockeRunRead` gets that
    // from the record's id, which is why `records` also accepts readers taking two arguments.
    Row row { Json::object(), {} };
    row.entries = run.requests.size();
    row.entry
        = [&requests = run.requests](std::size_t position) -> const Json& { return requests[position]; };
    return row;
}

FakeNuzlockeRun nuzlockeRunRead(const std::string& player, const Read& kept)
{
    // The run is rebuilt from its player and its requests in their kept order, since the row holds
    // no results of them.
    return FakeNuzlockeRuns::replayed(player, kept.entries);
}

// The JSON pointer token of an object's key.
std::string token(const std::string& key)
{
    // A single pass over the characters keeps an escape from being escaped again: "a/b~c" becomes
    // "a~1b~0c". Without this, a slash in a key would read as one more level.
    std::string escaped;
    for (const char c : key) {
        if (c == '~')
            escaped += "~0";
        else if (c == '/')
            escaped += "~1";
        else
            escaped += c;
    }
    return escaped;
}

void split(const Json& value, const std::string& pointer, int depth, std::map<std::string, Json>& rows)
{
    // A value at depth 0 is kept whole, however deep it goes, and a scalar ends the descent early.
    // With depth 2, {"a":{"b":{"c":1}}} gives "" and "/a" as empty objects and "/a/b" as {"c":1}.
    if (depth == 0 || !value.is_structured()) {
        rows[pointer] = value;
        return;
    }
    // The empty container gets a row of its own, so an empty object or array survives the round
    // trip. It also fixes the type: without it, a key such as "0" would make a null parent into an
    // array when joined.
    rows[pointer] = value.is_object() ? Json::object() : Json::array();
    if (value.is_object()) {
        for (const auto& [key, member] : value.items())
            split(member, pointer + "/" + token(key), depth - 1, rows);
    } else {
        for (std::size_t index = 0; index < value.size(); ++index)
            split(value[index], pointer + "/" + std::to_string(index), depth - 1, rows);
    }
}

} // namespace

// The list is built on the first call and shared afterwards. In each entry the writer and the
// reader must agree on the document's keys, as one's output is the other's input.
const std::vector<Collection>& collections()
{
    // The kinds of the ledger's records are those the store kept them under before every record was a row.
    static const std::vector<Collection> all {
        records(
            "account", [](auto& state) -> auto& { return state.accounts; }, account, accountRead),
        records(
            "session", [](auto& state) -> auto& { return state.sessions; }, session, sessionRead),
        records(
            "device", [](auto& state) -> auto& { return state.devices; }, device, deviceRead),
        records(
            "character", [](auto& state) -> auto& { return state.characters; }, character, characterRead),
        records(
            "reserved-username", [](auto& state) -> auto& { return state.reservedUsernames; },
            [](const std::string& account) {
                return plain({ { "account", account } });
            },
            [](const Read& kept) { return kept.document.at("account").get<std::string>(); }),
        recordSet(
            "friend-request", [](auto& state) -> auto& { return state.friendRequests; }),
        recordSet(
            "friendship", [](auto& state) -> auto& { return state.friendships; }),
        records(
            "conversation", [](auto& state) -> auto& { return state.messages; }, conversation,
            conversationRead),
        records(
            "save", [](auto& state) -> auto& { return state.ledger.saves; }, ledgerSave, ledgerSaveRead),
        records(
            "preparation", [](auto& state) -> auto& { return state.ledger.preparations; }, plain, plainRead),
        records(
            "request", [](auto& state) -> auto& { return state.ledger.requests; }, plain, plainRead),
        records(
            "trade", [](auto& state) -> auto& { return state.ledger.trades; }, plain, plainRead),
        records(
            "operation", [](auto& state) -> auto& { return state.ledger.operations; }, plain, plainRead),
        records(
            "exchange", [](auto& state) -> auto& { return state.ledger.exchanges; }, exchange, exchangeRead),
        records(
            "direct-trade", [](auto& state) -> auto& { return state.ledger.directTrades; }, plain, plainRead),
        records(
            "cartridge", [](auto& state) -> auto& { return state.custody.cartridges; }, cartridge,
            cartridgeRead),
        records(
            "save-operation", [](auto& state) -> auto& { return state.custody.operations; }, custodyOperation,
            custodyOperationRead),
        records(
            "save-abort", [](auto& state) -> auto& { return state.custody.aborts; }, custodyAbort,
            custodyAbortRead),
        records(
            "nuzlocke-run", [](auto& state) -> auto& { return state.nuzlockeRuns; }, nuzlockeRun,
            nuzlockeRunRead),
    };
    return all;
}

void forgetChanges(FakeServiceState& state)
{
    // The taken ids are dropped, so the next listing of changed rows begins from this point.
    for (const Collection& collection : collections())
        collection.takeChanges(state);
}

std::map<std::string, Json> documentRows(const Json& document)
{
    // The root is written under the empty pointer, so even a scalar or empty document gives one
    // row.
    std::map<std::string, Json> rows;
    split(document, "", documentDepth, rows);
    return rows;
}

Json documentOf(const std::map<std::string, Json>& rows)
{
    // A parent's pointer sorts before its children's, so each object or array is there before its members.
    Json document;
    // Pointers sort as text, so "/10" comes before "/2". Writing element 10 first pads the array
    // with nulls, and the rows for 2 to 9 then overwrite them. An array with elements missing from
    // `rows` would keep those nulls.
    for (const auto& [pointer, value] : rows)
        document[Json::json_pointer(pointer)] = value;
    return document;
}

} // namespace fakeservice::storedrecords
