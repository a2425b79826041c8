#pragma once

#include "PrylNetwork/SpeechHTTPClient.hpp"
#include "PrylNetwork/SpeechNetworkDiagnostic.hpp"
#include "PrylNetwork/SpeechScheduler.hpp"
#include "PrylNetwork/SpeechServiceRouting.hpp"
#include "PrylNetwork/TCPConnectionProbe.hpp"
#include "PrylSpeech/AuthenticatedSpeechTransport.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace prylspeech {

// Fetches clips from the speech service over HTTPS ("/v1/audio/speech") and follows whether its relay can
// serve speech ("/voice/status"). It knows no server: routing, tokens, the HTTP client, the reachability
// probe and the clock are handed in. A relay that refuses or fails a request is taken as unavailable until
// a status reply says otherwise; a direct endpoint is preferred meanwhile. A 401 the relay marks
// "rejected" clears the token that was sent, unless it was replaced since. Main thread only; every event
// handler holds the transport weakly.
class URLSessionSpeechTransport final : public AuthenticatedSpeechTransport,
                                        public std::enable_shared_from_this<URLSessionSpeechTransport> {
public:
    static constexpr std::size_t maximumClipBytes = 16'777'216;
    static constexpr std::size_t maximumStatusBytes = 4'096;
    static constexpr std::size_t maximumInputCharacters = 1'000;
    static constexpr std::size_t maximumDiagnostics = 64;

    static std::shared_ptr<URLSessionSpeechTransport> create(
        std::shared_ptr<prylnetwork::SpeechServiceRouting> routing,
        std::shared_ptr<prylnetwork::SpeechAuthenticationState> authentication,
        std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
        std::shared_ptr<prylnetwork::SpeechConnectionProbing> probe,
        std::shared_ptr<prylnetwork::SpeechScheduler> clock);
    ~URLSessionSpeechTransport() override;

    // Refusals (closed, no route or token, bad input) complete before start() returns. Cancelling the
    // token drops the request without a completion.
    prylnetwork::SpeechCancellation start(SpeechRequest request,
        std::function<void(SpeechProgressEvent)> progress,
        std::function<void(SpeechResult)> completion) override;
    // Marks the relay of the latest request's service unavailable.
    void relayBecameUnavailable() override;

    // Asks the relay for its status when due: 600 seconds after a check that found it available, else
    // 120; `force` asks at once. Never more than one status request per service is in flight.
    void refreshRelayStatus(const std::string& serviceID, bool force);
    std::optional<bool> relayIsAvailable(const std::string& serviceID) const;
    // Ends every request in flight without completion and refuses all later ones.
    void shutdown();
    // The newest network events, oldest first.
    std::vector<prylnetwork::SpeechNetworkDiagnostic> diagnostics() const
    {
        return { diagnostics_.begin(), diagnostics_.end() };
    }

private:
    struct ClipJob;
    struct Discovery;

    URLSessionSpeechTransport(std::shared_ptr<prylnetwork::SpeechServiceRouting> routing,
        std::shared_ptr<prylnetwork::SpeechAuthenticationState> authentication,
        std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
        std::shared_ptr<prylnetwork::SpeechConnectionProbing> probe,
        std::shared_ptr<prylnetwork::SpeechScheduler> clock);

    std::optional<std::string> validToken(const std::string& credentialID) const;
    void receiveSpeechEvent(const std::shared_ptr<ClipJob>& job, const prylnetwork::HTTPEvent& event);
    void receiveStatusEvent(const std::shared_ptr<Discovery>& discovery, const std::string& serviceID,
        const prylnetwork::HTTPEvent& event);
    void finishJob(const std::shared_ptr<ClipJob>& job, SpeechResult result);
    void finishDiscovery(const std::shared_ptr<Discovery>& discovery, const std::string& serviceID);
    void markUnavailable(const std::string& serviceID);
    void cancelDiscovery(const std::string& serviceID);
    void noteRejectedCredential(const prylnetwork::HTTPHead& head,
        const prylnetwork::SpeechEndpoint& endpoint, const std::string& sentToken);
    double statusInterval(const std::string& serviceID) const;
    void record(prylnetwork::SpeechNetworkDiagnostic diagnostic);

    std::shared_ptr<prylnetwork::SpeechServiceRouting> routing_;
    std::shared_ptr<prylnetwork::SpeechAuthenticationState> authentication_;
    std::shared_ptr<prylnetwork::SpeechHTTPClient> http_;
    std::shared_ptr<prylnetwork::SpeechConnectionProbing> probe_;
    std::shared_ptr<prylnetwork::SpeechScheduler> clock_;

    std::uint64_t sequence_ = 0;
    std::map<std::uint64_t, std::shared_ptr<ClipJob>> jobs_;
    std::map<std::string, std::shared_ptr<Discovery>> discovery_;
    std::map<std::string, bool> availability_;
    std::map<std::string, double> checkedAt_;
    std::map<std::string, prylnetwork::SpeechServiceConfiguration> configurations_;
    std::optional<std::string> lastService_;
    bool closed_ = false;
    std::deque<prylnetwork::SpeechNetworkDiagnostic> diagnostics_;
};

} // namespace prylspeech
