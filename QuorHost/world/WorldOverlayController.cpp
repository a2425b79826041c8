/*
 * Keeps one published drawing context in step with things that change on their own: the loaded
 * cartridge, its prepared render session, the proven saved game and the presence roster. A change
 * that breaks with what is shown goes through invalidatePresentation, which raises m_scope;
 * refreshRoster or publishContext then publishes whatever still fits together. Preparation runs in
 * the background, one at a time. Calls to presence and to callbacks can come back into this
 * object, so refreshRoster copies the scope and identity before them and compares afterwards. A
 * game life is told by its generation, which only moves forward within a load.
 */
#include "QuorHost/world/WorldOverlayController.hpp"

#include "PrylFeatures/world/GameWorldRenderSession.hpp"

#include <QRandomGenerator>
#include <QThreadPool>

#include <algorithm>

namespace quorhost {

namespace {

using prylservices::ServicePresenceContext;
using Retirement = WorldOverlayController::PresentationRetirement;

// A reconnection keeps the owner; another game, emulator generation or local player does not.
bool sameOwner(const ServicePresenceContext& a, const ServicePresenceContext& b)
{
    return a.romID == b.romID && a.emulationGeneration == b.emulationGeneration
        && a.session.playerID == b.session.playerID;
}

// With no presence context there is no other owner to hand over to, so a lost connection is only
// cosmetic.
Retirement retirementBetween(
    const std::optional<ServicePresenceContext>& now, const ServicePresenceContext& drawn)
{
    return !now || sameOwner(*now, drawn) ? Retirement::cosmetic : Retirement::ownership;
}

// Every drawn player is still in the new roster: players only moved or joined.
bool onlyMovedOrJoined(
    const prylservices::ServiceWorldRoster& drawn, const prylservices::ServiceWorldRoster& next)
{
    return std::ranges::all_of(drawn.players(), [&](const prylworld::RemotePlayer& player) {
        return std::ranges::any_of(
            next.players(), [&](const prylworld::RemotePlayer& other) { return other.id() == player.id(); });
    });
}

} // namespace

// The fallback lambda reads m_ferryScope and m_canvasPinInsets, so both must be declared before
// m_prepare: members are initialised in declaration order. Whether ferry tickets are included is
// settled here, while the insets box is shared, so later changes reach sessions already prepared.
WorldOverlayController::WorldOverlayController(std::shared_ptr<WorldOverlayState> state,
    std::shared_ptr<prylservices::ServicePresenceController> presence, ClearPresentation clearPresentation,
    Prepare prepare, FerryScope ferryScope)
    : m_state(std::move(state))
    , m_presence(std::move(presence))
    , m_clearPresentation(std::move(clearPresentation))
    , m_ferryScope(std::move(ferryScope))
    , m_prepare(prepare ? std::move(prepare)
                        : [tickets = static_cast<bool>(m_ferryScope), insets = m_canvasPinInsets](
                              prylcore::CartridgeImage rom, std::uint64_t salt) {
                              return prepareWorld(std::move(rom), salt, tickets, insets);
                          })
{
}

QCoro::Task<std::optional<WorldOverlayController::Prepared>> WorldOverlayController::prepareWorld(
    prylcore::CartridgeImage rom, std::uint64_t salt, bool includeFerryTickets,
    std::shared_ptr<CanvasPinInsetsBox> pinInsets)
{
    auto session
        = co_await prylfeatures::GameWorldRenderSession::prepare(std::move(rom), salt, includeFerryTickets);
    if (!session)
        co_return std::nullopt;
    co_return preparedOf(std::move(session), std::move(pinInsets));
}

WorldOverlayController::Prepared WorldOverlayController::preparedOf(
    std::shared_ptr<prylfeatures::GameWorldRenderSession> session,
    std::shared_ptr<CanvasPinInsetsBox> pinInsets)
{
    // The functions that use the session hold a share of it, so it lives as long as any copy of
    // Prepared, including the one published in m_state.
    return Prepared {
        .romID = session->romSHA1(),
        .render = [session, pinInsets](const prylcore::FrameSnapshot& frame,
                      const WorldOverlayRenderInput& input) -> std::optional<WorldOverlayPixels> {
            auto picture = session->render(frame,
                { .players = input.players,
                    .savedGameLineage = input.lineage,
                    .at = input.at,
                    .renderScope = input.scope,
                    .motionOwnershipScope = input.motionOwnershipScope,
                    .localFollowerEnabled = input.localFollowerEnabled,
                    .followerArt = input.followerArt,
                    .ferryTicketScope = input.ferryTicketScope,
                    .extendedCanvas = true,
                    .canvasPinInsets = pinInsets->insets(),
                    .localNuzlocke = input.localNuzlocke,
                    .localCharacterName = input.localCharacterName,
                    .localMoney = input.localMoney });
            // A picture counts only for the very frame asked for; one whose generation, sequence
            // or emulator frame differs is dropped rather than laid over the wrong frame.
            if (!picture
                || picture->identity
                    != prylfeatures::WorldCaptureIdentity {
                        frame.generation(), frame.sequence(), frame.emulatorFrame() })
                return std::nullopt;
            return WorldOverlayPixels { std::move(picture->overlay.rgba),
                std::move(picture->overlay.chatAnchors) };
        },
        // Closing waits for a frame being drawn: off the main thread.
        .invalidate
        = [session] { QThreadPool::globalInstance()->start([session] { session->invalidate(); }); },
        .followerTalkSpot = session->followerTalkSpot(),
        .motions = [session] { return session->motions(); },
    };
}

void WorldOverlayController::setCanvasPinInsets(const prylcore::ExtendedViewPinInsets& insets)
{
    m_canvasPinInsets->store(insets);
}

void WorldOverlayController::loadCartridge(const prylcore::CartridgeImage& rom, const Cartridge& cartridge)
{
    retireCartridge();
    m_cartridge = cartridge;
    m_rom = rom;
    m_pending = PendingPreparation { cartridge, rom, QRandomGenerator::system()->generate64() };
    beginPreparation();
}

void WorldOverlayController::retireCartridge()
{
    // The published context goes first, so the state has given up its copy of the session's
    // functions before the session is closed. A preparation still running is not stopped:
    // runPreparation rejects its result when the cartridge no longer matches.
    invalidatePresentation(Retirement::ownership);
    if (m_prepared)
        m_prepared->invalidate();
    m_prepared.reset();
    m_pending.reset();
    m_cartridge.reset();
    m_rom.reset();
    m_cartridgeGeneration.reset();
    m_identity.reset();
    m_lastProvenIdentity.reset();
}

void WorldOverlayController::followGeneration(std::uint64_t generation)
{
    // The render session is bound to the life it drew: it is prepared again for the new one, and nothing is
    // drawn for the earlier life's proof.
    invalidatePresentation(Retirement::ownership);
    if (m_prepared)
        m_prepared->invalidate();
    m_prepared.reset();
    // m_lastProvenIdentity is kept, unlike in retireCartridge: the load is the same, so a later
    // proof can still be found to contradict it.
    m_identity.reset();
    m_cartridgeGeneration = generation;
    if (m_rom)
        m_pending = PendingPreparation { *m_cartridge, *m_rom, QRandomGenerator::system()->generate64() };
    beginPreparation();
}

void WorldOverlayController::beginPreparation()
{
    // At most one preparation runs, and m_pending holds only the newest request: if B and then C
    // are loaded while A is prepared, B is skipped and C comes next.
    if (m_preparing || !m_pending)
        return;
    auto pending = std::move(*m_pending);
    m_pending.reset();
    // Set before the call, since a preparation that finishes without suspending clears the flag
    // inside it.
    m_preparing = true;
    runPreparation(std::move(pending));
}

QCoro::Task<> WorldOverlayController::runPreparation(PendingPreparation pending)
{
    std::weak_ptr<int> life = m_life;
    auto prepared = co_await m_prepare(std::move(pending.rom), pending.salt);
    if (life.expired())
        co_return;
    m_preparing = false;
    // A followGeneration during the wait leaves the cartridge equal, so this result is accepted
    // for now and gives way once the queued preparation delivers another.
    if (m_cartridge == pending.cartridge && prepared && prepared->romID == m_cartridge->romID) {
        // A session prepared for an earlier life of the same load gives way.
        if (m_prepared)
            m_prepared->invalidate();
        m_prepared = std::move(prepared);
        refreshRoster();
    } else if (prepared) {
        prepared->invalidate();
    }
    // A cartridge loaded meanwhile is prepared now.
    beginPreparation();
}

void WorldOverlayController::setProvenSavedIdentity(const std::optional<ProvenSavedWorldIdentity>& identity,
    const Cartridge& cartridge, std::optional<std::uint64_t> generation)
{
    const auto context = m_presence->context();
    const auto presenceGeneration = context && context->romID == cartridge.romID
        ? std::optional(context->emulationGeneration)
        : std::nullopt;
    if (m_cartridge != cartridge || (identity && identity->romID != cartridge.romID))
        return;
    // The overlay's own generation outranks presence's. Holding 3, a proof for 2 is dropped and
    // one for 5 moves the overlay on; knowing only presence's 4, a proof for 5 is dropped too.
    const auto expected = m_cartridgeGeneration ? m_cartridgeGeneration : presenceGeneration;
    if (generation && expected && *generation != *expected) {
        // The proof of a later game life of the load the overlay draws for moves it there; any other is
        // stale.
        if (!m_cartridgeGeneration || *generation < *expected)
            return;
        followGeneration(*generation);
    }
    // Two proofs of one save generation that disagree on the trainer: trust neither.
    if (m_lastProvenIdentity && identity && m_lastProvenIdentity->saveGeneration == identity->saveGeneration
        && m_lastProvenIdentity->lineage != identity->lineage) {
        m_identity.reset();
        invalidatePresentation(Retirement::ownership);
        return;
    }
    if (m_identity == identity)
        return;
    // A newer save of the same trainer keeps motion ownership; a first proof, a lost one or
    // another lineage starts it anew.
    const auto retirement = m_identity && identity && m_identity->lineage == identity->lineage
        ? Retirement::cosmetic
        : Retirement::ownership;
    m_identity = identity;
    if (identity) {
        m_lastProvenIdentity = identity;
        if (generation)
            m_cartridgeGeneration = generation;
    }
    invalidatePresentation(retirement);
    refreshRoster();
}

void WorldOverlayController::invalidatePresentation(PresentationRetirement retirement)
{
    // Raised on every retirement, which lets a caller that copied it notice that the picture was
    // replaced. The motion scope changes only with the owner, so cosmetic retirements keep it.
    ++m_scope;
    if (retirement == Retirement::ownership)
        ++m_motionOwnershipScope;
    m_roster.reset();
    m_state->replace(std::nullopt);
    m_clearPresentation(retirement);
}

void WorldOverlayController::resume(std::optional<std::uint64_t> generation)
{
    // Holding 5, a resume for 4 retires the load and leaves m_active as it was, 5 just goes on,
    // and 6 prepares the session again and waits for a new proof.
    if (generation) {
        // A later game life of the load draws once its saved game is proven; the game cannot go back to an
        // earlier one, so what the overlay holds for a later life than the game's is not the game's.
        if (m_cartridgeGeneration && *generation < *m_cartridgeGeneration) {
            retireCartridge();
            return;
        }
        if (m_cartridgeGeneration && *generation > *m_cartridgeGeneration)
            followGeneration(*generation);
        m_cartridgeGeneration = generation;
    }
    m_active = true;
    refreshRoster();
}

void WorldOverlayController::stop()
{
    // The cartridge, session and identity are kept, so resume can draw again without preparing;
    // unload gives them up.
    m_active = false;
    invalidatePresentation(Retirement::cosmetic);
}

void WorldOverlayController::unload()
{
    m_active = false;
    retireCartridge();
}

void WorldOverlayController::serviceWillChange()
{
    invalidatePresentation(Retirement::ownership);
    publishContext();
}

void WorldOverlayController::setFollowers(
    bool enabled, std::shared_ptr<const prylworld::FollowerSpriteBook> art)
{
    m_localFollowerEnabled = enabled;
    m_followerArt = std::move(art);
    // Clearing the roster makes the refresh publish again even when the players are unchanged,
    // which is how the new follower settings reach the state.
    invalidatePresentation(Retirement::cosmetic);
    refreshRoster();
}

bool WorldOverlayController::stillDrawing(const Cartridge& cartridge,
    const ProvenSavedWorldIdentity& identity, const ServicePresenceContext& context) const
{
    return m_active && m_cartridge == cartridge && m_identity == identity && m_presence->context() == context;
}

void WorldOverlayController::refreshRoster()
{
    if (!m_active || !m_prepared || !m_cartridge || !m_identity || m_identity->romID != m_cartridge->romID
        || m_prepared->romID != m_cartridge->romID) {
        if (m_roster)
            invalidatePresentation(Retirement::ownership);
        // Publishing is tried even without a proven identity, because local extras and ferry
        // tickets need only an active overlay, the prepared session and a known generation.
        publishContext();
        return;
    }
    const auto cartridge = *m_cartridge;
    const auto identity = *m_identity;
    // Copied before presence is called: if m_scope has moved afterwards, another call has already
    // replaced the picture and this one must not undo it.
    const auto scope = m_scope;

    const auto context = m_presence->context();
    auto candidate
        = context && context->romID == cartridge.romID ? m_presence->worldRoster(*context) : std::nullopt;
    // An empty roster counts as none. What is drawn is then retired, cosmetically if the same
    // owner merely lost its connection, unless a nested call has already dealt with it.
    if (!candidate || candidate->players().empty()) {
        if (m_scope == scope && m_roster)
            invalidatePresentation(retirementBetween(m_presence->context(), m_roster->context()));
        if (!m_roster)
            publishContext();
        return;
    }
    if (m_scope != scope || !stillDrawing(cartridge, identity, *context))
        return;
    if (m_cartridgeGeneration && *m_cartridgeGeneration != context->emulationGeneration) {
        retireCartridge();
        return;
    }
    m_cartridgeGeneration = context->emulationGeneration;
    if (m_roster) {
        // An identical roster needs no publishing, and moved or joined players are published under
        // the same scope. A player leaving or a new context raises the scope, so nothing made for
        // the old roster is taken for the new one.
        if (*m_roster == *candidate)
            return;
        if (!(m_roster->context() == candidate->context() && onlyMovedOrJoined(*m_roster, *candidate))) {
            invalidatePresentation(sameOwner(m_roster->context(), candidate->context())
                    ? Retirement::cosmetic
                    : Retirement::ownership);
            // The clearing callback may have changed the cartridge, proof or presence, so the
            // candidate is checked again before it is kept.
            if (!stillDrawing(cartridge, identity, *context))
                return;
        }
    }
    m_roster = std::move(candidate);
    publishContext();
}

// An empty name counts as no name, and money is not asked: on its own it does not get a context
// published.
bool WorldOverlayController::hasLocalExtras() const
{
    return (m_localFollowerEnabled && m_followerArt) || (m_local.nuzlocke && m_local.nuzlocke())
        || (m_local.characterName && !m_local.characterName().value_or("").empty());
}

void WorldOverlayController::publishContext()
{
    // Reading the money polls the presence connection, which may take in a newer roster and publish it
    // meanwhile: everything else is read after it, or the older roster would replace the newer one.
    const auto localMoney = m_local.money ? m_local.money() : std::nullopt;
    if (!m_active || !m_prepared || !m_cartridge || m_prepared->romID != m_cartridge->romID
        || !m_cartridgeGeneration)
        return;
    const auto ferryTicketScope = m_ferryScope ? m_ferryScope() : std::nullopt;
    if (!m_roster && !ferryTicketScope && !hasLocalExtras())
        return;
    m_state->replace(WorldOverlayState::Context {
        .prepared = *m_prepared,
        .roster = m_roster,
        .generation = *m_cartridgeGeneration,
        .lineage = m_identity ? std::optional(m_identity->lineage) : std::nullopt,
        .scope = m_scope,
        .motionOwnershipScope = m_motionOwnershipScope,
        .localFollowerEnabled = m_localFollowerEnabled,
        .followerArt = m_followerArt,
        .ferryTicketScope = ferryTicketScope,
        .localNuzlocke = m_local.nuzlocke && m_local.nuzlocke(),
        .localCharacterName = m_local.characterName ? m_local.characterName() : std::nullopt,
        .localMoney = localMoney,
    });
}

void WorldOverlayController::expireRosterBeforePresentation()
{
    if (!m_roster)
        return;
    const auto scope = m_scope;
    const auto snapshot = m_presence->snapshot();
    if (m_scope != scope || !m_roster)
        return;
    if (snapshot.context && *snapshot.context == m_roster->context()
        && snapshot.status == prylservices::PresenceStatus::connected && snapshot.hasReceivedRoster)
        return;
    invalidatePresentation(retirementBetween(snapshot.context, m_roster->context()));
    publishContext();
}

std::vector<PrylChatAnchor> WorldOverlayController::chatAnchors(const prylcore::PresentationPacket& packet)
{
    // An unset generation compares unequal to any number, so a packet yields anchors only when it
    // is of the known game life and carries an overlay.
    if (!m_active || !m_prepared || !m_identity || !packet.overlayRGBA()
        || m_cartridgeGeneration != packet.frame().generation())
        return {};
    std::vector<PrylChatAnchor> anchors;
    for (const auto& anchor : m_state->chatAnchors(packet.frame()))
        anchors.push_back({ anchor.playerID, static_cast<double>(anchor.x), static_cast<double>(anchor.y),
            anchor.mapGroup, anchor.mapNum });
    return anchors;
}

std::optional<std::uint64_t> WorldOverlayController::interactionScope(std::uint64_t generation) const
{
    if (!m_active || !m_prepared || !m_identity || m_cartridgeGeneration != generation || !m_roster)
        return std::nullopt;
    // The number changes with each retirement but not when players merely move or join, so
    // comparing two answers tells whether the picture was retired between them.
    return m_scope;
}

std::map<std::string, prylworld::PrylMotion> WorldOverlayController::motions() const
{
    // m_active is not asked, so motions remain readable after stop, unlike the talk spot below.
    if (!m_prepared || !m_prepared->motions)
        return {};
    return m_prepared->motions();
}

std::optional<prylfeatures::FollowerTalkSpot> WorldOverlayController::followerTalkSpot() const
{
    if (!m_active || !m_prepared || !m_prepared->followerTalkSpot)
        return std::nullopt;
    return m_prepared->followerTalkSpot->latest();
}

} // namespace quorhost
