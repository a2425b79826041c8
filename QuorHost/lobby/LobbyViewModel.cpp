/*
 * Presents the lobby model to QML as plain strings, maps and lists, and turns calls from the
 * screens into calls on the model. Most reading methods build their result anew from the model's
 * current state, and the relayed changed() signal tells the screens to read again. Screens name
 * things by text, such as a profile id or a region's wire name, and these are looked up again on
 * every call. Work that must report its end runs in a small coroutine that waits for the model and
 * then emits a finished signal, provided this object still exists.
 */
#include "QuorHost/lobby/LobbyViewModel.hpp"

#include "QuorHost/admin/QuorAdminController.hpp"
#include "QuorHost/battle/QuorLinkBattleController.hpp"
#include "QuorHost/lobby/AccountNameCheck.hpp"
#include "QuorHost/lobby/LobbyTexts.hpp"
#include "QuorHost/lobby/OpenSourceNotices.hpp"
#include "QuorHost/screens/ShownText.hpp"

#include <QPointer>
#include <QQmlEngine>
#include <QTimer>

#include <algorithm>

namespace quorhost {

namespace {

using Region = prylservices::ServiceGameRegion;

// The shared form for tile statistics and progress rows: each pair becomes a map with "title" and
// "value", in the order given.
QVariantList statCells(const std::vector<lobbytexts::Stat>& stats)
{
    QVariantList cells;
    for (const auto& [title, value] : stats)
        cells.append(QVariantMap { { "title", qtext(title) }, { "value", qtext(value) } });
    return cells;
}

std::string trimmedText(const QString& text)
{
    return text.trimmed().toStdString();
}

// Reads back the "wire" value that creatableRegions and visibleRegions hand out. An unknown name
// gives nullopt, and the callers then do nothing or return empty text.
std::optional<Region> regionNamed(const QString& wireName)
{
    return Region::fromRawValue(wireName.toStdString());
}

} // namespace

LobbyViewModel::LobbyViewModel(QuorProfileLobbyModel& lobby, QuorUpdateCheck& updates, QObject* parent)
    : QObject(parent)
    , m_lobby(lobby)
    , m_updates(updates)
{
    // These model signals all end in the one changed(). A model signal missing from this list does
    // not refresh the screens by itself.
    for (auto signal : { &QuorProfileLobbyModel::busyChanged, &QuorProfileLobbyModel::readyChanged,
             &QuorProfileLobbyModel::onlineChanged, &QuorProfileLobbyModel::messageChanged,
             &QuorProfileLobbyModel::loginChanged, &QuorProfileLobbyModel::profilesChanged,
             &QuorProfileLobbyModel::selectedChanged, &QuorProfileLobbyModel::gamesChanged,
             &QuorProfileLobbyModel::legacyAvailableChanged, &QuorProfileLobbyModel::showingPlayerChanged,
             &QuorProfileLobbyModel::playerChanged, &QuorProfileLobbyModel::accountChanged,
             &QuorProfileLobbyModel::ferryReviewChanged })
        connect(&m_lobby, signal, this, [this] {
            // Raised before the signal, so a reader woken by changed() already sees the new
            // number.
            ++m_revision;
            emit changed();
        });
    // Remembers the last game that was really there. When the player becomes null the old one is
    // kept for the screen still showing it, until releaseShownGame lets it go.
    connect(&m_lobby, &QuorProfileLobbyModel::playerChanged, this, [this] {
        if (m_lobby.player())
            m_shownGame = m_lobby.player();
    });
    // setLogin emits both signals one after the other, so followAccount runs twice for one login;
    // its comparisons make the second run do nothing new.
    connect(&m_lobby, &QuorProfileLobbyModel::loginChanged, this, &LobbyViewModel::followAccount);
    connect(&m_lobby, &QuorProfileLobbyModel::accountChanged, this, &LobbyViewModel::followAccount);
    // Takes over the state the model already has. No one can be connected to this object yet, so
    // the signals emitted here reach no listener.
    followAccount();
}

void LobbyViewModel::followAccount()
{
    std::optional<std::string> account;
    if (m_lobby.login())
        account = m_lobby.login()->account;
    // The new value is stored before the signal, so a handler that leads back here does not cause
    // a second one. A new session for the same account emits nothing.
    if (account != m_account) {
        m_account = account;
        emit accountSwitched();
    }
    // Compared separately from the account, because capabilities can change under the same login
    // and are also known without one.
    if (m_lobby.accountCapabilities() != m_capabilities) {
        m_capabilities = m_lobby.accountCapabilities();
        emit capabilitiesReplaced();
    }
}

void LobbyViewModel::setSecurityMessage(const QString& text)
{
    // The status line is the model's; the view only empties it.
    if (text.isEmpty())
        m_lobby.clearSecurityMessage();
}

QString LobbyViewModel::retainedOwnerLogin() const
{
    // An empty string stands for no retained owner, since QML gets plain text and not an optional.
    const auto owner = m_lobby.retainedOwnerLogin();
    return owner ? qtext(*owner) : QString();
}

QString LobbyViewModel::signedInLogin() const
{
    return m_lobby.login() ? qtext(m_lobby.login()->login) : QString();
}

bool LobbyViewModel::emailRecovery() const
{
    // False also while the capabilities are still unknown, so the screens offer nothing before the
    // service has answered. The next three methods follow the same rule.
    return m_lobby.accountCapabilities() && m_lobby.accountCapabilities()->emailRecovery;
}

bool LobbyViewModel::signupEmailRequired() const
{
    return m_lobby.accountCapabilities() && m_lobby.accountCapabilities()->signupEmailRequired;
}

bool LobbyViewModel::policiesRequired() const
{
    return m_lobby.accountCapabilities() && m_lobby.accountCapabilities()->policiesRequired;
}

bool LobbyViewModel::characterDeletion() const
{
    return m_lobby.accountCapabilities() && m_lobby.accountCapabilities()->characterDeletion();
}

bool LobbyViewModel::emailVerified() const
{
    // No loaded security status reads the same as an unverified address.
    return m_lobby.accountSecurity() && m_lobby.accountSecurity()->emailVerified;
}

QVariantMap LobbyViewModel::policyReview() const
{
    // Held as a local copy, so all four entries come from the same review. An empty map means
    // there is nothing to accept.
    const auto review = m_lobby.policyReview();
    if (!review)
        return {};
    return { { "termsTitle", qtext("Read Terms · " + review->termsVersion) },
        { "termsURL", review->termsURL },
        { "privacyTitle", qtext("Read Privacy Notice · " + review->privacyVersion) },
        { "privacyURL", review->privacyURL } };
}

QVariantList LobbyViewModel::profiles() const
{
    QVariantList tiles;
    for (const auto& profile : m_lobby.profiles()) {
        // tileStatus returns the symbol name first and the text second; swapping the names here
        // would swap them on the tile.
        const auto [symbol, status] = lobbytexts::tileStatus(profile);
        tiles.append(QVariantMap { { "id", qtext(profile.id) }, { "username", qtext(profile.username) },
            { "regionTitle", qtext(profile.region.title()) }, { "nuzlocke", profile.nuzlocke() },
            { "modeTag", qtext(lobbytexts::modeTag(profile)) },
            { "stats", statCells(lobbytexts::tileStats(profile)) }, { "statusSymbol", qtext(symbol) },
            { "statusText", qtext(status) } });
    }
    return tiles;
}

QVariantList LobbyViewModel::refusedProfiles() const
{
    QVariantList tiles;
    for (const auto& refused : m_lobby.refusedProfiles()) {
        // A region this app knows by its title; another by its name as the service sent it.
        const auto region = prylservices::ServiceGameRegion::fromRawValue(refused.region);
        // The service may leave out the id or the name of a refused character. A missing id
        // becomes an empty string and a missing name gets a general label, so the tile can still
        // be drawn.
        tiles.append(QVariantMap { { "id", qtext(refused.id.value_or("")) },
            { "username", qtext(refused.username.value_or("Unnamed character")) },
            { "region", qtext(region ? region->title() : refused.region) },
            { "reason", qtext(refused.reason()) },
            { "canDelete", m_lobby.canDeleteRefusedCharacter(refused) } });
    }
    return tiles;
}

QVariantMap LobbyViewModel::selected() const
{
    // An empty map means nothing is selected. Optional texts such as the file requirement and the
    // join issue become empty strings, which mean there is no obstacle to show.
    const auto& chosen = m_lobby.selected();
    if (!chosen)
        return {};
    const auto& profile = *chosen;
    QStringList runLines;
    for (const auto& line : lobbytexts::runLines(profile))
        runLines.append(qtext(line));
    const auto requirement = m_lobby.gameFileRequirement(profile.region);
    const auto joinIssue = m_lobby.nuzlockeJoinIssue(profile);
    const bool canRecover = m_lobby.canRecoverNuzlocke(profile);
    // recoveryOffered is wider than canRecover: with a recovery pending that cannot be started
    // now, the first is true and the second false, so a screen can show the choice but disable it.
    return { { "id", qtext(profile.id) }, { "username", qtext(profile.username) },
        { "regionTitle", qtext(profile.region.title()) }, { "nuzlocke", profile.nuzlocke() },
        { "runLines", runLines }, { "status", qtext(lobbytexts::detailsStatus(profile)) },
        { "requirement", requirement ? qtext(*requirement) : QString() },
        { "joinIssue", joinIssue ? qtext(*joinIssue) : QString() },
        { "recoveryOffered", profile.runRecoveryPending() || canRecover }, { "canRecover", canRecover },
        { "travelPending", profile.state == QuorProfileLobbyModel::Profile::State::travelPending },
        { "rows", statCells(lobbytexts::progressRows(profile)) },
        { "canDelete", m_lobby.canDeleteCharacter(profile) } };
}

QString LobbyViewModel::movedCharacterTitle() const
{
    const auto& moved = m_lobby.movedCharacter();
    if (!moved)
        return {};
    return qtext("Open " + moved->username + " in " + prylservices::regionTitle(*moved));
}

QVariantMap LobbyViewModel::ferryReview() const
{
    const auto& review = m_lobby.ferryReview();
    if (!review)
        return {};
    // The model's own message is not among these lines; the review map carries the quote's texts
    // and the id.
    QStringList lines;
    for (const auto& line : lobbytexts::ferryLines(review->quote))
        lines.append(qtext(line));
    return { { "id", review->id.toString() }, { "headline", qtext(lobbytexts::ferryHeadline(review->quote)) },
        { "lines", lines } };
}

QVariantList LobbyViewModel::creatableRegions() const
{
    QVariantList regions;
    // "text" is the full picker row, including the note about a needed import, while "title" is
    // the bare region name.
    for (const auto& region : QuorProfileLobbyModel::creatableRegions())
        regions.append(QVariantMap { { "wire", qtext(region.rawValue()) },
            { "text", qtext(lobbytexts::regionChoice(region, m_lobby.hasRegionFile(region))) },
            { "title", qtext(region.title()) } });
    return regions;
}

bool LobbyViewModel::regionGameReady(const prylservices::ServiceGameRegion& region) const
{
    // Matched by the hash of the game file and not by its title, so a renamed or differently
    // titled file still counts.
    return std::ranges::any_of(
        m_lobby.games(), [&](const auto& game) { return game.romSHA1 == region.romSHA1(); });
}

QVariantList LobbyViewModel::visibleRegions() const
{
    QVariantList regions;
    for (const auto& region : QuorProfileLobbyModel::visibleRegions())
        regions.append(QVariantMap { { "wire", qtext(region.rawValue()) }, { "title", qtext(region.title()) },
            { "gameTitle", qtext(region.gameTitle()) }, { "sha1", qtext(region.romSHA1()) },
            { "ready", regionGameReady(region) } });
    return regions;
}

bool LobbyViewModel::regionGamesReady() const
{
    // True when there are no visible regions, as all_of is for an empty range.
    return std::ranges::all_of(QuorProfileLobbyModel::visibleRegions(),
        [this](const auto& region) { return regionGameReady(region); });
}

QVariantList LobbyViewModel::games() const
{
    QVariantList rows;
    for (const auto& game : m_lobby.games()) {
        // A game without a region stays in the list, marked as not supported and captioned with
        // the reason.
        const auto region = QuorProfileLobbyModel::gameRegion(game.romSHA1);
        rows.append(QVariantMap { { "id", qtext(game.romSHA1) }, { "title", qtext(game.title) },
            { "supported", region.has_value() },
            { "caption", qtext(region ? region->title() : QuorProfileLobbyModel::unsupportedGameText) } });
    }
    return rows;
}

QString LobbyViewModel::prepareGamesTitle() const
{
    // Titles are gathered in the model's order. With nothing missing the result is empty, which
    // can serve to hide the button.
    std::vector<std::string> titles;
    for (const auto& patch : m_lobby.missingPreparedGames())
        titles.push_back(patch.title);
    return qtext(lobbytexts::prepareGamesTitle(titles));
}

QVariantList LobbyViewModel::openSourceEntries() const
{
    QVariantList entries;
    for (const auto& notice : openSourceNotices())
        entries.append(QVariantMap { { "title", notice.title }, { "detail", notice.detail } });
    return entries;
}

QString LobbyViewModel::supportEmail() const
{
    return quorhost::supportEmail;
}

QString LobbyViewModel::nameRules() const
{
    return QString::fromUtf8(accountNameRules);
}

QString LobbyViewModel::noticeContents(int index) const
{
    const auto& notices = openSourceNotices();
    // The index comes from QML. The negative test must come before the cast, which would turn -1
    // into a huge number; an index equal to the size is out of range too.
    if (index < 0 || static_cast<std::size_t>(index) >= notices.size())
        return {};
    return quorhost::noticeContents(notices[static_cast<std::size_t>(index)]);
}

void LobbyViewModel::start(bool active)
{
    // The returned task is not awaited. QCoro tasks start at once and go on by themselves, so this
    // returns while startup may still be running.
    m_lobby.start(active);
}

void LobbyViewModel::setSceneActive(bool active)
{
    // Repeats are dropped here because the model acts on every call: each inactive one advances
    // its request revision, and each active one may start a refresh.
    if (active == m_sceneActive)
        return;
    m_sceneActive = active;
    m_lobby.setActive(active);
    emit sceneActiveChanged();
}

void LobbyViewModel::signIn(const QString& login, const QString& password, bool create, const QString& email)
{
    // The email is trimmed, while login and password go on exactly as typed, since spaces in a
    // password count.
    signInTask(login.toStdString(), password.toStdString(), create, trimmedText(email));
}

QCoro::Task<> LobbyViewModel::signInTask(
    std::string login, std::string password, bool create, std::string email)
{
    // The object may be destroyed while the model works. QPointer turns null in that case, and
    // nothing of this object is touched after the wait without asking it.
    QPointer<LobbyViewModel> self(this);
    // The legacy proof is offered whenever it is available; authenticate uses it for a new account
    // and ignores it for an ordinary login.
    co_await m_lobby.authenticate(
        std::move(login), std::move(password), create, m_lobby.legacyAvailable(), std::move(email));
    // Says that the attempt ended, not that it worked: it is also sent when authenticate returns
    // early over a bad name.
    if (self)
        emit signInFinished();
}

std::optional<QuorProfileLobbyModel::Profile> LobbyViewModel::profile(const QString& id) const
{
    // Returns a copy, which stays valid when the model replaces its list. The selected profile is
    // the second place to look, for an id the list does not hold.
    for (const auto& candidate : m_lobby.profiles())
        if (candidate.id == id.toStdString())
            return candidate;
    if (m_lobby.selected() && m_lobby.selected()->id == id.toStdString())
        return m_lobby.selected();
    return std::nullopt;
}

void LobbyViewModel::selectProfile(const QString& id)
{
    if (auto chosen = profile(id))
        m_lobby.select(*chosen);
}

void LobbyViewModel::refresh()
{
    m_lobby.refreshAccountAvailability();
}

void LobbyViewModel::refreshAvailability()
{
    refreshAvailabilityTask();
}

QCoro::Task<> LobbyViewModel::refreshAvailabilityTask()
{
    QPointer<LobbyViewModel> self(this);
    // Unlike refresh, this waits for the model, so a screen can tell when the reload has ended.
    co_await m_lobby.refreshAccountAvailability();
    if (self)
        emit availabilityRefreshed();
}

QString LobbyViewModel::profileUsername(const QString& id) const
{
    if (const auto chosen = profile(id))
        return qtext(chosen->username);
    // Refused characters are not in the normal list, so they are searched second. An unknown id
    // gives an empty name.
    for (const auto& refused : m_lobby.refusedProfiles())
        if (refused.id == id.toStdString())
            return qtext(refused.username.value_or(""));
    return {};
}

void LobbyViewModel::deleteCharacter(const QString& id)
{
    // An id that matches no usable profile is passed on as that of a refused character, so QML
    // needs one call for both kinds of tile.
    if (auto chosen = profile(id))
        m_lobby.deleteCharacter(*chosen);
    else
        m_lobby.deleteRefusedCharacter(id.toStdString());
}

void LobbyViewModel::createCharacter(const QString& username, const QString& region, bool nuzlocke)
{
    // An unknown region starts nothing, so creationFinished is not emitted for it either.
    if (auto chosen = regionNamed(region))
        createTask(username.toStdString(), *chosen, nuzlocke);
}

QCoro::Task<> LobbyViewModel::createTask(
    std::string username, QuorProfileLobbyModel::Region region, bool nuzlocke)
{
    QPointer<LobbyViewModel> self(this);
    co_await m_lobby.create(std::move(username), region, nuzlocke);
    // Success is read from the model's message: empty means created, any text means the player has
    // something to read. claimTask reports in the same way.
    if (self)
        emit creationFinished(m_lobby.message().empty());
}

void LobbyViewModel::claimLegacy(const QString& region)
{
    if (auto chosen = regionNamed(region))
        claimTask(*chosen);
}

QCoro::Task<> LobbyViewModel::claimTask(QuorProfileLobbyModel::Region region)
{
    QPointer<LobbyViewModel> self(this);
    co_await m_lobby.claimLegacy(region);
    if (self)
        emit claimFinished(m_lobby.message().empty());
}

bool LobbyViewModel::nuzlockeCreationAvailable(const QString& region) const
{
    return m_lobby.nuzlockeCreationAvailable(region.toStdString());
}

QString LobbyViewModel::nuzlockeUnavailableText(const QString& region) const
{
    return qtext(m_lobby.nuzlockeUnavailableText(region.toStdString()));
}

QString LobbyViewModel::gameFileRequirement(const QString& region) const
{
    // Texts for a region that cannot be resolved are empty, the same as for a region with no
    // requirement.
    const auto chosen = regionNamed(region);
    if (!chosen)
        return {};
    const auto requirement = m_lobby.gameFileRequirement(*chosen);
    return requirement ? qtext(*requirement) : QString();
}

QuorLinkBattleController* LobbyViewModel::battles()
{
    if (!m_lobby.player())
        return nullptr;
    // The cast gives null if the model's object is of another type, and QML then sees null, just
    // as it does without a player.
    auto* battle = dynamic_cast<QuorLinkBattleController*>(m_lobby.battles(m_lobby.player()).get());
    // The lobby model owns it; QML must never collect it.
    if (battle)
        QQmlEngine::setObjectOwnership(battle, QQmlEngine::CppOwnership);
    return battle;
}

QuorAdminController* LobbyViewModel::administration()
{
    if (!m_lobby.player())
        return nullptr;
    auto* console = dynamic_cast<QuorAdminController*>(m_lobby.administration(m_lobby.player()).get());
    // The lobby model owns it; QML must never collect it.
    if (console)
        QQmlEngine::setObjectOwnership(console, QQmlEngine::CppOwnership);
    return console;
}

void LobbyViewModel::releaseShownGame()
{
    // After the screen's own destruction has finished.
    QTimer::singleShot(0, this, [this] {
        if (m_shownGame != m_lobby.player())
            m_shownGame.reset();
    });
}

void LobbyViewModel::recoverRun(const QString& id)
{
    if (auto chosen = profile(id))
        m_lobby.recoverEndedNuzlocke(*chosen);
}

void LobbyViewModel::cancelFerryReview()
{
    // The id names the exact review being answered. Without an open review the call does nothing,
    // so a late tap is harmless.
    if (const auto& review = m_lobby.ferryReview())
        m_lobby.cancelFerryReview(review->id);
}

void LobbyViewModel::confirmFerryReview()
{
    if (const auto& review = m_lobby.ferryReview())
        m_lobby.confirmFerryReview(review->id);
}

void LobbyViewModel::boardRegionFerry(const QString& region)
{
    const auto& phase = regionFerry()->phase();
    // The phase is an optional variant. Boarding goes ahead in the review phase alone; no phase or
    // another one ends the call.
    const auto* review = phase ? std::get_if<QuorRegionFerryReview>(&*phase) : nullptr;
    if (!review)
        return;
    // The region is searched among the destinations the review shows, so a name that is not on
    // offer boards nothing.
    for (const auto& destination : review->shownDestinations())
        if (destination.region == region.toStdString()) {
            m_lobby.boardRegionFerry(*review, destination);
            return;
        }
}

void LobbyViewModel::stayOffRegionFerry()
{
    const auto& phase = regionFerry()->phase();
    // Leaving needs the profile the review was made for, so it too applies only in the review
    // phase.
    if (const auto* review = phase ? std::get_if<QuorRegionFerryReview>(&*phase) : nullptr)
        m_lobby.leaveRegionFerry(review->profile);
}

void LobbyViewModel::backFromRegionFerry()
{
    m_lobby.backToTheGame();
}

void LobbyViewModel::importGameFiles(const QList<QUrl>& files)
{
    importFiles(files);
}

// Imports the files one at a time and stops at the first failure. The list is taken by value
// because it must outlive the waits.
QCoro::Task<> LobbyViewModel::importFiles(QList<QUrl> files)
{
    QPointer<LobbyViewModel> self(this);
    // What each file left to say: why a game that was imported plays no region, and the failure that ends
    // the selection.
    QStringList notes;
    for (const QUrl& file : files) {
        // Asked again before each file, since another step may have begun while the previous
        // import was awaited.
        if (!m_lobby.ready() || m_lobby.busy()) {
            notes.append("Let the current step finish, then import your game file again.");
            break;
        }
        const bool imported
            = co_await m_lobby.importROM(std::filesystem::path(file.toLocalFile().toStdString()));
        // Must come straight after the wait: m_lobby is reached through this object, which may be
        // gone.
        if (!self)
            co_return;
        // Gathered per file because the model holds one message. If the first file imports with a
        // remark and the second fails, both remarks are kept and a third file is not tried.
        if (!m_lobby.message().empty())
            notes.append(qtext(m_lobby.message()));
        if (!imported)
            break;
    }
    // Puts all remarks back as one text, a line for each. With no remarks this sets an empty
    // message.
    m_lobby.setMessageText(notes.join('\n'));
}

void LobbyViewModel::requestPasswordReset(const QString& login, const QString& email)
{
    // The result appears in the model's security message, so nothing is awaited here. The login is
    // passed as typed and the email trimmed.
    m_lobby.requestPasswordReset(login.toStdString(), trimmedText(email));
}

void LobbyViewModel::requestRecoveryEmail(const QString& password, const QString& email)
{
    m_lobby.requestRecoveryEmail(password.toStdString(), trimmedText(email));
}

void LobbyViewModel::acceptPolicies(bool terms, bool privacy, int eligibility)
{
    // Copied before the call, so the model receives a fixed review to compare with its own before
    // and after the request.
    const auto review = m_lobby.policyReview();
    if (!review)
        return;
    // 0 means adult and 1 a minor with a parent. Any other number, such as -1, leaves the answer
    // empty, so an unanswered question is passed on as unanswered.
    std::optional<prylservices::ServiceBetaEligibility> answer;
    if (eligibility == 0)
        answer = prylservices::ServiceBetaEligibility::adult;
    else if (eligibility == 1)
        answer = prylservices::ServiceBetaEligibility::minorWithParent;
    m_lobby.acceptPolicies(terms, privacy, answer, *review);
}

} // namespace quorhost
