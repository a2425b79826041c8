#pragma once

#include <QCoro/QCoroTask>
#include <QUuid>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorhost {

// The values passed between the trading controller, the trade screen's model and its overlay. All are
// plain values compared field by field; the screen never edits one in place, the controller builds a new
// snapshot instead.

// One Pokémon row: of this player's party, of a nearby player's, or one side of a request or quote.
struct QuorTradePokemon {
    // Unique within its list and valid for one snapshot only; selections name rows by it.
    std::string id;
    // Position in its party, 0 to 5.
    int slot = 0;
    std::string speciesName;
    std::optional<std::string> nickname;
    std::string levelText;
    // Absent for another game's Pokémon, whose species numbering may differ.
    std::optional<int> speciesID;
    // The card text (several lines).
    std::optional<std::string> detail;
    bool canTrade = false;
    std::optional<std::string> unavailableReason;
    // The name it arrives under in the receiving game when that differs from its own: a traded Pokémon
    // takes that game's name for its species.
    std::optional<std::string> arrivesAs;
    // What tells it apart from a Pokémon of the same species and level it could be taken for.
    std::optional<std::string> distinction;

    // The nickname unless it is absent or empty.
    const std::string& displayName() const;
    bool canSelectForTrade() const { return canTrade; }
    bool canInspectForTrade() const { return canTrade; }

    bool operator==(const QuorTradePokemon&) const = default;
};

// A nearby player who can be traded with.
struct QuorTradePeer {
    std::string id;
    std::string displayName;
    std::vector<QuorTradePokemon> party;
    std::optional<std::string> detail;
    bool canSelect = false;
    std::optional<std::string> unavailableReason;

    bool operator==(const QuorTradePeer&) const = default;
};

// The screen's headline and what it allows.
struct QuorTradeStatus {
    // `ready` lets the choices show; `recovery` offers a retry and stops passive polling.
    enum class Tone { ready, waiting, unavailable, recovery };

    std::string title;
    std::string detail;
    Tone tone = Tone::waiting;
    bool canPrepare = false;
    bool canChoose = false;
    bool canRefresh = false;
    bool canRetry = false;
    // Nothing but the way back to the game, unless a request is pending.
    bool returnToGameOnly = false;

    // For a player whose game has not yet given the starter Pokémon.
    static const QuorTradeStatus& emptyParty();

    bool operator==(const QuorTradeStatus&) const = default;
};

// The one pending request between this player and another.
struct QuorTradeRequest {
    enum class Direction { incoming, outgoing };

    std::string id;
    Direction direction = Direction::incoming;
    std::string peerName;
    // What this player gives.
    QuorTradePokemon offered;
    // What this player receives.
    QuorTradePokemon requested;
    std::optional<std::string> detail;
    std::optional<std::chrono::system_clock::time_point> expiresAt;
    bool canAccept = false;
    bool canDecline = false;
    bool canCancel = false;

    bool operator==(const QuorTradeRequest&) const = default;
};

// Everything the screen shows at one moment; every snapshot the controller builds has a fresh id.
struct QuorTradeSnapshot {
    QUuid id;
    QuorTradeStatus status;
    std::vector<QuorTradePokemon> ownParty;
    std::vector<QuorTradePeer> nearbyPlayers;
    // While one is present the choices are not offered.
    std::optional<QuorTradeRequest> request;

    bool operator==(const QuorTradeSnapshot&) const = default;
};

// One complete choice, made on one snapshot.
struct QuorTradeSelection {
    QUuid snapshotID;
    std::string peerID;
    std::string ownPokemonID;
    std::string peerPokemonID;

    bool operator==(const QuorTradeSelection&) const = default;
};

// The request an answer is for, as the snapshot the player answered on showed it.
struct QuorTradeRequestAction {
    QUuid snapshotID;
    std::string requestID;

    bool operator==(const QuorTradeRequestAction&) const = default;
};

// The confirmed terms of a selection, shown for review before the request is sent.
struct QuorTradeQuote {
    QUuid id;
    QuorTradeSelection selection;
    std::string peerName;
    QuorTradePokemon offered;
    QuorTradePokemon requested;
    std::optional<std::string> detail;
    // False: the request is sent straight after quoting.
    bool needsConfirmation = false;

    bool operator==(const QuorTradeQuote&) const = default;
};

// A failure whose text the screen shows as it is.
class QuorTradeUserError : public std::exception {
public:
    explicit QuorTradeUserError(std::string message)
        : message(std::move(message))
    {
    }
    const char* what() const noexcept override { return message.c_str(); }

    std::string message;
};

// The controller's operations behind the screen's actions; each is called on the main thread and
// resumes there.
struct QuorTradeActions {
    std::function<QCoro::Task<>(QUuid snapshotID)> prepare;
    std::function<QCoro::Task<>(QUuid snapshotID)> refresh;
    std::function<QCoro::Task<QuorTradeQuote>(QuorTradeSelection)> quote;
    std::function<QCoro::Task<>(QuorTradeQuote)> send;
    std::function<QCoro::Task<>(QuorTradeRequestAction)> accept;
    std::function<QCoro::Task<>(QuorTradeRequestAction)> decline;
    std::function<QCoro::Task<>(QuorTradeRequestAction)> cancel;
    std::function<QCoro::Task<>(QUuid snapshotID)> retry;
};

} // namespace quorhost
