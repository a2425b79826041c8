#pragma once

#include "PrylServices/social/QuorSocialInventory.hpp"
#include "PrylServices/social/ServiceSocialExchangeWire.hpp"
#include "PrylServices/social/SocialJSON.hpp"

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace prylservices::social {

// One social exchange between this player and a peer: both holdings, both sides of the offer being composed,
// the service's latest record of the exchange, a busy flag and one status line. It does no networking,
// saving or game access itself: the injected operations carry every outside effect, and the service's
// record drives the exchange through its stages. One action runs at a time and one poll at a time, at most
// one poll start a second; invalidate() ends everything at once and drops the late results of what was
// under way. Main thread only; every continuation resumes there.
class QuorSocialExchangeModel : public std::enable_shared_from_this<QuorSocialExchangeModel> {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Sends one request to the service and returns its result; a refusal is ServiceSocialExchangeError
    // refused with the service's text.
    std::function<QCoro::Task<SocialJSON>(ServiceSocialExchangeRequest)> perform;
    // Prepares and saves both games for an exchange with the peer; returns the preparation id.
    std::function<QCoro::Task<std::string>(std::string peer)> prepare;
    // Applies this player's share of the exchange record to the game and its save; returns the record that
    // replaces it.
    std::function<QCoro::Task<SocialJSON>(SocialJSON record)> deliver;
    // Runs once per exchange when it is collected or complete; a failure has it run again next time.
    std::function<QCoro::Task<>()> completed;
    // Tells the player screen of an exchange addressed to this player: the peer's id and name.
    std::function<QCoro::Task<>(std::string peer, std::string name)> onIncoming;
    // Called after any published value changed.
    std::function<void()> onChange;

    static std::shared_ptr<QuorSocialExchangeModel> create(Clock clock = std::chrono::steady_clock::now);

    const std::optional<QuorSocialInventory>& inventory() const { return inventory_; }
    const SocialOffer& ownOffer() const { return ownOffer_; }
    const SocialOffer& peerOffer() const { return peerOffer_; }
    const std::optional<SocialJSON>& review() const { return review_; }
    bool busy() const { return busy_; }
    const std::optional<std::string>& message() const { return message_; }
    bool active() const { return active_; }
    const std::optional<std::string>& peerID() const { return peerID_; }
    bool incoming() const { return incoming_; }
    std::uint64_t revision() const { return revision_; }

    // Open for a peer (busy: nothing happens), or for an exchange found by polling, with a record held that
    // has not settled.
    bool held() const { return active_ && (busy_ || (review_ && !settled())); }
    // The exchange held ended for this player: collected or complete, its completion run, or cancelled or
    // expired. It holds nothing of the game any more, though a menu may still show it.
    bool settled() const;
    // The exchange held was collected or complete, and its completion ran: nothing of it is left to check.
    bool finished() const;
    // Both players' games run the same cartridge, so items may move.
    bool sameRegion() const { return inventory_ && inventory_->own.rom == inventory_->peer.rom; }
    // Nothing is under way that leaving would break.
    bool canExit() const;
    // A request awaits the addressee's answer.
    bool pendingConsent() const;

    // Ends whatever was open, then loads both holdings for `peer`.
    QCoro::Task<> open(std::string peer);
    // The Pokémon of the addressed side (own: what this player gives) in `slot`, or none.
    void selectPokemon(std::optional<std::int64_t> slot, bool own);
    // Sets how many of `item` the addressed side's offer holds; 0 removes it.
    void setItem(std::int64_t item, std::int64_t quantity, bool own);
    // Prepares both games, then proposes the offers.
    QCoro::Task<> send();
    QCoro::Task<> accept();
    // Withdraws one's own request, or declines one addressed to this player.
    QCoro::Task<> cancel();
    // Reads the exchange from the service again and carries it on.
    QCoro::Task<> retry();
    // Called repeatedly by the player screen; does its work at most once a second.
    QCoro::Task<> poll();
    void invalidate();

    // "own": what this player gives; anything else: what this player receives.
    std::vector<std::string> lines(const std::string& side) const;

private:
    explicit QuorSocialExchangeModel(Clock clock);

    QCoro::Task<SocialJSON> request(std::string action, SocialJSON::Object fields);
    QCoro::Task<> action(std::string busyText, std::function<QCoro::Task<>()> body);
    QCoro::Task<> loadInventory(std::string peer);
    QCoro::Task<> advance();
    QCoro::Task<> refreshCurrent();
    std::optional<std::string> stage() const;
    // The failure's status line: a refusal's own text, else the generic one.
    static std::string failureText(std::exception_ptr failure);
    void changed();
    // After the offer changed: a refusal of an offer that would empty a party follows the offer, and goes
    // once the offer is valid again.
    void offerChanged();

    Clock clock_;
    std::optional<QuorSocialInventory> inventory_;
    SocialOffer ownOffer_;
    SocialOffer peerOffer_;
    std::optional<SocialJSON> review_;
    bool busy_ = false;
    std::optional<std::string> message_;
    // The last refusal of an offer that would empty a party; it is shown while the message is still it.
    std::optional<std::string> shownRefusal_;
    bool active_ = false;
    std::optional<std::string> peerID_;
    bool incoming_ = false;
    bool polling_ = false;
    std::chrono::steady_clock::time_point nextPoll_;
    bool completedHandled_ = false;
    std::uint64_t revision_ = 0;
};

} // namespace prylservices::social
