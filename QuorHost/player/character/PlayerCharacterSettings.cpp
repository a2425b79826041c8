/*
 * Pushes two parts of the joined character's profile into the emulator session: the seen and
 * caught bytes of its shared Pokédex, started without waiting, and its migration obedience, as one
 * awaited sequence. Both act only while the profile's ROM is that of the owned cartridge. The
 * obedience sequence asks the session which load is running, retires the policy applied to that
 * load before, then builds and applies a new one from the profile's record. The object, character
 * or cartridge may change at each await, so it works on copies and checks again after resuming.
 */
#include "QuorHost/player/character/PlayerCharacterSettings.hpp"

#include <QPointer>

namespace quorhost {

namespace {

const char* const obedienceFailureText = "Migration obedience could not be restored. Rejoin to retry.";

// The switch is pushed on its own; a refusal changes nothing the player sees.
QCoro::Task<> pushSharedDex(prylruntime::EmulatorSession& session, Bytes seen, Bytes caught)
{
    try {
        co_await session.setSharedDex(std::move(seen), std::move(caught));
    } catch (...) {
    }
}

} // namespace

PlayerCharacterSettings::PlayerCharacterSettings(const PlayerCore& core, Surroundings surroundings)
    : m_core(core)
    , m_surroundings(std::move(surroundings))
{
}

PlayerCharacterSettings::~PlayerCharacterSettings() = default;

void PlayerCharacterSettings::applySharedDex()
{
    if (!m_core.ownedCartridge || !m_core.joined || m_core.joined->profile.rom != m_core.ownedCartridge->romID
        || !m_core.joined->profile.sharedDex)
        return;
    auto seen = m_core.joined->profile.sharedDex->seenBytes();
    auto caught = m_core.joined->profile.sharedDex->caughtBytes();
    if (seen && caught)
        pushSharedDex(*m_core.session, std::move(*seen), std::move(*caught));
}

QCoro::Task<> PlayerCharacterSettings::applyMigrationObedience()
{
    if (!m_core.ownedCartridge || !m_core.joined
        || m_core.joined->profile.rom != m_core.ownedCartridge->romID)
        co_return;
    // Turns null when the object is destroyed, so it is tested after an await before any member is
    // touched.
    const QPointer<PlayerCharacterSettings> self(this);
    // These copies live in the coroutine: the session outlasts the awaits, and later checks
    // compare with the cartridge and character the call began with.
    const std::shared_ptr<prylruntime::EmulatorSession> session = m_core.session;
    const OwnedCartridge cartridge = *m_core.ownedCartridge;
    const prylservices::ServiceGameProfile profile = m_core.joined->profile;
    // `self` is tested first because `m_core` is reached through this object.
    const auto current = [&] {
        return self && m_core.ownedCartridge && m_core.ownedCartridge->token == cartridge.token
            && m_core.joined && m_core.joined->profile.id == profile.id;
    };
    std::optional<prylruntime::EmulatorCartridgeIdentity> identity;
    try {
        identity = co_await session->cartridgeIdentity();
    } catch (...) {
    }
    if (!self)
        co_return;
    if (!identity) {
        m_surroundings.showMessage(QString::fromUtf8(obedienceFailureText));
        co_return;
    }
    if (!current())
        co_return;
    // The policy of an older load went with it; that of this load is retired before the new one.
    if (auto applied = std::exchange(m_appliedMigrationObedience, std::nullopt);
        applied && applied->generation() == identity->generation) {
        // The exchange emptied the member before this await, so a call that starts meanwhile
        // cannot retire the same policy twice. A policy of generation 3 is dropped without a call
        // once the identity says 4.
        bool retired = true;
        try {
            co_await session->retireMigrationObedience(std::move(*applied));
        } catch (...) {
            retired = false;
        }
        if (!self)
            co_return;
        if (!retired) {
            m_surroundings.showMessage(QString::fromUtf8(obedienceFailureText));
            co_return;
        }
    }
    const auto& record = profile.migrationObedience;
    // With no matching record the character simply has no policy: the earlier one stays retired,
    // and no message appears.
    if (!record || !record->matches(profile.id, cartridge.romID, profile.regionRevision))
        co_return;
    const auto scope = record->scopeBytes();
    const auto provenance = record->provenanceBytes();
    const auto name = record->nativeName();
    if (!scope || !provenance || !name)
        co_return;
    std::optional<prylruntime::MigrationObediencePolicy> policy;
    try {
        // Built inside the try, so a value the constructors reject by throwing gives the same
        // message as a failed apply.
        policy.emplace(identity->generation, cartridge.romID, *scope, *provenance, record->revision,
            prylruntime::CanonicalTrainerIdentity(*name, record->trainer.gender, record->trainerIDBytes()),
            record->entryBytes());
        co_await session->applyMigrationObedience(*policy);
    } catch (...) {
        if (self)
            m_surroundings.showMessage(QString::fromUtf8(obedienceFailureText));
        co_return;
    }
    if (current()) {
        m_appliedMigrationObedience = std::move(policy);
        co_return;
    }
    // The character or the cartridge changed meanwhile: the policy is not theirs.
    try {
        co_await session->retireMigrationObedience(std::move(*policy));
    } catch (...) {
    }
}

} // namespace quorhost
