#pragma once

#include "PrylNetwork/tests/TestCertificate.hpp"

#include <QObject>
#include <QSslServer>
#include <QUrl>
#include <QWebSocketServer>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTcpSocket;
class QWebSocket;

// An in-process stand-in for the presence service on 127.0.0.1: TLS with a certificate made at start, the
// bearer token checked at the handshake (a refused one answered 401 with "X-Tellurim-Auth: rejected"), and
// rooms per cartridge in which players see each other's positions and chat. The rooms know each connection
// as the player its token belongs to: roster entries and chat lines carry that player's id and name, never
// the ones a client claims in its frames. A hello with a "recovery_nonce" (a nuzlocke recovery's lease) is
// answered "recovery_ready" with that player's id, the hello's cartridge and the nonce. Tests can make it
// stall handshakes, leave out the subprotocol, close connections with a code and send any frame. Main thread
// only.
namespace fakeservice {

class FakePresenceService : public QObject {
public:
    // `cutMidFrame` accepts the upgrade itself, then sends half of a text frame and hangs up.
    enum class Handshake { answer, silent, withoutSubprotocol, cutMidFrame };

    FakePresenceService();
    ~FakePresenceService() override;

    // "https://127.0.0.1:<port>", the origin a presence configuration is built from.
    QUrl origin() const;
    // The SHA-256 pin of the service's key.
    std::vector<std::uint8_t> pin() const;

    // A player as the rooms show it to the others.
    struct Player {
        std::string id;
        std::string name;
    };
    // Accepts `token` as the credential of `player`.
    void acceptToken(const std::string& token, Player player);
    // Also accepts the tokens `check` names a player for, asked at each handshake.
    void acceptTokens(std::function<std::optional<Player>(const std::string& token)> check)
    {
        tokenCheck_ = std::move(check);
    }
    // Takes a connection that another server accepted on its own port (sharing that port), its upgrade
    // request still unread.
    void admit(QTcpSocket* socket);
    // How a refused token is answered: by default 401 with "X-Tellurim-Auth: rejected".
    void setRefusal(int status, std::optional<std::string> authVerdict);
    void setHandshake(Handshake handshake) { handshake_ = handshake; }

    // Told each position frame ("t": "p") a player sends, as sent, with the id of the player its token
    // belongs to.
    void watchPositions(std::function<void(const std::string& playerID, const nlohmann::json& frame)> watcher)
    {
        positionWatcher_ = std::move(watcher);
    }
    // Asked, for each roster, the balance of each player's newest synchronized save of the room's cartridge
    // (none when the service holds no readable save): the roster gives it with each peer, and its own to
    // the player it is sent to.
    void knowMoney(
        std::function<std::optional<std::int64_t>(const std::string& playerID, const std::string& rom)> money)
    {
        money_ = std::move(money);
    }
    // Told each chat line ("t": "chat") the rooms relay, as relayed.
    void watchChat(std::function<void(const nlohmann::json& line)> watcher)
    {
        chatWatcher_ = std::move(watcher);
    }
    // The chat lines of `playerID` reach the others, never `playerID` itself again, as where the service's
    // answer to their writer was lost.
    void withholdChatEcho(std::string playerID) { withheldEcho_ = std::move(playerID); }
    enum class Attendance { entered, left, refused };
    // Told as a player enters the room of the cartridge `rom` (its hello), as it leaves it (its goodbye, or
    // its connection closing), and as a connection is refused for its credential (no player, no room).
    void watchAttendance(
        std::function<void(Attendance, const Player& player, const std::string& rom)> watcher)
    {
        attendanceWatcher_ = std::move(watcher);
    }

    // Every open connection, as the service sees it.
    std::size_t connectionCount() const { return members_.size(); }
    // Whether `playerID` is in a room: it said hello on a connection that is still open and has not said
    // goodbye on it since.
    bool inRoom(const std::string& playerID) const;
    // The frames each player has sent, by the id of the player its token belongs to, in order.
    std::vector<nlohmann::json> framesFrom(const std::string& playerID) const;

    void sendToAll(const std::string& text);
    void sendBinaryToAll(const QByteArray& bytes);
    void sendMaintenance(std::int64_t retryAfter);
    // An operator's announcement, from "Quor" on the global channel of every room, with the end of its
    // maintenance countdown when one runs; `system` names it.
    void announce(const std::string& system, const std::string& text, std::optional<std::int64_t> shutdownAt);
    void closeAll(std::uint16_t code);
    // Closes every connection of `playerID` as one whose credential the service no longer takes (4401).
    void dismiss(const std::string& playerID);

private:
    struct Member {
        Player player;
        // Empty until the player says "hi".
        std::string rom;
        std::optional<nlohmann::json> position;
        // From "hi" until "bye".
        bool present = false;
    };

    std::optional<Player> playerOf(const std::optional<std::string>& token) const;
    void welcome(QWebSocket* socket);
    void receive(QWebSocket* socket, const QString& text);
    void sendRosters(const std::string& rom);
    std::optional<std::int64_t> moneyOf(const std::string& playerID, const std::string& rom) const;
    void relayChat(QWebSocket* socket, const nlohmann::json& frame);
    void tell(Attendance attendance, const Player& player, const std::string& rom) const;
    // A member present until now leaves its room.
    void leave(Member& member);
    // Closes, with `code`, every connection whose member `which` names.
    void closeWhere(const std::function<bool(const Member&)>& which, std::uint16_t code);

    networktest::TestCertificate certificate_;
    QSslServer tlsServer_;
    QWebSocketServer webSocketServer_;
    std::map<std::string, Player> tokens_;
    std::function<std::optional<Player>(const std::string&)> tokenCheck_;
    std::function<void(const std::string&, const nlohmann::json&)> positionWatcher_;
    std::function<void(const nlohmann::json&)> chatWatcher_;
    std::optional<std::string> withheldEcho_;
    std::function<void(Attendance, const Player&, const std::string&)> attendanceWatcher_;
    std::function<std::optional<std::int64_t>(const std::string&, const std::string&)> money_;
    Handshake handshake_ = Handshake::answer;
    int refusalStatus_ = 401;
    std::optional<std::string> refusalVerdict_ = "rejected";
    std::map<QWebSocket*, Member> members_;
    std::map<std::string, std::vector<nlohmann::json>> frames_;
};

} // namespace fakeservice
