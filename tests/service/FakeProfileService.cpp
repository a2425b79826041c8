/*
 * Answers the HTTPS requests of a whole service in one process: accounts, characters, friends,
 * messages and the community page are handled here, other roads by member fakes that share its
 * sessions, credentials and saves. handle calls kept, which calls answer to choose a road by path
 * and then persist, and the reply is sent after that, so a client does not hear of a success the
 * store failed to keep. Changes live in state_ and in the documents listed by parts(). A part must
 * be marked with touch in the request that changes it, or neither saving nor undo will cover it.
 */
#include "tests/service/FakeProfileService.hpp"

#include "Platform/Digest.hpp"
#include "Platform/JsonInteger.hpp"
#include "PrylNetwork/ProfileWire.hpp"
#include "PrylServices/ServiceAccountCapabilities.hpp"
#include "PrylServices/ServiceFriendsSnapshot.hpp"
#include "PrylServices/ServiceGameProfile.hpp"
#include "PrylServices/ServiceGameRegion.hpp"
#include "PrylServices/UnicodeText.hpp"
#include "tests/service/FakePassword.hpp"

#include "Platform/JsonReading.hpp"
#include "tests/service/FakeBattleRankings.hpp"
#include "tests/service/FakeNuzlockeLeaderboard.hpp"
#include "tests/service/FakeRandom.hpp"
#include "tests/service/FakeSharedDex.hpp"
#include "tests/service/FakeStoredRecords.hpp"
#include "tests/service/FakeWorldActivity.hpp"

#include <QHttpServerRequest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace fakeservice {

namespace {

using Json = nlohmann::json;

// Clients read both versions from the capabilities answer and must send the same texts back with
// "accept_policies"; any other text is refused as changed.
constexpr const char* termsVersion = "terms-1";
constexpr const char* privacyVersion = "privacy-1";
// The highest play time, in seconds, that a run card shows. A longer one is left off the card and
// not cut down to this value.
constexpr std::int64_t runCardPlaytimeBound = 10'799'997;

// A refusal on its way to the wire: the status and the error body.
// The store's document of the device endpoints' state.
const QString deviceServicesDocument = QStringLiteral("device-services");
// These names are the keys the store files the parts under. With a changed key an existing store
// would have no document for the part, which would then start from its initial state.
const QString regionFerryDocument = QStringLiteral("region-ferry");
const QString ferryDocument = QStringLiteral("ferry");
const QString adminDocument = QStringLiteral("admin");
const QString battleDocument = QStringLiteral("battle");

// Not derived from std::exception, so the handler in kept does not catch it. The try block around
// dispatch turns it into a reply; thrown from a setter that a test calls directly, it reaches the
// test.
struct Refused {
    int status;
    Json body;
};

// A refusal undoes nothing: kept goes on to persist after it. Handlers therefore make their checks
// before their first change to the state.
[[noreturn]] void refuse(int status, const std::string& code)
{
    throw Refused { status, Json { { "error", code } } };
}

std::string lower(std::string text)
{
    // The parameter is unsigned because std::tolower is undefined for negative values, which bytes
    // of UTF-8 text beyond ASCII are where char is signed.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Names are compared without regard to case and the first match counts. An absent header gives no
// value, which is unequal to any text, so callers can compare the result directly without testing
// for presence.
std::optional<std::string> header(const QHttpServerRequest& request, const char* name)
{
    for (const auto& [key, value] : request.headers()) {
        if (key.toLower() == QByteArray(name).toLower())
            return value.toStdString();
    }
    return std::nullopt;
}

// At least 12 characters, at most 1,024 bytes of UTF-8.
bool validPassword(const std::string& password)
{
    // The lower bound counts characters and the upper one bytes: twelve characters of four bytes
    // each pass with 48 bytes, while eleven fail whatever their size.
    auto scalars = prylservices::unicodetext::scalars(password);
    return scalars && scalars->size() >= 12 && password.size() <= 1024;
}

// Gives one key for a pair whichever side asks: ("b", "a") and ("a", "b") both become ("a", "b").
// Friendships and message threads are filed under it. Friend requests are not, since their
// direction matters.
std::pair<std::string, std::string> ordered(const std::string& left, const std::string& right)
{
    return left < right ? std::pair(left, right) : std::pair(right, left);
}

} // namespace

// Without a store everything stays in memory, and passwords are hashed with the smaller work
// factor.
FakeProfileService::FakeProfileService()
    : FakeProfileService(nullptr, networktest::TestCertificate::generate())
{
}

FakeProfileService::FakeProfileService(
    std::unique_ptr<FakeServiceStore> store, networktest::TestCertificate certificate)
    : certificate_(std::move(certificate))
    , store_(std::move(store))
{
    auto handler = [this](const QHttpServerRequest& request, QTcpSocket& socket) { handle(request, socket); };
    // The presence rooms answer upgrades on this port, as the service's relay does.
    auto divert = [this](QTcpSocket& socket, const QByteArray& head) {
        // The space after the path is part of the match, so a longer path that merely begins the
        // same way goes on to the ordinary handler. Returning true tells the server that the
        // socket has been taken over.
        if (!head.startsWith("GET " + QByteArray(pathPrefix) + "/v2/presence "))
            return false;
        presence_.admit(&socket);
        return true;
    };
    // A device credential opens the presence rooms as the character it was given to.
    presence_.acceptTokens([this](const std::string& token) -> std::optional<FakePresenceService::Player> {
        // Looked up at the time of each handshake, so a credential that was erased or has lapsed
        // since it was given opens no room.
        const auto device = state_.devices.find(token);
        if (device == state_.devices.end() || device->second.expiresAt <= now())
            return std::nullopt;
        return FakePresenceService::Player { device->second.player, device->second.username };
    });
    // The rooms show each player's balance as its newest save of the room's game holds it.
    presence_.knowMoney(
        [this](const std::string& player, const std::string& rom) -> std::optional<std::int64_t> {
            const auto image = devices_.saves.headImage(player, rom);
            const auto statistics = image ? FakeSaveStatistics::read(rom, *image, 0) : std::nullopt;
            return statistics ? statistics->shownMoney() : std::nullopt;
        });
    ferry_.onSourceImage([this](const std::string& player, const std::string& rom) {
        return devices_.saves.headImage(player, rom);
    });
    ferry_.onSaveHead([this](const std::string& player, const std::string& rom) {
        return devices_.saves.headReceipt(player, rom);
    });
    // An arrival's save is the traveller's save of the destination's cartridge from then on.
    ferry_.onArrival([this](const Json& receipt, const QByteArray& image) {
        devices_.saves.installArrival(receipt, image);
    });
    regionFerry_.onSaveImage([this](const std::string& player, const std::string& rom) {
        return devices_.saves.headImage(player, rom);
    });
    regionFerry_.onSaveHead([this](const std::string& player, const std::string& rom) {
        return devices_.saves.headReceipt(player, rom);
    });
    regionFerry_.onArrival([this](const Json& receipt, const QByteArray& image) {
        devices_.saves.installArrival(receipt, image);
    });
    // Operators' announcements reach every player in the rooms, once the service has kept them: one the
    // store refused is undone, and no player may have seen it.
    admin_.onAnnouncement([this](const std::string& operation, const std::string& text,
                              std::optional<std::int64_t> shutdownAt) {
        // The texts are captured by value because the call runs later, in persist, when the
        // arguments are gone.
        onceStored_.push_back(
            [this, operation, text, shutdownAt] { presence_.announce(operation, text, shutdownAt); });
    });
    // Taking the port of the last run again keeps the origin that clients have saved valid across
    // a restart. Port 0, for a first start or a fake without a store, lets the system choose.
    auto kept = store_ ? store_->port() : std::nullopt;
    try {
        server_ = std::make_unique<networktest::TestHttpsServer>(
            certificate_.serverConfiguration(), handler, kept.value_or(0), divert);
    } catch (const std::runtime_error&) {
        // With no kept port there is nothing else to try and the failure goes to the caller. With
        // one, the port is probably in use, and any free port is taken in its place.
        if (!kept)
            throw;
        server_ = std::make_unique<networktest::TestHttpsServer>(
            certificate_.serverConfiguration(), handler, 0, divert);
    }
    // Must come before anything is restored: undo falls back to these states for a part that the
    // store has no document of.
    for (const auto& part : parts())
        initialParts_[part.document] = part.state();
    if (store_) {
        state_ = store_->load();
        // What was just loaded is already in the store and must not count as a change to write
        // back.
        storedrecords::forgetChanges(state_);
        // The images are tied to the ledger they were built from, so they are rebuilt whenever
        // state_ is replaced, here and in undo.
        keptImages_ = FakeKeptImages(state_.ledger);
        // What an earlier build kept and no request can ask for any more is given back at start.
        keptImages_.letGoOfEvery(state_.ledger);
        // These removals come before the persist below, which writes them to the store along with
        // the rest.
        devices_.saves.letGoOfSettledOperations();
        ledger_.letGoOfSettledOperations();
        letGoOfLapsedCredentials();
        for (const auto& part : parts()) {
            const auto document = store_->document(part.document);
            try {
                if (document)
                    part.restore(*document);
            } catch (const std::exception& failure) {
                // A document that cannot be read stops the start. Going on with the part's initial
                // state would let the touch below overwrite the stored one.
                throw store_->damaged(
                    QStringLiteral("the document \"%1\" (table records)").arg(part.document),
                    QStringLiteral("cannot be read (%1)").arg(failure.what()));
            }
            // A part the store holds no document of, or one of an earlier layout, is stored as it is now.
            touch(part.document);
        }
        persist();
        // Runs after persist, so that the space of the records removed above can be given back
        // too. The port is stored last and may be a new one, if the kept one was not free.
        store_->giveBackSpace();
        store_->setPort(server_->port());
    }
}

// The one list that start, persist and undo all work from. A further part needs an entry here,
// with a function that writes its state and one that reads it back, and a touch wherever it may
// change.
std::vector<FakeProfileService::Part> FakeProfileService::parts()
{
    return {
        { deviceServicesDocument, [this] { return devices_.state(); },
            [this](const Json& state) { devices_.restore(state); } },
        { regionFerryDocument, [this] { return regionFerry_.state(); },
            [this](const Json& state) { regionFerry_.restore(state); } },
        { ferryDocument, [this] { return ferry_.state(); },
            [this](const Json& state) { ferry_.restore(state); } },
        { adminDocument, [this] { return admin_.state(); },
            [this](const Json& state) { admin_.restore(state); } },
        { battleDocument, [this] { return battle_.state(); },
            [this](const Json& state) { battle_.restore(state); } },
    };
}

FakeRegionFerry& FakeProfileService::regionFerry()
{
    // The caller gets a mutable reference, so the part counts as changed even if it is merely
    // read. The mark lasts until the next persist: a caller that keeps the reference beyond it and
    // changes the part then has to come through here again. The accessors below work the same way.
    touch(regionFerryDocument);
    return regionFerry_;
}

FakeFerry& FakeProfileService::ferry()
{
    touch(ferryDocument);
    return ferry_;
}

FakeAdminService& FakeProfileService::admin()
{
    touch(adminDocument);
    return admin_;
}

FakeBattleService& FakeProfileService::battle()
{
    touch(battleDocument);
    return battle_;
}

FakeDeviceServices& FakeProfileService::devices()
{
    touch(deviceServicesDocument);
    return devices_;
}

// The store writes the records that changed and the parts that may have: a request costs what it changes,
// not all the service holds.
void FakeProfileService::persist()
{
    keptImages_.letGo(state_.ledger);
    if (store_) {
        FakeServiceStore::Documents touched;
        for (const auto& part : parts()) {
            // Writing out a part's state can be costly, so it is done just for the marked ones.
            if (touched_.contains(part.document))
                touched[part.document] = part.state();
        }
        try {
            store_->save(state_, touched);
        } catch (const std::runtime_error&) {
            // Memory goes back to what the store holds before the failure is passed on. Otherwise
            // later requests would build on a change that a restart loses.
            undo();
            throw;
        }
    } else {
        storedrecords::forgetChanges(state_);
    }
    touched_.clear();
    // The list is taken out of the member before its calls run, so one that queues another call
    // does not alter the list being walked.
    for (const auto& tell : std::exchange(onceStored_, {}))
        tell();
}

void FakeProfileService::undo()
{
    // Announcements queued by the failed request are dropped first, with or without a store.
    onceStored_.clear();
    // Without a store there is no earlier state to return to: what a failing request had already
    // changed in memory stays.
    if (!store_)
        return;
    // state_ has to be reverted before the images are rebuilt from its ledger. Parts that the
    // request did not mark are left as they are.
    store_->revert(state_);
    keptImages_ = FakeKeptImages(state_.ledger);
    for (const auto& part : parts()) {
        if (touched_.contains(part.document))
            part.restore(store_->document(part.document).value_or(initialParts_.at(part.document)));
    }
    touched_.clear();
}

prylservices::ServiceProfile FakeProfileService::serverProfile(const std::string& playerID) const
{
    // Uses the port the server really listens on, which may differ from the kept one, and pins
    // this certificate's key, so the client accepts it without a public authority.
    auto origin = "https://127.0.0.1:" + std::to_string(server_->port());
    return prylservices::ServiceProfile::make("Local service", origin, playerID,
        prylservices::ServiceProfile::Trust::pinnedSPKI, { platform::hexLowercase(certificate_.pin()) },
        "af_heart", std::string(pathPrefix));
}

void FakeProfileService::moveCharacter(const std::string& profile, const std::string& region)
{
    // From now on the owner's requests for this character are refused with "profile_moved" and the
    // new region, and "profiles" leaves it out.
    characterByID(profile).movedTo = region;
    persist();
}

void FakeProfileService::setOnline(const std::string& profile, bool online)
{
    // This set is not part of state_, so it needs no persist and is empty after a restart. Setting
    // false does not hide a player who is in a presence room, because isOnline accepts either
    // source.
    if (online)
        online_.insert(profile);
    else
        online_.erase(profile);
}

void FakeProfileService::revokeSessions()
{
    // Ends the sign-ins only. Join credentials are kept in state_.devices and go on working.
    state_.sessions.clear();
    persist();
}

void FakeProfileService::endJoinCredentials()
{
    const auto ended = now();
    for (const auto& [token, device] : state_.devices) {
        // An expiry equal to the present second counts as lapsed in the checks of this file, so
        // this ends a credential at once. Those already over keep their time and are not written
        // again.
        if (device.expiresAt > ended)
            state_.devices.at(token).expiresAt = ended;
    }
    persist();
}

std::string FakeProfileService::addLegacyCharacter(
    const std::string& token, const std::string& username, std::vector<std::string> regions)
{
    // Kept outside state_, so an unclaimed legacy character has to be added again after a restart.
    // The id returned is built the same way in claimLegacy, which lets a test know it before the
    // claim.
    legacy_[token] = LegacyCharacter { username, std::move(regions), std::nullopt };
    return "legacy-" + username;
}

std::string FakeProfileService::authoriseDevice(const std::string& profile)
{
    const Character& character = characterByID(profile);
    const std::string token = randomHex(24);
    // With the largest possible expiry the credential does not lapse by itself. endJoinCredentials
    // or the character's deletion still ends it.
    state_.devices[token] = FakeServiceState::Device { character.owner, character.id,
        std::numeric_limits<std::int64_t>::max(), character.username };
    persist();
    return token;
}

std::string FakeProfileService::addCharacter(const std::string& account, const std::string& username)
{
    // A shortcut past the checks of "create_profile": neither the accepted policies, the name nor
    // the number of characters is looked at.
    const Character character { randomHex(16), account, username, "kanto", false, std::nullopt };
    created(character);
    persist();
    return character.id;
}

void FakeProfileService::setTravelling(
    const std::string& profile, const std::string& transfer, const std::string& destination)
{
    // A journey set here goes before one the ferry knows of when the profile is written.
    characterByID(profile).travel = std::pair(transfer, destination);
    persist();
}

void FakeProfileService::endRun(const std::string& profile, bool recoveryPending)
{
    auto& character = characterByID(profile);
    // After endRun(p, true) an ordinary join is refused with "run_ended" while a recovery join
    // opens. Once settleRecovery has cleared the second flag the recovery join is refused too,
    // unless the nuzlocke rules still hold one pending.
    character.runEnded = true;
    character.recoveryPending = recoveryPending;
    persist();
}

void FakeProfileService::settleRecovery(const std::string& profile)
{
    characterByID(profile).recoveryPending = false;
    persist();
}

void FakeProfileService::resetCharacter(const std::string& profile)
{
    // The character stays in the "profiles" list, but requests that name it as the caller's own
    // are refused with "profile_reset".
    characterByID(profile).reset = true;
    persist();
}

void FakeProfileService::grantOperatorLogin(const std::string& login)
{
    admin().grantOperatorLogin(login);
    persist();
}

Json FakeProfileService::claimLegacy(const Json& body, const Account& caller)
{
    auto found = legacy_.find(text(body, "legacy_token"));
    if (found == legacy_.end())
        refuse(403, "legacy_unavailable");
    auto& legacy = found->second;
    auto region = text(body, "region");
    if (std::find(legacy.regions.begin(), legacy.regions.end(), region) == legacy.regions.end())
        refuse(409, "legacy_region_unavailable");
    auto id = "legacy-" + legacy.username;
    // Claiming is repeatable for the account that did it first: a second call skips the creation
    // and answers with the same character. Another account gets a conflict.
    if (legacy.claimedAs && *legacy.claimedAs != caller.id)
        refuse(409, "profile_already_claimed");
    if (!legacy.claimedAs) {
        legacy.claimedAs = caller.id;
        created(Character { id, caller.id, legacy.username, region, false, std::nullopt });
    }
    return Json { { "profile", profileJson(state_.characters.at(id)) } };
}

void FakeProfileService::created(const Character& character)
{
    state_.characters[character.id] = character;
    // When a visited region is set, a new character also receives its save image, unless that
    // region is its own. The saves of its home region are left alone.
    if (visited_ && visited_->first.rawValue() != character.region)
        devices_.saves.installVisit(
            character.owner, character.id, visited_->first.romSHA1(), visited_->second);
}

void FakeProfileService::forget(const Character& character)
{
    // A copy, because character may refer to the very entry that the last line erases. For the
    // same reason its name and owner are read before that line.
    const std::string id = character.id;
    erase_if(state_.devices, [&](const auto& entry) { return entry.second.player == id; });
    // The credentials are erased first. A client that reconnects after being dismissed then finds
    // its token refused.
    presence_.dismiss(id);
    // The custody keys a character's cartridges and names them in its operations as "<player>/<rom>".
    const auto its = [&](const std::string& cartridge) { return cartridge.starts_with(id + "/"); };
    // The slash in the prefix matters: without it the id "ab" would also match the cartridges of a
    // player "abc".
    auto& custody = state_.custody;
    erase_if(custody.cartridges, [&](const auto& entry) { return its(entry.first); });
    std::set<std::string> operations;
    for (const auto& [operation, done] : custody.operations)
        if (its(done.cartridge))
            operations.insert(operation);
    erase_if(custody.operations, [&](const auto& entry) { return operations.contains(entry.first); });
    erase_if(custody.aborts, [&](const auto& entry) {
        const auto cartridge = FakeAbortIndex::cartridgeOf(entry.second);
        return cartridge && its(*cartridge);
    });
    state_.ledger.saves.erase(id);
    erase_if(state_.ledger.operations, [&](const auto& entry) { return entry.second.at("player") == id; });
    // The name stays reserved in lower case for the owner, who may use it again, while
    // "create_profile" refuses it to other accounts.
    state_.reservedUsernames[lower(character.username)] = character.owner;
    state_.characters.erase(id);
}

void FakeProfileService::admitForTrades(const std::string& player)
{
    // An unknown player, or one whose region has no known raw value, is passed over without an
    // error; the trade service then answers the request from what it holds.
    const auto character = state_.characters.find(player);
    const auto region = character == state_.characters.end()
        ? std::nullopt
        : prylservices::ServiceGameRegion::fromRawValue(character->second.region);
    if (region)
        devices_.saves.admitForTrades(player, region->romSHA1());
}

std::int64_t FakeProfileService::now()
{
    // Wall-clock seconds and not a steady clock, since the expiries compared with it are stored
    // and must still make sense after a restart.
    return std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Reads a required text field: one that is absent or of another type refuses the request with 400.
// An empty text passes, so callers that mind it have to check.
std::string FakeProfileService::text(const Json& body, const char* key)
{
    auto found = body.find(key);
    if (found == body.end() || !found->is_string())
        refuse(400, "bad_request");
    return found->get<std::string>();
}

void FakeProfileService::handle(const QHttpServerRequest& request, QTcpSocket& socket)
{
    const auto reply = kept(request);
    // By now the request has been carried out and saved. Aborting here shows the client a lost
    // reply to a change that did happen.
    if (reply.dropped)
        return socket.abort();
    if (reply.held) {
        // The hold is cleared before the test is told, so its callback may set up the next one.
        // The connection stays open without an answer.
        if (const auto held = std::exchange(heldReply_, std::nullopt); held && held->told)
            held->told();
        return;
    }
    // The reply is captured by value because a delayed send runs after this function has returned.
    // The timer has the socket as its context object, so it does not fire once the socket is
    // deleted.
    auto send = [reply](QTcpSocket& to) {
        networktest::TestHttpsServer::reply(
            to, reply.status, reply.headers, QByteArray::fromStdString(reply.body));
    };
    // A held reply is dropped with its connection.
    if (reply.delay.count() > 0)
        QTimer::singleShot(reply.delay, &socket, [send, &socket] { send(socket); });
    else
        send(socket);
}

FakeReply FakeProfileService::kept(const QHttpServerRequest& request)
{
    FakeReply reply;
    try {
        reply = answer(request);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "The request to %s could not be answered: %s\n",
            qPrintable(request.url().path()), failure.what());
        // The handler may have thrown halfway through its changes, so they are taken back before
        // the 500 is sent.
        undo();
        return FakeReply::json(500, R"({"error":"internal_error"})");
    }
    // persist undoes a failed save itself before it throws, so the handlers here only choose the
    // answer. Refused requests pass through here as well, as do replies that will be dropped or
    // held.
    try {
        persist();
    } catch (const FakeServiceStore::Unreadable& failure) {
        // A body whose values nest too deep to be kept is refused as any body the service cannot take.
        std::fprintf(stderr, "%s\n", failure.what());
        return FakeReply::json(400, R"({"error":"bad_request"})");
    } catch (const std::runtime_error& failure) {
        // The store could not keep the change: the client must not take it as done.
        std::fprintf(stderr, "%s\n", failure.what());
        return FakeReply::json(503, R"({"error":"unavailable"})");
    }
    return reply;
}

FakeReply FakeProfileService::answer(const QHttpServerRequest& request)
{
    if (request.method() == QHttpServerRequest::Method::Get
        && request.url().path() == QStringLiteral("/downloads/ios-latest.json"))
        return releaseManifest_ ? FakeReply::json(200, *releaseManifest_) : FakeReply { 404, {}, {} };
    // Roads with a path of their own are matched in full first. What is left under the prefix is
    // offered to the device services, and a route they do not know falls through to the JSON road
    // of accounts, rankings and leaderboard.
    const std::string path = request.url().path().toStdString();
    if (path == std::string(pathPrefix) + "/v3/trade")
        return holding(HeldRoad::tradeLedger, request, answerLedger(request, ledger_));
    if (path == std::string(pathPrefix) + "/v1/social-exchange")
        return holding(HeldRoad::socialExchange, request, answerLedger(request, socialExchange_));
    if (path == std::string(pathPrefix) + "/v2/trade")
        return answerLedger(request, directTrade_);
    if (path == std::string(pathPrefix) + "/v2/region-ferry")
        return answerLoginSessionRoad(
            request, [&](const std::string& body, const std::optional<std::string>& bearer) {
                // Marked before the ferry runs and whatever the request turns out to do: should it
                // throw midway, undo restores marked parts and no others.
                touch(regionFerryDocument);
                return regionFerry_.handle(body, bearer);
            });
    if (path == std::string(pathPrefix) + "/v2/ferry")
        return answerLoginSessionRoad(
            request, [&](const std::string& body, const std::optional<std::string>& bearer) {
                touch(ferryDocument);
                // An absent, unknown or lapsed token arrives as a null session, and the ferry
                // decides how to refuse it.
                return ferry_.handle(body, liveSession(bearer));
            });
    if (path == std::string(pathPrefix) + "/v2/regional-manifest")
        return regionalManifest_.handle(request);
    if (path == std::string(pathPrefix) + "/v3/admin")
        return answerLoginSessionRoad(
            request, [&](const std::string& body, const std::optional<std::string>& bearer) {
                touch(adminDocument);
                const auto answer = admin_.handle(body, liveSession(bearer));
                const auto request = platform::parseJson(body);
                // The drop works once, and on a success only: a refused request leaves it armed
                // for the next try of the same action. The answer is put in the region ferry's
                // type because answerLoginSessionRoad reads a dropped flag from it.
                const bool dropped = droppedAction_ && answer.status == 200 && request.is_object()
                    && request.value("action", Json()) == *droppedAction_;
                if (dropped)
                    droppedAction_.reset();
                return FakeRegionFerry::Answer { answer.status, answer.body, dropped };
            });
    if (path == std::string(pathPrefix) + "/v3/battle")
        return answerLoginSessionRoad(
            request, [&](const std::string& body, const std::optional<std::string>& bearer) {
                touch(battleDocument);
                const auto answer = battle_.handle(body, liveSession(bearer));
                return FakeRegionFerry::Answer { answer.status, answer.body, false };
            });
    if (path.starts_with(pathPrefix)) {
        const std::string route = path.substr(std::strlen(pathPrefix));
        // Parsing with exceptions turned off gives a discarded value for a broken body. That is no
        // object, so it matches no drop and the route itself can refuse it.
        const auto body = Json::parse(request.body().toStdString(), nullptr, false);
        const auto names = [&](std::optional<std::string>& dropped) {
            const bool named = dropped && body.is_object() && body.value("action", Json()) == *dropped;
            if (named)
                dropped.reset();
            return named;
        };
        // The route is tested first, so a request on another route cannot use up the drop. This
        // one acts before the request is handled and nothing gets saved, whereas droppedAction_
        // loses the reply to a request that was carried out.
        if (route == "/v2/save" && names(droppedRequest_))
            return FakeReply { .dropped = true };
        if (auto reply = devices_.handle(route, request)) {
            // The save custody's campaigns and the nuzlocke rule runs are records of the state, the run cards
            // change only as a test records them, and the speech relay keeps nothing: only the shiny
            // service's hunts are kept in the part's document.
            if (route == "/v3/shiny")
                touch(deviceServicesDocument);
            reply->dropped = reply->dropped || (reply->status == 200 && names(droppedAction_));
            return *reply;
        }
    }
    try {
        if (request.method() != QHttpServerRequest::Method::Post)
            refuse(405, "method_not_allowed");
        // Header values must match exactly: "application/json; charset=utf-8" is refused, as is a
        // request without the header.
        if (header(request, "Content-Type") != "application/json"
            || header(request, "Accept") != "application/json"
            || header(request, "Accept-Encoding") != "identity"
            || header(request, "X-Quor-Regions") != "replacement-v1")
            refuse(400, "bad_request");
        auto body = platform::parseJson(request.body().toStdString());
        if (!body.is_object())
            refuse(400, "bad_request");
        std::optional<std::string> bearer;
        if (auto authorization = header(request, "Authorization");
            authorization && authorization->starts_with("Bearer "))
            bearer = authorization->substr(7);
        auto reply = FakeReply::json(200, dispatch(path, body, bearer).dump());
        // Reached only when dispatch did not refuse, so a refused request leaves the drop armed.
        reply.dropped = droppedAction_ && body.value("action", std::string()) == *droppedAction_;
        if (reply.dropped)
            droppedAction_.reset();
        return reply;
    } catch (const Refused& refusal) {
        return FakeReply::json(refusal.status, refusal.body.dump());
    } catch (const nlohmann::json::exception&) {
        // A body value of the wrong JSON type.
        return FakeReply::json(400, R"({"error":"bad_request"})");
    }
}

const FakeProfileService::Session* FakeProfileService::liveSession(
    const std::optional<std::string>& bearer) const
{
    if (!bearer)
        return nullptr;
    // Expiry is tested at each use, since a lapsed session stays in the map until new credentials
    // are given. The pointer leads into that map and must not be kept beyond the request.
    const auto found = state_.sessions.find(*bearer);
    return found != state_.sessions.end() && found->second.expiresAt > now() ? &found->second : nullptr;
}

// The road of the ferry and the region ferry: a login session's bearer token and no region header.
template <typename Answering>
FakeReply FakeProfileService::answerLoginSessionRoad(const QHttpServerRequest& request, Answering answering)
{
    // Answered with a plain reply and not with refuse, because this road runs outside the try
    // block that turns a Refused into an answer.
    if (request.method() != QHttpServerRequest::Method::Post
        || header(request, "Content-Type") != "application/json"
        || header(request, "Accept") != "application/json"
        || header(request, "Accept-Encoding") != "identity")
        return FakeReply::json(400, R"({"error":"bad_request"})");
    std::optional<std::string> bearer;
    if (auto authorization = header(request, "Authorization");
        authorization && authorization->starts_with("Bearer "))
        bearer = authorization->substr(7);
    const auto answer = answering(request.body().toStdString(), bearer);
    auto reply = FakeReply::json(answer.status, answer.body);
    reply.dropped = answer.dropped;
    return reply;
}

// The ledger's own road: its client sends no region header, authorises with a device credential and names
// its save session in a header; the ledger answers refusals in a header of its own.
template <typename Service>
FakeReply FakeProfileService::answerLedger(const QHttpServerRequest& request, Service& service)
{
    if (request.method() != QHttpServerRequest::Method::Post
        || header(request, "Content-Type") != "application/json"
        || header(request, "Accept") != "application/json"
        || header(request, "Accept-Encoding") != "identity")
        return FakeReply::json(400, R"({"error":"bad_request"})");
    // Null without a valid device credential. The service is asked all the same and words the
    // refusal itself.
    const auto* caller = devices_.credentials.bearer(request);
    const auto body = request.body().toStdString();
    const auto session = header(request, "X-Quor-Save-Session");
    // The saves a trade names are the ones the players' games saved and the custody admitted: the caller's
    // once it acts within its save session, a peer's once a request names it. A query about work or
    // preparations reads no save and leaves every save in the custody's own keeping.
    if (caller) {
        // The saves have to be admitted before service.handle below, which may read them while it
        // answers.
        if (session)
            admitForTrades(caller->player);
        const auto parsed = platform::parseJson(body);
        for (const char* other : { "peer", "to" })
            if (parsed.is_object() && parsed.contains(other) && parsed[other].is_string())
                admitForTrades(parsed[other].get<std::string>());
    }
    auto answer = service.handle(body, caller, session);
    return { answer.status, std::move(answer.headers), std::move(answer.body), ledger_.dropsReply() };
}

void FakeProfileService::holdReply(
    HeldRoad road, std::string action, std::string username, std::function<void()> held)
{
    // There is room for one hold: a second call replaces one that has not been met yet.
    heldReply_ = HeldReply { road, std::move(action), std::move(username), std::move(held) };
}

FakeReply FakeProfileService::holding(HeldRoad road, const QHttpServerRequest& request, FakeReply reply)
{
    const auto* caller = devices_.credentials.bearer(request);
    // A refusal leaves the hold waiting. It is met by the first success on its road with both the
    // right action and a caller of the right username.
    if (!heldReply_ || heldReply_->road != road || reply.status != 200 || !caller)
        return reply;
    const auto character = state_.characters.find(caller->player);
    const auto body = platform::parseJson(request.body().toStdString());
    reply.held = character != state_.characters.end() && character->second.username == heldReply_->username
        && body.is_object() && body.value("action", Json()) == heldReply_->action;
    return reply;
}

const FakeProfileService::Session* FakeProfileService::authorise(const std::optional<std::string>& bearer)
{
    if (!bearer)
        refuse(401, "unauthorized");
    // Unlike liveSession this does not return null: without a live session it refuses with 401, so
    // callers may use the result unchecked. The const view keeps a mere lookup from marking the
    // session as changed.
    const auto found = std::as_const(state_.sessions).find(*bearer);
    if (found == state_.sessions.end() || found->second.expiresAt <= now())
        refuse(401, "unauthorized");
    return &found->second;
}

Json FakeProfileService::dispatch(
    const std::string& path, const Json& body, const std::optional<std::string>& bearer)
{
    const std::string prefix = pathPrefix;
    if (!path.starts_with(prefix))
        refuse(404, "not_found");
    auto route = path.substr(prefix.size());
    if (route == "/v3/rankings") {
        authorise(bearer);
        // A "v" that is absent or no integer yields no value, and that too is unequal to 1, so it
        // is refused like a wrong version.
        if (body.contains("action") || platform::jsonInteger<int>(body.value("v", Json())) != 1)
            refuse(400, "bad_request");
        // Anything but an integer where a number belongs throws, which answers 400.
        return battleRankingsPage(state_, battle_.settled(), body, now());
    }
    if (route == "/v3/nuzlocke") {
        authorise(bearer);
        if (text(body, "action") != "leaderboard" || platform::jsonInteger<int>(body.value("v", Json())) != 1)
            refuse(400, "bad_request");
        return nuzlockeLeaderboard(body);
    }
    if (route != "/v3/account")
        refuse(404, "not_found");
    auto action = text(body, "action");
    // These actions need no session, and account gets a null caller for them. It must answer each
    // one above the line where it first reads the caller, which also holds for an action added to
    // this set.
    static const std::set<std::string> open { "signup", "login", "request_password_reset", "capabilities",
        "ferry_capabilities", "trade_capabilities" };
    const Session* caller = open.contains(action) ? nullptr : authorise(bearer);
    return account(action, body, caller);
}

// A lapsed sign-in or join credential is refused as one never given, so it is let go of as new ones are
// given: they never pile up.
void FakeProfileService::letGoOfLapsedCredentials()
{
    const auto lapsed = [now = now()](const auto& entry) { return entry.second.expiresAt <= now; };
    erase_if(state_.sessions, lapsed);
    erase_if(state_.devices, lapsed);
}

Json FakeProfileService::authenticated(const Account& account)
{
    letGoOfLapsedCredentials();
    auto token = randomHex(24);
    auto expiresAt = now() + sessionLifetime_;
    // Earlier sessions of the account stay valid, so several devices can be signed in at once.
    state_.sessions[token] = Session { account.id, expiresAt };
    return Json { { "state", "authenticated" }, { "account", account.id }, { "login", account.login },
        { "token", token }, { "expires_at", expiresAt } };
}

Json FakeProfileService::capabilities(const char* state) const
{
    // Shared by "capabilities" and "security_status", which adds the account's own fields to it.
    Json capabilities { { "state", state }, { "email_recovery", emailRecovery_ },
        { "signup_email_required", false }, { "policies_required", true }, { "terms_version", termsVersion },
        { "privacy_version", privacyVersion }, { "terms_url", "https://tellurim.app/terms" },
        { "privacy_url", "https://tellurim.app/privacy" },
        { "support_email", prylservices::ServiceAccountCapabilities::builtInSupportEmail },
        { "nuzlocke", true }, { "community", true }, { "character_deletion", true } };
    // Left out entirely when the catalog is off, so a client can test for the key's presence.
    if (replacementRegions_)
        capabilities["region_catalog"] = "replacement-v1";
    return capabilities;
}

FakeProfileService::Character& FakeProfileService::characterByID(const std::string& id)
{
    auto found = state_.characters.find(id);
    if (found == state_.characters.end())
        refuse(404, "profile_not_found");
    return found->second;
}

FakeProfileService::Character& FakeProfileService::ownCharacter(
    const Account& caller, const Json& body, const char* key)
{
    // Another account's character is answered just like an unknown one, which keeps its existence
    // from showing. The owner is therefore checked before the reset and moved states, whose
    // answers tell more.
    auto& character = characterByID(text(body, key));
    if (character.owner != caller.id)
        refuse(404, "profile_not_found");
    if (character.reset)
        refuse(409, "profile_reset");
    if (character.movedTo)
        throw Refused { 409,
            Json { { "error", "profile_moved" },
                { "moved",
                    { { "profile", character.id }, { "username", character.username },
                        { "region", *character.movedTo } } } } };
    return character;
}

std::optional<std::string> FakeProfileService::pokedexScope(const prylservices::ServiceGameRegion& region)
{
    if (region == prylservices::ServiceGameRegion::hoennInclement)
        return std::string(prylservices::ServiceGameRegion::inclementEmeraldPokedexScope);
    return std::nullopt;
}

std::optional<FakeSaveStatistics> FakeProfileService::savedStatistics(const Character& character) const
{
    // Relies on the region being a known raw value, since an empty optional is dereferenced
    // otherwise. "create_profile" checks this; whoever adds a character by another way has to see
    // to it as well.
    const auto region = *prylservices::ServiceGameRegion::fromRawValue(character.region);
    const auto head = devices_.saves.headReceipt(character.id, region.romSHA1());
    // A save's digest names its image, so what was read of it holds while it is the newest.
    const std::string digest = head ? head->value("digest", "") : "";
    // The last reading is kept per character and cartridge together with the save's digest. If it
    // was read from a save with digest d1 and the newest is now d2, the digests differ and the
    // image is read again, replacing the old reading.
    const std::string key = character.id + "/" + region.romSHA1();
    if (const auto kept = statistics_.find(key); kept != statistics_.end() && kept->second.first == digest)
        return kept->second.second;
    const auto image = devices_.saves.headImage(character.id, region.romSHA1());
    if (!image)
        return std::nullopt;
    auto statistics = FakeSaveStatistics::read(
        region.romSHA1(), *image, prylservices::ServiceGameProfile::pokedexBound(pokedexScope(region)));
    // A save that could not be read is kept as an empty result too, so the same image is not tried
    // over and over.
    statistics_[key] = { digest, statistics };
    return statistics;
}

bool FakeProfileService::runEnded(const Character& character) const
{
    // endedRunPending answers in three ways: no value while the run goes on, false when it ended
    // with nothing to recover, true when it ended and the recovery is open. This method asks
    // whether there is a value, recoveryPending asks what it is. The flags set by tests count for
    // any character, the rules for nuzlocke ones.
    return character.runEnded
        || (character.nuzlocke && devices_.nuzlocke.rules().endedRunPending(character.id).has_value());
}

bool FakeProfileService::recoveryPending(const Character& character) const
{
    return character.recoveryPending
        || (character.nuzlocke && devices_.nuzlocke.rules().endedRunPending(character.id).value_or(false));
}

prylservices::ServiceNuzlockeRunCard FakeProfileService::runCard(const Character& character) const
{
    const auto statistics = savedStatistics(character);
    const auto& rules = devices_.nuzlocke.rules();
    prylservices::ServiceNuzlockeRunCard card;
    // Without a readable save the card shows no badges and leaves the play time out.
    card.badges = statistics ? statistics->badges : 0;
    card.deaths = rules.deaths(character.id).value_or(0);
    // A card tells play time below 3,000 hours only.
    const auto playtime = statistics ? statistics->playtimeSeconds : std::nullopt;
    if (playtime && *playtime <= runCardPlaytimeBound)
        card.playtimeSeconds = playtime;
    card.ended = runEnded(character);
    card.endReason = card.ended ? rules.endReason(character.id) : std::nullopt;
    card.regions = { *prylservices::ServiceGameRegion::fromRawValue(character.region) };
    return card;
}

Json FakeProfileService::profileJson(const Character& character) const
{
    auto region = *prylservices::ServiceGameRegion::fromRawValue(character.region);
    // Starts as a character that has not saved yet. The steps below overwrite these keys with
    // update, so their order ranks them: a save replaces the fresh start, and a journey replaces
    // the save's state.
    Json profile { { "profile", character.id }, { "username", character.username },
        { "region", character.region }, { "rom", region.romSHA1() },
        { "region_revision", ferry_.regionRevision(character.id) }, { "state", "initializing" },
        { "resume_mode", "fresh_intro" }, { "stats", Json { { "status", "no_saved_game" } } } };
    if (const auto statistics = savedStatistics(character))
        profile["stats"] = statistics->json(pokedexScope(region));
    // The Pokédex its games share, as its newest save of each region shows it.
    if (const auto dex = FakeSharedDex::ofFamily(
            region, [&](const std::string& rom) { return devices_.saves.headImage(character.id, rom); }))
        profile["shared_dex"] = dex->json();
    // A character whose game the save service holds continues that save (a journey's recovery overrides it).
    const auto head = devices_.saves.headReceipt(character.id, region.romSHA1());
    // All three fields are needed to continue a save. If one is absent the profile stays
    // "initializing".
    if (head && head->contains("campaign") && head->contains("counter") && head->contains("revision"))
        profile.update(Json { { "state", "initialized" }, { "resume_mode", "authoritative_continue" },
            { "campaign", head->at("campaign") }, { "save_counter", head->at("counter") },
            { "save_revision", head->at("revision") } });
    // A character travels from its journey's begin until it arrives or the journey is cancelled.
    if (const auto travel = character.travel ? character.travel : ferry_.travelling(character.id)) {
        // It keeps the save it departed with; one is made up for a character that never saved.
        if (!profile.contains("campaign"))
            profile.update(
                Json { { "campaign", "campaign-1" }, { "save_counter", 1 }, { "save_revision", 1 } });
        // Comes after the save's update and replaces "state" and "resume_mode" alone, so the
        // campaign and its counters stay those of the save it departed with.
        profile.update(Json { { "state", "travel_pending" }, { "resume_mode", "ferry_recovery" },
            { "travel",
                { { "transfer", travel->first }, { "destination", travel->second },
                    { "phase", "awaiting_arrival_validation" } } } });
    }
    if (runEnded(character)) {
        profile["run_ended"] = true;
        profile["run_recovery_pending"] = recoveryPending(character);
    }
    if (character.nuzlocke || runEnded(character))
        profile["run_card"] = runCard(character).toJson();
    if (character.nuzlocke) {
        profile["nuzlocke"] = true;
        profile["seed_version"] = 1;
        profile["rules_version"] = 1;
    }
    return profile;
}

Json FakeProfileService::account(const std::string& action, const Json& body, const Session* caller)
{
    if (action == "signup") {
        auto login = text(body, "login");
        if (!prylnetwork::ProfileWire::name(login))
            refuse(400, "invalid_name");
        auto password = text(body, "password");
        if (!validPassword(password))
            refuse(400, "invalid_password");
        std::optional<std::string> email;
        // The address is stored and checked in one expression. Without the field, email stays
        // empty and the signup goes on; with an invalid one, nothing has been added to the state
        // yet.
        if (body.contains("email") && !prylnetwork::ProfileWire::email(*(email = text(body, "email"))))
            refuse(400, "invalid_email");
        // Names that differ in case alone collide, so "Ash" blocks "ash". Logging in compares
        // exactly and needs the spelling used at signup.
        auto loginTaken = std::any_of(state_.accounts.begin(), state_.accounts.end(),
            [&](const auto& entry) { return lower(entry.second.login) == lower(login); });
        if (loginTaken)
            refuse(409, "name_unavailable");
        Account created { randomHex(8), login,
            FakePassword::hash(
                password, store_ ? FakePassword::storedIterations : FakePassword::inMemoryIterations),
            email, false };
        // The account starts with its policies not accepted, and "create_profile" is refused until
        // they are.
        state_.accounts[created.id] = created;
        return authenticated(created);
    }
    if (action == "login") {
        auto login = text(body, "login");
        auto password = text(body, "password");
        for (const auto& [id, entry] : state_.accounts) {
            if (entry.login == login && FakePassword::matches(entry.password, password))
                return authenticated(entry);
        }
        // An unknown login and a wrong password get the same answer, so a client cannot tell from
        // the code which names exist.
        refuse(403, "invalid_password");
    }
    if (action == "request_password_reset")
        return Json { { "state", "reset_requested" } };
    if (action == "capabilities")
        return capabilities("capabilities");
    if (action == "trade_capabilities") {
        // Without a policy the key is still sent, with a null value.
        Json policy = tradeEvolutionPolicy_ ? Json(*tradeEvolutionPolicy_) : Json(nullptr);
        return Json { { "state", "trade_capabilities" }, { "evolution_policy", policy } };
    }
    if (action == "ferry_capabilities") {
        Json regions;
        for (const auto& region : prylservices::ServiceGameRegion::allCases())
            regions[region.rawValue()] = region.romSHA1();
        return Json { { "state", "ferry_capabilities" }, { "mode", ferryMode_ }, { "regions", regions } };
    }

    // Read through a const view: a request that only reads the account marks nothing to save.
    const Account& me = std::as_const(state_.accounts).at(caller->account);
    if (action == "logout") {
        // Ends all sign-ins of the account, not just the one that asked. Its join credentials keep
        // their own expiry.
        erase_if(state_.sessions, [&](const auto& entry) { return entry.second.account == me.id; });
        return Json { { "state", "logged_out" } };
    }
    if (action == "security_status") {
        auto status = capabilities("security_status");
        // An address counts as verified as soon as the account holds one; no message has to be
        // confirmed.
        status.update(Json { { "email_verified", me.email.has_value() }, { "email_required", emailRecovery_ },
            { "policies_accepted", me.policiesAccepted } });
        return status;
    }
    if (action == "accept_policies") {
        if (text(body, "terms") != termsVersion || text(body, "privacy") != privacyVersion)
            refuse(409, "policy_review_changed");
        // Written through state_ because me is a const view, and so that the record is marked for
        // saving.
        state_.accounts.at(me.id).policiesAccepted = true;
        return Json { { "state", "policies_accepted" } };
    }
    if (action == "request_email_verification") {
        // A wrong password here is a rejected credential that does not end the login session.
        if (!FakePassword::matches(me.password, text(body, "password")))
            refuse(401, "email_password_rejected");
        auto email = text(body, "email");
        if (!prylnetwork::ProfileWire::email(email))
            refuse(400, "invalid_email");
        state_.accounts.at(me.id).email = email;
        return Json { { "state", "verification_requested" } };
    }
    if (action == "profiles") {
        Json list = Json::array();
        for (const auto& [id, character] : state_.characters) {
            // Moved characters are left out here, while reset ones are still listed.
            if (character.owner == me.id && !character.movedTo)
                list.push_back(profileJson(character));
        }
        return Json { { "profiles", list } };
    }
    if (action == "create_profile") {
        if (!me.policiesAccepted)
            refuse(403, "policies_required");
        auto username = text(body, "username");
        auto region = text(body, "region");
        if (!prylservices::ServiceGameRegion::fromRawValue(region))
            refuse(400, "bad_request");
        if (!prylnetwork::ProfileWire::name(username))
            refuse(400, "invalid_name");
        auto taken = std::any_of(state_.characters.begin(), state_.characters.end(),
            [&](const auto& entry) { return lower(entry.second.username) == lower(username); });
        // A deleted character's name is free to its former owner only: after account X deletes
        // "Red", X may create "red" and account Y gets "name_unavailable".
        const auto reserved = std::as_const(state_.reservedUsernames).find(lower(username));
        if (taken || (reserved != state_.reservedUsernames.end() && reserved->second != me.id))
            refuse(409, "name_unavailable");
        // Counts moved and reset characters too. The twelfth can be created and the thirteenth is
        // refused.
        auto owned = std::count_if(state_.characters.begin(), state_.characters.end(),
            [&](const auto& entry) { return entry.second.owner == me.id; });
        if (owned >= 12)
            refuse(409, "profile_limit");
        const Character character { randomHex(16), me.id, username, region, body.value("nuzlocke", false),
            std::nullopt };
        created(character);
        return Json { { "profile", profileJson(character) } };
    }
    if (action == "claim_legacy")
        return claimLegacy(body, me);
    if (action == "profile")
        return Json { { "profile", profileJson(ownCharacter(me, body)) } };
    if (action == "join") {
        auto& character = ownCharacter(me, body);
        // An ended run opens only for its final save.
        bool recovery = body.value("modes", "") == "nuzlocke-area-pools-recovery-v1";
        // Both mismatches are refused, under different codes: an ordinary join of an ended run
        // gets "run_ended", a recovery join of a run still going gets "bad_request".
        if (runEnded(character) != recovery)
            refuse(409, runEnded(character) ? "run_ended" : "bad_request");
        if (recovery && !recoveryPending(character))
            refuse(409, "nuzlocke_recovery_unavailable");
        // The join never outlives the login session it was asked under.
        auto expiresAt
            = joinLifetime_ ? std::min(caller->expiresAt, now() + *joinLifetime_) : caller->expiresAt;
        auto region = *prylservices::ServiceGameRegion::fromRawValue(character.region);
        // Must follow the reading of caller->expiresAt: caller points into the sessions, and this
        // call may erase a lapsed one.
        letGoOfLapsedCredentials();
        auto token = randomHex(24);
        // The expiry is the earlier of the two limits. With a session until 1000, the time at 100
        // and a join lifetime of 300 the credential ends at 400; with a lifetime of 2000 it ends
        // at 1000.
        state_.devices[token]
            = FakeServiceState::Device { me.id, character.id, expiresAt, character.username };
        return Json { { "state", "joined" }, { "profile", profileJson(character) },
            { "service",
                { { "player", character.id }, { "name", character.username }, { "account", me.id },
                    { "rom", region.romSHA1() }, { "region", character.region },
                    { "region_revision", ferry_.regionRevision(character.id) }, { "token", token },
                    { "expires_at", expiresAt } } } };
    }
    if (action == "delete_profile") {
        auto& character = ownCharacter(me, body);
        if (text(body, "confirm_username") != character.username)
            refuse(409, "username_mismatch");
        // The answer is put together before forget, after which character refers to an erased
        // entry.
        Json deleted { { "state", "profile_deleted" }, { "profile", character.id },
            { "username", character.username } };
        // Its friends' lists name only characters that are there.
        const auto names
            = [&](const auto& pair) { return pair.first == character.id || pair.second == character.id; };
        erase_if(state_.friendships, names);
        erase_if(state_.friendRequests, names);
        forget(character);
        return deleted;
    }
    if (action == "community")
        return community();
    // Matched by prefix, so "friends" and "friend_request" both arrive there. The called method
    // refuses the names it does not know.
    if (action.starts_with("friend"))
        return friendsAction(action, body, me);
    if (action.starts_with("direct_message"))
        return messagesAction(action, body, me);
    refuse(400, "unknown_action");
}

Json FakeProfileService::friendsSnapshot(const Character& character) const
{
    auto person = [this](const std::string& id) {
        // Needs each id in the friend sets to belong to an existing character, as at throws
        // otherwise. Deleting a character therefore clears its pairs from both sets.
        const auto& other = state_.characters.at(id);
        return Json { { "player", id }, { "username", other.username }, { "region", other.region },
            { "online", isOnline(id) } };
    };
    Json friends = Json::array(), incoming = Json::array(), outgoing = Json::array();
    // A friendship is stored once, with the smaller id on the left, so this character may stand on
    // either side. For requests the side tells incoming from outgoing.
    for (const auto& [left, right] : state_.friendships) {
        if (left == character.id)
            friends.push_back(person(right));
        else if (right == character.id)
            friends.push_back(person(left));
    }
    for (const auto& [from, to] : state_.friendRequests) {
        if (to == character.id)
            incoming.push_back(person(from));
        else if (from == character.id)
            outgoing.push_back(person(to));
    }
    return Json { { "state", "friends" }, { "profile", character.id }, { "limit", 100 },
        { "friends", friends }, { "incoming", incoming }, { "outgoing", outgoing } };
}

Json FakeProfileService::friendsAction(const std::string& action, const Json& body, const Account& caller)
{
    auto& character = ownCharacter(caller, body);
    if (action == "friend_request") {
        auto username = lower(text(body, "username"));
        auto other = std::find_if(state_.characters.begin(), state_.characters.end(),
            [&](const auto& entry) { return lower(entry.second.username) == username; });
        if (other == state_.characters.end())
            refuse(404, "friend_unavailable");
        if (other->first == character.id)
            refuse(409, "self_friend");
        // Two requests that cross make a friendship: if B has asked A and A now asks B, the
        // waiting request is removed and the pair become friends. Asking again, or asking someone
        // who is already a friend, changes nothing.
        if (state_.friendRequests.contains({ other->first, character.id })) {
            state_.friendRequests.erase({ other->first, character.id });
            state_.friendships.insert(ordered(character.id, other->first));
        } else if (!state_.friendships.contains(ordered(character.id, other->first))) {
            state_.friendRequests.insert({ character.id, other->first });
        }
    } else if (action != "friends") {
        auto other = text(body, "friend");
        if (action == "friend_accept") {
            // Erasing doubles as the check that this very request exists, in the direction from
            // the friend to the caller. Rejecting below is milder: it succeeds even when there is
            // nothing to reject.
            if (!state_.friendRequests.erase({ other, character.id }))
                refuse(404, "request_unavailable");
            state_.friendships.insert(ordered(character.id, other));
        } else if (action == "friend_reject") {
            state_.friendRequests.erase({ other, character.id });
        } else if (action == "friend_remove") {
            state_.friendships.erase(ordered(character.id, other));
            // Removing also withdraws a request the caller has sent and that is still waiting, so
            // one action serves both cases.
            state_.friendRequests.erase({ character.id, other });
        } else {
            refuse(400, "unknown_action");
        }
    }
    return friendsSnapshot(character);
}

Json FakeProfileService::messagesSnapshot(const Character& character, const Character& other) const
{
    Json list = Json::array();
    // Looked up with find, so reading a thread without messages leaves no empty one behind.
    auto found = state_.messages.find(ordered(character.id, other.id));
    if (found != state_.messages.end()) {
        for (const auto& message : found->second) {
            Json entry { { "id", message.id }, { "player", message.player },
                { "name", state_.characters.at(message.player).username }, { "text", message.text },
                { "sent_at", message.sentAt } };
            // The nonce goes back to the message's writer alone, who can match it with what was
            // sent.
            if (message.nonce && message.player == character.id)
                entry["nonce"] = *message.nonce;
            list.push_back(entry);
        }
    }
    return Json { { "state", "direct_messages" }, { "profile", character.id }, { "friend", other.id },
        { "limit", 50 }, { "messages", list } };
}

Json FakeProfileService::messagesAction(const std::string& action, const Json& body, const Account& caller)
{
    auto& character = ownCharacter(caller, body);
    auto& other = characterByID(text(body, "friend"));
    // Needed for reading as well as for writing: once the friendship ends, the thread can no
    // longer be fetched.
    if (!state_.friendships.contains(ordered(character.id, other.id)))
        refuse(403, "friend_required");
    if (action == "direct_message") {
        auto message = text(body, "text");
        if (!prylservices::ServiceDirectMessages::validText(message))
            refuse(400, "invalid_message");
        auto nonce = text(body, "nonce");
        if (!prylnetwork::ProfileWire::identifier(nonce))
            refuse(400, "bad_request");
        auto& conversation = state_.messages[ordered(character.id, other.id)];
        // A repeat of a message whose reply was lost: answered with the thread, not posted twice.
        const bool repeated = std::ranges::any_of(conversation,
            [&](const Message& sent) { return sent.player == character.id && sent.nonce == nonce; });
        if (!repeated)
            conversation.push_back(Message { randomHex(8), character.id, message, now(), nonce });
        // The thread keeps its newest 50 messages: the 51st pushes out the oldest. A repeated
        // nonce is therefore recognised only while its message is still among them.
        if (conversation.size() > 50)
            conversation.erase(conversation.begin());
    } else if (action != "direct_messages") {
        refuse(400, "unknown_action");
    }
    return messagesSnapshot(character, other);
}

// A character whose game has left the rooms is gone at once, though its join credential lives on.
bool FakeProfileService::isOnline(const std::string& id) const
{
    return online_.contains(id) || presence_.inRoom(id);
}

Json FakeProfileService::nuzlockeLeaderboard(const Json& body) const
{
    std::vector<FakeNuzlockeStanding> runs;
    for (const auto& [id, character] : state_.characters)
        if (character.nuzlocke)
            runs.push_back({ id, character.username, runCard(character) });
    // The standings are handed over unsorted, and the page function picks from them by the request
    // body. No page means that it could not use the body, which is answered with 400.
    const auto page = nuzlockeLeaderboardPage(std::move(runs), body);
    if (!page)
        refuse(400, "bad_request");
    return *page;
}

Json FakeProfileService::community() const
{
    std::map<std::string, std::pair<int, int>> perRegion;
    // Naming the key is enough to create a pair of zeros, so the standard regions are listed even
    // with nobody online. Another region appears once a player is online there.
    for (const auto& region : prylservices::ServiceGameRegion::standard())
        perRegion[region.rawValue()];
    Json players = Json::array();
    int normal = 0, nuzlocke = 0;
    for (const auto& [id, character] : state_.characters) {
        if (!isOnline(id))
            continue;
        players.push_back(Json { { "username", character.username }, { "region", character.region },
            { "nuzlocke", character.nuzlocke } });
        // The first number counts ordinary characters and the second nuzlocke ones. With two
        // ordinary and one nuzlocke player online in a region, its entry reads total 3, normal 2,
        // nuzlocke 1.
        auto& counts = perRegion[character.region];
        (character.nuzlocke ? counts.second : counts.first) += 1;
        (character.nuzlocke ? nuzlocke : normal) += 1;
    }
    Json regions = Json::array();
    for (const auto& [region, counts] : perRegion)
        regions.push_back(Json { { "region", region }, { "total", counts.first + counts.second },
            { "normal", counts.first }, { "nuzlocke", counts.second } });

    // The world activity is made from all characters, offline ones included, unlike the list of
    // players above.
    std::vector<FakeWorldActivity::Character> characters;
    for (const auto& [id, character] : state_.characters)
        characters.push_back(
            { character.username, character.region, character.nuzlocke, savedStatistics(character) });
    // Taken from the same counts as the region list, so both parts of the answer agree on who is
    // online.
    std::map<std::string, int> onlineByRegion;
    for (const auto& [region, counts] : perRegion)
        onlineByRegion[region] = counts.first + counts.second;
    return Json { { "state", "community" }, { "generated_at", now() },
        { "online",
            { { "available", true }, { "total", normal + nuzlocke }, { "normal", normal },
                { "nuzlocke", nuzlocke }, { "limit", 100 }, { "complete", true }, { "players", players },
                { "regions", regions } } },
        { "world_activity", FakeWorldActivity::make(characters, onlineByRegion, now()) } };
}

} // namespace fakeservice
