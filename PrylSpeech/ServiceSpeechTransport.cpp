/*
 * Gates speech requests to a network transport that lives from first need until the next reset. A
 * request or status refresh must pass open() before transport() creates the object. Deactivation,
 * reset and shutdown share resetConnection(), which saves the diagnostics before it drops the
 * transport.
 */
#include "PrylSpeech/ServiceSpeechTransport.hpp"

#include "PrylNetwork/URLSessionHTTPClient.hpp"
#include "PrylServices/ServiceAccount.hpp"

#include <algorithm>

namespace prylspeech {

ServiceSpeechTransport::ServiceSpeechTransport(std::shared_ptr<prylservices::ServiceAccount> account)
    : ServiceSpeechTransport(
        std::move(account), [](const std::shared_ptr<prylservices::ServiceAccount>& owner) {
            return URLSessionSpeechTransport::create(owner, owner,
                std::make_shared<prylnetwork::URLSessionHTTPClient>(),
                std::make_shared<prylnetwork::TCPConnectionProbe>(),
                std::make_shared<prylnetwork::SystemSpeechScheduler>());
        })
{
}

ServiceSpeechTransport::ServiceSpeechTransport(
    std::shared_ptr<prylservices::ServiceAccount> account, MakeTransport makeTransport)
    : account_(std::move(account))
    , makeTransport_(std::move(makeTransport))
{
}

bool ServiceSpeechTransport::open() const
{
    return !closed_ && active_ && account_->state() == prylservices::ServiceAccount::State::connected;
}

URLSessionSpeechTransport& ServiceSpeechTransport::transport()
{
    if (!transport_)
        transport_ = makeTransport_(account_);
    return *transport_;
}

prylnetwork::SpeechCancellation ServiceSpeechTransport::start(SpeechRequest request,
    std::function<void(SpeechProgressEvent)> progress, std::function<void(SpeechResult)> completion)
{
    // Checked before transport(), so a refused request creates none. The completion runs before
    // start() returns, so the caller must expect a result while it still has no token.
    if (!open()) {
        completion(SpeechFailure(SpeechFailure::Case::relayUnavailable));
        return {};
    }
    return transport().start(std::move(request), std::move(progress), std::move(completion));
}

void ServiceSpeechTransport::relayBecameUnavailable()
{
    // Without a transport there is no relay state to correct, so none is created for this.
    if (transport_)
        transport_->relayBecameUnavailable();
}

void ServiceSpeechTransport::refresh()
{
    if (open())
        transport().refreshRelayStatus(prylservices::ServiceAccount::serviceID, true);
}

void ServiceSpeechTransport::setActive(bool active)
{
    active_ = active;
    if (!active)
        resetConnection();
}

void ServiceSpeechTransport::resetConnection()
{
    // diagnostics() reads the live transport, so it must run before the exchange. The member is
    // null by the time shutdown() runs, so a call back into this object does not reach the dropped
    // transport.
    previousDiagnostics_ = diagnostics();
    if (auto dropped = std::exchange(transport_, nullptr))
        dropped->shutdown();
}

void ServiceSpeechTransport::shutdown()
{
    closed_ = true;
    resetConnection();
}

std::vector<prylnetwork::SpeechNetworkDiagnostic> ServiceSpeechTransport::diagnostics() const
{
    auto all = previousDiagnostics_;
    if (transport_) {
        const auto current = transport_->diagnostics();
        all.insert(all.end(), current.begin(), current.end());
    }
    // Sizes are unsigned, so the subtraction is made only when the list is too long. Three events
    // over the maximum mean the three oldest, at the front, go.
    const auto excess = all.size() > URLSessionSpeechTransport::maximumDiagnostics
        ? all.size() - URLSessionSpeechTransport::maximumDiagnostics
        : 0;
    all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(excess));
    return all;
}

} // namespace prylspeech
