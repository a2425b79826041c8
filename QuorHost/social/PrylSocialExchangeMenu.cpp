/*
 * Turns the exchange model and a small view state into a panel of text lines and selectable rows,
 * and turns a chosen row back into an effect. content() shows one of four row lists: the request
 * under review, a retry list while no inventory is loaded, the quantity of one item, or the
 * picker. Rows are tied to choose() only by their id strings, so an id must be spelled the same in
 * both places. choose() edits the view state or the model's offers itself, but for sending,
 * accepting, cancelling, retrying and leaving it returns an Action for the caller to carry out.
 */
#include "QuorHost/social/PrylSocialExchangeMenu.hpp"

#include <algorithm>

namespace quorhost::PrylSocialExchangeMenu {

namespace {

using prylservices::social::QuorSocialInventory;
using prylservices::social::SocialOffer;

const QString pickerID = QStringLiteral("social-picker");
const QString dot = QStringLiteral(" \u00B7 ");
const QString times = QStringLiteral("\u00D7");
const QString check = QStringLiteral(" \u2713");
// Upper bound for the quantity counter, applied both when the +1 row is enabled and when choose()
// raises the count.
constexpr std::int64_t quantityLimit = 99;

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

QString joined(const std::vector<std::string>& lines)
{
    QStringList list;
    for (const auto& line : lines)
        list.append(text(line));
    return list.join(QStringLiteral(", "));
}

// The holdings and the offer the picker composes.
const QuorSocialInventory::Owner& owner(const Model& model, const PrylSocialExchangeViewState& state)
{
    // Dereferences the inventory without a check, so it must be loaded; options() returns its
    // retry list before getting here when it is not.
    return state.editingOwn ? model.inventory()->own : model.inventory()->peer;
}

const SocialOffer& offer(const Model& model, const PrylSocialExchangeViewState& state)
{
    return state.editingOwn ? model.ownOffer() : model.peerOffer();
}

// Looks the item up again by its number on each call. If the composed side no longer holds it, the
// result is null and options() shows the picker instead. The pointer leads into the model's
// inventory, so it must not be kept across a change to the model.
const QuorSocialInventory::Item* chosenItem(const Model& model, const PrylSocialExchangeViewState& state)
{
    if (!state.selectedItem)
        return nullptr;
    const auto& items = owner(model, state).items;
    const auto found = std::ranges::find(items, *state.selectedItem, &QuorSocialInventory::Item::item);
    return found == items.end() ? nullptr : &*found;
}

// Why the send row is greyed while nothing is given, and where to choose it; none while something is.
std::optional<QString> unsendable(const Model& model, const PrylSocialExchangeViewState& state)
{
    if (!model.ownOffer().isEmpty())
        return std::nullopt;
    return state.editingOwn
        ? QStringLiteral("Choose what you give first.")
        : QStringLiteral("Nothing is given yet: choose it under EDIT WHAT YOU GIVE to send.");
}

QStringList info(const Model& model, const PrylSocialExchangeViewState& state)
{
    QStringList lines;
    if (!model.review()) {
        lines.append(state.editingOwn
                ? QStringLiteral("Choose Pokémon, items or TMs to give.")
                : QStringLiteral("Choose what you request, or leave empty for a gift."));
        // The prompt of what is asked for says nothing of the greyed send row: this line says why.
        if (const auto why = unsendable(model, state); why && model.inventory() && !state.editingOwn)
            lines.append(*why);
    } else
        lines += { QStringLiteral("You give: ") + joined(model.lines("own")),
            QStringLiteral("You receive: ") + joined(model.lines("peer")) };
    // Comes last in either state, so a message from the model stands below the prompt or the
    // summary.
    if (model.message())
        lines.append(text(*model.message()));
    return lines;
}

// DECLINE and CANCEL REQUEST share the id "cancel", so choose() reports both as the same action.
// The way back follows canExit() and not the busy flag, unlike the rows around it.
std::vector<PrylTouchOption> requestOptions(const Model& model)
{
    const bool idle = !model.busy();
    const PrylTouchOption back { QStringLiteral("exit"), QStringLiteral("RETURN TO GAME"), model.canExit(),
        std::nullopt };
    // The incoming case has to be tested before the general one below, or the player could only
    // cancel a request that is waiting for their answer.
    if (model.pendingConsent() && model.incoming())
        return { { QStringLiteral("accept"), QStringLiteral("ACCEPT"), idle, std::nullopt },
            { QStringLiteral("cancel"), QStringLiteral("DECLINE"), idle, std::nullopt }, back };
    if (model.pendingConsent())
        return { { QStringLiteral("cancel"), QStringLiteral("CANCEL REQUEST"), idle, std::nullopt }, back };
    // A completed exchange has no progress left to check: the cursor then rests on the way back.
    return { { QStringLiteral("retry"), QStringLiteral("CHECK SAVED PROGRESS"), idle && !model.finished(),
                 std::nullopt },
        back };
}

std::vector<PrylTouchOption> quantityOptions(
    const Model& model, const PrylSocialExchangeViewState& state, const QuorSocialInventory::Item& item)
{
    // Holding 5 of an item, +1 is enabled up to a count of 4 and greyed at 5; holding 120, it is
    // greyed at 99.
    const std::int64_t most = std::min(item.quantity, quantityLimit);
    return { { QStringLiteral("qty:add"),
                 QStringLiteral("ADD ") + text(item.name) + QStringLiteral(" ") + times
                     + QString::number(state.itemQuantity),
                 !model.busy(), std::nullopt },
        { QStringLiteral("qty:plus"), QStringLiteral("+1"), state.itemQuantity < most, std::nullopt },
        { QStringLiteral("qty:minus"), QStringLiteral("\u20121"), state.itemQuantity >= 2, std::nullopt },
        { QStringLiteral("qty:0"), QStringLiteral("REMOVE ITEM"), true, std::nullopt },
        { QStringLiteral("itemBack"), QStringLiteral("BACK"), true, std::nullopt } };
}

// Also serves as the comparison text for lookalikes in pickerOptions(), so anything added here
// changes which entries get a slot number.
QString pokemonListing(const QuorSocialInventory::Pokemon& pokemon)
{
    return text(pokemon.name) + dot + QStringLiteral("Lv. ") + QString::number(pokemon.level);
}

// `readsAlike`: another Pokémon of the list reads the same, so its slot in the party tells them apart.
PrylTouchOption pokemonOption(
    const QuorSocialInventory::Pokemon& pokemon, const SocialOffer& offer, bool idle, bool readsAlike)
{
    // Slots count from zero: slot 2 is shown as SLOT 3, while the row's id keeps the raw 2 for
    // choose(). The tick compares slots and not names, so of two lookalikes only the offered one
    // is marked.
    QString title = pokemonListing(pokemon);
    if (readsAlike)
        title += dot + QStringLiteral("SLOT ") + QString::number(pokemon.slot + 1);
    if (pokemon.shiny)
        title += QStringLiteral(" \u2605");
    if (offer.pokemon && offer.pokemon->slot == pokemon.slot)
        title += check;
    QStringList detail;
    if (pokemon.heldItem)
        detail.append(QStringLiteral("Held: ") + text(*pokemon.heldItem));
    for (const auto& move : pokemon.moves)
        detail.append(text(move));
    return { QStringLiteral("pokemon:") + QString::number(pokemon.slot), title, idle, detail.join(dot) };
}

PrylTouchOption itemOption(const QuorSocialInventory::Item& item, const SocialOffer& offer, bool idle)
{
    // An item already in the offer shows its amount as the row's detail, such as "Selected ×3";
    // one that is not offered has no detail.
    const auto offered = std::ranges::find(offer.items, item.item, &SocialOffer::Item::item);
    return { QStringLiteral("item:") + QString::number(item.item),
        text(item.name) + dot + QString::number(item.quantity) + QStringLiteral(" available"), idle,
        offered == offer.items.end()
            ? std::nullopt
            : std::optional(QStringLiteral("Selected ") + times + QString::number(offered->quantity)) };
}

std::vector<PrylTouchOption> pickerOptions(const Model& model, const PrylSocialExchangeViewState& state)
{
    const bool idle = !model.busy();
    const SocialOffer& composed = offer(model, state);
    // The first row names the side it switches to, not the one being edited. NO POKÉMON carries
    // the tick while the composed offer holds none.
    std::vector<PrylTouchOption> options {
        { QStringLiteral("side"),
            state.editingOwn ? QStringLiteral("EDIT WHAT YOU RECEIVE") : QStringLiteral("EDIT WHAT YOU GIVE"),
            idle, std::nullopt },
        { QStringLiteral("pokemon:none"),
            QStringLiteral("NO POKÉMON") + (composed.pokemon ? QString() : check), idle, std::nullopt },
    };
    const auto& listed = owner(model, state).pokemon;
    for (const auto& pokemon : listed) {
        // The count includes the entry itself, so a unique one gives 1 and needs no slot. Two
        // entries with the same name and level each give 2, and both show their slot.
        const auto alike = std::ranges::count_if(listed, [&](const QuorSocialInventory::Pokemon& other) {
            return pokemonListing(other) == pokemonListing(pokemon);
        });
        options.push_back(pokemonOption(pokemon, composed, idle, alike > 1));
    }
    // Items are listed only when sameRegion() holds; Pokémon are listed either way.
    if (model.sameRegion())
        for (const auto& item : owner(model, state).items)
            options.push_back(itemOption(item, composed, idle));
    // The title depends on what is requested: with nothing asked of the peer it is a gift. The row
    // needs something given in either case, and unsendable() supplies the reason while it is
    // greyed.
    options.push_back({ QStringLiteral("send"),
        model.peerOffer().isEmpty() ? QStringLiteral("SEND GIFT REQUEST")
                                    : QStringLiteral("SEND EXCHANGE REQUEST"),
        idle && !model.ownOffer().isEmpty(), unsendable(model, state) });
    options.push_back({ QStringLiteral("exit"), QStringLiteral("BACK"), idle, std::nullopt });
    return options;
}

std::vector<PrylTouchOption> options(const Model& model, const PrylSocialExchangeViewState& state)
{
    if (model.review())
        return requestOptions(model);
    // This test must stay ahead of the two calls below, since both reach the inventory through
    // owner().
    if (!model.inventory())
        return { { QStringLiteral("retry"), QStringLiteral("RETRY"), !model.busy(), std::nullopt },
            { QStringLiteral("exit"), QStringLiteral("BACK"), !model.busy(), std::nullopt } };
    if (const auto* item = chosenItem(model, state))
        return quantityOptions(model, state, *item);
    return pickerOptions(model, state);
}

// The decimal number after `prefix`, or none when the rest is not one.
std::optional<std::int64_t> number(const QString& id, const QString& prefix)
{
    // The flag is needed because a failed conversion also returns 0, which is a real slot:
    // "pokemon:0" gives 0, while "pokemon:none" gives no value and so stands for choosing no
    // Pokémon. The id must begin with the prefix, as choose() checks before calling.
    bool valid = false;
    const qlonglong value = id.sliced(prefix.size()).toLongLong(&valid);
    return valid ? std::optional<std::int64_t>(value) : std::nullopt;
}

} // namespace

PrylPanelContent content(
    const Model& model, const QString& peerName, const PrylSocialExchangeViewState& state)
{
    const auto& review = model.review();
    // A review without an exchange id leaves this empty, and the panel then keeps the picker's
    // fixed id.
    const auto exchange = review ? (*review)["exchange"].string() : std::nullopt;
    // The closing list holds the same five ids for which choose() returns an action other than
    // none.
    return { review ? QStringLiteral("EXCHANGE WITH ") + peerName : QStringLiteral("GIVE / EXCHANGE"),
        info(model, state), options(model, state), false, exchange ? text(*exchange) : pickerID,
        { QStringLiteral("send"), QStringLiteral("accept"), QStringLiteral("cancel"), QStringLiteral("retry"),
            QStringLiteral("exit") } };
}

// Rows that only edit, and ids that match no branch, end in Action::none, which leaves the caller
// nothing to carry out.
Action choose(Model& model, PrylSocialExchangeViewState& state, const QString& id)
{
    static const QString pokemonPrefix = QStringLiteral("pokemon:");
    static const QString itemPrefix = QStringLiteral("item:");
    if (id == QStringLiteral("exit"))
        return Action::exit;
    if (id == QStringLiteral("side"))
        state.editingOwn = !state.editingOwn;
    else if (id == QStringLiteral("itemBack"))
        state.selectedItem.reset();
    else if (id == QStringLiteral("send"))
        return Action::send;
    else if (id == QStringLiteral("accept"))
        return Action::accept;
    else if (id == QStringLiteral("cancel"))
        return Action::cancel;
    else if (id == QStringLiteral("retry"))
        return Action::retry;
    else if (id.startsWith(pokemonPrefix))
        model.selectPokemon(number(id, pokemonPrefix), state.editingOwn);
    else if (id.startsWith(itemPrefix)) {
        // Setting the item is what makes the next content() show the quantity rows. The counter
        // starts at 1 even if some of this item is already in the offer.
        state.selectedItem = number(id, itemPrefix);
        state.itemQuantity = 1;
    } else if (id == QStringLiteral("qty:plus"))
        state.itemQuantity = std::min(state.itemQuantity + 1, quantityLimit);
    else if (id == QStringLiteral("qty:minus"))
        state.itemQuantity = std::max<std::int64_t>(state.itemQuantity - 1, 1);
    else if ((id == QStringLiteral("qty:add") || id == QStringLiteral("qty:0")) && state.selectedItem) {
        // REMOVE ITEM passes a quantity of 0 and ADD passes the counter. The branch requires a
        // selected item because it is dereferenced here.
        model.setItem(
            *state.selectedItem, id == QStringLiteral("qty:add") ? state.itemQuantity : 0, state.editingOwn);
        // Clearing the selection brings the picker back, and it has to follow the call above,
        // which still reads it.
        state.selectedItem.reset();
    }
    return Action::none;
}

} // namespace quorhost::PrylSocialExchangeMenu
