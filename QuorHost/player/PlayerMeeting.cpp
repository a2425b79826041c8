/*
 * Takes a meeting with another player from detection to an open menu. The detector asks for the
 * current context and display through callbacks, and both are taken afresh before a menu opens.
 * The new target then waits until the game has paused before its choices become ready.
 * validatePrylInteraction drops the meeting once account, cartridge or presence stop matching what
 * the target recorded, and the target's id lets a resumed step tell its own meeting from a newer
 * one.
 */
#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/player/chat/PlayerChat.hpp"
#include "QuorHost/player/input/PlayerInput.hpp"
#include "QuorHost/screens/PrylMeetingMenus.hpp"
#include "QuorHost/world/PrylInteractionController.hpp"

#include <QPointer>

#include <algorithm>

namespace quorhost {

using prylservices::QuorServices;

QString PlayerModel::prylInteractionName() const
{
    return m_prylInteraction ? QString::fromStdString(m_prylInteraction->name) : QString();
}

// The notice goes last, below the lines the target discloses: two such lines and a notice give
// three entries. With no meeting the list is empty.
QStringList PlayerModel::prylInteractionInfo() const
{
    if (!m_prylInteraction)
        return {};
    auto info = m_prylInteraction->interactionDisclosure();
    if (m_prylInteractionNotice)
        info.append(*m_prylInteractionNotice);
    return info;
}

// Builds the detector on first use and returns that same one afterwards. The callbacks hold a
// QPointer, so a call arriving after the model is gone yields nullopt or does nothing.
PrylInteractionController& PlayerModel::prylInput()
{
    if (m_prylInput)
        return *m_prylInput;
    QPointer<PlayerModel> self(this);
    PrylInteractionTracker::Current current = [self]() -> std::optional<PrylInteractionContext> {
        return self ? self->currentPrylInteractionContext() : std::nullopt;
    };
    PrylInteractionTracker::DisplayNow display = [self]() -> std::optional<PrylInteractionDisplay> {
        return self ? self->currentPrylInteractionDisplay() : std::nullopt;
    };
    PrylInteractionTracker::OnInteraction onInteraction
        = [self](const prylworld::RemotePlayer& player, const PrylInteractionContext& context) {
              if (self)
                  self->presentPrylInteraction(player, context);
          };
    // The conditional evaluates one branch, so the callbacks are moved from once, into the
    // supplied factory's detector or into the standard controller.
    m_prylInput = m_environment.meetingDetector
        ? m_environment.meetingDetector(std::move(current), std::move(display), std::move(onInteraction))
        : std::make_unique<PrylInteractionController>(
            std::move(current), std::move(display), std::move(onInteraction));
    return *m_prylInput;
}

// Gathers who can be met now. The owned cartridge, the proven identity and the presence context
// must name the same romID, and the overlay must have a scope for that emulation generation; a
// failure at one of these steps gives nullopt.
std::optional<PrylInteractionContext> PlayerModel::currentPrylInteractionContext()
{
    if (!acceptsInput() || m_chat->expanded() || !m_core.ownedCartridge)
        return std::nullopt;
    // Copied before the roster is read, so the second round of tests below can tell whether the
    // cartridge was exchanged in the meantime.
    const QUuid token = m_core.ownedCartridge->token;
    const std::string romID = m_core.ownedCartridge->romID;
    const auto proven = m_core.companions.worldPresence->provenIdentity();
    if (!proven || proven->romID != romID)
        return std::nullopt;
    const auto& presence = m_core.services->presence();
    const auto context = presence->context();
    if (!context || context->romID != romID)
        return std::nullopt;
    const auto scope = m_core.companions.worldOverlay->interactionScope(context->emulationGeneration);
    if (!scope)
        return std::nullopt;
    auto roster = presence->worldRoster(*context);
    if (!roster)
        return std::nullopt;
    // Reading the roster may take in a newer presence state: a roster is never paired with what changed.
    if (!acceptsInput() || m_core.companions.worldPresence->provenIdentity() != proven
        || !m_core.ownedCartridge || m_core.ownedCartridge->token != token || presence->context() != context
        || m_core.companions.worldOverlay->interactionScope(context->emulationGeneration) != scope)
        return std::nullopt;
    return PrylInteractionContext { token, std::move(*roster), proven->lineage, *scope };
}

std::optional<PrylInteractionDisplay> PlayerModel::currentPrylInteractionDisplay() const
{
    if (!acceptsInput())
        return std::nullopt;
    const auto& packet = m_displayFrames.presentationPacket();
    // Without an overlay the players met on that frame were not drawn.
    if (!packet || !packet->overlayRGBA())
        return std::nullopt;
    const auto& frame = packet->frame();
    if (!m_core.companions.worldOverlay->interactionScope(frame.generation()))
        return std::nullopt;
    const auto& presence = *m_core.companions.worldPresence;
    // The candidate must come from the very frame on display: with frame 120 shown and a candidate
    // taken at 121, the positions would not fit the picture, so the result is nullopt.
    if (presence.candidateSequence() != frame.sequence() || !presence.currentWorldCandidate())
        return std::nullopt;
    return PrylInteractionDisplay { frame.generation(), frame.sequence(), *presence.currentWorldCandidate() };
}

void PlayerModel::presentPrylInteraction(
    const prylworld::RemotePlayer& player, const PrylInteractionContext& context)
{
    // The context passed in dates from the detection, so it is weighed against one taken now. An
    // empty target ends the call with no state changed.
    auto target = prylInteractionTarget(
        player, context, currentPrylInteractionContext(), currentPrylInteractionDisplay());
    if (!target)
        return;
    const QUuid id = target->id;
    m_prylInteraction = std::move(target);
    m_prylInteractionPage = PrylInteractionPage::actions;
    // The menu is open from here but not ready; readyPrylInteraction sets this once the pause has
    // taken hold.
    m_prylInteractionReady = false;
    m_prylInteractionNotice.reset();
    m_input->releaseKeyboard();
    emit prylInteractionChanged();
    prylInput().stop();
    // Started without being awaited. The id travels by value, so the coroutine can recognise that
    // this meeting was replaced while it was suspended.
    readyPrylInteraction(id);
}

QCoro::Task<> PlayerModel::readyPrylInteraction(QUuid id)
{
    QPointer<PlayerModel> self(this);
    // Tests self first, so the members behind it are not read once the model is gone. The captured
    // references stay valid because both locals live in the coroutine's frame.
    const auto stillOpen = [&] { return self && m_prylInteraction && m_prylInteraction->id == id; };
    // Pauses the game under the menu.
    co_await reconcilePlayback();
    if (!stillOpen() || !m_core.sceneActive || !m_paused)
        co_return;
    validatePrylInteraction();
    // Asked again because the validation just above may have dropped the meeting, and the lines
    // below dereference it.
    if (!stillOpen())
        co_return;
    m_prylInteractionReady = true;
    emit prylInteractionChanged();
    announcePrylInteraction(prylInteractionIntroduction(*m_prylInteraction, joinedNuzlocke()));
}

void PlayerModel::validatePrylInteraction()
{
    if (!m_prylInteraction)
        return;
    // A reference into m_prylInteraction: it dangles once dropPrylInteraction resets the optional,
    // so it must not be used after that call.
    const auto& target = *m_prylInteraction;
    const auto& account = *m_core.services->account();
    const auto profile = account.profile();
    bool valid = m_core.sceneActive && m_core.services->savePolicy() == QuorServices::SavePolicy::online
        && m_core.ownedCartridge && m_core.ownedCartridge->token == target.cartridgeToken
        && m_core.ownedCartridge->romID == target.romID
        && account.credentialRevision() == target.presence.session.credentialRevision && profile
        && profile->playerID == target.presence.session.playerID;
    // While the menu still offers its choices, the met player must still be in the world; a trade or
    // exchange under way goes on without.
    if (valid && m_prylInteractionPage == PrylInteractionPage::actions) {
        const auto snapshot = m_core.services->presence()->snapshot();
        // On the actions page a peer who leaves the overworld fails this test and the menu closes;
        // on the trade page the same step changes nothing.
        valid = snapshot.context == target.presence
            && snapshot.status == prylservices::PresenceStatus::connected
            && std::ranges::any_of(snapshot.peers, [&](const prylservices::PresencePeer& peer) {
                   return peer.id == target.peerID && peer.romID == target.romID && peer.position.inOverworld;
               });
    }
    if (valid)
        return;
    dropPrylInteraction();
    reconcileLater();
}

void PlayerModel::dropPrylInteraction()
{
    m_prylInteraction.reset();
    m_prylInteractionReady = false;
    m_prylInteractionNotice.reset();
    m_evolutionMove.cancel();
    m_evolutionResultMessage.reset();
    emit prylInteractionChanged();
    // Reads the member directly, since prylInput() would build a detector just to stop it.
    if (m_prylInput)
        m_prylInput->stop();
}

void PlayerModel::setPrylInteractionNotice(std::optional<QString> notice)
{
    m_prylInteractionNotice = std::move(notice);
    emit prylInteractionChanged();
}

} // namespace quorhost
