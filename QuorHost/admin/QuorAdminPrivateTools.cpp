/*
 * Runs the privileged in-game tools of the admin controller and the two background loops that go
 * with them. Arming a tool, adding an item or applying codes sets m_busy and hands PlayerModel an
 * authorization callback instead of a ready grant; the callback leads to authorizeNative, which
 * asks the server. One timer loop resumes 5× experience, the other polls for encounter gifts and
 * delivers them, and both skip their work while m_busy is set. A coroutine that touches members
 * after awaiting copies m_alive first and tests it on resuming, since the controller may be gone
 * by then.
 */
#include "QuorHost/admin/QuorAdminController.hpp"
#include "QuorHost/player/PlayerModel.hpp"

#include "QuorHost/lobby/LobbyGame.hpp"

#include "Platform/CancellationError.hpp"
#include "Platform/DurableFile.hpp"
#include "PrylFeatures/trade/GameAdminErrors.hpp"
#include "PrylNetwork/ServiceProfileError.hpp"
#include "PrylRuntime/session/CheatCodeError.hpp"
#include "PrylRuntime/session/EmulatorError.hpp"

#include <algorithm>
#include <chrono>

namespace quorhost {

namespace {

using prylnetwork::ServiceProfileError;
using prylruntime::BattleAdminKind;
using prylservices::ServiceAdminAction;
using prylservices::ServiceAdminNativeAuthorization;
using prylservices::ServiceAdminNativeRequest;
using ErrorCase = ServiceProfileError::Case;
using namespace std::chrono_literals;

// A pause between cycles, not a fixed rate: the timer is restarted after a cycle's work, so a poll
// that takes 2 seconds puts 7 seconds between the starts of two polls.
constexpr auto deliveryCycle = 5s;
constexpr auto xpResumeCycle = 250ms;

// Capabilities are plain strings, so the purpose is compared by its raw value. An entry that
// corresponds to no purpose is harmless: it just never matches.
bool listed(const std::vector<std::string>& capabilities, ServiceAdminNativeRequest::Purpose purpose)
{
    return std::ranges::count(capabilities, std::string(ServiceAdminNativeRequest::rawValue(purpose))) > 0;
}

// What the console does when a console or loop behind an authorisation is gone.
template <typename Error> QCoro::Task<ServiceAdminNativeAuthorization> refused(Error error)
{
    // The co_return below makes this a coroutine, so the error is stored in the task. The game
    // therefore meets it at co_await, exactly where a failed server request would surface, and not
    // while calling the callback.
    throw error;
    co_return {};
}

// Ends a loop's run: the game's work it started stops at its next step.
void endRun(std::optional<std::stop_source>& run)
{
    if (run)
        run->request_stop();
    // Clearing the optional lets startXPResume or startEncounterDelivery begin a new run. Tokens
    // already handed out still report the stop, because they share its state.
    run.reset();
}

std::string battleToolFailure(BattleAdminKind kind, const std::exception_ptr& failure)
{
    // Rethrowing is the way to recover the type behind an exception_ptr. A handler that returns
    // nothing, as for an EmulatorError other than native, falls out of the try block to the
    // general text at the end.
    try {
        std::rethrow_exception(failure);
    } catch (const prylruntime::EmulatorError& error) {
        // Only experience is described as waiting: setBattleTool has already recorded that
        // preference, so resumeXP tries again. The catch tool is not repeated, so its text
        // promises no retry.
        if (error.errorCase() == prylruntime::EmulatorError::Case::native)
            return kind == BattleAdminKind::battleXP5 ? "5× XP is waiting, not active: " + error.message()
                    + " It will retry when gameplay is ready."
                                                      : "Not enabled: " + error.message();
    } catch (const ServiceProfileError& error) {
        // The code is read for server errors alone. Other kinds get an empty string, which matches
        // neither code below, and are judged by their kind.
        const std::string code = error.kind() == ErrorCase::server ? error.code() : "";
        if (code == "native_action_unavailable")
            return "Not enabled: finish the pending trade or region transfer, then try again.";
        if (code == "admin_required" || error.kind() == ErrorCase::sessionChanged
            || error.kind() == ErrorCase::credentialRejected)
            return "Not enabled: administration authorization changed. Close and reopen private controls.";
        return "Not enabled: server authorization could not be confirmed. Reconnect and try again.";
    } catch (...) {
    }
    return "Not enabled: finish dialogue, battles and saving, then try again.";
}

std::string itemFailure(const std::exception_ptr& failure, bool recoveryPending)
{
    using Case = prylfeatures::GameAdminError::Case;
    try {
        std::rethrow_exception(failure);
    } catch (const prylfeatures::GameAdminError& error) {
        switch (error.errorCase()) {
        case Case::notIdle:
            return "Close the in-game menu or dialogue and stand still before adding an item.";
        case Case::invalidRequest:
            return "Choose a valid item and quantity. Key items and reusable TMs can only be added one at a "
                   "time.";
        case Case::fullPocket:
            return "This pocket or item stack is full. Free space or choose a smaller quantity.";
        default:
            return "The current bag could not be safely read. No item was added.";
        }
    } catch (...) {
    }
    // Reached for errors of other types, such as a refused authorization. With recovery pending
    // the text points to the save, because beginNativeAction turns down further tools until that
    // save is finished.
    return recoveryPending ? "Keep this character open and retry its private edit save."
                           : "Could not add the item. Finish any dialogue, battle or save and try again.";
}

std::string codeFailure(const std::exception_ptr& failure, bool recoveryPending)
{
    using Case = prylruntime::CheatCodeError::Case;
    try {
        std::rethrow_exception(failure);
    } catch (const prylruntime::CheatCodeError& error) {
        if (error.errorCase() == Case::invalidSyntax || error.errorCase() == Case::incomplete
            || error.errorCase() == Case::unsupportedOperation)
            return "Line " + std::to_string(error.line())
                + " is unsupported or malformed. Only bounded direct RAM assignments are supported.";
        return "This code could not be applied to the current game. No continuing code remains enabled.";
    } catch (...) {
    }
    return recoveryPending
        ? "The edit was applied, but its save needs recovery. Keep this character open and retry saving."
        : "Could not apply this edit. Stand still outside dialogue or battle and finish any save, trade or "
          "travel "
          "first.";
}

} // namespace

bool QuorAdminController::supportsNative(Purpose purpose) const
{
    // The order matters: isAdmin() and the player are checked before m_access is dereferenced. All
    // three conditions must hold, so a listed capability means nothing without a game to apply it
    // to.
    return isAdmin() && nativePlayer() && listed(m_access->nativeCapabilities, purpose);
}

std::string QuorAdminController::xpStatus() const
{
    if (!m_xpPreferred)
        return "";
    // Preference and game state are separate. With the preference on but the game not yet armed,
    // the WAITING text is shown; only adminXPEnabled() brings the active text and its count.
    if (auto* player = nativePlayer(); player && player->adminXPEnabled())
        return "5× XP active · " + std::to_string(player->adminXPApplications())
            + " native awards boosted this activation";
    return "5× XP WAITING · not currently boosting battle awards. Resumes when gameplay and authorization "
           "are "
           "ready.";
}

void QuorAdminController::setXPPreferred(bool preferred)
{
    // The member changes first, because the resume loop's callback reads it on every
    // authorization. The signal comes last, so that listeners already read the new value.
    m_xpPreferred = preferred;
    m_defaults->setData(m_xpPreferenceKey, preferred ? "true" : "false");
    emit changed();
}

// Gate for armEncounter, giveNaturalShiny and switching a battle tool on. It reserves nothing: the
// caller must set m_busy itself before its first suspension, or a second action could pass the
// same checks. On refusal the message is already set, so callers simply return.
bool QuorAdminController::beginNativeAction(Purpose purpose)
{
    if (!usable() || !supportsNative(purpose)) {
        setMessage("Private authorization is unavailable. Close and reopen Admin Controls.");
        return false;
    }
    if (m_busy) {
        setMessage("Another private request is still finishing. Please wait.");
        return false;
    }
    if (m_pending) {
        setMessage("Finish or close the unconfirmed request first.");
        return false;
    }
    if (auto* player = nativePlayer(); player && player->adminRecoveryPending()) {
        setMessage("Finish saving the previous private edit first.");
        return false;
    }
    return true;
}

QCoro::Task<ServiceAdminNativeAuthorization> QuorAdminController::authorizeNative(
    ServiceAdminNativeRequest request, bool revalidate)
{
    // A grant is tied to the character now in the game: its profile must be m_actor and its ROM
    // the one in the request. If the character changed while the game held the callback, this ends
    // in sessionChanged before anything is sent.
    auto* player = nativePlayer();
    const auto& joined = player ? player->joinedProfile() : std::nullopt;
    if (!isAdmin() || !listed(m_access->nativeCapabilities, request.purpose) || !joined
        || joined->profile.id != m_actor || joined->profile.rom != request.rom)
        throw ServiceProfileError(ErrorCase::sessionChanged);
    const auto reply = co_await send(
        ServiceAdminAction { m_actor, ServiceAdminAction::Native { std::move(request), revalidate } });
    // The reply is a variant, so its type is checked: any other alternative raises an error and
    // can't be mistaken for a grant.
    const auto* grant = std::get_if<ServiceAdminNativeAuthorization>(&reply);
    if (!grant)
        throw ServiceProfileError(ErrorCase::invalidResponse);
    co_return *grant;
}

AdminAuthorize QuorAdminController::toolAuthorize()
{
    // PlayerModel may call this after the controller is destroyed. It therefore captures the
    // shared flag and a QPointer rather than a bare this, and answers a late call with an error
    // the game can handle.
    return [alive = m_alive, self = QPointer<QuorAdminController>(this)](
               ServiceAdminNativeRequest request, bool revalidate) {
        if (!*alive || !self)
            return refused(ServiceProfileError(ErrorCase::sessionChanged));
        return self->authorizeNative(std::move(request), revalidate);
    };
}

QCoro::Task<> QuorAdminController::loadNativeCatalog()
{
    const QPointer<PlayerModel> player = nativePlayer();
    if (!isAdmin() || !player)
        co_return;
    const auto alive = m_alive;
    const auto session = co_await player->adminCatalog();
    // *alive must be tested first, since m_current is itself a member of the controller. A null
    // session means there is no catalog, and the lists loaded earlier then stay as they are.
    if (!*alive || !session || !m_current())
        co_return;
    m_species = session->species();
    m_items = session->items();
    emit changed();
}

QCoro::Task<> QuorAdminController::armEncounter(int species, int level, bool shiny)
{
    if (!beginNativeAction(Purpose::nextWildEncounter))
        co_return;
    const QPointer<PlayerModel> player = nativePlayer();
    if (!player)
        co_return;
    const auto alive = m_alive;
    // Set before the first suspension, so that no other tool or loop cycle starts while the game
    // is waiting for its authorization.
    m_busy = true;
    setMessage("Checking the current game and private authorization…");
    try {
        co_await player->armAdminEncounter(species, level, shiny, std::nullopt, toolAuthorize());
        if (!*alive)
            co_return;
        m_message = "Return to the game and enter a normal wild encounter. Trainer and scripted battles are "
                    "unchanged.";
    } catch (...) {
        if (!*alive)
            co_return;
        // Withdraws whatever arming was begun, so that the game agrees with the failure message.
        // The QPointer is tested again because the player model can vanish during the wait.
        if (player)
            player->cancelAdminEncounter();
        m_message = "Could not arm the encounter. Finish dialogue, saves, trades or travel and try again.";
    }
    setBusy(false);
}

QCoro::Task<> QuorAdminController::giveNaturalShiny(prylservices::ServiceAdminPlayer row)
{
    if (!beginNativeAction(Purpose::nextWildEncounter))
        co_return;
    if (row.banned) {
        setMessage("This character is banned. No encounter was queued.");
        co_return;
    }
    if (row.profile == m_actor) {
        // The actor's own character needs no server queue. Species 0, level 0 and shiny are the
        // same values deliverEncounterGift demands of a gift's request. m_busy must still be unset
        // here, because armEncounter runs beginNativeAction again and would refuse.
        co_await armEncounter(0, 0, true);
        co_return;
    }
    const auto alive = m_alive;
    m_busy = true;
    setMessage("Queuing the next natural shiny encounter for " + row.name + "…");
    bool queued = false;
    try {
        const auto reply = co_await send(ServiceAdminAction {
            m_actor, ServiceAdminAction::GiftCreate { platform::freshIdentifier(), row.profile } });
        // Only a gift reply counts as queued. Another reply type and a thrown error both leave
        // this false and share one message, and the single *alive test after the block covers both
        // paths.
        queued = std::holds_alternative<prylservices::ServiceEncounterGiftReply>(reply);
    } catch (...) {
    }
    if (!*alive)
        co_return;
    m_message = queued
        ? "Queued silently for " + row.name
            + ". Their next natural wild encounter after delivery will be shiny. Requires an updated app; "
              "unclaimed requests expire after 24 hours and delivered requests after five minutes."
        : "Could not queue this encounter. A request may already be pending for this character.";
    setBusy(false);
}

QCoro::Task<> QuorAdminController::setBattleTool(BattleAdminKind kind, bool enabled)
{
    const QPointer<PlayerModel> player = nativePlayer();
    if (!player)
        co_return;
    const bool experience = kind == BattleAdminKind::battleXP5;
    if (!enabled) {
        // Switching off needs no authorization and works even while m_busy is set. The preference
        // is cleared before the game is told, so a resume cycle still asking for its grant is
        // refused instead of turning the boost back on.
        if (experience)
            setXPPreferred(false);
        player->cancelAdminBattle(kind);
        co_return;
    }
    if (!beginNativeAction(experience ? Purpose::battleXP5 : Purpose::nextCatch))
        co_return;
    if (experience) {
        // Recorded before the game is touched: a failed attempt below is retried by the loop.
        setXPPreferred(true);
        if (!m_xpResumeTask)
            startXPResume();
        // The boost may already be running, for example after a resume cycle. Recording the
        // preference and starting the loop is then enough, and no new grant is requested.
        if (player->adminXPEnabled()) {
            setMessage("5× XP is active in the game. It applies to wild and trainer battle awards.");
            co_return;
        }
    }
    const auto alive = m_alive;
    m_busy = true;
    setMessage("Checking the game and private authorization…");
    try {
        co_await player->armAdminBattle(kind, false, toolAuthorize());
        if (!*alive)
            co_return;
        if (experience) {
            setXPPreferred(true);
            m_message = "Battle experience is now 5×. This character’s preference is remembered and "
                        "reauthorized when you return to safe gameplay.";
        } else {
            m_message = "Throw a ball in your next eligible wild battle. One ball is consumed normally.";
        }
    } catch (...) {
        if (!*alive)
            co_return;
        // Disarms the game but leaves m_xpPreferred alone. After a failed experience attempt
        // resumeXP therefore keeps trying, while a failed catch tool stays off until it is chosen
        // again.
        if (player)
            player->cancelAdminBattle(kind);
        m_message = battleToolFailure(kind, std::current_exception());
    }
    setBusy(false);
}

QCoro::Task<> QuorAdminController::addItem(int item, int quantity)
{
    const QPointer<PlayerModel> player = nativePlayer();
    // Refuses silently, whereas beginNativeAction would set a message explaining the reason.
    if (!supportsNative(Purpose::spawnItem) || m_busy || m_pending || !player)
        co_return;
    const auto alive = m_alive;
    m_busy = true;
    setMessage("Checking the bag and private authorization…");
    try {
        const QString result = co_await player->applyAdminItem(item, quantity, toolAuthorize());
        if (!*alive)
            co_return;
        m_message = result.toStdString();
    } catch (...) {
        if (!*alive)
            co_return;
        // Recovery is queried after the failure, because the edit may have gone in with only its
        // save failing. A player that has vanished counts as nothing to recover.
        m_message = itemFailure(std::current_exception(), player && player->adminRecoveryPending());
    }
    setBusy(false);
}

QCoro::Task<> QuorAdminController::applyCodes(prylruntime::CheatCodeFormat format, std::string text)
{
    const QPointer<PlayerModel> player = nativePlayer();
    if (!supportsNative(Purpose::cheatCodes) || m_busy || m_pending || !player)
        co_return;
    const auto alive = m_alive;
    m_busy = true;
    setMessage("Checking the current game and private authorization…");
    try {
        // The text is a by-value parameter and lives in the coroutine's frame, so it outlasts the
        // screen call that started this and can be moved onward.
        const QString result = co_await player->applyAdminCodes(format, std::move(text), toolAuthorize());
        if (!*alive)
            co_return;
        m_message = result.toStdString();
    } catch (...) {
        if (!*alive)
            co_return;
        m_message = codeFailure(std::current_exception(), player && player->adminRecoveryPending());
    }
    setBusy(false);
}

QCoro::Task<> QuorAdminController::retryNativeSave()
{
    const QPointer<PlayerModel> player = nativePlayer();
    // Asks for no admin capability and skips beginNativeAction, which refuses while recovery is
    // pending: going through it would block the one action that clears that state.
    if (m_busy || !m_current() || !player)
        co_return;
    const auto alive = m_alive;
    setBusy(true);
    try {
        const QString result = co_await player->retryAdminSave();
        if (!*alive)
            co_return;
        m_message = result.toStdString();
    } catch (...) {
        if (!*alive)
            co_return;
        m_message = "The edited game remains held. Reconnect and retry saving before leaving this character.";
    }
    setBusy(false);
}

void QuorAdminController::stopLoops()
{
    // Stopping the timers alone would not reach a cycle suspended in an await. Its token does, and
    // the cycle then leaves its timer off when it resumes.
    endRun(m_xpResumeTask);
    endRun(m_encounterDeliveryTask);
    m_xpResumeTimer.stop();
    m_encounterDeliveryTimer.stop();
}

void QuorAdminController::startXPResume()
{
    // A second call must not replace the stop source: the earlier run's token would no longer be
    // reachable from stopLoops, and two runs could overlap.
    if (m_xpResumeTask)
        return;
    m_xpResumeTask.emplace();
    m_xpResumeTimer.start(xpResumeCycle);
}

void QuorAdminController::startEncounterDelivery()
{
    if (m_encounterDeliveryTask)
        return;
    // The new source marks a new run. Its first poll comes one full 5-second pause later, not at
    // once.
    m_encounterDeliveryTask.emplace();
    m_encounterDeliveryTimer.start(deliveryCycle);
}

// One cycle after each sleep; the next sleep starts when the cycle has finished. A run that was not stopped
// is the one in force.
QCoro::Task<> QuorAdminController::resumeXP(std::stop_token run)
{
    if (run.stop_requested())
        co_return;
    if (!usable()) {
        // The run ends itself once the console is unusable, and no timer is started again. Because
        // the optional is cleared, a later startXPResume can begin afresh.
        endRun(m_xpResumeTask);
        co_return;
    }
    const auto alive = m_alive;
    const QPointer<PlayerModel> player = nativePlayer();
    // A condition that fails here only skips the work. If another tool holds m_busy, for instance,
    // the timer is still restarted below and the check is repeated 250 ms later.
    if (m_xpPreferred && isAdmin() && player && listed(m_access->nativeCapabilities, Purpose::battleXP5)
        && !m_busy && !m_pending && !player->adminXPEnabled()) {
        const QPointer<QuorAdminController> self(this);
        // The loop's grants: refused as a stopped task once the console, the preference or this run is
        // gone, which ends a lease they hold.
        const AdminAuthorize authorize
            = [alive, self, run](ServiceAdminNativeRequest request, bool revalidate) {
                  if (!*alive || !self || !self->m_xpPreferred || run.stop_requested())
                      return refused(platform::CancellationError());
                  return self->authorizeNative(std::move(request), revalidate);
              };
        setBusy(true);
        co_await player->resumeAdminXPIfReady(authorize, run);
        if (!*alive)
            co_return;
        setBusy(false);
    }
    // A stopped run must leave the timer alone: stopLoops has switched it off, or a newer run has
    // already started it for itself.
    if (!run.stop_requested())
        m_xpResumeTimer.start(xpResumeCycle);
}

QCoro::Task<> QuorAdminController::deliverEncounterGifts(std::stop_token run)
{
    if (run.stop_requested())
        co_return;
    if (!usable()) {
        endRun(m_encounterDeliveryTask);
        co_return;
    }
    const auto alive = m_alive;
    if (!m_busy && !m_pending && nativePlayer() && nativePlayer()->canAcceptEncounterGift()) {
        // A gift is kept until the game reports it delivered. One that could not be delivered is
        // offered again in the next cycle without another poll.
        if (!m_pendingEncounterGift) {
            try {
                const auto reply
                    = co_await send(ServiceAdminAction { m_actor, ServiceAdminAction::GiftPoll {} });
                if (!*alive)
                    co_return;
                if (const auto* polled = std::get_if<prylservices::ServiceEncounterGiftReply>(&reply))
                    m_pendingEncounterGift = polled->gift;
            } catch (...) {
                // Retried at the next cycle.
            }
            if (!*alive)
                co_return;
        }
        // Also reached when the poll failed or brought no gift, in which case it returns at once.
        co_await deliverEncounterGift(run);
        if (!*alive)
            co_return;
    }
    if (!run.stop_requested())
        m_encounterDeliveryTimer.start(deliveryCycle);
}

QCoro::Task<> QuorAdminController::deliverEncounterGift(std::stop_token run)
{
    const QPointer<PlayerModel> player = nativePlayer();
    // Repeats the caller's checks because the poll in between may have suspended without holding
    // m_busy, giving another action time to start or the game time to leave a suitable state.
    if (!m_pendingEncounterGift || !usable() || m_busy || !player || !player->canAcceptEncounterGift())
        co_return;
    // Copied, since the member can change during the wait while the callback must go on comparing
    // against this very gift.
    const auto gift = *m_pendingEncounterGift;
    const auto alive = m_alive;
    const QPointer<QuorAdminController> self(this);
    // Only the gift's own natural shiny encounter of this character is claimed.
    AdminAuthorize authorize = [alive, self, gift](ServiceAdminNativeRequest request,
                                   bool revalidate) -> QCoro::Task<ServiceAdminNativeAuthorization> {
        if (!*alive || !self || !self->usable())
            return refused(ServiceProfileError(ErrorCase::sessionChanged));
        auto* game = self->nativePlayer();
        // A request for species 25, or one with a different personalityEntropy, is refused here,
        // before any claim reaches the server.
        if (!game || !game->joinedProfile() || game->joinedProfile()->profile.id != gift.targetProfile
            || request.species != 0 || request.level != 0 || request.shiny != true
            || request.personalityEntropy != gift.personalityEntropy)
            return refused(ServiceProfileError(ErrorCase::sessionChanged));
        return self->claimGift(gift.id, std::move(request), revalidate);
    };
    setBusy(true);
    const bool delivered = co_await player->receiveEncounterGift(gift, std::move(authorize), run);
    if (!*alive)
        co_return;
    if (delivered)
        m_pendingEncounterGift.reset();
    setBusy(false);
}

QCoro::Task<ServiceAdminNativeAuthorization> QuorAdminController::claimGift(
    std::string id, ServiceAdminNativeRequest request, bool revalidate)
{
    // The counterpart of authorizeNative for gifts: the grant is requested under the gift's id. A
    // reply of another type is reported as a changed session.
    const auto reply = co_await send(ServiceAdminAction {
        m_actor, ServiceAdminAction::GiftNative { std::move(id), std::move(request), revalidate } });
    const auto* grant = std::get_if<ServiceAdminNativeAuthorization>(&reply);
    if (!grant)
        throw ServiceProfileError(ErrorCase::sessionChanged);
    co_return *grant;
}

} // namespace quorhost
