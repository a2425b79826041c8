/*
 * Decides where Nuzlocke runs can be created and carries the unsent progress of an ended run to
 * the service. recoverEndedNuzlocke gets an authorization, hands it with an isCurrent test to
 * nuzlockeRecoveryHandler, and then reads the profile again to confirm the result.
 * finishNuzlockeRecovery does the local part from such a context: it finds the character's folder
 * and supplies the cartridge on demand. Both check isCurrent around their waits, because the
 * login, the selection or the lobby itself may have changed meanwhile.
 */
#include "QuorHost/lobby/QuorProfileLobbyModel.hpp"

#include "QuorHost/lobby/CharacterScope.hpp"
#include "QuorHost/lobby/LobbyTexts.hpp"
#include "QuorHost/lobby/LocalNuzlockeRecovery.hpp"
#include "QuorHost/nuzlocke/QuorNuzlockeAvailability.hpp"

#include "PrylRuntime/library/LibraryError.hpp"

#include <set>
#include <string>
#include <vector>

namespace quorhost {

bool QuorProfileLobbyModel::nuzlockeRuntimeReady() const
{
    return QuorNuzlockeAvailability::appRuntimeReady(m_environment.bundleIdentifier);
}

bool QuorProfileLobbyModel::nuzlockeCreationAvailable() const
{
    return nuzlockeRuntimeReady() && m_accountCapabilities && m_accountCapabilities->nuzlocke();
}

bool QuorProfileLobbyModel::hasLocalNuzlockeRecovery(const std::string& profileID) const
{
    // The search covers the application support folder itself and each entry of GameProfiles. The
    // error_code overloads do not throw, so a missing or unreadable folder ends the listing and
    // the candidates found so far are still searched.
    std::vector<std::filesystem::path> candidates { m_environment.applicationSupport };
    std::error_code listing;
    for (std::filesystem::directory_iterator
             entry(m_environment.applicationSupport / "Tellurim" / "GameProfiles", listing),
         end;
         !listing && entry != end; entry.increment(listing))
        candidates.push_back(entry->path());
    return std::any_of(candidates.begin(), candidates.end(),
        [&](const std::filesystem::path& folder) { return holdsLocalNuzlockeRecovery(folder, profileID); });
}

} // namespace quorhost

namespace quorhost {

using prylnetwork::ServiceProfileError;

bool QuorProfileLobbyModel::nuzlockeCreationAvailable(const std::string& regionWireName) const
{
    if (!nuzlockeCreationAvailable())
        return false;
    static const std::set<std::string> replacementRegions { "kanto-radical", "johto-redux",
        "hoenn-inclement" };
    // These three regions need a second capability. With nuzlocke() true and nuzlockeReplacement()
    // false, "kanto-radical" gives false while a region outside the set gives true. The
    // capabilities hold a value here, as the check above required it.
    return !replacementRegions.contains(regionWireName) || m_accountCapabilities->nuzlockeReplacement();
}

std::string QuorProfileLobbyModel::nuzlockeUnavailableText(const std::string& regionWireName) const
{
    const auto region = Region::fromRawValue(regionWireName);
    if (!nuzlockeCreationAvailable() || !region)
        return "Iron Man Randomizer Nuzlocke is not available on this server yet. Refresh to check again.";
    // The server offers runs, only not for this region: a refresh would change nothing, so say where.
    std::vector<std::string> offered;
    // Each region is tested on its own, so the text names just the places where a run can be
    // started now.
    for (const auto& other : creatableRegions())
        if (nuzlockeCreationAvailable(other.rawValue()))
            offered.push_back(lobbytexts::regionChoice(other, true));
    return lobbytexts::nuzlockeNotOffered(lobbytexts::regionChoice(*region, true), offered);
}

// Recovery needs an ended run with progress left to send, known from the service or found on this
// device. It is refused while a game is showing or loaded and while the character is travelling,
// and characters on the three replacement ROMs are excluded.
bool QuorProfileLobbyModel::canRecoverNuzlocke(const Profile& profile) const
{
    static const std::set<std::string> replacementROMs { std::string(Region::radicalRedSHA1),
        std::string(Region::reduxSHA1), std::string(Region::inclementEmeraldSHA1) };
    return nuzlockeRuntimeReady() && nuzlockeRecoveryHandler && m_environment.nuzlockeRecovery
        && profile.supportsNuzlockeRules() && !replacementROMs.contains(profile.rom) && profile.runEnded()
        && (profile.runRecoveryPending() || hasLocalNuzlockeRecovery(profile.id))
        && profile.state != Profile::State::travelPending && m_login && !m_showingPlayer
        && (!m_player || !m_player->loaded());
}

QCoro::Task<> QuorProfileLobbyModel::recoverEndedNuzlocke(Profile profile)
{
    co_await perform([this, profile]() -> QCoro::Task<> {
        // Tested again inside perform, as the profile was passed in by value and the selection may
        // no longer match it.
        if (!canRecoverNuzlocke(profile) || !nuzlockeRecoveryHandler || !m_server || !m_login || !m_selected
            || m_selected->id != profile.id)
            throw ServiceProfileError::server("nuzlocke_recovery_update_required");
        auto revision = m_requestRevision;
        auto login = *m_login;
        std::weak_ptr<bool> alive = m_alive;
        // Holds while the same login, revision and selection are in place, the lobby is active and
        // online, and no game is open. The alive flag is tested first, so no member is read once
        // the lobby is gone; a copy of this function travels with the recovery.
        std::function<bool()> isCurrent = [this, alive, revision, login, id = profile.id] {
            auto living = alive.lock();
            return living && *living && m_requestRevision == revision && m_login == login && m_selected
                && m_selected->id == id && m_sceneActive && m_online && !m_showingPlayer
                && (!m_player || !m_player->loaded());
        };
        auto reply = co_await request(Action::RecoverNuzlocke { profile.id });
        const auto* authorization = reply.as<prylservices::ServiceNuzlockeRecoveryAuthorization>();
        if (!authorization || !isCurrent())
            throw ServiceProfileError(ServiceProfileError::Case::invalidResponse);
        co_await nuzlockeRecoveryHandler(
            QuorNuzlockeRecoveryContext { *authorization, *m_server, isCurrent });
        // The handler may have waited a long time, so its result is not applied to a changed
        // session.
        if (!isCurrent())
            throw ServiceProfileError(ServiceProfileError::Case::sessionChanged);
        // The service has the last word: success is told only if the fetched run is ended and no
        // longer has a recovery pending.
        auto refreshed = co_await request(Action::Profile { profile.id });
        const auto* fresh = refreshed.as<Reply::Profile>();
        if (!fresh || !fresh->profile.runEnded() || fresh->profile.runRecoveryPending())
            throw ServiceProfileError::server("nuzlocke_recovery_pending");
        setSelected(fresh->profile);
        setMessage("Final run progress synchronized. This finished run remains read-only.");
    });
}

QCoro::Task<> QuorProfileLobbyModel::finishNuzlockeRecovery(QuorNuzlockeRecoveryContext context)
{
    if (!nuzlockeRuntimeReady() || !context.isCurrent() || !m_environment.nuzlockeRecovery)
        throw ServiceProfileError(ServiceProfileError::Case::credentialRejected);
    const auto& authorization = context.authorization;
    // Derived from the same parts as in joinBody, so this is the folder the character's game was
    // given when it was joined.
    auto digest
        = characterScopeDigest(context.server, authorization.authorityAccount(), authorization.profile().id);
    auto folder = characterSupportDirectory(m_environment.applicationSupport, m_legacy->profile(),
        context.server, authorization.profile().id, digest);
    const Profile& profile = authorization.profile();
    // Asked for after the recovery's waits: by then the lobby may be gone or have moved on.
    auto cartridge = [this, isCurrent = context.isCurrent, region = profile.region,
                         rom = profile.rom]() -> QCoro::Task<prylcore::CartridgeImage> {
        if (!isCurrent())
            throw ServiceProfileError(ServiceProfileError::Case::credentialRejected);
        auto loaded = co_await requireGameFiles(region);
        // The region's current game may differ from the ROM the run was played on, and then the
        // recovery must not use it.
        if (loaded.game.romSHA1 != rom)
            throw prylruntime::LibraryError(prylruntime::LibraryError::Case::missingGame);
        co_return loaded.image;
    };
    // The context is given away here and profile refers into it, which is why the cartridge
    // function copied the region, the ROM and isCurrent beforehand.
    co_await m_environment.nuzlockeRecovery(std::move(context), folder / "Tellurim" / "Nuzlocke", cartridge);
}

} // namespace quorhost
