#include "QuorHost/tests/PlayerWorldTradersFixture.hpp"

#include "bench/ServiceFloor.hpp"
#include "bench/TradeWaits.hpp"

#include "bench/verdict/BenchmarkVerdict.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>

// One whole trade between two joined players' models against the service fake on 127.0.0.1: Ash, who met
// Gary in the world, chooses TRADE in the meeting menu, both hubs prepare the trade on saves their games
// make, Ash offers his first Pokémon for Gary's second, Gary accepts, and each hub delivers the trade into
// its running game, which saves it. The time is taken from Ash's choice to both games' saves admitted with
// the traded Pokémon. Its floor is what the trade cannot do without, measured in the same run: its journal
// appends and HTTPS round trips each done alone, and the waits the trade makes by design, laid on the
// trade's own course where they happened; what overlaps (the two players' work, a wait and the other
// player's requests) counts once, so the floor is the time its critical path covers. The appends are the
// record files both devices appended to their journals, published again through the journals' disk layers
// into folders of their own, each from when its record file was written; the round trips are the requests
// both models sent, recorded as their client sent them and sent again through the same HTTPS client to the
// same fake, each from when it was sent. The requests go again only once both players left: a save
// session's `begin` sent again opens a new session on the campaign and ends the one the player's hub
// holds, so his next upload would be refused. The waits are measured as they happen: each player's poll
// coming round after a step of the other on the ledger, counted up to the second of the player model's
// trade monitor (the trading screen may pace its own polls at 2 s), and each game standing calm for the
// frames controlled gameplay must see before it takes the game to save it. Aim: trade ÷ floor ≤ 1.5. The
// players trade back and forth.
namespace {

using namespace quorhost::testing;
using benchfloor::Clock;

// The verdict is the median of the trades' own ratios to their floors: enough trades, and an odd count, that
// a few slowed by the machine's other work move it little. Each pair of players makes only a few of them:
// their ordinary save journals compact every 32 records and prune the record files the floor publishes again.
constexpr int tradeIterations = 9;
constexpr int tradesPerPlayers = 3;

// Whether a player's game holds the trade: his admission shows the ledger's save and the save stored on
// his device holds `party`. Asked every millisecond on the thread the trade runs on, it reads and checks
// the stored save from the disk only when the admission moved, since the hub admits a save once stored.
class Landing {
public:
    Landing(const WorldTrader& trader, std::vector<std::int64_t> party)
        : m_trader(trader)
        , m_party(std::move(party))
    {
    }

    bool operator()(const fakeservice::FakeLedger& ledger)
    {
        const auto& admission = m_trader.hub().admission();
        if (!admission || admission->head != ledger.current(m_trader.id))
            return false;
        if (m_looked != admission->head) {
            m_looked = admission->head;
            m_holds = m_trader.storedSpecies() == m_party;
        }
        return m_holds;
    }

private:
    const WorldTrader& m_trader;
    std::vector<std::int64_t> m_party;
    std::optional<pryltrade::ServiceSaveReceipt> m_looked;
    bool m_holds = false;
};

class TradeRun : public PlayerWorldTradersTest {
public:
    void TestBody() override { }

    // Both players play and stand facing each other; false when that failed.
    bool start()
    {
        serviceHTTP = recorder;
        SetUp();
        if (HasFatalFailure())
            return false;
        gary.makeModel(
            garyCharacter.profile, garyCharacter.authority, garyCharacter.credential, serviceHTTP, clock);
        ash.play();
        gary.play();
        if (HasFatalFailure())
            return false;
        gary.walkToBeMet();
        return !HasFatalFailure() && ash.press(Qt::Key_Down, prylcore::GBAKeys::down);
    }
    void finish() { TearDown(); }

    // Ash meets Gary, offers the first Pokémon of his party for the second of Gary's and Gary accepts; the
    // seconds from Ash's choice of TRADE to both games' saves admitted holding the trade, none on failure.
    std::optional<double> trade()
    {
        const auto ashParty = ash.storedSpecies();
        const auto garyParty = gary.storedSpecies();
        if (ashParty.size() != 2 || garyParty.size() != 2 || !pressAToMeet(*ash.model, tradeDeadline))
            return std::nullopt;
        const std::vector<std::int64_t> ashAfter { garyParty[1], ashParty[1] };
        const std::vector<std::int64_t> garyAfter { garyParty[0], ashParty[0] };
        Landing ashLanded { ash, ashAfter };
        Landing garyLanded { gary, garyAfter };

        before = { benchfloor::JournalHeads(tellurim(ash)), benchfloor::JournalHeads(tellurim(gary)),
            recorder->sent.size() };
        calm.start();
        const Clock::time_point started = Clock::now();
        offerTrade();
        phases[0] = benchfloor::secondsSince(started);
        if (HasFatalFailure()
            || !waitFor([&] { return gary.menu.title() == QStringLiteral("TRADE REQUEST"); }))
            return std::nullopt;
        phases[1] = benchfloor::secondsSince(started) - phases[0];
        gary.choose(QStringLiteral("accept"));
        if (HasFatalFailure()
            || !waitFor([&] { return ashLanded(fake.ledger()) && garyLanded(fake.ledger()); }))
            return std::nullopt;
        const double seconds = benchfloor::secondsSince(started);
        phases[2] = seconds - phases[0] - phases[1];
        after = { benchfloor::JournalHeads(tellurim(ash)), benchfloor::JournalHeads(tellurim(gary)),
            recorder->sent.size() };
        const std::vector<benchfloor::Span> calmed = calm.stop();
        const std::vector<benchfloor::Span> polled
            = benchfloor::pollWaits(recorder->sent, before.requests, after.requests);
        waitSpans = calmed;
        waitSpans.insert(waitSpans.end(), polled.begin(), polled.end());
        waits = { benchfloor::coveredSeconds(polled), benchfloor::coveredSeconds(calmed),
            benchfloor::coveredSeconds(waitSpans) };
        // The next trade starts from the game: each player leaves the trade's result for it, as players do.
        for (WorldTrader* trader : { &ash, &gary }) {
            if (!waitFor([&] { return trader->menu.info().contains(QStringLiteral("Trade complete.")); }))
                return std::nullopt;
            trader->choose(QStringLiteral("exit"));
            if (HasFatalFailure() || !waitFor([&] {
                    return !trader->model->prylInteractionOpen() && !trader->model->paused();
                }))
                return std::nullopt;
        }
        return seconds;
    }

    std::vector<benchfloor::JournalHeads::Appended> appended() const
    {
        auto records = after.ash.appendedSince(before.ash);
        const auto garys = after.gary.appendedSince(before.gary);
        records.insert(records.end(), garys.begin(), garys.end());
        return records;
    }
    std::uint64_t appendCount() const
    {
        return after.ash.records() - before.ash.records() + after.gary.records() - before.gary.records();
    }
    // The players' requests of the last trade: [first, last) of the recorded ones.
    std::pair<std::size_t, std::size_t> requests() const { return { before.requests, after.requests }; }
    // The requests [first, last) sent again, exactly as the players' client sent them, each laid where it
    // was sent in the trade; only once the players left, since they change what the service holds for them.
    std::optional<std::vector<benchfloor::Span>> sendAgain(std::pair<std::size_t, std::size_t> span)
    {
        const auto seconds = recorder->sendEachAgain(span.first, span.second);
        if (!seconds)
            return std::nullopt;
        std::vector<benchfloor::Span> trips;
        for (std::size_t index = span.first; index < span.second; ++index)
            trips.push_back(
                benchfloor::lasting(recorder->sent[index].started, (*seconds)[index - span.first]));
        return trips;
    }

private:
    static std::filesystem::path tellurim(const WorldTrader& trader)
    {
        return trader.supportDirectory() / "Tellurim";
    }

    struct Mark {
        benchfloor::JournalHeads ash;
        benchfloor::JournalHeads gary;
        std::size_t requests = 0;
    };
    testsupport::TemporaryFolder floorFolder;
    std::shared_ptr<benchfloor::RecordingHTTPClient> recorder
        = std::make_shared<benchfloor::RecordingHTTPClient>(http);

public:
    benchfloor::AppendFloor appendFloor { floorFolder.path() };
    // Where the last trade's time went: preparing and sending the request (both games save), the request
    // reaching Gary's menu, and the delivery into both games (each saves again) to both admissions.
    std::array<double, 3> phases {};
    // The last trade's waits by design: for polls, for calm games, and all of them, each overlap once.
    struct Waits {
        double polls = 0;
        double calm = 0;
        double all = 0;
    } waits;
    std::vector<benchfloor::Span> waitSpans;

private:
    Mark before;
    Mark after;
    benchfloor::CalmWaits calm { ash, gary };
};

void WholeTrade(benchmark::State& state)
{
    std::vector<double> trades;
    std::vector<double> appends;
    std::vector<double> trips;
    // Each trade's critical path: its waits and appends, then its round trips.
    std::vector<std::vector<benchfloor::Span>> paths;
    std::vector<double> floors;
    std::array<std::vector<double>, 3> phases;
    std::vector<double> pollWaits;
    std::vector<double> calmWaits;
    std::vector<double> waits;
    std::vector<std::pair<std::size_t, std::size_t>> requests;
    std::uint64_t appendCount = 0;
    std::unique_ptr<TradeRun> run;
    // The players leave; then the requests of their trades go again alone, completing those trades' floors.
    const auto playersLeave = [&] {
        run->finish();
        bool sentAgain = true;
        for (std::size_t trade = floors.size(); trade < requests.size(); ++trade) {
            const auto sent = run->sendAgain(requests[trade]);
            if (!sent) {
                sentAgain = false;
                break;
            }
            double alone = 0;
            for (const benchfloor::Span& trip : *sent)
                alone += std::chrono::duration<double>(trip.to - trip.from).count();
            trips.push_back(alone);
            paths[trade].insert(paths[trade].end(), sent->begin(), sent->end());
            floors.push_back(benchfloor::coveredSeconds(paths[trade]));
        }
        run.reset();
        if (!sentAgain)
            state.SkipWithError("A request sent again failed.");
        return sentAgain;
    };
    for (auto _ : state) {
        if (!run) {
            run = std::make_unique<TradeRun>();
            if (!run->start()) {
                run->finish();
                run.reset();
                state.SkipWithError("The players did not come to stand facing each other.");
                break;
            }
        }
        const std::optional<double> traded = run->trade();
        if (!traded) {
            state.SkipWithError("A trade did not land in both games.");
            break;
        }
        const auto records = run->appended();
        appendCount = run->appendCount();
        if (records.size() != appendCount) {
            state.SkipWithError("A record the journals count is missing from their folders.");
            break;
        }
        trades.push_back(*traded);
        for (std::size_t phase = 0; phase < phases.size(); ++phase)
            phases[phase].push_back(run->phases[phase]);
        pollWaits.push_back(run->waits.polls);
        calmWaits.push_back(run->waits.calm);
        waits.push_back(run->waits.all);
        const std::vector<double> appended = run->appendFloor.appendEach(records);
        appends.push_back(benchfloor::total(appended));
        paths.push_back(run->waitSpans);
        for (std::size_t index = 0; index < records.size(); ++index)
            paths.back().push_back(benchfloor::lasting(records[index].written, appended[index]));
        requests.push_back(run->requests());
        state.SetIterationTime(*traded);
        if (trades.size() % tradesPerPlayers == 0 && !playersLeave())
            break;
    }
    if (run && !playersLeave())
        return;
    // A trade without its floor failed above, and the state holds the error.
    if (trades.empty() || floors.size() != trades.size())
        return;
    const std::size_t tripCount = requests.back().second - requests.back().first;
    std::vector<double> overFloor;
    for (std::size_t trade = 0; trade < trades.size(); ++trade)
        overFloor.push_back(trades[trade] / floors[trade]);
    state.counters["journal_appends"] = static_cast<double>(appendCount);
    state.counters["round_trips"] = static_cast<double>(tripCount);
    state.counters["trade_ms"] = benchfloor::median(trades) * 1000;
    state.counters["appends_ms"] = benchfloor::median(appends) * 1000;
    state.counters["trips_ms"] = benchfloor::median(trips) * 1000;
    state.counters["waits_ms"] = benchfloor::median(waits) * 1000;
    state.counters["floor_ms"] = benchfloor::median(floors) * 1000;
    state.counters["poll_waits_ms"] = benchfloor::median(pollWaits) * 1000;
    state.counters["calm_waits_ms"] = benchfloor::median(calmWaits) * 1000;
    state.counters["trade_over_floor"] = benchfloor::median(std::move(overFloor));
    state.counters["request_ms"] = benchfloor::median(phases[0]) * 1000;
    state.counters["reaching_ms"] = benchfloor::median(phases[1]) * 1000;
    state.counters["delivery_ms"] = benchfloor::median(phases[2]) * 1000;
}
BENCHMARK(WholeTrade)->UseManualTime()->Iterations(tradeIterations)->Unit(benchmark::kMillisecond);

} // namespace

std::vector<benchverdict::Limit> benchverdict::programLimits()
{
    return { counterLimit("trade / floor", "WholeTrade", "trade_over_floor", Bound::atMost, 1.5) };
}
