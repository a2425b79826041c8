/*
 * Holds the state of a private conversation and derives what the panel shows from the lobby
 * model's friends list and open thread. Every setter that affects polling ends in follow(), which
 * works out the keys of the two loops and, when the thread key changes, empties the draft and
 * tells the model which friend is open. The getters keep no copies: they read the model each time
 * and leave out data of another profile. Sending runs as a detached coroutine that may finish
 * after the panel is gone.
 */
#include "QuorHost/lobby/PrivateChatPanelModel.hpp"

#include <QUuid>

namespace quorhost {

namespace {

QString freshNonce()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

// No value means the model has no friends list yet, which differs from an empty list of a
// character without friends.
std::optional<QStringList> friendIDs(const QuorProfileLobbyModel& model)
{
    if (!model.friends())
        return std::nullopt;
    QStringList ids;
    for (const auto& person : model.friends()->friends)
        ids.append(QString::fromStdString(person.player));
    return ids;
}

} // namespace

PrivateChatPanelModel::PrivateChatPanelModel(QObject* parent)
    : QObject(parent)
    , m_nonce(freshNonce())
    , m_friendsLoop(
          std::chrono::seconds(15), [this] { return m_model->refreshFriends(m_profile.toStdString()); })
    , m_threadLoop(std::chrono::seconds(4), [this] {
        // Profile and friend are read at each pass, so the loops need no new callback when the
        // choice changes.
        return m_model->refreshDirectMessages(m_profile.toStdString(), m_friendID.toStdString());
    })
{
}

PrivateChatPanelModel::~PrivateChatPanelModel()
{
    // The model forgets the open thread with the panel.
    if (m_model && m_shown)
        m_model->selectDirectFriend(std::nullopt);
}

void PrivateChatPanelModel::setLobby(LobbyViewModel* lobby)
{
    m_lobby = lobby;
    setModel(lobby ? &lobby->model() : nullptr);
}

void PrivateChatPanelModel::setModel(QuorProfileLobbyModel* model)
{
    if (model == m_model)
        return;
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (m_model) {
        // Taken at once so that the first change signal is compared with this model's list and not
        // with the previous model's.
        m_friendIDs = friendIDs(*m_model);
        connect(m_model, &QuorProfileLobbyModel::communityChanged, this, [this] {
            // Runs before the signal so that listeners reading the getters already see the
            // corrected choice.
            keepChoiceValid();
            emit changed();
        });
        connect(m_model, &QuorProfileLobbyModel::sceneActiveChanged, this, &PrivateChatPanelModel::follow);
    }
    emit changed();
    follow();
}

void PrivateChatPanelModel::setProfile(const QString& profile)
{
    m_profile = profile;
    emit changed();
    // An unchanged profile gives the same keys, so this call restarts nothing.
    follow();
}

void PrivateChatPanelModel::setFriendID(const QString& friendID)
{
    if (friendID == m_friendID)
        return;
    m_friendID = friendID;
    emit friendIDChanged();
    emit changed();
    follow();
}

void PrivateChatPanelModel::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    // Needed here because follow() does not speak to the model once the panel is hidden.
    if (!shown && m_model)
        m_model->selectDirectFriend(std::nullopt);
    emit changed();
    follow();
}

void PrivateChatPanelModel::setDraft(const QString& draft)
{
    // Counting in UCS-4 keeps the cut from splitting a surrogate pair: 281 emoji of two UTF-16
    // units each become 280 emoji, or 560 units.
    auto scalars = draft.toUcs4();
    const auto cut = scalars.size() > draftLimit;
    if (cut)
        scalars.resize(draftLimit);
    const auto kept = cut
        ? QString::fromUcs4(reinterpret_cast<const char32_t*>(scalars.constData()), scalars.size())
        : draft;
    // A cut goes on even when the result equals the stored draft. With 280 letters stored and a
    // 281st typed, the kept text is unchanged, but the signal lets the view read back the shorter
    // text.
    if (kept == m_draft && !cut)
        return;
    m_draft = kept;
    m_nonce = freshNonce();
    emit changed();
}

// A wait already under way keeps its length; the new periods count from the next time each timer
// is armed.
void PrivateChatPanelModel::setPollPeriods(
    std::chrono::milliseconds friends, std::chrono::milliseconds thread)
{
    m_friendsLoop.setPeriod(friends);
    m_threadLoop.setPeriod(thread);
}

void PrivateChatPanelModel::follow()
{
    const bool ready = m_shown && m_model && !m_profile.isEmpty();
    const bool active = ready && m_model->sceneActive();
    const QString state = active ? "true" : "false";
    // The scene state is part of the key, so "p1-true" becomes "p1-false" when the scene goes
    // inactive and the loop ends. The friend is not part of it, so choosing another friend leaves
    // this loop running.
    m_friendsLoop.follow(ready ? m_profile + "-" + state : QString(), active);
    const QString threadKey = ready ? m_profile + "-" + m_friendID + "-" + state : QString();
    // Must be compared before the thread loop follows below, since that call stores the new key
    // and the difference would be lost.
    if (ready && threadKey != m_threadLoop.key()) {
        // Every start of the thread loop, also for an inactive scene or no friend, empties the draft and
        // tells the model which friend is open.
        setDraft({});
        m_model->selectDirectFriend(
            m_friendID.isEmpty() ? std::nullopt : std::optional(m_friendID.toStdString()));
    }
    // Without a friend the key is still stored, as "p1--true", though nothing is polled. That way
    // the reset above happens once and not at every call.
    m_threadLoop.follow(threadKey, active && !m_friendID.isEmpty());
}

// Acts only when the list of ids differs, so other community changes leave the choice alone. With
// b chosen, going from a, b to a clears the choice, and so does losing the list altogether; a mere
// change of order keeps it.
void PrivateChatPanelModel::keepChoiceValid()
{
    auto ids = friendIDs(*m_model);
    if (ids == m_friendIDs)
        return;
    // Stored before the choice is cleared, so a change signal raised during that step finds equal
    // lists and returns.
    m_friendIDs = ids;
    if (!m_friendID.isEmpty() && (!ids || !ids->contains(m_friendID)))
        setFriendID({});
}

// The model may still hold the friends of another profile, which count as none here. The pointer
// leads into the model's own data, so use it at once and do not keep it across a wait.
const prylservices::ServiceFriendsSnapshot* PrivateChatPanelModel::ownSnapshot() const
{
    if (!m_model || !m_model->friends() || m_model->friends()->profile != m_profile.toStdString())
        return nullptr;
    return &*m_model->friends();
}

// The friend id can be set from outside to any text; an id that is not in the profile's own list
// gives null, and with it no name, no messages and no send.
const prylservices::ServiceFriendsSnapshot::Person* PrivateChatPanelModel::selected() const
{
    const auto* snapshot = ownSnapshot();
    if (!snapshot || m_friendID.isEmpty())
        return nullptr;
    for (const auto& person : snapshot->friends)
        if (QString::fromStdString(person.player) == m_friendID)
            return &person;
    return nullptr;
}

QVariantList PrivateChatPanelModel::accepted() const
{
    QVariantList people;
    if (const auto* snapshot = ownSnapshot())
        for (const auto& person : snapshot->friends)
            people.append(QVariantMap { { "player", QString::fromStdString(person.player) },
                { "username", QString::fromStdString(person.username) } });
    return people;
}

QString PrivateChatPanelModel::selectedName() const
{
    const auto* person = selected();
    return person ? QString::fromStdString(person->username) : QString();
}

QVariantList PrivateChatPanelModel::messages() const
{
    QVariantList rows;
    const auto* person = selected();
    if (!person || !m_model->directThread())
        return rows;
    const auto& thread = *m_model->directThread();
    // After a change of friend or profile the model can still hold the former thread; its messages
    // must not appear under the new name.
    if (thread.profile != m_profile.toStdString() || thread.friendID != person->player)
        return rows;
    for (const auto& message : thread.messages)
        rows.append(QVariantMap { { "id", QString::fromStdString(message.id) },
            { "name", QString::fromStdString(message.name) },
            { "text", QString::fromStdString(message.text) } });
    return rows;
}

QString PrivateChatPanelModel::lastMessageID() const
{
    if (!m_model || !m_model->directThread() || m_model->directThread()->messages.empty())
        return {};
    return QString::fromStdString(m_model->directThread()->messages.back().id);
}

bool PrivateChatPanelModel::sendEnabled() const
{
    return m_model && !m_model->socialBusy() && !m_draft.trimmed().isEmpty();
}

QString PrivateChatPanelModel::emptyText() const
{
    return accepted().isEmpty() ? tr("Add a friend and accept the request to start a private conversation.")
                                : tr("Choose one friend to open your private conversation.");
}

QString PrivateChatPanelModel::message() const
{
    return m_model ? QString::fromStdString(m_model->socialMessage()) : QString();
}

void PrivateChatPanelModel::send()
{
    const auto* person = selected();
    const auto text = m_draft.trimmed();
    if (!person || text.isEmpty())
        return;
    // The draft and nonce stay as they are until the send succeeds, so a second try with the same
    // text carries the same nonce. The friend's id is copied into the coroutine, because the
    // snapshot it comes from may be replaced during the wait.
    deliver(this, m_model, m_profile.toStdString(), person->player, text, m_nonce);
}

QCoro::Task<> PrivateChatPanelModel::deliver(QPointer<PrivateChatPanelModel> panel,
    QPointer<QuorProfileLobbyModel> model, std::string profile, std::string friendID, QString text,
    QString nonce)
{
    // The model refuses a send while busy or while another friend is chosen.
    const bool sent
        = co_await model->sendDirectMessage(profile, friendID, text.toStdString(), nonce.toStdString());
    // Only when the same friend is still chosen and the draft still says what was sent does it empty.
    if (sent && panel && panel->m_friendID.toStdString() == friendID && panel->m_draft.trimmed() == text) {
        panel->m_draft.clear();
        // The next message needs its own nonce, or the same text written again would pass for a
        // repeat of this one. If the player typed on during the send, this branch is skipped and
        // the newer draft keeps its nonce.
        panel->m_nonce = freshNonce();
        emit panel->changed();
    }
}

} // namespace quorhost
