#pragma once

#include "PrylServices/ServiceConnectionClients.hpp"
#include "PrylSpeech/URLSessionSpeechTransport.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace prylservices {
class ServiceAccount;
}

namespace prylspeech {

// The remote voice of the signed-in account, as read-aloud uses it and the service hub switches it: speech
// goes out only while the hub has made it active and the account is connected. The network transport
// behind it is made on first need and thrown away with every reset, forgetting the relay's state; its
// diagnostics are carried over. Main thread only.
class ServiceSpeechTransport final : public prylservices::ServiceSpeechTransport,
                                     public AuthenticatedSpeechTransport {
public:
    using MakeTransport = std::function<std::shared_ptr<URLSessionSpeechTransport>(
        const std::shared_ptr<prylservices::ServiceAccount>&)>;

    // Each transport made gets its own HTTPS client, TCP probe and system clock.
    explicit ServiceSpeechTransport(std::shared_ptr<prylservices::ServiceAccount> account);
    ServiceSpeechTransport(
        std::shared_ptr<prylservices::ServiceAccount> account, MakeTransport makeTransport);

    // Refused at once with relayUnavailable while inactive, shut down or not connected.
    prylnetwork::SpeechCancellation start(SpeechRequest request,
        std::function<void(SpeechProgressEvent)> progress,
        std::function<void(SpeechResult)> completion) override;
    void relayBecameUnavailable() override;

    void setActive(bool active) override;
    // Asks the relay's status at once unless a check is in flight.
    void refresh() override;
    // Requests in flight end without completion.
    void resetConnection() override;
    // Refuses every later request.
    void shutdown();

    // The newest network events of this and earlier transports, oldest first.
    std::vector<prylnetwork::SpeechNetworkDiagnostic> diagnostics() const;

private:
    bool open() const;
    URLSessionSpeechTransport& transport();

    std::shared_ptr<prylservices::ServiceAccount> account_;
    MakeTransport makeTransport_;
    std::shared_ptr<URLSessionSpeechTransport> transport_;
    bool closed_ = false;
    bool active_ = false;
    std::vector<prylnetwork::SpeechNetworkDiagnostic> previousDiagnostics_;
};

} // namespace prylspeech
