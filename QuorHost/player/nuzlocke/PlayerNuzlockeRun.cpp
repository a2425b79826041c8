/*
 * Connects the joined character's nuzlocke owner to the running game and to the save service. The
 * hooks set in makeRunOwner hold a guarded pointer and the character's id, and lead back to the
 * static coroutines here, which check both before they touch the model. Saves go out through
 * saveSender and sendSaveAction, native events come in through authorizeCapture and
 * eventAcknowledged, and dead party or box members go through quarantineDead. A refused condition
 * surfaces as notConnected or as an empty result, depending on whether the caller needs an answer.
 */
#include "QuorHost/player/nuzlocke/PlayerNuzlockeRun.hpp"

#include "PrylFeatures/nuzlocke/NuzlockeQuarantine.hpp"
#include "PrylSaveCoordinator/ServiceRequests.hpp"
#include "PrylTrade/TradeDeliveryTypes.hpp"
#include "QuorHost/companions/NuzlockeSessionError.hpp"
#include "QuorHost/nuzlocke/QuorNuzlockeRunOwner.hpp"
#include "QuorHost/nuzlocke/RecoveryPresenceLease.hpp"
#include "QuorHost/support/HoldUntilDestroyed.hpp"

namespace quorhost {

namespace {

[[noreturn]] void notConnected()
{
    throw NuzlockeSessionError(NuzlockeSessionError::Case::notConnected);
}

} // namespace

PlayerNuzlockeRun::PlayerNuzlockeRun(
    const PlayerCore& core, std::string bundleIdentifier, GivenOwner givenOwner, Surroundings surroundings)
    : m_core(core)
    , m_bundleIdentifier(std::move(bundleIdentifier))
    , m_givenOwner(std::move(givenOwner))
    , m_surroundings(std::move(surroundings))
{
}

PlayerNuzlockeRun::~PlayerNuzlockeRun()
{
    // Nothing the owner's release resumes reaches the run.
    holdUntilDestroyed(*this, std::move(m_owner));
}

void PlayerNuzlockeRun::adoptGivenOwner()
{
    if (!m_core.joined || !m_core.joined->profile.nuzlocke() || !m_givenOwner)
        return;
    m_owner = m_givenOwner(*m_core.joined);
}

std::shared_ptr<QuorNuzlockeOwner> PlayerNuzlockeRun::releaseOwner()
{
    // The member is null before the caller gets the pointer, so releasing the last reference there
    // finds no owner left in the run.
    return std::exchange(m_owner, nullptr);
}

// The pointer is tested first because the run may be gone after a suspension. A hook made for
// character A also gets false once B has joined, although the run itself still exists.
bool PlayerNuzlockeRun::playsCharacter(const QPointer<PlayerNuzlockeRun>& self, const std::string& character)
{
    return self && self->m_core.joined && self->m_core.joined->profile.id == character;
}

std::shared_ptr<QuorNuzlockeOwner> PlayerNuzlockeRun::makeRunOwner()
{
    // The owner is shared and can outlive this object, so its hooks capture a guarded pointer
    // instead of this. The caller must have a joined character, which is read here unchecked.
    const QPointer<PlayerNuzlockeRun> self(this);
    const std::string character = m_core.joined->profile.id;
    auto owner = QuorNuzlockeRunOwner::create(
        m_core.joined->profile, m_core.services->account(),
        m_core.joined->supportDirectory / "Tellurim" / "Nuzlocke",
        [self, character] { return playsCharacter(self, character); }, false);
    owner->authorityAccount = m_core.joined->authorityAccount;
    // Ordinary saves need the online policy but no lease.
    owner->acquireSaveTransport = saveSender(self, character, true, nullptr);
    owner->onSaveNeeded = [self](bool runEnded) {
        if (!self)
            return;
        self->m_saveNeeded = true;
        if (runEnded)
            self->holdRecovery();
    };
    owner->onFailure = [self] {
        if (self)
            self->holdRecovery();
    };
    owner->onAcquisitionAccepted
        = [self, character](pryltrade::ServiceSaveReceipt receipt, Bytes image) -> QCoro::Task<> {
        if (!playsCharacter(self, character))
            notConnected();
        co_await self->m_core.companions.saveHub->adoptNuzlockeAcquisition(
            std::move(receipt), std::move(image));
    };
    owner->captureAuthorization = [self, character](prylcore::NuzlockeNativeEvent event) {
        return authorizeCapture(self, character, std::move(event));
    };
    owner->onNativeAcknowledged = [self, character](prylcore::NuzlockeNativeEvent event) {
        if (playsCharacter(self, character))
            self->eventAcknowledged(event);
    };
    owner->quarantine = [self, character](std::set<prylfeatures::NuzlockePokemonID> dead,
                            prylruntime::Reservation reservation) {
        return quarantineDead(self, character, std::move(dead), std::move(reservation));
    };
    return owner;
}

QuorNuzlockeOwner::SaveTransport PlayerNuzlockeRun::saveSender(QPointer<PlayerNuzlockeRun> self,
    std::string character, bool online, std::shared_ptr<RecoveryPresenceLease> lease)
{
    // The captures are copied into each call, so one transport can send many actions and a
    // suspended send does not depend on this closure.
    return [self, character, online, lease](pryltrade::ServiceSaveAction action) {
        return sendSaveAction(self, character, online, lease, std::move(action));
    };
}

QCoro::Task<pryltrade::ServiceSaveReply> PlayerNuzlockeRun::sendSaveAction(QPointer<PlayerNuzlockeRun> self,
    std::string character, bool online, std::shared_ptr<RecoveryPresenceLease> lease,
    pryltrade::ServiceSaveAction action)
{
    // Tested again for every action, since the transport may be kept long after the character has
    // left or the scene has gone inactive.
    if (!playsCharacter(self, character) || !self->m_core.sceneActive
        || (online && self->m_core.services->savePolicy() != prylservices::QuorServices::SavePolicy::online))
        notConnected();
    if (lease)
        lease->check();
    const auto saves = self->m_core.services->saves();
    saves->setActive(true);
    co_return co_await prylsavecoordinator::sendSaveAction(saves, std::move(action));
}

QCoro::Task<std::optional<std::string>> PlayerNuzlockeRun::authorizeCapture(
    QPointer<PlayerNuzlockeRun> self, std::string character, prylcore::NuzlockeNativeEvent event)
{
    using Kind = prylcore::NuzlockeNativeEvent::Kind;
    using Phase = prylruntime::OperatorControlPhase;
    // Only the start of a wild encounter in the cartridge that is loaded now can be authorized; an
    // empty result means the event has no operator operation.
    if (event.kind != Kind::wildStart || !playsCharacter(self, character) || !self->m_core.ownedCartridge
        || self->m_core.ownedCartridge->romID != event.rom)
        co_return std::nullopt;
    const QUuid token = self->m_core.ownedCartridge->token;
    const auto session = self->m_core.session;
    // The granted encounter is tried first and counts only once the session reports it consumed in
    // the same generation. With an event of generation 7, a consumed status of generation 7
    // returns the operation, while one of generation 8 falls through to the next-catch control.
    if (const auto operation = self->m_surroundings.grantedEncounter(token, event.generation)) {
        const auto status = co_await session->nextWildEncounterStatus();
        if (status.generation == event.generation && status.phase == Phase::consumed)
            co_return *operation;
    }
    // The status query above may have suspended, so the run must be tested again before its
    // surroundings are used.
    if (!self)
        co_return std::nullopt;
    const CatchAuthorization authorize = self->m_surroundings.catchAuthorization();
    if (!authorize)
        co_return std::nullopt;
    // Here the phase must still be pending, unlike the encounter above, because the catch has yet
    // to happen.
    const auto status = co_await session->battleAdminStatus(prylruntime::BattleAdminKind::nextCatch);
    if (status.generation != event.generation || status.phase != Phase::pending)
        co_return std::nullopt;
    co_return co_await authorize();
}

void PlayerNuzlockeRun::eventAcknowledged(const prylcore::NuzlockeNativeEvent& event)
{
    // An acknowledgement for a cartridge that has since been replaced must not hand keys to the
    // new one or use up its encounter.
    if (!m_core.ownedCartridge || m_core.ownedCartridge->romID != event.rom)
        return;
    m_surroundings.acknowledgeInput();
    // The granted encounter has been used.
    if (event.kind == prylcore::NuzlockeNativeEvent::Kind::wildStart)
        m_surroundings.encounterUsed(m_core.ownedCartridge->token, event.generation);
}

QCoro::Task<> PlayerNuzlockeRun::quarantineDead(QPointer<PlayerNuzlockeRun> self, std::string character,
    std::set<prylfeatures::NuzlockePokemonID> dead, prylruntime::Reservation reservation)
{
    if (!playsCharacter(self, character) || !reservation || !reservation->isActive())
        notConnected();
    // This copy keeps the session alive through both suspensions, and self is not used after the
    // first one.
    const auto session = self->m_core.session;
    auto storage = co_await session->captureNuzlockeStorage(reservation);
    const pryltrade::TradePartyImage party(storage.party, storage.partyCount);
    const auto plan = prylfeatures::NuzlockeQuarantine::plan(party, storage.boxes, dead);
    if (!plan.needsSave())
        co_return;
    // Storage captured under the reservation is handed back with the planned party, its count and
    // the boxes, and the reservation goes along, so capture and write belong to the same hold on
    // the game.
    co_await session->applyNuzlockeQuarantine(std::move(storage), plan.partyAfter.bytes(),
        plan.partyAfter.countByte(), plan.boxesAfter, std::move(reservation));
}

QCoro::Task<> PlayerNuzlockeRun::bindBeforeStart(std::shared_ptr<prylruntime::EmulatorSession> session)
{
    // Local copies of the owner and, below, the cartridge image keep the binding on one run and
    // one game even if the members change while the identity is fetched.
    const auto owner = m_owner;
    if (!owner || !m_core.ownedCartridge)
        co_return;
    const prylcore::CartridgeImage rom = m_core.ownedCartridge->rom;
    const auto identity = co_await session->cartridgeIdentity();
    co_await owner->prepareNative(std::move(session), identity, rom);
}

std::shared_ptr<QuorNuzlockeOwner> PlayerNuzlockeRun::saveCommitOwner() const
{
    // Three outcomes: null for a character without a nuzlocke run, an exception for one whose run
    // has no owner, and otherwise the owner. Null therefore means that no run check applies, not
    // that one is unavailable.
    if (!m_core.joined || !m_core.joined->profile.nuzlocke())
        return nullptr;
    // A nuzlocke character's save never reaches the service unchecked by its run.
    if (!m_owner)
        notConnected();
    return m_owner;
}

} // namespace quorhost
