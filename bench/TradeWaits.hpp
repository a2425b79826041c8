#pragma once

// The waits a whole trade makes by design, measured as they happen, for the trade benchmark's floor: the
// other player's poll coming round after a step on the ledger that he learns of only by polling, at most the
// second of the player model's trade monitor, and each game standing calm for the frames controlled gameplay
// must see before it takes the game to save it.

#include "QuorHost/tests/WorldTrader.hpp"

#include "bench/ServiceFloor.hpp"

#include "PrylRuntime/session/EmulationCadence.hpp"

#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace benchfloor {

struct Span {
    Clock::time_point from;
    Clock::time_point to;
};

// The player model's trade monitor wakes once a second: no player need learn of a step later than that.
constexpr Clock::duration tradeMonitorInterval = std::chrono::seconds(1);

// A piece of work of `seconds` from `from`.
inline Span lasting(Clock::time_point from, double seconds)
{
    return { from,
        from + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)) };
}

// The seconds covered by at least one of `spans`: pieces that overlap count once.
inline double coveredSeconds(std::vector<Span> spans)
{
    std::ranges::sort(spans, {}, &Span::from);
    double seconds = 0;
    std::optional<Span> open;
    for (const Span& span : spans) {
        if (open && span.from <= open->to) {
            open->to = std::max(open->to, span.to);
            continue;
        }
        if (open)
            seconds += std::chrono::duration<double>(open->to - open->from).count();
        open = span;
    }
    if (open)
        seconds += std::chrono::duration<double>(open->to - open->from).count();
    return seconds;
}

// The polls the trade waited for among the requests [from, to): from the completion of each step one
// player takes on the ledger that the other learns of only by his next poll (the offering player's
// "prepare" and "reserve", the answering player's "ready" and "accept") to the start of that poll, when
// the other player's next trade request is one ("work" of the trading screen's poll, "preparation" of the
// wait for a preparation) and none of his was in flight as the step completed; a poll later than the trade
// monitor's second waits only that second. The players are told apart by their credentials.
inline std::vector<Span> pollWaits(
    const std::vector<RecordingHTTPClient::Sent>& sent, std::size_t from, std::size_t to)
{
    struct Step {
        std::string player;
        std::string action;
        const RecordingHTTPClient::Sent* request;
    };
    std::vector<Step> steps;
    for (std::size_t index = from; index < to; ++index) {
        const auto& request = sent[index].request;
        if (!request.url.path().endsWith(QStringLiteral("/trade")))
            continue;
        const auto credential = std::ranges::find(
            request.headers, "Authorization", &std::pair<std::string, std::string>::first);
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        steps.push_back({ credential == request.headers.end() ? std::string() : credential->second,
            body.is_object() ? body.value("action", std::string()) : std::string(), &sent[index] });
    }
    const auto playerOf = [&](const std::string& action) {
        const auto step = std::ranges::find(steps, action, &Step::action);
        return step == steps.end() ? std::string() : step->player;
    };
    const std::string offering = playerOf("prepare");
    const std::string answering = playerOf("accept");
    const auto handsOver = [&](const Step& step) {
        return (step.player == offering && (step.action == "prepare" || step.action == "reserve"))
            || (step.player == answering && (step.action == "ready" || step.action == "accept"));
    };

    std::vector<Span> waits;
    for (const Step& step : steps) {
        if (!handsOver(step) || !step.request->completed)
            continue;
        const Clock::time_point handed = *step.request->completed;
        const std::string other = step.player == offering ? answering : offering;
        // A request of the other's still in flight may already have brought him the step.
        const bool inFlight = std::ranges::any_of(steps, [&](const Step& earlier) {
            return earlier.player == other && earlier.request->started < handed
                && (!earlier.request->completed || *earlier.request->completed >= handed);
        });
        const auto next = std::ranges::find_if(steps,
            [&](const Step& later) { return later.player == other && later.request->started >= handed; });
        if (!inFlight && next != steps.end() && (next->action == "work" || next->action == "preparation"))
            waits.push_back({ handed, std::min(next->request->started, handed + tradeMonitorInterval) });
    }
    return waits;
}

// Samples every millisecond whether each player's controlled gameplay is preparing to take the game, and
// keeps of each preparation its end and the calm frames before it: the frames the game must stand calm,
// running at the model's cadence (the display's 60 Hz), before it is taken.
class CalmWaits {
public:
    static double calmSeconds()
    {
        return prylfeatures::GameTradeObservation::deliveryStableFrames
            / prylruntime::framesPerSecond(prylruntime::EmulationCadence::display60Hz);
    }

    CalmWaits(const quorhost::testing::WorldTrader& ash, const quorhost::testing::WorldTrader& gary)
        : m_traders { &ash, &gary }
    {
        m_sampling.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_sampling, &QTimer::timeout, [this] { sample(); });
    }

    void start()
    {
        m_spans.clear();
        m_since = {};
        m_sampling.start(1);
    }
    std::vector<Span> stop()
    {
        m_sampling.stop();
        return m_spans;
    }

private:
    void sample()
    {
        const Clock::time_point now = Clock::now();
        for (std::size_t index = 0; index < m_traders.size(); ++index) {
            // A trade that failed may leave the sampling on while the players leave.
            if (!m_traders[index]->model)
                continue;
            const auto& gameplay = m_traders[index]->hub().controlledGameplay();
            const bool preparing = gameplay
                && gameplay->state() == prylsavecoordinator::ControlledTradeGameplayState::preparing;
            auto& since = m_since[index];
            if (preparing && !since)
                since = now;
            if (!preparing && since) {
                const auto calm = std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(calmSeconds()));
                m_spans.push_back({ std::max(*since, now - calm), now });
                since.reset();
            }
        }
    }

    std::array<const quorhost::testing::WorldTrader*, 2> m_traders;
    std::array<std::optional<Clock::time_point>, 2> m_since;
    std::vector<Span> m_spans;
    QTimer m_sampling;
};

} // namespace benchfloor
