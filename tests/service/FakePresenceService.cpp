/*
 * Accepts TLS connections, checks their bearer token by hand and passes the good ones to a
 * WebSocket server, then plays the rooms over them. A connection goes from admit, which peeks at
 * the upgrade request, through QWebSocketServer to welcome, which enters it in members_; from
 * there receive turns its frames into rosters and chat lines. members_ is keyed by socket, so one
 * player may hold several connections. The disconnected handler set up in welcome takes an entry
 * out again, so code that closes sockets must not be walking the map at that time.
 */
#include "tests/service/FakePresenceService.hpp"

#include "tests/service/FakeRandom.hpp"
#include "tests/service/WebSocketUpgrade.hpp"

#include "Platform/JsonInteger.hpp"
#include "Platform/JsonReading.hpp"

#include <QDateTime>
#include <QSslSocket>
#include <QWebSocket>

#include <algorithm>

namespace fakeservice {

namespace {

using nlohmann::json;

constexpr const char* presenceSubprotocol = "tellurim.presence.v2";
// The close code of a connection whose credential the service no longer takes.
constexpr std::uint16_t credentialRejectedCode = 4401;

std::optional<std::string> bearerToken(const std::optional<QByteArray>& authorization)
{
    // The scheme is matched with its case and its space: "Bearer abc" gives "abc", while "bearer
    // abc" gives no token.
    if (!authorization || !authorization->startsWith("Bearer "))
        return std::nullopt;
    return authorization->mid(7).toStdString();
}

// Accepts the upgrade by hand and sends the header of a 100-byte text frame with only 10 of its bytes.
void cutMidFrame(QTcpSocket* socket, const QByteArray& head)
{
    socket->write(switchingProtocols(head, presenceSubprotocol));
    socket->write(QByteArray("\x81\x64") + QByteArray(10, 'a'));
    // disconnectFromHost first writes out what is still buffered, so the client gets the accepted
    // upgrade and the start of the frame, and then loses the connection with 90 announced bytes
    // outstanding.
    socket->disconnectFromHost();
}

void sendJson(QWebSocket* socket, const json& frame)
{
    socket->sendTextMessage(QString::fromStdString(frame.dump()));
}

// A map number of the sender's last position frame; -1 without one, or when it holds no integer.
std::int64_t positionMap(const std::optional<json>& position, const char* key)
{
    if (!position || !position->contains(key))
        return -1;
    return platform::jsonInteger<std::int64_t>(position->at(key)).value_or(-1);
}

// A chat line's id, unique across the fake's restarts as a service's are: the apps keep the lines of a
// character's earlier connections by it.
std::string newMessageID()
{
    return "m" + randomHex(8);
}

} // namespace

// The WebSocket server runs in non-secure mode and does not listen here: it is handed sockets on
// which the TLS server already did the encryption. Port 0 lets the system choose a free port,
// which origin() then reports.
FakePresenceService::FakePresenceService()
    : certificate_(networktest::TestCertificate::generate())
    , webSocketServer_("fake presence", QWebSocketServer::NonSecureMode)
{
    tlsServer_.setSslConfiguration(certificate_.serverConfiguration());
    QObject::connect(&tlsServer_, &QSslServer::pendingConnectionAvailable, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied until it
        // returns null.
        while (auto* socket = qobject_cast<QSslSocket*>(tlsServer_.nextPendingConnection()))
            admit(socket);
    });
    if (!tlsServer_.listen(QHostAddress::LocalHost, 0))
        qFatal("The fake presence service could not listen on 127.0.0.1.");
    webSocketServer_.setSupportedSubprotocols({ presenceSubprotocol });
    QObject::connect(&webSocketServer_, &QWebSocketServer::newConnection, this, [this] {
        while (auto* socket = webSocketServer_.nextPendingConnection())
            welcome(socket);
    });
}

FakePresenceService::~FakePresenceService()
{
    for (auto& [socket, member] : members_) {
        // Aborting can report the disconnection at once, and the handler from welcome would erase
        // the entry this loop stands on. Cutting the signals first prevents that.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

QUrl FakePresenceService::origin() const
{
    return QUrl(QString("https://127.0.0.1:%1").arg(tlsServer_.serverPort()));
}

std::vector<std::uint8_t> FakePresenceService::pin() const
{
    return certificate_.pin();
}

void FakePresenceService::acceptToken(const std::string& token, Player player)
{
    tokens_[token] = std::move(player);
}

std::optional<FakePresenceService::Player> FakePresenceService::playerOf(
    const std::optional<std::string>& token) const
{
    if (!token)
        return std::nullopt;
    // Tokens given one by one win over the check function, which is asked about unknown ones only.
    if (const auto found = tokens_.find(*token); found != tokens_.end())
        return found->second;
    return tokenCheck_ ? tokenCheck_(*token) : std::nullopt;
}

void FakePresenceService::setRefusal(int status, std::optional<std::string> authVerdict)
{
    refusalStatus_ = status;
    refusalVerdict_ = std::move(authVerdict);
}

bool FakePresenceService::inRoom(const std::string& playerID) const
{
    return std::ranges::any_of(members_,
        [&](const auto& entry) { return entry.second.present && entry.second.player.id == playerID; });
}

std::vector<json> FakePresenceService::framesFrom(const std::string& playerID) const
{
    auto found = frames_.find(playerID);
    return found == frames_.end() ? std::vector<json>() : found->second;
}

// Reads the upgrade request without consuming it, refuses a bad token itself, and hands a good one to the
// WebSocket server.
void FakePresenceService::admit(QTcpSocket* socket)
{
    socket->setParent(this);
    auto examine = [this, socket] {
        // The head may arrive in pieces, so this runs on each readyRead until the blank line is
        // there. It peeks because QWebSocketServer reads the request again from its start. In
        // silent mode the connection simply stays open without an answer.
        auto head = socket->peek(socket->bytesAvailable());
        if (!head.contains("\r\n\r\n") || handshake_ == Handshake::silent)
            return;
        // From here on the bytes belong to someone else. Still connected, examine would run again
        // on the WebSocket frames that follow.
        socket->disconnect(this);
        if (!playerOf(bearerToken(headerValue(head, "authorization")))) {
            tell(Attendance::refused, {}, {});
            QByteArray answer = "HTTP/1.1 " + QByteArray::number(refusalStatus_) + " Refused\r\n";
            if (refusalVerdict_)
                answer += "X-Tellurim-Auth: " + QByteArray::fromStdString(*refusalVerdict_) + "\r\n";
            socket->write(answer + "Content-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        if (handshake_ == Handshake::cutMidFrame) {
            socket->readAll();
            cutMidFrame(socket, head);
            return;
        }
        // Set anew for each upgrade, since a test may change the handshake mode between two
        // connections.
        webSocketServer_.setSupportedSubprotocols(handshake_ == Handshake::withoutSubprotocol
                ? QStringList()
                : QStringList { presenceSubprotocol });
        webSocketServer_.handleConnection(socket);
    };
    QObject::connect(socket, &QSslSocket::readyRead, this, examine);
    // A socket taken over from another server may already hold the whole request, and no further
    // readyRead would come for it.
    if (socket->bytesAvailable())
        examine();
}

void FakePresenceService::welcome(QWebSocket* socket)
{
    // The credential was checked at the upgrade; one that lapsed since then is refused here.
    const auto player = playerOf(bearerToken(socket->request().rawHeader("Authorization")));
    if (!player) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    // The room starts empty, which keeps the connection out of rosters and announcements until its
    // "hi". The player is copied here, so a later change to the token's entry does not rename an
    // open connection.
    members_[socket] = Member { *player, {}, {} };
    QObject::connect(socket, &QWebSocket::textMessageReceived, this,
        [this, socket](const QString& text) { receive(socket, text); });
    QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        // The room's name is copied before the entry is erased, and the rosters go out after it,
        // so that the others get a list without the one who left.
        auto rom = members_[socket].rom;
        leave(members_[socket]);
        members_.erase(socket);
        socket->deleteLater();
        if (!rom.empty())
            sendRosters(rom);
    });
}

void FakePresenceService::receive(QWebSocket* socket, const QString& text)
{
    auto frame = platform::parseJson(text.toStdString());
    // Text that is no JSON object with a string "t" is dropped without an answer and is not
    // recorded for framesFrom.
    if (!frame.is_object() || !frame.contains("t") || !frame["t"].is_string())
        return;
    auto& member = members_[socket];
    auto type = frame["t"].get<std::string>();
    if (type == "hi") {
        member.rom = frame.value("rom", "");
        // A repeated "hi" on one connection is not reported as a second entry.
        if (!member.present)
            tell(Attendance::entered, member.player, member.rom);
        member.present = true;
    }
    // Frames are filed under the player's id and not the socket, so they outlast the connection.
    // Types that no branch below handles are filed as well.
    frames_[member.player.id].push_back(frame);
    if (type == "hi") {
        // A recovery lease's hello is acknowledged for the character the credential names.
        if (const auto nonce = frame.find("recovery_nonce"); nonce != frame.end() && nonce->is_string())
            sendJson(socket,
                json { { "t", "recovery_ready" }, { "id", member.player.id }, { "rom", member.rom },
                    { "nonce", *nonce } });
        sendJson(socket,
            json { { "t", "chat_capabilities" }, { "v", 1 }, { "local", true }, { "global", true },
                { "max_length", 280 }, { "local_hops", 0 } });
        sendRosters(member.rom);
    } else if (type == "p") {
        member.position = frame;
        if (positionWatcher_)
            positionWatcher_(member.player.id, frame);
        sendRosters(member.rom);
    } else if (type == "chat") {
        relayChat(socket, frame);
    } else if (type == "bye") {
        // Without a position the member drops out of the others' peers, though its connection
        // stays open.
        member.position.reset();
        leave(member);
        sendRosters(member.rom);
    }
}

void FakePresenceService::tell(Attendance attendance, const Player& player, const std::string& rom) const
{
    if (attendanceWatcher_)
        attendanceWatcher_(attendance, player, rom);
}

void FakePresenceService::leave(Member& member)
{
    // The flag makes this harmless to call twice: a "bye" followed by the connection closing
    // reports one departure.
    if (member.present)
        tell(Attendance::left, member.player, member.rom);
    member.present = false;
}

// Everyone in the room gets the others' last positions, under the names their credentials carry.
void FakePresenceService::sendRosters(const std::string& rom)
{
    for (auto& [socket, member] : members_) {
        if (member.rom != rom || member.rom.empty())
            continue;
        json peers = json::array();
        for (auto& [otherSocket, other] : members_) {
            // A member without a position is not listed. With A and B in a room and a position
            // from B alone, A receives B as its one peer and B receives an empty list.
            if (otherSocket == socket || other.rom != rom || !other.position)
                continue;
            auto entry = *other.position;
            // The entry starts as a copy of what the client sent. Overwriting "id" and "name"
            // afterwards is what keeps claimed ones from reaching the others.
            entry.erase("t");
            entry["id"] = other.player.id;
            entry["name"] = other.player.name;
            if (const auto money = moneyOf(other.player.id, rom))
                entry["money"] = *money;
            peers.push_back(entry);
        }
        json roster { { "t", "peers" }, { "peers", peers } };
        if (const auto money = moneyOf(member.player.id, rom))
            roster["money"] = *money;
        sendJson(socket, roster);
    }
}

std::optional<std::int64_t> FakePresenceService::moneyOf(
    const std::string& playerID, const std::string& rom) const
{
    return money_ ? money_(playerID, rom) : std::nullopt;
}

void FakePresenceService::relayChat(QWebSocket* socket, const json& frame)
{
    const auto& sender = members_[socket];
    auto channel = frame.value("channel", "local");
    json line { { "t", "chat" }, { "v", 1 }, { "id", newMessageID() }, { "channel", channel },
        { "player", sender.player.id }, { "name", sender.player.name }, { "text", frame.value("text", "") },
        { "sent_at", QDateTime::currentSecsSinceEpoch() }, { "g", positionMap(sender.position, "g") },
        { "m", positionMap(sender.position, "m") }, { "rom", sender.rom },
        { "nonce", frame.value("nonce", "") } };
    if (chatWatcher_)
        chatWatcher_(line);
    // The loop includes the sender, whose own line comes back to it unless the echo is withheld. A
    // "global" line goes to all connections, even those that have not said "hi"; with another
    // channel the rooms must match.
    for (auto& [otherSocket, other] : members_) {
        if (otherSocket == socket && withheldEcho_ == sender.player.id)
            continue;
        if (channel == "global" || other.rom == sender.rom)
            sendJson(otherSocket, line);
    }
}

void FakePresenceService::sendToAll(const std::string& text)
{
    for (auto& [socket, member] : members_)
        socket->sendTextMessage(QString::fromStdString(text));
}

void FakePresenceService::sendBinaryToAll(const QByteArray& bytes)
{
    for (auto& [socket, member] : members_)
        socket->sendBinaryMessage(bytes);
}

void FakePresenceService::sendMaintenance(std::int64_t retryAfter)
{
    sendToAll(json { { "t", "maintenance" }, { "v", 1 }, { "retry_after", retryAfter } }.dump());
}

void FakePresenceService::announce(
    const std::string& system, const std::string& text, std::optional<std::int64_t> shutdownAt)
{
    // The line is built per connection because it carries the receiver's own room, and each copy
    // gets its own id.
    for (auto& [socket, member] : members_) {
        if (member.rom.empty())
            continue;
        json line { { "t", "chat" }, { "v", 1 }, { "id", newMessageID() }, { "channel", "global" },
            { "player", "quor" }, { "name", "Quor" }, { "text", text },
            { "sent_at", QDateTime::currentSecsSinceEpoch() }, { "g", -1 }, { "m", -1 },
            { "rom", member.rom }, { "system", system } };
        if (shutdownAt)
            line["shutdown_at"] = *shutdownAt;
        sendJson(socket, line);
    }
}

void FakePresenceService::closeAll(std::uint16_t code)
{
    closeWhere([](const Member&) { return true; }, code);
}

void FakePresenceService::dismiss(const std::string& playerID)
{
    closeWhere([&](const Member& member) { return member.player.id == playerID; }, credentialRejectedCode);
}

void FakePresenceService::closeWhere(const std::function<bool(const Member&)>& which, std::uint16_t code)
{
    // Closing can report the disconnection at once, and its handler forgets the member: the sockets are
    // taken out of the map before any is closed. Each is deleted only later, so every pointer stays valid.
    std::vector<QWebSocket*> sockets;
    for (const auto& [socket, member] : members_)
        if (which(member))
            sockets.push_back(socket);
    for (auto* socket : sockets)
        socket->close(static_cast<QWebSocketProtocol::CloseCode>(code));
}

} // namespace fakeservice
