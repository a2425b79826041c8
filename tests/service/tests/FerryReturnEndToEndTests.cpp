#include "FireRedProgressSave.hpp"
#include "ProfileClientFixture.hpp"
#include "tests/support/TravellerSave.hpp"

#include "Platform/Digest.hpp"
#include "Platform/DurableFile.hpp"
#include "PrylCore/Base64.hpp"
#include "PrylFerry/FerryCodec.hpp"
#include "PrylFerry/FerryRegion.hpp"
#include "PrylRuntime/saves/FireRedSavedParty.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylServices/ferry/ServiceFerryClient.hpp"
#include "tests/support/Gen3SaveImage.hpp"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace fakeservice {
namespace {

using namespace prylservices;
using prylferry::FerryAction;
using prylferry::FerryRegion;
using prylferry::FerryRequest;
using prylferry::FerryResponse;
using prylferry::FerryValue;
using prylruntime::GameSaveProfile;
using prylservices::ferry::ServiceFerryClient;
using prylservices::ferry::ServiceFerryResult;
using Bytes = std::vector<std::uint8_t>;
using Json = nlohmann::json;

// FireRed's team section (section 1): the party's count, then its six records of 100 bytes.
constexpr std::size_t returnPartyCountAt = 0x34;
constexpr std::size_t returnRecordBytes = 100;

// Where saves of `layout` keep the party's count in section 1.
std::size_t partyCountIn(const GameSaveProfile& layout)
{
    return *prylruntime::FireRedSavedParty::countOffset(layout.romSHA1());
}

QByteArray byteArrayOf(const Bytes& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// The PC storage (sections 5 to 13): the current box's number, then the boxes' slots of 80 bytes.
constexpr std::size_t pcSlotsAt = 4;
constexpr std::size_t pcRecordBytes = 80;

using testsupport::pokemon;

// A save of `layout` in slot 0 at `counter`: the trainer ID `trainer`, the party `party` and a PC whose first
// slots hold `boxes`.
Bytes travellerSave(const GameSaveProfile& layout, std::uint32_t counter, std::array<std::uint8_t, 4> trainer,
    std::vector<Bytes> party, std::vector<Bytes> boxes = {})
{
    return testsupport::travellerSave(layout,
        { .counter = counter, .trainer = trainer, .party = std::move(party), .boxes = std::move(boxes) });
}

// The PC storage of the validated save `save` of `layout`, its sections' payloads end to end.
Bytes pcOf(const GameSaveProfile& layout, const prylruntime::ValidatedSaveImage& save)
{
    Bytes storage;
    for (int section = 5; section < 14; ++section) {
        const Bytes payload = save.logicalPayload(section, 0, layout.payloadLengths()[std::size_t(section)]);
        storage.insert(storage.end(), payload.begin(), payload.end());
    }
    return storage;
}

// The Pokémon a save of `layout` holds, each by its personality: the party's, then the PC's.
std::vector<std::uint32_t> heldIn(const GameSaveProfile& layout, const Bytes& image)
{
    const prylruntime::ValidatedSaveImage save = layout.validate(image);
    const Bytes team = save.logicalPayload(1, std::int64_t(partyCountIn(layout)), 4 + 6 * returnRecordBytes);
    const auto personality = [](std::span<const std::uint8_t> record) {
        return std::uint32_t(record[0] | record[1] << 8 | record[2] << 16) | std::uint32_t(record[3]) << 24;
    };
    std::vector<std::uint32_t> held;
    for (std::size_t slot = 0; slot < team[0]; ++slot)
        held.push_back(personality(std::span(team).subspan(4 + slot * returnRecordBytes, 4)));
    const Bytes storage = pcOf(layout, save);
    for (std::size_t at = pcSlotsAt; at + pcRecordBytes <= storage.size(); at += pcRecordBytes)
        if (std::any_of(storage.begin() + std::ptrdiff_t(at),
                storage.begin() + std::ptrdiff_t(at + pcRecordBytes),
                [](std::uint8_t byte) { return byte != 0; }))
            held.push_back(personality(std::span(storage).subspan(at, 4)));
    return held;
}

// A character of Kanto with its newest save in the custody, whose ferry client travels to Johto.
class FerryReturnEndToEndTest : public ProfileClientEndToEndTest {
protected:
    // The character is created after an earlier visit to `visited`, whose save it holds is `visit`.
    void start(ServiceGameRegion visited) { start(visited, target); }
    void start(ServiceGameRegion visited, const Bytes& visit)
    {
        fake.setVisited(visited, byteArrayOf(visit));
        profiles = signedIn("ash_r");
        session = *profiles->session();
        character = create(*profiles, "red").id;
        testing::holdKantoSave(fake, session.account, character, source);
        client = ServiceFerryClient::create(fake.serverProfile(), http, clock);
        client->setActive(true);
        client->setSession(session);
    }

    FerryRequest request(FerryAction action, FerryValue::Object payload) const
    {
        return FerryRequest::make(session.account, character, action, std::move(payload));
    }

    ServiceFerryResult sent(FerryRequest change)
    {
        std::optional<ServiceFerryResult> result;
        client->query(std::move(change), [&](ServiceFerryResult outcome) { result = std::move(outcome); });
        EXPECT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }, answerDeadline));
        return result.value_or(ServiceProfileError(ServiceProfileError::Case::timedOut));
    }

    FerryResponse asked(FerryAction action, FerryValue::Object payload)
    {
        ServiceFerryResult result = sent(request(action, std::move(payload)));
        if (const auto* error = std::get_if<ServiceProfileError>(&result))
            throw std::runtime_error(std::string("The ferry refused: ") + error->code());
        return std::get<FerryResponse>(std::move(result));
    }

    // A durable request posted as the client would, its reply checked by the client's rules.
    FerryResponse posted(const FerryRequest& change)
    {
        return FerryResponse(postFerry(change.encoded(), session.token).value(), change);
    }

    // The source the app registers before it quotes: the head of the custody's newest save of the region
    // `home`, the character's at `regionRevision`. The PC's registration.
    FerryResponse registerSource(FerryRegion home = FerryRegion::kanto, std::int64_t regionRevision = 1)
    {
        const Json held = *fake.devices().saves.headReceipt(character, prylferry::rom(home));
        Json head = Json::object();
        for (const char* key : { "rom", "campaign", "lineage", "revision", "digest", "counter" })
            head[key] = held.at(key);
        const FerryValue::Object registration { { "expected", FerryValue::fromJson(head) },
            { "region_revision", regionRevision } };
        asked(FerryAction::registerIdentity, registration);
        return asked(FerryAction::registerPC, registration);
    }

    // The candidate of the quoted return, begun, as the arrival downloads it.
    Bytes candidateOf(const FerryResponse& quote, FerryRegion destination)
    {
        const FerryValue* planned = quote.result().member("plan")->member("candidate_digest");
        EXPECT_TRUE(planned && planned->string());
        const std::string transfer = begun(quote, destination);
        const ServiceFerryResult downloaded
            = download(transfer, "candidate", planned && planned->string() ? *planned->string() : "");
        EXPECT_TRUE(std::holds_alternative<FerryResponse>(downloaded));
        return std::holds_alternative<FerryResponse>(downloaded)
            ? prylferry::FerryCodec::image(std::get<FerryResponse>(downloaded).result().member("image"))
            : Bytes();
    }

    // A first visit quoted to `destination`, begun, and the new game `fresh` staged: the save the traveller
    // arrives in, the journey's transfer and the initialization the arrival names.
    struct FirstVisit {
        Bytes candidate;
        std::string transfer;
        FerryValue::Object initialization;
    };
    FirstVisit firstVisitOf(const FerryResponse& quote, FerryRegion destination, const Bytes& fresh)
    {
        const std::string transfer = begun(quote, destination);
        const std::string operation = platform::freshIdentifier();
        posted(request(FerryAction::stage,
            { { "transfer", transfer }, { "operation", operation },
                { "image", prylcore::base64Encoded(fresh) }, { "base_digest", nullptr } }));
        const FerryValue::Object initialization { { "operation", operation },
            { "digest", platform::sha256Hex(fresh) } };
        return { prylferry::FerryCodec::image(asked(FerryAction::firstCandidate,
                     { { "transfer", transfer }, { "initialization_operation", operation },
                         { "initialization_digest", platform::sha256Hex(fresh) } })
                                                  .result()
                                                  .member("image")),
            transfer, initialization };
    }

    // The refusal of a quote to `destination`.
    std::string refusedQuote(FerryRegion destination)
    {
        const ServiceFerryResult refused = sent(request(
            FerryAction::quote, { { "destination", std::string(prylferry::rawValue(destination)) } }));
        if (!std::holds_alternative<ServiceProfileError>(refused))
            return "the quote was not refused";
        return std::get<ServiceProfileError>(refused).code();
    }

    FerryResponse quoted(FerryRegion destination = FerryRegion::johto)
    {
        return asked(
            FerryAction::quote, { { "destination", std::string(prylferry::rawValue(destination)) } });
    }

    // The journey the quote offers, begun; its transfer. The begin is made as the departure journals it:
    // the client's own requires the destination's cartridge, which no test has.
    std::string begun(const FerryResponse& quote, FerryRegion destination = FerryRegion::johto)
    {
        FerryValue::Object body { { "schema", 1 }, { "account", session.account }, { "profile", character },
            { "nonce", platform::freshIdentifier() }, { "action", "begin" },
            { "operation", platform::freshIdentifier() }, { "intent", *quote.result().member("intent") },
            { "destination_rom", prylferry::rom(destination) } };
        return *posted(FerryRequest::recovered(prylferry::FerryCodec::encode(FerryValue(std::move(body)))))
                    .transfer();
    }

    FerryValue context(const std::string& transfer)
    {
        return asked(FerryAction::context, { { "transfer", transfer } }).result();
    }

    ServiceFerryResult download(
        const std::string& transfer, const std::string& kind, const std::string& digest)
    {
        return sent(request(
            FerryAction::download, { { "transfer", transfer }, { "kind", kind }, { "digest", digest } }));
    }

    // The fake stops and starts again from what it stored of the ferry.
    void restartFerry() { fake.ferry().restore(Json::parse(fake.ferry().state().dump())); }

    const GameSaveProfile& kanto = GameSaveProfile::fireRed10();
    const GameSaveProfile& johto = GameSaveProfile::liquidCrystal();
    // The traveller's Kanto save, and its Johto save from the earlier visit: other trainer IDs, parties,
    // counters and PCs.
    const Bytes source = travellerSave(
        kanto, 5, { 1, 2, 3, 4 }, { pokemon(101), pokemon(102), pokemon(103) }, { pokemon(104) });
    const Bytes target = travellerSave(johto, 9, { 9, 8, 7, 6 }, { pokemon(201) }, { pokemon(202) });
    std::shared_ptr<ServiceProfileClient> profiles;
    ServiceLoginSession session;
    std::string character;
    std::shared_ptr<ServiceFerryClient> client;
};

TEST_F(FerryReturnEndToEndTest, AReturnCarriesTheTravellersPartyIntoItsSaveOfTheDestination)
{
    start(ServiceGameRegion::johto);
    const std::string johtoROM = prylferry::rom(FerryRegion::johto);
    const Json visit = *fake.devices().saves.headReceipt(character, johtoROM);
    registerSource();
    const FerryResponse quote = quoted();
    const Json expectedTarget { { "rom", johtoROM }, { "campaign", visit.at("campaign") },
        { "lineage", "09080706" }, { "revision", 1 }, { "digest", platform::sha256Hex(target) },
        { "counter", 9 } };
    EXPECT_EQ(*quote.result().member("intent")->member("target"), FerryValue::fromJson(expectedTarget));
    const FerryValue* planned = quote.result().member("plan")->member("candidate_digest");
    ASSERT_TRUE(planned && planned->string());
    const std::string candidateDigest = *planned->string();

    const std::string transfer = begun(quote);
    EXPECT_EQ(*context(transfer).member("candidate_digest"), *planned);
    const ServiceFerryResult downloaded = download(transfer, "candidate", candidateDigest);
    ASSERT_TRUE(std::holds_alternative<FerryResponse>(downloaded));
    const Bytes candidate
        = prylferry::FerryCodec::image(std::get<FerryResponse>(downloaded).result().member("image"));

    // The destination's save as it was, but for the party, which is the traveller's (its count and records,
    // the places past them empty), and the PC, Kanto's, cut into Liquid Crystal's sections.
    const prylruntime::ValidatedSaveImage arriving = johto.validate(candidate);
    const prylruntime::ValidatedSaveImage visited = johto.validate(target);
    const prylruntime::ValidatedSaveImage departed = kanto.validate(source);
    const Bytes party = departed.logicalPayload(1, returnPartyCountAt, 4 + 6 * returnRecordBytes);
    for (int section = 0; section < 5; ++section) {
        const int length = johto.payloadLengths()[std::size_t(section)];
        Bytes expected = visited.logicalPayload(section, 0, length);
        if (section == 1)
            std::ranges::copy(party, expected.begin() + returnPartyCountAt);
        EXPECT_EQ(arriving.logicalPayload(section, 0, length), expected) << "section " << section;
    }
    EXPECT_EQ(pcOf(johto, arriving), pcOf(kanto, departed));
    EXPECT_EQ(heldIn(johto, candidate), (std::vector<std::uint32_t> { 101, 102, 103, 104 }));
    EXPECT_EQ(arriving.generation, 9u);
    EXPECT_EQ(arriving.lineage, visited.lineage);

    // The game continued the candidate and saved again: the arrival continues the visit's campaign.
    const Bytes successor = travellerSave(
        johto, 10, { 9, 8, 7, 6 }, { pokemon(101), pokemon(102), pokemon(103) }, { pokemon(104) });
    const FerryResponse arrived = posted(request(FerryAction::arrive,
        { { "transfer", transfer }, { "operation", platform::freshIdentifier() },
            { "image", prylcore::base64Encoded(successor) }, { "initialization", nullptr } }));
    EXPECT_EQ(arrived.state(), "arrived");
    const Json receipt = *arrived.result().member("receipt");
    EXPECT_EQ(receipt.at("scope").at("campaign"), visit.at("campaign"));
    EXPECT_EQ(receipt.at("scope").at("lineage"), "09080706");
    EXPECT_EQ(receipt.at("base_revision"), 1);
    EXPECT_EQ(receipt.at("base_digest"), platform::sha256Hex(target));
    EXPECT_EQ(fake.devices().saves.headReceipt(character, johtoROM)->at("revision"), 2);
    EXPECT_EQ(fake.devices().saves.headImage(character, johtoROM), byteArrayOf(successor));

    // The character is Johto's now, at the journey's region revision, continuing the save it arrived with.
    const ServiceGameProfile moved
        = expect<ServiceProfileReply::Profile>(*profiles, ServiceProfileAction::Profile { character })
              .profile;
    EXPECT_EQ(moved.region, ServiceGameRegion::johto);
    EXPECT_EQ(moved.regionRevision, arrived.result().member("region_revision")->integer());
    EXPECT_EQ(moved.state, ServiceGameProfile::State::initialized);
    EXPECT_EQ(moved.resumeMode, ServiceGameProfile::ResumeMode::authoritativeContinue);
    EXPECT_EQ(moved.campaign, visit.at("campaign").get<std::string>());
    EXPECT_EQ(moved.saveRevision, 2);
    EXPECT_EQ(moved.saveCounter, 10u);
}

// Emerald keeps its party further into its section 1 than FireRed does: a return there puts the party where
// Emerald reads it, and leaves what FireRed's place holds in Emerald's save as it was.
TEST_F(FerryReturnEndToEndTest, AReturnToEmeraldPutsThePartyWhereEmeraldKeepsIt)
{
    const GameSaveProfile& hoenn = GameSaveProfile::emerald();
    const Bytes visit = travellerSave(hoenn, 3, { 9, 8, 7, 6 }, {}, { pokemon(501) });
    start(ServiceGameRegion::hoenn, visit);
    registerSource();
    const Bytes back = candidateOf(quoted(FerryRegion::hoenn), FerryRegion::hoenn);
    EXPECT_EQ(heldIn(hoenn, back), (std::vector<std::uint32_t> { 101, 102, 103, 104 }));
    const auto atFireRedsPlace = [&](const Bytes& image) {
        return hoenn.validate(image).logicalPayload(
            1, returnPartyCountAt, std::int64_t(partyCountIn(hoenn) - returnPartyCountAt));
    };
    EXPECT_EQ(atFireRedsPlace(back), atFireRedsPlace(visit));
}

TEST_F(FerryReturnEndToEndTest, AQuotedReturnKeepsItsCandidateThroughRestarts)
{
    start(ServiceGameRegion::johto);
    registerSource();
    const FerryResponse quote = quoted();
    const FerryValue planned = *quote.result().member("plan")->member("candidate_digest");
    ASSERT_TRUE(planned.string());
    restartFerry();
    const std::string transfer = begun(quote);
    restartFerry();
    EXPECT_EQ(*context(transfer).member("candidate_digest"), planned);
    EXPECT_TRUE(std::holds_alternative<FerryResponse>(download(transfer, "candidate", *planned.string())));
}

TEST_F(FerryReturnEndToEndTest, AJourneyToACartridgeWithoutAHeldSaveIsAFirstVisit)
{
    // The earlier visit was to Hoenn: the custody holds the traveller's Hoenn save, none of Johto.
    start(ServiceGameRegion::hoenn);
    EXPECT_EQ(
        fake.devices().saves.headImage(character, prylferry::rom(FerryRegion::hoenn)), byteArrayOf(target));
    registerSource();
    const FerryResponse quote = quoted();
    EXPECT_TRUE(quote.result().member("intent")->member("target")->isNull());
    EXPECT_TRUE(quote.result().member("plan")->member("candidate_digest")->isNull());
    const std::string transfer = begun(quote);
    EXPECT_TRUE(context(transfer).member("candidate_digest")->isNull());
    const ServiceFerryResult refused = download(transfer, "candidate", platform::sha256Hex(target));
    ASSERT_TRUE(std::holds_alternative<ServiceProfileError>(refused));
    EXPECT_EQ(std::get<ServiceProfileError>(refused).code(), "image_not_found");

    // A character created in the visited region itself was given no save of it.
    auto other = signedIn("may_h");
    const std::string native = create(*other, "may", ServiceGameRegion::hoenn).id;
    EXPECT_FALSE(fake.devices().saves.headRevision(native, prylferry::rom(FerryRegion::hoenn)));
}

// A first visit to Hoenn, whose game keeps its PC as FireRed does: the traveller arrives in the new game,
// saved once and staged, with its own party and the PC of the save departed from, the party it left with
// moved into the PC's first free slots.
TEST_F(FerryReturnEndToEndTest, AFirstVisitsTravellerFindsItsPartyInThePCThatFollowsIt)
{
    start(ServiceGameRegion::johto);
    registerSource();
    const FerryResponse quote = quoted(FerryRegion::hoenn);
    ASSERT_TRUE(quote.result().member("intent")->member("target")->isNull());
    const GameSaveProfile& hoenn = GameSaveProfile::emerald();
    const Bytes fresh = travellerSave(hoenn, 1, { 1, 2, 3, 4 }, { pokemon(301), pokemon(302) });
    const Bytes arriving = firstVisitOf(quote, FerryRegion::hoenn, fresh).candidate;

    const prylruntime::ValidatedSaveImage arrived = hoenn.validate(arriving);
    const prylruntime::ValidatedSaveImage staged = hoenn.validate(fresh);
    for (int section = 0; section < 5; ++section) {
        const int length = hoenn.payloadLengths()[std::size_t(section)];
        EXPECT_EQ(arrived.logicalPayload(section, 0, length), staged.logicalPayload(section, 0, length))
            << "section " << section;
    }
    EXPECT_EQ(heldIn(hoenn, arriving), (std::vector<std::uint32_t> { 301, 302, 104, 101, 102, 103 }));
}

// Kanto's FireRed and Johto's Liquid Crystal cut the same PC storage into sections of other lengths: a first
// visit to Johto and the return to Kanto carry the storage across each time, so that every Pokémon the
// traveller held, the new game's partners with them, is in the game it plays once, and none is lost.
TEST_F(FerryReturnEndToEndTest, AFirstVisitToLiquidCrystalAndTheReturnToFireRedCarryEachPokemonOnce)
{
    start(ServiceGameRegion::hoenn);
    // The PC's register tells how many of its slots the registered save holds: Kanto's one.
    EXPECT_EQ(registerSource().result().member("occupied")->integer(), 1);
    const FerryResponse toJohto = quoted(FerryRegion::johto);
    ASSERT_TRUE(toJohto.result().member("intent")->member("target")->isNull());
    const Bytes fresh = travellerSave(johto, 1, { 1, 2, 3, 4 }, { pokemon(401), pokemon(402) });
    const FirstVisit visit = firstVisitOf(toJohto, FerryRegion::johto, fresh);
    const Bytes& inJohto = visit.candidate;
    EXPECT_EQ(heldIn(johto, inJohto), (std::vector<std::uint32_t> { 401, 402, 104, 101, 102, 103 }));
    const FerryResponse arrived = posted(request(FerryAction::arrive,
        { { "transfer", visit.transfer }, { "operation", platform::freshIdentifier() },
            { "image", prylcore::base64Encoded(inJohto) }, { "initialization", visit.initialization } }));
    ASSERT_EQ(arrived.state(), "arrived");

    // From Johto's save, as the custody holds it now, back to Kanto's: its PC holds the party that left
    // Kanto.
    const FerryResponse registered = registerSource(FerryRegion::johto, 2);
    EXPECT_EQ(registered.result().member("occupied")->integer(), 4);
    const FerryResponse toKanto = quoted(FerryRegion::kanto);
    const Bytes back = candidateOf(toKanto, FerryRegion::kanto);
    EXPECT_EQ(heldIn(kanto, back), (std::vector<std::uint32_t> { 401, 402, 104, 101, 102, 103 }));
    EXPECT_EQ(pcOf(kanto, kanto.validate(back)), pcOf(johto, johto.validate(inJohto)));
}

// A journey that could not carry the traveller's Pokémon is refused at its quote, before it departs: one
// the destination's game has no such species for, and a first visit whose PC has no room for the party.
TEST_F(FerryReturnEndToEndTest, AJourneyThatCouldNotCarryThePokemonIsRefusedAtItsQuote)
{
    start(ServiceGameRegion::hoenn);
    const std::string kantoROM = prylferry::rom(FerryRegion::kanto);
    struct Case {
        const char* what;
        Bytes save;
        std::string refusal;
    };
    const Case cases[] = {
        { "a PC Pokémon of a species no classic game has",
            travellerSave(kanto, 6, { 1, 2, 3, 4 }, { pokemon(101) }, { pokemon(102, 420) }),
            "ferry_species_unavailable" },
        { "a party Pokémon whose record does not read whole",
            [&] {
                Bytes broken = pokemon(101);
                broken[40] ^= 0xFF;
                return travellerSave(kanto, 7, { 1, 2, 3, 4 }, { broken });
            }(),
            "ferry_species_unavailable" },
        { "a full PC, which a first visit moves the party into",
            travellerSave(
                kanto, 8, { 1, 2, 3, 4 }, { pokemon(101) }, std::vector<Bytes>(14 * 30, pokemon(102))),
            "ferry_pc_full" },
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        testing::holdKantoSave(fake, session.account, character, item.save);
        registerSource();
        EXPECT_EQ(refusedQuote(FerryRegion::johto), item.refusal);
        EXPECT_EQ(fake.ferry().journeys(character), 0u);
    }
    EXPECT_EQ(fake.devices().saves.headImage(character, kantoROM), byteArrayOf(cases[2].save));
}

TEST(FerryReturnServiceOption, ABadVisitedSaveStopsTheServiceAtStartWithItsReason)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile shortFile(folder.filePath("short.sav"));
    ASSERT_TRUE(shortFile.open(QIODevice::WriteOnly) && shortFile.write(QByteArray(4096, '\0')) == 4096);
    shortFile.close();
    QFile blankFile(folder.filePath("blank.sav"));
    ASSERT_TRUE(blankFile.open(QIODevice::WriteOnly) && blankFile.write(QByteArray(131072, '\0')) == 131072);
    blankFile.close();
    struct Case {
        QString region;
        QString file;
        const char* reason;
    };
    for (const Case& bad : { Case { "johto", shortFile.fileName(), "holds 4096 bytes" },
             Case { "johto", blankFile.fileName(), "holds no trainer" },
             Case { "johto", folder.filePath("missing.sav"), "could not be read" },
             Case { "sinnoh", shortFile.fileName(), "not a region of the world" } }) {
        QProcess service;
        service.start(TELLURIM_SERVICE_FAKE_PATH,
            { "--data", folder.filePath("service"), "--visited", bad.region, bad.file,
                folder.filePath("profile.json") });
        ASSERT_TRUE(service.waitForFinished(60000)) << bad.reason;
        EXPECT_EQ(service.exitCode(), 1) << bad.reason;
        EXPECT_TRUE(service.readAllStandardError().contains(bad.reason)) << bad.reason;
        EXPECT_FALSE(QFile::exists(folder.filePath("profile.json"))) << bad.reason;
    }
}

} // namespace
} // namespace fakeservice
