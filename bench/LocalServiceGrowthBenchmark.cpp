// What the local service's requests cost as it grows: a service kept in its database on this machine's disk
// is grown to many characters, each with a history of saves, trades and social exchanges, and ten nuzlocke
// runs of 2,000 saves each, and its timed characters grow a long history of their own through the requests a
// device makes (3,000 uploads each, of a plain character and of a nuzlocke run whose rules session is open,
// and 200 trades). Then a save upload of each, each step of a trade and the requests that change nothing (a
// character list, the community, the nuzlocke leaderboard, the ledger's work and preparation poll, the social
// exchange's work) are timed in pairs against the same request to a second, small service, its characters
// fresh, so a busy machine slows both sides of a pair alike; each ratio (grown over small) must stay at most
// 1.3, but the community's, which summarises every character and is printed with its ratio: what the timed
// characters' history adds to it is judged in the grown service before and after that history (at most 1.3).
// The requests that change nothing must write nothing. Beside them: how much the database's files grew
// against what the service keeps in them (its records, entries and images), and the images it keeps against
// those a request can still ask for.
#include "PrylServices/ServiceNuzlockeRecords.hpp"
#include "PrylServices/ServiceSaveClient.hpp"
#include "PrylServices/social/ServiceSocialExchangeClient.hpp"
#include "PrylTrade/ledger/ServiceSaveIntent.hpp"
#include "tests/service/tests/JoinedPlayerFixture.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include "bench/verdict/BenchmarkVerdict.hpp"
#include "bench/verdict/PairedTimes.hpp"

#include <benchmark/benchmark.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace prylservices;
using namespace pryltrade;
using Action = ServiceLedgerTradeAction;
using Mutation = ServiceLedgerTradeMutation;
using Steps = std::map<std::string, double>;

// The characters the grown service holds besides those that are timed, each pair of them with a history,
// and its nuzlocke runs beside them, each with its saves.
constexpr int grownPairs = 150;
constexpr int grownRuns = 10;
constexpr int grownRunSaves = 2000;
// The history the grown service's timed characters add: saves of each, and trades between the two that trade.
constexpr int deepSaves = 3000;
constexpr int deepTrades = 200;
constexpr int timedRounds = 9;
constexpr double largestStepRatio = 1.3;
constexpr double largestFileGrowth = 1.5;

using Clock = std::chrono::steady_clock;

// The outcome of the request `start` starts, and the seconds until its completion ran: the wait for it
// polls, so its end is taken where the client hands the reply over.
template <typename Outcome, typename Start> std::pair<Outcome, double> answered(Start start)
{
    std::optional<Outcome> outcome;
    Clock::time_point done;
    const auto begun = Clock::now();
    start([&](Outcome result) {
        done = Clock::now();
        outcome = std::move(result);
    });
    if (!testsupport::waitUntil([&] { return outcome.has_value(); }, fakeservice::answerDeadline))
        throw std::runtime_error("The service did not answer.");
    return { std::move(*outcome), std::chrono::duration<double>(done - begun).count() };
}

// A save image whose game save counter is `counter`, its other bytes following `seed`.
std::vector<std::uint8_t> saveImage(std::uint32_t counter, std::uint8_t seed)
{
    std::vector<std::uint8_t> bytes(ServiceSaveCodec::imageBytes);
    for (std::size_t index = 0; index < bytes.size(); ++index)
        bytes[index] = static_cast<std::uint8_t>(index * 7 + seed);
    for (int byte = 0; byte < 4; ++byte) {
        bytes[0xFF8 + byte] = static_cast<std::uint8_t>(0x08012025u >> (8 * byte));
        bytes[0xFFC + byte] = static_cast<std::uint8_t>(counter >> (8 * byte));
    }
    return bytes;
}

// A joined character of its own account whose save the ledger holds, with its clients.
struct Character {
    std::string id;
    std::shared_ptr<ServiceProfileClient> profiles;
    std::shared_ptr<ServiceAccount> credential;
    std::shared_ptr<ServiceSaveClient> saves;
    std::shared_ptr<trade::ServiceLedgerTradeClient> ledger;
    std::shared_ptr<social::ServiceSocialExchangeClient> social;
    std::string session;
};

// A local service kept in its database in `folder`, and the requests its players make.
class LocalService : public fakeservice::JoinedPlayerTest {
public:
    explicit LocalService(const fs::path& folder)
        : LocalService(folder / "state.sqlite",
            std::make_unique<fakeservice::FakeServiceStore>(
                QString::fromStdString((folder / "state.sqlite").string())))
    {
    }

    LocalService(fs::path database, std::unique_ptr<fakeservice::FakeServiceStore> store)
        : database_(std::move(database))
        , store_(store.get())
        , service_(std::move(store), networktest::TestCertificate::generate())
    {
        store_->onWriting([this] { ++writes_; });
        // As the local service, it keeps no requests beside its state.
        service_.recordRequests(false);
        // The service holds the players' cartridge: every species has a name in it.
        std::map<int, std::vector<std::uint8_t>> names;
        for (int species = 1; species <= 411; ++species)
            names[species] = std::vector<std::uint8_t>(10, 0xBB);
        service_.ledger().setCartridgeNames([names](const std::string&) { return std::optional(names); });
    }

    // A character of its own account, joined; a nuzlocke one with its rules session open, so that each save
    // the service accepts moves its run along.
    Character join(const std::string& login, bool nuzlocke = false)
    {
        Character character;
        character.profiles = signedIn(service_.serverProfile(), login);
        const auto made = create(*character.profiles, login + "_trainer", ServiceGameRegion::kanto, nuzlocke);
        character.id = made.id;
        const auto joined = expect<ServiceProfileReply::Joined>(*character.profiles,
            ServiceProfileAction::Join { made.id,
                nuzlocke ? std::optional(ServiceNuzlockeModes::clientForROM(made.rom)) : std::nullopt });
        character.credential = ServiceAccount::create(std::make_shared<doubles::ScriptedCredentialStorage>());
        testsupport::runTask(character.credential->restore());
        testsupport::runTask(character.credential->apply(joined.join.provisioning(service_.serverProfile())));
        const auto seed = ++seeds_;
        service_.ledger().enrol(ServiceSaveScope::make(joined.join.authorityAccount, made.id,
                                    ServiceGameRegion(ServiceGameRegion::kanto).romSHA1(),
                                    fakeservice::hexID(seed), fakeservice::hexID(seed, 8)),
            { fakeservice::monster(25, 0x10), fakeservice::monster(133, 0x40) });
        character.session = service_.ledger().openSession(made.id);
        character.saves = std::make_shared<ServiceSaveClient>(character.credential, http, clock);
        character.saves->setActive(true);
        character.ledger = trade::ServiceLedgerTradeClient::create(character.credential, http, clock);
        character.ledger->setActive(true);
        character.social = social::ServiceSocialExchangeClient::create(character.credential, http, clock);
        character.social->setActive(true);
        if (nuzlocke)
            service_.devices().nuzlocke.rules().answer(made.id,
                { { "v", 1 }, { "action", "open_session" }, { "operation", fakeservice::hexID(++seeds_) },
                    { "expected_sequence", 0 }, { "save_revision", 0 } });
        return character;
    }

    // An online checkpoint of the character's game; its receipt. `seconds`, when given, is told how long
    // it took.
    ServiceSaveReceipt upload(Character& character, double* seconds = nullptr)
    {
        const ServiceSaveReceipt base = service_.ledger().current(character.id);
        const auto counter = base.counter + 1;
        const std::uint64_t seed = ++seeds_;
        const ServiceSaveIntent intent(base, fakeservice::hexID(seed),
            saveImage(counter, static_cast<std::uint8_t>(seed)),
            ServiceSaveProvenance::make(
                QUuid::createUuid(), 1, 600, QUuid::createUuid(), std::string(64, 'd'), counter));
        const auto [result, took] = answered<ServiceSaveResult>([&](auto completion) {
            character.saves->start(intent.uploadAction(character.session), completion);
        });
        if (seconds)
            *seconds = took;
        const auto* reply = std::get_if<ServiceSaveReply>(&result);
        if (!reply || !std::holds_alternative<ServiceSaveReply::Accepted>(reply->state))
            throw std::runtime_error("The save service refused an upload.");
        return std::get<ServiceSaveReply::Accepted>(reply->state).receipt;
    }

    // The reply state of `action`; `seconds`, when given, is told how long it took.
    template <typename State>
    State ledgerReply(Character& character, Action action, double* seconds = nullptr)
    {
        const std::optional<std::string> session
            = action.requiresSession() ? std::optional(character.session) : std::nullopt;
        auto [outcome, took] = answered<trade::ServiceLedgerTradeOutcome>(
            [&](auto completion) { character.ledger->start(std::move(action), session, completion); });
        if (seconds)
            *seconds = took;
        if (const auto* error = std::get_if<ServiceLedgerTradeError>(&outcome))
            throw std::runtime_error(
                std::string("The ledger refused: ") + error->what() + " " + error->reason());
        const auto* state = std::get_if<State>(&std::get<ServiceLedgerTradeReply>(outcome).state);
        if (!state)
            throw std::runtime_error("The ledger gave another reply.");
        return *state;
    }

    // A preparation of `purpose` from `from` to `to`, readied by both with an upload each; its id.
    std::string prepared(Character& from, Character& to, std::optional<std::string> purpose, Steps& steps)
    {
        using Answer = ServiceLedgerTradeReply::Preparation;
        const std::string id = fakeservice::hexID(++seeds_);
        auto preparation = ledgerReply<Answer>(from,
            Action { Action::Prepare { service_.ledger().current(from.id), to.id, id, std::move(purpose) } },
            &steps["prepare"])
                               .preparation;
        for (Character* side : { &from, &to }) {
            const ServiceSaveReceipt uploaded = upload(*side, &steps["upload"]);
            preparation = ledgerReply<Answer>(
                *side, Action { Action::Ready { *preparation, uploaded } }, &steps["ready"])
                              .preparation;
        }
        return id;
    }

    ServiceLedgerTradeResult mutate(Character& character, Mutation mutation, double* seconds)
    {
        return ledgerReply<ServiceLedgerTradeResult>(
            character, Action { Action::Mutate { std::move(mutation) } }, seconds);
    }

    // A whole trade from `from` to `to`, each step timed (the last of each kind).
    Steps trade(Character& from, Character& to)
    {
        Steps steps;
        const std::string preparation = prepared(from, to, std::nullopt, steps);
        const auto quote = ledgerReply<ServiceLedgerTradeQuote>(from,
            Action { Action::Quote { service_.ledger().current(from.id), to.id, 0, 1, preparation } },
            &steps["quote"]);
        const auto reserved = mutate(from,
            Mutation { Mutation::Reserve { quote, fakeservice::hexID(++seeds_), std::nullopt } },
            &steps["reserve"]);
        const auto accepted = mutate(to,
            Mutation { Mutation::Accept { *reserved.request, fakeservice::hexID(++seeds_), std::nullopt } },
            &steps["accept"]);
        const auto owed = ledgerReply<ServiceLedgerTradeReply::Work>(from, Action { Action::Work {} }).work;
        const ServiceLedgerTradeDebt fromDebt = std::get<ServiceLedgerTradeWork::Debt>(owed->value).debt;
        for (const auto& [side, debt] :
            { std::pair { &to, *accepted.debt }, std::pair { &from, fromDebt } }) {
            const auto delivered = mutate(*side,
                Mutation { Mutation::Deliver {
                    debt, saveImage(debt.baseline.counter + 1, 0x5a), fakeservice::hexID(++seeds_) } },
                &steps["deliver"]);
            mutate(*side,
                Mutation { Mutation::Collect { debt, *delivered.receipt, fakeservice::hexID(++seeds_) } },
                &steps["collect"]);
        }
        return steps;
    }

    // `count` more saves of the character's game, each uploaded.
    void deepen(Character& character, int count)
    {
        for (int save = 0; save < count; ++save)
            upload(character);
    }

    social::SocialJSON social(Character& character, const std::string& action,
        social::SocialJSON::Object fields = {}, double* seconds = nullptr)
    {
        const auto request = social::ServiceSocialExchangeRequest::make(
            action, std::move(fields), fakeservice::hexID(++seeds_));
        const auto [outcome, took] = answered<social::ServiceSocialExchangeOutcome>([&](auto completion) {
            character.social->start(request,
                request.requiresSession() ? std::optional(character.session) : std::nullopt,
                std::move(completion));
        });
        if (seconds)
            *seconds = took;
        const auto* reply = std::get_if<social::ServiceSocialExchangeReply>(&outcome);
        if (!reply)
            throw std::runtime_error("The social exchange refused " + action + ".");
        return reply->result;
    }

    // A social exchange of the first Pokémon of `from` for the second of `to`, delivered and collected.
    void exchange(Character& from, Character& to)
    {
        Steps untimed;
        const std::string preparation = prepared(from, to, "social", untimed);
        const auto inventory = social(from, "inventory", { { "peer", to.id } });
        const auto slot = [&](const char* owner, std::int64_t index) {
            for (const auto& pokemon : inventory[owner]["pokemon"].array()) {
                if (pokemon["slot"].integer() == index)
                    return *pokemon["sha256"].string();
            }
            throw std::runtime_error("The inventory lists no such slot.");
        };
        const social::SocialOffer left { social::SocialOffer::Pokemon { 0, slot("self", 0) }, {} };
        const social::SocialOffer right { social::SocialOffer::Pokemon { 1, slot("peer", 1) }, {} };
        const auto proposed = social(from, "propose",
            { { "peer", to.id }, { "left", left.wire() }, { "right", right.wire() },
                { "operation", fakeservice::hexID(++seeds_) }, { "preparation", preparation } });
        const std::string id = *proposed["exchange"].string();
        social(to, "accept", { { "exchange", id }, { "plan_digest", proposed["plan_digest"] } });
        for (Character* side : { &from, &to }) {
            const auto image = saveImage(service_.ledger().current(side->id).counter + 1, 0x7c);
            const auto delivered = social(*side, "deliver",
                { { "exchange", id },
                    { "candidate",
                        QByteArray(
                            reinterpret_cast<const char*>(image.data()), static_cast<qsizetype>(image.size()))
                            .toBase64()
                            .toStdString() } });
            social(*side, "collect",
                { { "exchange", id },
                    { "receipt_operation",
                        social::ServiceSocialExchangeCodec::receipt(delivered["receipt"]).transactionID } });
        }
    }

    // The seconds the profile service took to answer `action`, which it must not refuse.
    double profileRead(Character& character, ServiceProfileAction action)
    {
        const auto [result, took] = answered<ServiceProfileResult>(
            [&](auto completion) { character.profiles->start(std::move(action), completion); });
        if (const auto* error = std::get_if<ServiceProfileError>(&result))
            throw std::runtime_error(std::string("The profile service refused a read: ") + error->what());
        return took;
    }

    // A trade, the requests that change nothing (each counted for what it writes; `runner`, a nuzlocke
    // character, reads the leaderboard), timed, and a save upload of each.
    Steps round(Character& first, Character& second, Character& runner)
    {
        Steps steps = trade(first, second);
        const int writtenBefore = writes_;
        steps["read_profiles"] = profileRead(first, ServiceProfileAction::Profiles {});
        steps["read_community"] = profileRead(first, ServiceProfileAction::Community {});
        steps["read_leaderboard"] = profileRead(runner, ServiceProfileAction::NuzlockeLeaderboard { 10, 0 });
        ledgerReply<ServiceLedgerTradeReply::Work>(first, Action { Action::Work {} }, &steps["read_work"]);
        ledgerReply<ServiceLedgerTradeReply::Preparation>(
            first, Action { Action::Preparation {} }, &steps["read_preparation"]);
        social(first, "work", {}, &steps["read_social_work"]);
        readWrites_ += writes_ - writtenBefore;
        upload(first, &steps["upload"]);
        upload(runner, &steps["upload_nuzlocke"]);
        return steps;
    }

    // The statements the requests that change nothing wrote.
    int readWrites() const { return readWrites_; }

    // The bytes of the database's files, and of what they keep: the records' documents and the images.
    std::pair<double, double> sizes() const
    {
        double files = 0;
        for (const char* suffix : { "", "-wal", "-shm" }) {
            const fs::path file = database_.string() + suffix;
            if (fs::exists(file))
                files += static_cast<double>(fs::file_size(file));
        }
        double kept = 0;
        {
            auto database = QSqlDatabase::addDatabase("QSQLITE", "growth-sizes");
            database.setDatabaseName(QString::fromStdString(database_.string()));
            if (!database.open())
                throw std::runtime_error("The service's database could not be read.");
            QSqlQuery query(database);
            for (const char* sum : { "SELECT sum(length(CAST(document AS BLOB))) FROM records",
                     "SELECT sum(length(CAST(document AS BLOB))) FROM entries",
                     "SELECT sum(length(image)) FROM images" }) {
                if (query.exec(sum) && query.next())
                    kept += query.value(0).toDouble();
            }
            query = QSqlQuery();
            database.close();
        }
        QSqlDatabase::removeDatabase("growth-sizes");
        return { files, kept };
    }

    // The images the service keeps over those a request can still ask for: each save's newest, each owed
    // trade side's, each undelivered exchange target's.
    double imagesOverNeeded()
    {
        const auto ledger = service_.ledger().held();
        double held = 0;
        double needed = static_cast<double>(ledger.saves.size());
        for (const auto& [player, save] : ledger.saves)
            held += static_cast<double>(save.at("images").size());
        for (const auto& [id, trade] : ledger.trades) {
            for (const char* side : { "from", "to" })
                needed += trade.at(side).at("collected") == false ? 1 : 0;
        }
        for (const auto& [id, exchange] : ledger.exchanges) {
            if (!exchange.contains("targets"))
                continue;
            for (const auto& [owner, target] : exchange.at("targets").items()) {
                held += target.contains("image") ? 1 : 0;
                needed += exchange.at("delivered").contains(owner) ? 0 : 1;
            }
        }
        return held / needed;
    }

private:
    void TestBody() override { }

    fs::path database_;
    fakeservice::FakeServiceStore* store_;
    fakeservice::FakeProfileService service_;
    std::uint64_t seeds_ = 0;
    int writes_ = 0;
    int readWrites_ = 0;
};

void measureGrowth(benchmark::State& state)
{
    testsupport::TemporaryFolder grownFolder;
    testsupport::TemporaryFolder smallFolder;
    LocalService grown(grownFolder.path());
    LocalService small(smallFolder.path());
    Character grownFirst = grown.join("ash"), grownSecond = grown.join("gary");
    Character grownRunner = grown.join("misty", true);
    Character smallFirst = small.join("ash"), smallSecond = small.join("gary");
    Character smallRunner = small.join("misty", true);
    std::map<std::string, benchverdict::PairedTimes> paired;
    for (auto _ : state) {
        // A round of each before any is timed: what a service does once, as it first answers, stays out.
        small.round(smallFirst, smallSecond, smallRunner);
        grown.round(grownFirst, grownSecond, grownRunner);
        const auto [filesBefore, keptBefore] = grown.sizes();
        for (int pair = 0; pair < grownPairs; ++pair) {
            Character first = grown.join("trainer" + std::to_string(2 * pair));
            Character second = grown.join("trainer" + std::to_string(2 * pair + 1));
            for (Character* player : { &first, &second })
                grown.upload(*player);
            grown.trade(first, second);
            grown.exchange(second, first);
            grown.upload(first);
        }
        for (int run = 0; run < grownRuns; ++run) {
            Character runner = grown.join("runner" + std::to_string(run), true);
            grown.deepen(runner, grownRunSaves);
        }
        // The community summarises every character the service holds, so what a character's history adds to
        // it is judged in the grown service itself: before its timed characters grow theirs and after.
        const auto community = [&] {
            std::vector<double> seconds;
            for (int read = 0; read < timedRounds; ++read)
                seconds.push_back(grown.profileRead(grownFirst, ServiceProfileAction::Community {}));
            return benchverdict::median(seconds);
        };
        const double communityBefore = community();
        for (Character* deep : { &grownFirst, &grownRunner })
            grown.deepen(*deep, deepSaves);
        for (int trade = 0; trade < deepTrades; ++trade)
            grown.trade(grownFirst, grownSecond);
        state.counters["read_community_depth"] = community() / communityBefore;
        const auto [filesAfter, keptAfter] = grown.sizes();
        for (int round = 0; round < timedRounds; ++round) {
            const bool grownFirstInPair = round % 2 == 0;
            Steps grownSteps, smallSteps;
            for (int turn = 0; turn < 2; ++turn) {
                if ((turn == 0) == grownFirstInPair)
                    grownSteps = grown.round(grownFirst, grownSecond, grownRunner);
                else
                    smallSteps = small.round(smallFirst, smallSecond, smallRunner);
            }
            for (const auto& [step, seconds] : grownSteps) {
                paired[step].measured.push_back(seconds);
                paired[step].base.push_back(smallSteps.at(step));
            }
        }
        state.counters["characters"] = 6 + 2 * grownPairs + grownRuns;
        state.counters["deep_saves"] = deepSaves;
        state.counters["deep_trades"] = deepTrades;
        state.counters["read_writes"] = grown.readWrites() + small.readWrites();
        state.counters["files_growth_over_kept"] = (filesAfter - filesBefore) / (keptAfter - keptBefore);
        state.counters["files_MB"] = filesAfter / 1e6;
        state.counters["kept_MB"] = keptAfter / 1e6;
        state.counters["images_over_needed"] = grown.imagesOverNeeded();
    }
    for (const auto& [step, times] : paired)
        benchverdict::countPairs(state, step, times);
}
void LocalServiceGrowth(benchmark::State& state)
{
    try {
        measureGrowth(state);
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
    }
}
BENCHMARK(LocalServiceGrowth)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

std::vector<benchverdict::Limit> benchverdict::programLimits()
{
    std::vector<Limit> limits;
    for (const char* step :
        { "upload", "upload_nuzlocke", "prepare", "ready", "quote", "reserve", "accept", "deliver", "collect",
            "read_profiles", "read_leaderboard", "read_work", "read_preparation", "read_social_work" })
        limits.push_back(counterLimit(std::string(step) + ", grown over small", "LocalServiceGrowth", step,
            Bound::atMost, largestStepRatio));
    limits.push_back(counterLimit("the community after the timed characters' history over before it",
        "LocalServiceGrowth", "read_community_depth", Bound::atMost, largestStepRatio));
    limits.push_back(counterLimit("statements the requests that change nothing wrote", "LocalServiceGrowth",
        "read_writes", Bound::atMost, 0));
    limits.push_back(counterLimit("growth of the files over what they keep", "LocalServiceGrowth",
        "files_growth_over_kept", Bound::atMost, largestFileGrowth));
    limits.push_back(counterLimit("images kept over those a request can ask for", "LocalServiceGrowth",
        "images_over_needed", Bound::atMost, 1.0));
    return limits;
}
