/*
 * Shows the friends data of the lobby model for one character and sends the panel's actions back
 * to it. The three lists are not stored here: their getters read the model through snapshot(),
 * which hides data of another character. Changes of the model, the profile, the visibility or the
 * scene state end in follow(), which decides whether the polling loop has work. Actions go out
 * through updateFriend, and their outcome comes back as the model's communityChanged, passed on as
 * changed.
 */
#include "QuorHost/lobby/FriendsPanelModel.hpp"

#include <algorithm>

namespace quorhost {

namespace {

using Action = prylservices::ServiceProfileAction;
using Person = prylservices::ServiceFriendsSnapshot::Person;

// The texts name FriendsPanelModel::tr because a free function has no tr of its own; this keeps
// them in the translation context of the class.
QVariantMap personEntry(const Person& person)
{
    return QVariantMap { { "player", QString::fromStdString(person.player) },
        { "username", QString::fromStdString(person.username) },
        { "status",
            (person.online ? FriendsPanelModel::tr("Online") : FriendsPanelModel::tr("Offline")) + " · "
                + QString::fromStdString(person.region.title()) },
        { "online", person.online } };
}

QVariantList entries(const std::vector<Person>& people)
{
    QVariantList list;
    for (const auto& person : people)
        list.append(personEntry(person));
    return list;
}

} // namespace

// The callback reads the model and the profile when it fires, not when it is made. m_loop is
// declared last, so the members the callback reads are built before it and destroyed after it.
FriendsPanelModel::FriendsPanelModel(QObject* parent)
    : QObject(parent)
    , m_loop(std::chrono::seconds(15), [this] { return m_model->refreshFriends(m_profile.toStdString()); })
{
}

void FriendsPanelModel::setLobby(LobbyViewModel* lobby)
{
    m_lobby = lobby;
    setModel(lobby ? &lobby->model() : nullptr);
}

void FriendsPanelModel::setModel(QuorProfileLobbyModel* model)
{
    if (model == m_model)
        return;
    // Without this, a replaced model that lives on would keep triggering changed and follow here.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (m_model) {
        connect(m_model, &QuorProfileLobbyModel::communityChanged, this, &FriendsPanelModel::changed);
        connect(m_model, &QuorProfileLobbyModel::sceneActiveChanged, this, &FriendsPanelModel::follow);
    }
    emit changed();
    follow();
}

void FriendsPanelModel::setProfile(const QString& profile)
{
    m_profile = profile;
    emit changed();
    follow();
}

void FriendsPanelModel::setShown(bool shown)
{
    m_shown = shown;
    emit changed();
    follow();
}

void FriendsPanelModel::setUsername(const QString& username)
{
    m_username = username;
    emit changed();
}

void FriendsPanelModel::follow()
{
    const bool active = m_model && m_model->sceneActive();
    const bool run = m_shown && m_model && !m_profile.isEmpty();
    // The key joins character and scene state, so profile "p1" gives "p1-true" in an active scene
    // and "p1-false" otherwise, and a change of either gives a new key. It is empty when the panel
    // is hidden or has no model or no profile.
    m_loop.follow(run ? m_profile + (active ? "-true" : "-false") : QString(), active);
}

const prylservices::ServiceFriendsSnapshot* FriendsPanelModel::snapshot() const
{
    // The model holds one friends snapshot at a time, and after a switch of character it may still
    // be the former one's. Comparing the profile keeps those people off this panel until its own
    // snapshot arrives.
    if (!m_model || !m_model->friends() || m_model->friends()->profile != m_profile.toStdString())
        return nullptr;
    return &*m_model->friends();
}

bool FriendsPanelModel::addEnabled() const
{
    // A name of spaces alone counts as empty, in line with the trimming in add.
    return !m_username.trimmed().isEmpty() && !busy();
}

bool FriendsPanelModel::loaded() const
{
    return snapshot() != nullptr;
}

QVariantList FriendsPanelModel::incoming() const
{
    return snapshot() ? entries(snapshot()->incoming) : QVariantList();
}

QVariantList FriendsPanelModel::friends() const
{
    return snapshot() ? entries(snapshot()->friends) : QVariantList();
}

QVariantList FriendsPanelModel::outgoing() const
{
    return snapshot() ? entries(snapshot()->outgoing) : QVariantList();
}

QString FriendsPanelModel::friendsHeading() const
{
    return tr("Your friends · ") + QString::number(snapshot() ? snapshot()->friends.size() : 0);
}

bool FriendsPanelModel::busy() const
{
    return m_model && m_model->socialBusy();
}

QString FriendsPanelModel::message() const
{
    return m_model ? QString::fromStdString(m_model->socialMessage()) : QString();
}

QString FriendsPanelModel::removalTitle() const
{
    // With "Ana" waiting for confirmation this reads "Remove Ana?", and with nobody waiting
    // "Remove friend?".
    return tr("Remove ") + (m_removing.isEmpty() ? tr("friend") : m_removing.value("username").toString())
        + "?";
}

void FriendsPanelModel::add()
{
    // The service client checks the name; a name it refuses comes back as the model's message.
    request(this, m_model, m_profile.toStdString(), m_username.trimmed().toStdString());
}

// Static, with guarded pointers and strings by value, because the panel or the model may be
// destroyed while the request is under way. The coroutine keeps its own copies and never needs the
// panel's members.
QCoro::Task<> FriendsPanelModel::request(QPointer<FriendsPanelModel> panel,
    QPointer<QuorProfileLobbyModel> model, std::string profile, std::string username)
{
    if (!model)
        co_return;
    const bool taken = co_await model->updateFriend(Action::FriendRequest { profile, username }, profile);
    // False covers a refusal, a failure and a model that was busy; the typed name then stays for
    // another try. The panel is tested only now, since it may have gone during the wait.
    if (taken && panel)
        panel->setUsername({});
}

void FriendsPanelModel::update(Action action)
{
    // The task is not awaited: a QCoro task starts at once and runs on after its handle is
    // dropped.
    if (m_model)
        m_model->updateFriend(std::move(action), m_profile.toStdString());
}

void FriendsPanelModel::accept(const QString& player)
{
    update(Action::FriendAccept { m_profile.toStdString(), player.toStdString() });
}

void FriendsPanelModel::decline(const QString& player)
{
    update(Action::FriendReject { m_profile.toStdString(), player.toStdString() });
}

void FriendsPanelModel::askRemoval(const QString& player)
{
    // friends() builds a new list on each call, so it is held here while the iterator points into
    // it. Only friends are searched, not requests, and an unknown player leaves nothing to
    // confirm.
    const auto people = friends();
    const auto found = std::ranges::find_if(
        people, [&](const QVariant& person) { return person.toMap().value("player").toString() == player; });
    m_removing = found == people.end() ? QVariantMap() : found->toMap();
    emit changed();
}

void FriendsPanelModel::confirmRemoval()
{
    if (m_removing.isEmpty())
        return;
    // The id is copied into the action before dismissRemoval empties m_removing. A second
    // confirmation then finds it empty and sends nothing.
    update(Action::FriendRemove {
        m_profile.toStdString(), m_removing.value("player").toString().toStdString() });
    dismissRemoval();
}

void FriendsPanelModel::dismissRemoval()
{
    m_removing.clear();
    emit changed();
}

void FriendsPanelModel::refresh()
{
    if (m_model)
        m_model->refreshFriends(m_profile.toStdString());
}

} // namespace quorhost
