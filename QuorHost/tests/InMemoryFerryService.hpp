/*
 * Stands in for the HTTP client by computing a reply in memory and delivering it as head, body and
 * completion events on a later turn of the event loop. Requests whose path ends in /v2/ferry are
 * decoded and passed to the answer function. Other requests must be a JSON ferry_capabilities
 * action, which is how a caller learns the enabled regions. Cancelling stops the events that have
 * not yet been delivered.
 */
#pragma once

#include "PrylFerry/FerryRequest.hpp"
#include "PrylFerry/FerryResponse.hpp"
#include "PrylNetwork/SpeechHTTPClient.hpp"
#include "PrylServices/ServiceGameRegion.hpp"

#include <QTimer>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace quorhost::testing {

// The ferry service as an account's ferry access reaches it over HTTPS, in memory: the account's ferry
// travel is enabled for the standard regions, and every ferry request is answered by `answer`, whose throw
// of Refusal is the service's refusal with that code. Answers come from the event loop, as from a network.
// Main thread only.
class InMemoryFerryService final : public prylnetwork::SpeechHTTPClient {
public:
    struct Refusal {
        std::string code;
    };
    using Answer = std::function<prylferry::FerryResponse(const prylferry::FerryRequest&)>;

    explicit InMemoryFerryService(Answer answer)
        : m_answer(std::move(answer))
    {
    }

    prylnetwork::SpeechCancellation start(prylnetwork::HTTPRequest request, prylnetwork::SpeechTLSPolicy,
        prylnetwork::HTTPEventHandler event) override
    {
        // The timer callback and the returned cancellation share this flag, so either may outlive
        // the other.
        auto cancelled = std::make_shared<bool>(false);
        // The reply is computed before start returns, so the answer function runs inside the call
        // and only delivery is deferred. An exception other than Refusal therefore leaves start
        // directly.
        auto answered = reply(request);
        QTimer::singleShot(0,
            [cancelled, event = std::move(event), status = answered.first,
                body = std::move(answered.second)] {
                const prylnetwork::HTTPEvent events[] = {
                    prylnetwork::HTTPEvent::response(prylnetwork::HTTPHead(status,
                        { { "Content-Type", "application/json" },
                            { "Content-Length", std::to_string(body.size()) } })),
                    prylnetwork::HTTPEvent::data({ body.begin(), body.end() }),
                    prylnetwork::HTTPEvent::completed(std::nullopt),
                };
                // The flag is read again before each event: a handler that cancels on the head
                // receives neither body nor completion.
                for (const auto& each : events)
                    if (!*cancelled)
                        event(each);
            });
        return prylnetwork::SpeechCancellation([cancelled] { *cancelled = true; });
    }

private:
    std::pair<int, std::string> reply(const prylnetwork::HTTPRequest& request) const
    {
        if (request.url.path().endsWith(QStringLiteral("/v2/ferry"))) {
            try {
                const auto answered = m_answer(prylferry::FerryRequest::recovered(request.body));
                return { 200, std::string(answered.encoded().begin(), answered.encoded().end()) };
            } catch (const Refusal& refusal) {
                // A refusal travels as an ordinary HTTP reply with status 409 and its code under
                // "error", not as a transport failure.
                return { 409, nlohmann::json { { "error", refusal.code } }.dump() };
            }
        }
        // With exceptions turned off, malformed JSON yields a discarded value, which is no object
        // and so ends in the 400 reply below.
        const auto action = nlohmann::json::parse(request.body, nullptr, false);
        if (!action.is_object() || action.value("action", "") != "ferry_capabilities")
            return { 400, nlohmann::json { { "error", "unexpected_action" } }.dump() };
        nlohmann::json regions = nlohmann::json::object();
        for (const auto& region : prylservices::ServiceGameRegion::standard())
            regions[region.rawValue()] = region.romSHA1();
        return { 200,
            nlohmann::json {
                { "state", "ferry_capabilities" }, { "mode", "enabled" }, { "regions", regions } }
                .dump() };
    }

    Answer m_answer;
};

} // namespace quorhost::testing
