/*
 * Settles which evolution choices go with a trade whose incoming party member would evolve on
 * receipt, and hands out the stored message of a completed evolution once. A selection first
 * passes the opt-in, trade screen and profile checks, then asks the service through its own client
 * whether the evolution policy matches. Next it rebuilds the receiving save from a validated
 * baseline, lets the moves be chosen, and checks that the result can be received. Because the
 * coordinator's state can change during each suspension, revision, account and trade screen are
 * captured at the start and compared again as the work proceeds.
 */
#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"

#include "PrylCore/CartridgeImage.hpp"
#include "PrylNetwork/SpeechScheduler.hpp"
#include "PrylNetwork/URLSessionHTTPClient.hpp"
#include "PrylSaveCoordinator/ServiceRequests.hpp"
#include "PrylSaveCoordinator/request/TradeRequestError.hpp"
#include "PrylTrade/TradeEvolutionError.hpp"

namespace prylsavecoordinator {

namespace {

using EvolutionError = TradeRequestError;

// The receiving save as the evolution preview reads it: sections 1 to 4 joined, then section 0.
prylfeatures::GameTradeEvolutionBaseline evolutionBaseline(const prylruntime::GameSaveProfile& profile,
    const prylruntime::ValidatedSaveImage& image, const pryltrade::ServiceSaveReceipt& head)
{
    // Each section is read at the length the profile gives for its id; a profile with fewer than
    // five lengths throws std::out_of_range here.
    const auto section = [&](int id) {
        return image.logicalPayload(id, 0, profile.payloadLengths().at(static_cast<std::size_t>(id)));
    };
    // Ascending order matters, as the sections carry no separators: section 2 starts at the offset
    // where the payload of section 1 ends.
    std::vector<std::uint8_t> block1;
    for (int id = 1; id <= 4; ++id) {
        const std::vector<std::uint8_t> payload = section(id);
        block1.insert(block1.end(), payload.begin(), payload.end());
    }
    return prylfeatures::GameTradeEvolutionBaseline(
        head.scope.romSHA1, head.digest, std::move(block1), section(0));
}

// Shuts the capabilities client down however the selection ends, and forgets it unless a later one
// replaced it.
class CapabilitiesClientScope {
public:
    CapabilitiesClientScope(std::shared_ptr<prylservices::ServiceProfileClient> client,
        std::shared_ptr<prylservices::ServiceProfileClient>& held)
        : m_client(std::move(client))
        , m_held(held)
    {
    }
    // Runs on a normal return, an early empty result and an exception alike. If selection B
    // replaced A's client while A was suspended, A's scope shuts down only its own client and
    // leaves B's in the field.
    ~CapabilitiesClientScope()
    {
        m_client->shutdown();
        if (m_held == m_client)
            m_held.reset();
    }
    CapabilitiesClientScope(const CapabilitiesClientScope&) = delete;
    CapabilitiesClientScope& operator=(const CapabilitiesClientScope&) = delete;

private:
    std::shared_ptr<prylservices::ServiceProfileClient> m_client;
    // Refers to the coordinator's own field, so the coordinator must outlive this scope.
    std::shared_ptr<prylservices::ServiceProfileClient>& m_held;
};

} // namespace

// The message is taken out before its scope is compared with the admitted save. A message for
// another save, or one asked for without an admission, is therefore dropped and not kept for a
// later call.
std::optional<std::string> SaveTradeCoordinator::takeCompletedEvolutionMessage()
{
    const std::optional<std::pair<pryltrade::ServiceSaveScope, std::string>> taken
        = std::exchange(m_completedEvolution, std::nullopt);
    if (!taken || !m_admission || m_admission->head.scope != taken->first)
        return std::nullopt;
    return taken->second;
}

QCoro::Task<std::optional<pryltrade::ServiceTradeEvolutionSelection>>
SaveTradeCoordinator::prepareEvolutionSelection(pryltrade::PartyMon incoming, pryltrade::PartyMon given,
    pryltrade::ServiceSaveReceipt head, bool peerOptedIn)
{
    if (!peerOptedIn)
        co_return std::nullopt;
    // Keeps the coordinator alive across the suspensions. Declared before the scope below, it is
    // destroyed after it, so the scope's reference to the member stays valid.
    const auto self = shared_from_this();
    currentAccount();
    if (!m_ports.tradePresentationID())
        throw EvolutionError(EvolutionError::Case::retired);
    const std::optional<prylservices::ServiceProfile> profile = m_services->account()->profile();
    if (!profile)
        throw EvolutionError(EvolutionError::Case::retired);
    // A client of its own, so that the hub's retirement can end exactly this question.
    std::shared_ptr<prylservices::ServiceProfileClient> capabilities
        = prylservices::ServiceProfileClient::create(*profile,
            std::make_shared<prylnetwork::URLSessionHTTPClient>(),
            std::make_shared<prylnetwork::SystemSpeechScheduler>());
    // Only one question is held at a time: a newer selection ends the earlier one's client before
    // taking its place.
    if (m_evolutionCapabilitiesClient)
        m_evolutionCapabilitiesClient->shutdown();
    m_evolutionCapabilitiesClient = capabilities;
    const CapabilitiesClientScope scope(capabilities, m_evolutionCapabilitiesClient);
    capabilities->setActive(true);
    // Awaited here instead of handing the task on, since the scope would otherwise shut the client
    // down before the question is answered.
    co_return co_await selectEvolutionMoves(
        std::move(incoming), std::move(given), std::move(head), capabilities);
}

QCoro::Task<std::optional<pryltrade::ServiceTradeEvolutionSelection>>
SaveTradeCoordinator::selectEvolutionMoves(pryltrade::PartyMon incoming, pryltrade::PartyMon given,
    pryltrade::ServiceSaveReceipt head, std::shared_ptr<prylservices::ServiceProfileClient> capabilities)
{
    // Captured before the first suspension, so that every later comparison is against the state
    // the selection began with.
    const std::uint64_t epoch = m_revision;
    const SaveReconciliationAccount account = currentAccount();
    const std::optional<QUuid> presentation = m_ports.tradePresentationID();
    const auto unchanged = [&] {
        return m_revision == epoch && currentAccount() == account
            && m_ports.tradePresentationID() == presentation;
    };
    const auto current = [&] {
        if (!unchanged())
            throw EvolutionError(EvolutionError::Case::retired);
    };

    const prylservices::ServiceProfileReply reply
        = co_await sendProfileAction(capabilities, prylservices::ServiceProfileAction::TradeCapabilities {});
    current();
    const auto* offered = reply.as<prylservices::ServiceTradeCapabilities>();
    if (!offered)
        throw EvolutionError(EvolutionError::Case::retired);
    // A different policy is an ordinary outcome, so the result is empty, whereas a reply of
    // another type throws.
    if (offered->evolutionPolicy != pryltrade::ServiceTradeEvolutionAuthorization::policy)
        co_return std::nullopt;

    const TradeRequestBaseline baseline = co_await prepareTradeBaseline(head, std::nullopt, false);
    if (m_revision != epoch || baseline.head() != head || baseline.account() != account
        || m_ports.tradePresentationID() != presentation)
        throw EvolutionError(EvolutionError::Case::invalidBaseline);
    const prylruntime::GameSaveProfile* profile = prylruntime::GameSaveProfile::matching(head.scope.romSHA1);
    if (!profile)
        throw EvolutionError(EvolutionError::Case::invalidBaseline);
    const prylruntime::ValidatedSaveImage image = profile->validate(baseline.saveBytes());
    // Ties the validated bytes to the head by both digest and counter, because the evolution
    // baseline below takes its digest from the head and not from the image.
    if (image.digest != head.digest || image.generation != head.counter)
        throw EvolutionError(EvolutionError::Case::invalidBaseline);
    prylfeatures::GameTradeEvolutionBaseline receiving = evolutionBaseline(*profile, image, head);

    // One image and one digest for both sessions.
    const prylcore::CartridgeImage rom(m_ports.romData(baseline.selection()));
    std::optional<prylfeatures::GameTradeEvolutionSession> evolution
        = co_await prylfeatures::GameTradeEvolutionSession::prepare(rom);
    std::optional<prylfeatures::GameTradeSession> trade
        = co_await prylfeatures::GameTradeSession::prepare(rom);
    if (!evolution || !trade)
        throw pryltrade::TradeEvolutionError::invalidMechanics();

    const SaveReconciliationSelection selection = baseline.selection();
    // The captured check still refers to locals of this coroutine, so this step must not be called
    // after the coroutine has ended.
    auto stillCurrent = [this, current, selection]() -> QCoro::Task<> {
        current();
        if (co_await m_ports.identity() != selection)
            throw EvolutionError(EvolutionError::Case::retired);
    };
    // The trade session is given away, but the evolution session, the incoming record and the
    // receiving baseline are needed again for the preview below.
    pryltrade::ServiceTradeEvolutionSelection chosen = co_await chooseTradeEvolutionMoves(
        *evolution, std::move(*trade), incoming, receiving, chooseEvolutionMove, std::move(stillCurrent));
    current();
    // The delivery plans the record as it evolves with these choices; so does the check.
    const std::optional<prylfeatures::GameTradeEvolutionResult> evolved
        = evolution->preview(incoming, receiving, chosen.choices);
    co_await requireReceivable(
        baseline, incoming, given, evolved ? std::optional(evolved->calculation) : std::nullopt);
    current();
    co_return chosen;
}

} // namespace prylsavecoordinator
