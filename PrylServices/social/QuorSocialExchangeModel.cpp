/*
 * Carries an exchange from the composed offer to its settled record in coroutines that share one
 * state. open() loads the holdings, the setters shape the offers and send() proposes them; from
 * then on the record in review_ decides what happens. accept(), retry() and poll() fetch a newer
 * record and pass it to advance(), which delivers, runs the completion and picks the status line.
 * User operations run inside action(), which holds busy_ and turns exceptions into text.
 * invalidate() raises revision_, by which request() recognizes a reply that comes too late.
 */
#include "PrylServices/social/QuorSocialExchangeModel.hpp"

#include "PrylServices/social/SocialExchangeRecord.hpp"

#include "Platform/DurableFile.hpp"

#include <algorithm>
#include <set>

namespace prylservices::social {
namespace {

using ErrorCase = ServiceSocialExchangeError::Case;

constexpr const char* waitingText
    = "The exchange is waiting for confirmation. Retry to check saved progress.";
constexpr const char* loadingText = "Loading saved Pokémon and items…";
constexpr const char* completeText = "Exchange complete. Saved and synchronized.";
constexpr std::size_t itemLimit = 8;
// The most of one item a side can offer, even when its owner holds more.
constexpr std::int64_t quantityLimit = 99;

// Why the offer may not be sent when it would leave either side without a Pokémon: the game's own trade
// never empties a party, and a world without wild Pokémon offers no other.
std::optional<std::string> emptiedPartyRefusal(
    const QuorSocialInventory& inventory, const SocialOffer& own, const SocialOffer& asked)
{
    // With one Pokémon held, giving it for items alone is refused; giving it for another Pokémon
    // passes, as the count stays at one. With two held, one may leave for nothing.
    const auto empties
        = [](const QuorSocialInventory::Owner& owner, const SocialOffer& given, const SocialOffer& received) {
              return given.pokemon && !received.pokemon && owner.pokemon.size() <= 1;
          };
    if (empties(inventory.own, own, asked))
        return "Your party keeps at least one Pokémon that is not an egg. Ask for a Pokémon in return, or "
               "give "
               "another one.";
    // The roles swap for the peer, who gives what is asked and receives what this player offers.
    if (empties(inventory.peer, asked, own))
        return inventory.peer.name
            + "'s party keeps at least one Pokémon that is not an egg. Offer a Pokémon in return, or ask for "
              "another one.";
    return std::nullopt;
}

} // namespace

// The constructor is private, and shared_from_this() in the coroutines needs a shared_ptr to own
// the model from the start.
std::shared_ptr<QuorSocialExchangeModel> QuorSocialExchangeModel::create(Clock clock)
{
    return std::shared_ptr<QuorSocialExchangeModel>(new QuorSocialExchangeModel(std::move(clock)));
}

QuorSocialExchangeModel::QuorSocialExchangeModel(Clock clock)
    : clock_(std::move(clock))
    , nextPoll_(clock_())
{
}

void QuorSocialExchangeModel::changed()
{
    if (onChange)
        onChange();
}

std::optional<std::string> QuorSocialExchangeModel::stage() const
{
    return review_ ? (*review_)["stage"].string() : std::nullopt;
}

bool QuorSocialExchangeModel::canExit() const
{
    // An offer still waiting for consent may be left, unlike the stages between acceptance and the
    // end. A record without a readable stage keeps the player here.
    static const std::set<std::string> settled { "offered", "cancelled", "expired", "collected", "complete" };
    if (busy_)
        return false;
    if (!review_)
        return true;
    const auto current = stage();
    return current && settled.contains(*current);
}

bool QuorSocialExchangeModel::settled() const
{
    const auto current = stage();
    if (!current)
        return false;
    return finished() || *current == "cancelled" || *current == "expired";
}

// A record that is settled for this player counts as finished only after its completion ran, so
// held() stays true while a failed completion waits for another attempt.
bool QuorSocialExchangeModel::finished() const
{
    return review_ && settledForThisPlayer(*review_) && completedHandled_;
}

bool QuorSocialExchangeModel::pendingConsent() const
{
    return review_ && (*review_)["state"].string() == "offered";
}

// Only a refusal gives a definite answer. After any other failure the service may already have
// saved progress, so the text asks for a retry instead of reporting a failed exchange.
std::string QuorSocialExchangeModel::failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ServiceSocialExchangeError& error) {
        if (error.errorCase() == ErrorCase::refused)
            return error.reason();
    } catch (...) {
    }
    return waitingText;
}

QCoro::Task<SocialJSON> QuorSocialExchangeModel::request(std::string action, SocialJSON::Object fields)
{
    if (!perform)
        throw ServiceSocialExchangeError(ErrorCase::unavailable);
    const std::uint64_t revision = revision_;
    auto sent = ServiceSocialExchangeRequest::make(
        std::move(action), std::move(fields), platform::freshIdentifier());
    SocialJSON result = co_await perform(std::move(sent));
    // If the request left at revision 4 and invalidate() made it 5, the reply belongs to a state
    // that is gone; throwing here keeps the caller from storing it.
    if (revision_ != revision)
        throw ServiceSocialExchangeError(ErrorCase::accountChanged);
    co_return result;
}

// The frame owns `body`, so the captures of the lambda passed in live until its coroutine ends,
// and `self` keeps the model alive across each suspension. The body may set its own final message,
// which is replaced only on failure.
QCoro::Task<> QuorSocialExchangeModel::action(std::string busyText, std::function<QCoro::Task<>()> body)
{
    const auto self = shared_from_this();
    if (busy_)
        co_return;
    const std::uint64_t revision = revision_;
    busy_ = true;
    message_ = std::move(busyText);
    changed();
    std::exception_ptr failure;
    try {
        co_await body();
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure from before an invalidate() is not shown. busy_ is cleared regardless, since no
    // second action can start while it is set and the flag therefore still belongs to this one.
    if (failure && revision_ == revision)
        message_ = failureText(failure);
    busy_ = false;
    changed();
}

QCoro::Task<> QuorSocialExchangeModel::loadInventory(std::string peer)
{
    // Each request's fields are made outside its co_await: GCC 12 cannot keep a braced list across one.
    SocialJSON::Object fields { { "peer", SocialJSON(std::move(peer)) } };
    const SocialJSON result = co_await request("inventory", std::move(fields));
    inventory_ = result.decode<QuorSocialInventory>();
    changed();
}

QCoro::Task<> QuorSocialExchangeModel::open(std::string peer)
{
    const auto self = shared_from_this();
    if (busy_)
        co_return;
    // Runs before action() notes the revision, so a failed load for the new peer is still
    // reported.
    invalidate();
    active_ = true;
    peerID_ = peer;
    co_await action(loadingText, [this, peer]() -> QCoro::Task<> {
        co_await loadInventory(peer);
        // Clears only its own line; a message set in the meantime stays.
        if (message_ == loadingText)
            message_.reset();
    });
}

void QuorSocialExchangeModel::selectPokemon(std::optional<std::int64_t> slot, bool own)
{
    // Once a record is held the offer is frozen, because the record states the terms.
    if (busy_ || review_ || !inventory_)
        return;
    SocialOffer& offer = own ? ownOffer_ : peerOffer_;
    const auto& holdings = (own ? inventory_->own : inventory_->peer).pokemon;
    const auto chosen = slot
        ? std::find_if(holdings.begin(), holdings.end(),
            [&](const QuorSocialInventory::Pokemon& pokemon) { return pokemon.slot == *slot; })
        : holdings.end();
    // No slot, or a slot not among the holdings, clears the choice. Otherwise the digest is copied
    // along with the slot, so the offer names the Pokémon that was loaded and not just its place.
    if (chosen == holdings.end())
        offer.pokemon.reset();
    else
        offer.pokemon = SocialOffer::Pokemon { chosen->slot, chosen->sha256 };
    offerChanged();
}

void QuorSocialExchangeModel::setItem(std::int64_t item, std::int64_t quantity, bool own)
{
    // sameRegion() is true only with an inventory loaded, which the lines below and offerChanged()
    // rely on.
    if (busy_ || review_ || !sameRegion())
        return;
    const auto& holdings = (own ? inventory_->own : inventory_->peer).items;
    const auto entry = std::find_if(holdings.begin(), holdings.end(),
        [&](const QuorSocialInventory::Item& held) { return held.item == item; });
    // Of 120 held, up to 99 can be offered; of 5 held, up to 5. Anything outside that range
    // changes nothing.
    if (entry == holdings.end() || quantity < 0 || quantity > std::min(entry->quantity, quantityLimit))
        return;
    SocialOffer& offer = own ? ownOffer_ : peerOffer_;
    std::vector<SocialOffer::Item> items = offer.items;
    // The old entry goes first, so changing the amount of one of eight items leaves seven and
    // passes the limit, while a ninth item finds eight and is refused. Working on a copy leaves
    // the offer intact in that case.
    std::erase_if(items, [&](const SocialOffer::Item& offered) { return offered.item == item; });
    if (quantity > 0) {
        if (items.size() >= itemLimit) {
            message_ = "Choose up to eight different items.";
            return changed();
        }
        items.push_back({ item, quantity });
    }
    offer.items = std::move(items);
    offerChanged();
}

void QuorSocialExchangeModel::offerChanged()
{
    // Once another message has replaced the refusal, it is left alone. Otherwise the rule is
    // applied again, and an offer that now passes clears both values.
    if (shownRefusal_ && message_ == shownRefusal_)
        message_ = shownRefusal_ = emptiedPartyRefusal(*inventory_, ownOffer_, peerOffer_);
    changed();
}

QCoro::Task<> QuorSocialExchangeModel::send()
{
    const auto self = shared_from_this();
    // This player must give something, but may ask for nothing in return: that is a gift.
    if (busy_ || review_ || !peerID_ || !prepare || ownOffer_.isEmpty())
        co_return;
    const std::string peer = *peerID_;
    const SocialOffer own = ownOffer_;
    const SocialOffer asked = peerOffer_;
    // Checked before prepare(), so neither game is saved for an offer that would be refused.
    if (auto refusal = inventory_ ? emptiedPartyRefusal(*inventory_, own, asked) : std::nullopt) {
        message_ = shownRefusal_ = std::move(refusal);
        co_return changed();
    }
    co_await action("Saving both games before sending…", [this, peer, own, asked]() -> QCoro::Task<> {
        const std::string preparation = co_await prepare(peer);
        const SocialJSON left = own.wire();
        const SocialJSON right = asked.wire();
        // The proposer's goods are "left" and the addressee's "right"; retry() and poll() read the
        // side "right" as a request addressed to this player.
        SocialJSON::Object fields { { "peer", SocialJSON(peer) }, { "left", left }, { "right", right },
            { "operation", SocialJSON(platform::freshIdentifier()) },
            { "preparation", SocialJSON(preparation) } };
        const SocialJSON result = co_await request("propose", std::move(fields));
        review_ = result;
        incoming_ = false;
        message_ = "Request sent. Waiting for the other player to accept.";
    });
}

QCoro::Task<> QuorSocialExchangeModel::accept()
{
    const auto self = shared_from_this();
    const auto exchange = review_ ? (*review_)["exchange"].string() : std::nullopt;
    const auto planDigest = review_ ? (*review_)["plan_digest"].string() : std::nullopt;
    // Only the addressee can accept, and the plan digest sent back ties the consent to the plan in
    // the record held.
    if (!incoming_ || !pendingConsent() || !exchange || !planDigest)
        co_return;
    co_await action("Confirming and saving exchange…", [this, exchange, planDigest]() -> QCoro::Task<> {
        SocialJSON::Object fields { { "exchange", SocialJSON(*exchange) },
            { "plan_digest", SocialJSON(*planDigest) } };
        // The accepted record is stored before advance() runs, so if delivery fails, a retry
        // continues from it.
        review_ = co_await request("accept", std::move(fields));
        changed();
        co_await advance();
    });
}

QCoro::Task<> QuorSocialExchangeModel::cancel()
{
    const auto self = shared_from_this();
    const auto exchange = review_ ? (*review_)["exchange"].string() : std::nullopt;
    if (!pendingConsent() || !exchange)
        co_return;
    co_await action("Closing request…", [this, exchange]() -> QCoro::Task<> {
        SocialJSON::Object fields { { "exchange", SocialJSON(*exchange) } };
        review_ = co_await request("cancel", std::move(fields));
        message_ = "Request cancelled.";
    });
}

QCoro::Task<> QuorSocialExchangeModel::advance()
{
    if (!stage())
        co_return;
    if (awaitsDelivery(*review_) && deliver) {
        review_ = co_await deliver(*review_);
        changed();
    }
    // Read again because deliver() may have replaced the record with one at a later stage.
    const std::optional<std::string> current = stage();
    if (!current)
        co_return;
    if (settledForThisPlayer(*review_)) {
        // The flag is set only after completed() returns; if that throws, the next advance() runs
        // it again. Stages not named in this chain, such as "offered", keep the message already
        // shown.
        if (!completedHandled_) {
            if (completed)
                co_await completed();
            completedHandled_ = true;
        }
        message_ = completeText;
    } else if (*current == "staged") {
        message_ = "Your game is saved. Waiting for the other player's save…";
    } else if (*current == "committed" || *current == "delivered") {
        message_ = "Finishing saved exchange…";
    } else if (*current == "cancelled" || *current == "expired") {
        message_ = "Request ended. No assets were exchanged.";
    }
    changed();
}

QCoro::Task<> QuorSocialExchangeModel::refreshCurrent()
{
    const auto exchange = review_ ? (*review_)["exchange"].string() : std::nullopt;
    if (!exchange)
        co_return;
    SocialJSON::Object fields { { "exchange", SocialJSON(*exchange) } };
    // The assignment happens only on success, so a failed request keeps the previous record.
    review_ = co_await request("recover", std::move(fields));
    changed();
}

QCoro::Task<> QuorSocialExchangeModel::retry()
{
    co_await action("Checking saved exchange progress…", [this]() -> QCoro::Task<> {
        if (review_) {
            co_await refreshCurrent();
            co_await advance();
            co_return;
        }
        // Without a record, the service is asked for open exchanges, which also finds one whose
        // proposal succeeded but whose reply was lost. If there is none, the holdings of the open
        // peer are loaded afresh.
        const SocialJSON work = co_await request("work", {});
        if (std::optional<SocialJSON> found = nextExchange(work["exchanges"].array())) {
            incoming_ = (*found)["side"].string() == "right";
            review_ = std::move(found);
        } else if (peerID_) {
            co_await loadInventory(*peerID_);
            message_.reset();
        }
        co_await advance();
    });
}

QCoro::Task<> QuorSocialExchangeModel::poll()
{
    const auto self = shared_from_this();
    if (busy_ || polling_ || clock_() < nextPoll_)
        co_return;
    const std::uint64_t revision = revision_;
    // Counted from the start of a poll and set before the first suspension, so failed polls are
    // limited too. One started at 10.0 s allows the next from 11.0 s; if it takes 3 s, the next
    // may start as soon as it ends.
    nextPoll_ = clock_() + std::chrono::seconds(1);
    // A flag apart from busy_, so a background check does not make busy() true.
    polling_ = true;
    std::exception_ptr failure;
    try {
        if (review_) {
            co_await refreshCurrent();
            co_await advance();
        } else {
            const SocialJSON work = co_await request("work", {});
            if (const std::optional<SocialJSON> next = nextExchange(work["exchanges"].array())) {
                const SocialJSON& found = *next;
                review_ = found;
                // The line left by an earlier exchange says nothing of this one.
                message_.reset();
                active_ = true;
                incoming_ = found["side"].string() == "right";
                peerID_ = found["peer"]["profile"].string();
                changed();
                // The player screen hears of the request before advance() acts on it.
                if (incoming_ && peerID_ && onIncoming)
                    co_await onIncoming(*peerID_, found["peer"]["name"].string().value_or("Player"));
                co_await advance();
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // With no exchange open, a failed background check stays silent.
    if (failure && active_ && revision_ == revision)
        message_ = failureText(failure);
    polling_ = false;
    changed();
}

// busy_ and polling_ are left to the coroutines that set them, which are still suspended and clear
// them on their way out. The message and the poll limit stay as well.
void QuorSocialExchangeModel::invalidate()
{
    completedHandled_ = false;
    ++revision_;
    active_ = false;
    inventory_.reset();
    review_.reset();
    ownOffer_ = {};
    peerOffer_ = {};
    peerID_.reset();
    incoming_ = false;
    changed();
}

std::vector<std::string> QuorSocialExchangeModel::lines(const std::string& side) const
{
    if (!review_)
        return {};
    std::optional<std::vector<std::string>> lines = exchangeLines(*review_, side == "own");
    // A readable side with no goods gets a line of its own, while a record that cannot be read
    // gives no lines at all.
    if (lines && lines->empty())
        lines->push_back("Nothing (gift)");
    return lines.value_or(std::vector<std::string> {});
}

} // namespace prylservices::social
