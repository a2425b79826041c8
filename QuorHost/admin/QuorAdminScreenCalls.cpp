/*
 * Translates between the console screen's Qt values and the controller's typed records and
 * coroutines. The row getters turn records into lists of maps; a player's map comes back as an
 * argument, and playerOf rebuilds the record from the same keys. The methods that start work
 * convert their arguments and launch a coroutine without awaiting it, so they return at its first
 * suspension and the outcome shows in the controller's state.
 */
#include "QuorHost/admin/QuorAdminController.hpp"
#include "QuorHost/player/PlayerModel.hpp"

#include "QuorHost/admin/AdminConsoleText.hpp"
#include "QuorHost/screens/ShownText.hpp"

#include <QDateTime>
#include <QVariantMap>

// What the console screen reads and calls: the records as maps, and actions that start their task.
namespace quorhost {

namespace {

using prylservices::ServiceAdminAction;
using prylservices::ServiceAdminPlayer;

// Reads the keys that playerRows writes, so both must change together. A missing key gives an
// empty string or false, not an error.
ServiceAdminPlayer playerOf(const QVariantMap& row)
{
    ServiceAdminPlayer player;
    player.profile = row.value("profile").toString().toStdString();
    player.account = row.value("account").toString().toStdString();
    player.name = row.value("name").toString().toStdString();
    // An unknown region keeps the record's default value, and the rest of the row is still used.
    if (const auto region
        = prylservices::ServiceGameRegion::fromRawValue(row.value("region").toString().toStdString()))
        player.region = *region;
    player.rom = row.value("rom").toString().toStdString();
    player.role = row.value("role").toString().toStdString();
    player.banned = row.value("banned").toBool();
    player.muted = row.value("muted").toBool();
    return player;
}

std::optional<QuorAdminController::Purpose> purposeOf(const QString& purpose)
{
    return prylservices::ServiceAdminNativeRequest::purposeFromRawValue(purpose.toStdString());
}

} // namespace

QVariantList QuorAdminController::playerRows() const
{
    QVariantList rows;
    // regionTitle is for display and is not read back; region carries the raw value that playerOf
    // parses. The id repeats the profile.
    for (const auto& player : m_players)
        rows.append(QVariantMap { { "id", qtext(player.profile) }, { "profile", qtext(player.profile) },
            { "account", qtext(player.account) }, { "name", qtext(player.name) },
            { "region", qtext(player.region.rawValue()) }, { "regionTitle", qtext(player.region.title()) },
            { "rom", qtext(player.rom) }, { "role", qtext(player.role) }, { "banned", player.banned },
            { "muted", player.muted } });
    return rows;
}

QVariantList QuorAdminController::eventRows() const
{
    QVariantList rows;
    // The time is held in whole seconds since the epoch and becomes a QDateTime for the screen.
    for (const auto& event : m_events)
        rows.append(QVariantMap { { "id", QVariant::fromValue(event.id) }, { "action", qtext(event.action) },
            { "reason", qtext(event.reason) }, { "at", QDateTime::fromSecsSinceEpoch(event.at) } });
    return rows;
}

QVariantList QuorAdminController::speciesRows() const
{
    QVariantList rows;
    for (const auto& entry : m_species)
        rows.append(QVariantMap {
            { "id", entry.id }, { "national", entry.national }, { "name", qtext(entry.name) } });
    return rows;
}

QVariantList QuorAdminController::itemRows() const
{
    QVariantList rows;
    for (const auto& entry : m_items)
        rows.append(QVariantMap { { "id", entry.id }, { "name", qtext(entry.name) },
            { "pocket", static_cast<int>(entry.pocket) } });
    return rows;
}

bool QuorAdminController::supportsCapability(const QString& capability) const
{
    return supports(capability.toStdString());
}

bool QuorAdminController::supportsNativeTool(const QString& purpose) const
{
    // A name that matches no purpose counts as unsupported, so the screen can ask about any
    // string.
    const auto known = purposeOf(purpose);
    return known && supportsNative(*known);
}

void QuorAdminController::startLoadingPlayers(bool more)
{
    loadPlayers(more);
}

void QuorAdminController::startLoadingAudit()
{
    loadAudit();
}

void QuorAdminController::startLoadingNativeCatalog()
{
    loadNativeCatalog();
}

void QuorAdminController::startModeration(
    const QString& action, const QVariantMap& player, const QString& scope, const QString& reason)
{
    const auto moderation = ServiceAdminAction::moderationFromRawValue(action.toStdString());
    const auto target = ServiceAdminAction::scopeFromRawValue(scope.toStdString());
    // Nothing is sent unless both strings are recognized. A misspelt action or scope is dropped
    // without a message.
    if (moderation && target)
        moderate(*moderation, playerOf(player), *target, reason.toStdString());
}

void QuorAdminController::startRetryingPending()
{
    retryPending();
}

void QuorAdminController::startAnnouncement(const QString& text, int minutes, bool cancel)
{
    // Zero or a negative number means no duration: 30 is passed on as 30, while 0 becomes nullopt.
    announce(text.toStdString(), minutes > 0 ? std::optional<int>(minutes) : std::nullopt, cancel);
}

void QuorAdminController::startNaturalShinyGift(const QVariantMap& player)
{
    // The rebuilt record is a temporary, but the coroutine takes it by value and so keeps its own
    // copy across suspensions.
    giveNaturalShiny(playerOf(player));
}

void QuorAdminController::startBattleTool(const QString& kind, bool enabled)
{
    // Any string other than "battle_xp5" selects the catch tool.
    setBattleTool(kind == "battle_xp5" ? prylruntime::BattleAdminKind::battleXP5
                                       : prylruntime::BattleAdminKind::nextCatch,
        enabled);
}

void QuorAdminController::startAddingItem(int item, int quantity)
{
    addItem(item, quantity);
}

void QuorAdminController::startArmingEncounter(int species, int level, bool shiny)
{
    armEncounter(species, level, shiny);
}

void QuorAdminController::startApplyingCodes(const QString& format, const QString& text)
{
    using prylruntime::CheatCodeFormat;
    // An unrecognized format name falls back to gameSharkV12, so a new format needs its own branch
    // here.
    const CheatCodeFormat chosen = format == "actionReplayV3" ? CheatCodeFormat::actionReplayV3
        : format == "codeBreaker"                             ? CheatCodeFormat::codeBreaker
        : format == "raw"                                     ? CheatCodeFormat::raw
                                                              : CheatCodeFormat::gameSharkV12;
    applyCodes(chosen, text.toStdString());
}

void QuorAdminController::startRetryingNativeSave()
{
    retryNativeSave();
}

QVariantList QuorAdminController::filtered(const QVariantList& rows, const QString& search) const
{
    QVariantList kept;
    // Matches on the "name" key alone and keeps the order of the rows. It works for players,
    // species and items; event rows have no such key and would be compared as an empty name.
    for (const auto& row : rows)
        if (adminconsole::matchesSearch(row.toMap().value("name").toString(), search))
            kept.append(row);
    return kept;
}

bool QuorAdminController::acceptableText(const QString& text) const
{
    return adminconsole::acceptableText(text, 280);
}

bool QuorAdminController::acceptableCodes(const QString& text) const
{
    // The limit counts UTF-8 bytes, not characters, so "é" takes two, and exactly 8192 still
    // passes. Trimming serves only the emptiness test; surrounding spaces count toward the size.
    return !text.trimmed().isEmpty() && text.toUtf8().size() <= 8192;
}

void QuorAdminController::cancelEncounter()
{
    // Goes straight to the game without testing m_busy, so an encounter can be withdrawn while
    // another request is running.
    if (auto* player = nativePlayer())
        player->cancelAdminEncounter();
}

} // namespace quorhost
