#pragma once

#include "PrylFeatures/nuzlocke/NuzlockeSessionCoordinator.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeSessionError.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeTestValues.hpp"
#include "tests/service/FakeNuzlockeRuns.hpp"
#include "tests/support/RunTask.hpp"

#include <QCoro/QCoroTimer>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace nuzlocketest {

// The run's event at `sequence`: an encounter in a new area at odd sequences that flees at even ones.
inline prylfeatures::NuzlockeEvent fleeingRunEvent(std::int64_t sequence)
{
    using Event = prylfeatures::NuzlockeEvent;
    const std::string id = identifier(static_cast<char>('a' + (sequence - 1) / 2));
    if (sequence % 2 == 0)
        return { Event::EncounterEnd { id, prylfeatures::NuzlockeOutcome::fled } };
    return { Event::EncounterStart { encounter(id, area(sequence), sequence) } };
}

// The service fake's rule runs behind a coordinator's transport, in this process. With a file, the player's
// run (the requests it applied) is read from it before every request and written back before the reply
// leaves, so that a run survives the death of the process that asked. Tests may see every body sent, change
// replies and fail requests.
class RulesService {
public:
    explicit RulesService(std::string player, std::optional<std::filesystem::path> stored = std::nullopt)
        : m_player(std::move(player))
        , m_stored(std::move(stored))
    {
    }

    prylfeatures::NuzlockeSessionCoordinator::Transport transport()
    {
        return [this](std::vector<std::uint8_t> body) { return answer(this, std::move(body)); };
    }

    const std::string& player() const { return m_player; }
    fakeservice::FakeNuzlockeRuns& runs() { return m_runs->rules; }
    const fakeservice::FakeNuzlockeRuns& runs() const { return m_runs->rules; }
    // The bodies sent, in order.
    std::vector<std::vector<std::uint8_t>> sent;
    // The actions sent, in order.
    std::vector<std::string> actions() const
    {
        std::vector<std::string> named;
        for (const auto& body : sent)
            named.push_back(nlohmann::json::parse(body.begin(), body.end()).at("action"));
        return named;
    }
    // Replies leave from the event loop instead of at once, so that a caller can start another operation
    // while one waits.
    bool deferred = false;
    // Sees each request's body before the service does; a throw fails the request unseen.
    std::function<void(const nlohmann::json& body)> beforeService;
    // Changes each reply the service gave, before it leaves.
    std::function<void(nlohmann::json& reply)> tamper;
    // Hears "<action> sent" before the service sees a request and "<action> answered" before its reply
    // leaves.
    std::function<void(const std::string& step)> onStep;

private:
    static QCoro::Task<std::vector<std::uint8_t>> answer(
        RulesService* service, std::vector<std::uint8_t> body)
    {
        if (service->deferred)
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return service->reply(std::move(body));
    }

    std::vector<std::uint8_t> reply(std::vector<std::uint8_t> body)
    {
        sent.push_back(body);
        const nlohmann::json request = nlohmann::json::parse(body.begin(), body.end());
        const std::string action = request.at("action");
        step(action + " sent");
        if (beforeService)
            beforeService(request);
        if (m_stored && std::filesystem::exists(*m_stored))
            m_runs->kept[m_player] = fakeservice::FakeNuzlockeRuns::replayed(
                m_player, nlohmann::json::parse(std::ifstream(*m_stored)).get<std::vector<nlohmann::json>>());
        nlohmann::json reply = runs().answer(m_player, request);
        if (m_stored) {
            const std::filesystem::path written = m_stored->string() + ".new";
            std::ofstream(written) << nlohmann::json(runs().requests(m_player)).dump();
            std::filesystem::rename(written, *m_stored);
        }
        if (tamper)
            tamper(reply);
        step(action + " answered");
        const std::string text = reply.dump();
        return { text.begin(), text.end() };
    }

    void step(const std::string& name) const
    {
        if (onStep)
            onStep(name);
    }

    std::string m_player;
    std::optional<std::filesystem::path> m_stored;
    // The runs' records and the runs over them, together wherever the service is moved.
    struct Runs {
        fakeservice::FakeRecords<std::string, fakeservice::FakeNuzlockeRun> kept;
        fakeservice::FakeNuzlockeRuns rules { kept };
    };
    std::unique_ptr<Runs> m_runs = std::make_unique<Runs>();
};

// The case of the error of `Error` that the task fails with; fails the test when it fails otherwise or not
// at all.
template <typename Error, typename Value>
std::optional<typename Error::Case> failureOf(QCoro::Task<Value> task)
{
    try {
        testsupport::runTask(std::move(task));
        ADD_FAILURE() << "the operation succeeded";
    } catch (const Error& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

} // namespace nuzlocketest
