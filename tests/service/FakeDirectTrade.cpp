/*
 * Answers the trade requests of two players from one table of trades keyed by request ID. handle
 * checks the caller and the body, dispatch carries out the named action, and poll tells a player
 * what awaits them. A trade starts "open" and moves to "committed", "declined" or "cancelled"; a
 * declined one becomes "declined-seen" once its offerer has heard of it. Replies are a state word
 * with its data, to which handle adds the request's "rom" and "lineage".
 */
#include "tests/service/FakeDirectTrade.hpp"

#include "Platform/JsonReading.hpp"
#include "PrylTrade/direct/ServiceTradeCodec.hpp"

#include <QUuid>

namespace fakeservice {
namespace {

using Json = nlohmann::json;
namespace directcodec = pryltrade::ServiceTradeCodec;

std::string directTradeID()
{
    return QUuid::createUuid().toString(QUuid::Id128).toStdString();
}

Json directState(const char* word)
{
    return Json { { "state", word } };
}

} // namespace

FakeDirectTrade::Answer FakeDirectTrade::handle(const std::string& body,
    const FakeServiceState::Device* caller, const std::optional<std::string>& session)
{
    if (!caller)
        return Answer::unauthorized();
    try {
        const Json root = platform::parseJsonOrThrow(body);
        // The body must equal its own re-serialization, with sorted keys and no spaces between
        // tokens: {"b":1,"a":2} dumps as {"a":2,"b":1} and is refused. A request that comes with a
        // session is refused too, even when the caller is a known device.
        if (session || !root.is_object() || root.dump() != body
            || !directcodec::hex(root.at("rom").get<std::string>(), 40)
            || !directcodec::hex(root.at("lineage").get<std::string>(), 8))
            return Answer::badRequest();
        Json reply = dispatch(root, caller->player);
        reply["rom"] = root["rom"];
        reply["lineage"] = root["lineage"];
        return Answer::json(200, reply.dump());
    } catch (const std::exception&) {
        // Not JSON, or a member missing or of the wrong form.
        return Answer::badRequest();
    }
}

// The pointer leads into the stored trade, so what dispatch writes through it changes the state.
// An unknown ID and a trade that is no longer open both give null; a body without "request"
// throws, which handle answers as a bad request.
Json* FakeDirectTrade::open(const Json& root)
{
    auto found = state_.directTrades.find(root.at("request").get<std::string>());
    if (found == state_.directTrades.end() || found->second["state"] != "open")
        return nullptr;
    return &found->second;
}

Json FakeDirectTrade::dispatch(const Json& root, const std::string& player)
{
    const std::string action = root.at("action");
    if (action == "poll")
        return poll(player);
    if (action == "request") {
        const std::string to = root.at("to");
        if (!directcodec::identifier(to) || to == player || root.at("mon").get<std::string>().size() != 200)
            throw std::invalid_argument("bad request member");
        if (!state_.saves.contains(to))
            return directState("away");
        // A player has at most one open offer of their own. Offers made to them do not count, nor
        // do their own once accepted, declined or cancelled.
        for (const auto& [id, trade] : state_.directTrades) {
            if (trade["state"] == "open" && trade["from"] == player)
                return directState("busy");
        }
        const std::string id = directTradeID();
        state_.directTrades[id] = Json { { "from", player }, { "to", to }, { "mon", root["mon"] },
            { "want", root.at("want") }, { "rom", root["rom"] }, { "lineage", root["lineage"] },
            { "state", "open" }, { "collected", Json::array() } };
        return Json { { "state", "requested" }, { "request", id } };
    }
    if (action == "accept" || action == "decline" || action == "cancel") {
        Json* trade = open(root);
        // The offerer cancels, the other player accepts or declines. When the trade is not open or
        // not theirs to act on, decline and cancel still give the word that success gives, so a
        // repeated request gets the same answer.
        const char* owner = action == "cancel" ? "from" : "to";
        if (!trade || (*trade)[owner] != player)
            return directState(action == "accept" ? "expired"
                    : action == "decline"         ? "declined"
                                                  : "cancelled");
        if (action != "accept") {
            (*trade)["state"] = action == "decline" ? "declined" : "cancelled";
            return directState((*trade)["state"].get<std::string>().c_str());
        }
        // A mismatch leaves the offer open. The state is set last for a like reason: a body
        // without "mon" throws before it, and the trade can still be accepted.
        if ((*trade)["rom"] != root["rom"])
            return directState("wrong-game");
        (*trade)["gave"] = root.at("mon");
        (*trade)["trade"] = directTradeID();
        (*trade)["state"] = "committed";
        // The accepter receives the offered "mon" and gave their own, so the stored names fit them
        // as they stand; poll swaps the two for the offerer.
        return Json { { "state", "commit" }, { "mon", (*trade)["mon"] }, { "gave", (*trade)["gave"] },
            { "trade", (*trade)["trade"] }, { "request", root["request"] } };
    }
    if (action == "collected") {
        for (const auto& [id, trade] : state_.directTrades) {
            // The default covers trades not yet accepted, which have no "trade" member. A player
            // already in "collected" is not added again, so a repeated report changes nothing.
            if (trade.value("trade", "") == root.at("trade")
                && (trade["from"] == player || trade["to"] == player)
                && std::find(trade["collected"].begin(), trade["collected"].end(), player)
                    == trade["collected"].end())
                state_.directTrades.at(id)["collected"].push_back(player);
        }
        return directState("idle");
    }
    throw std::invalid_argument("unknown action");
}

// A committed trade not yet collected, then a request to answer, then one's own open request, then a request
// that the peer declined.
Json FakeDirectTrade::poll(const std::string& player)
{
    for (const auto& [id, trade] : state_.directTrades) {
        const bool party = trade["from"] == player || trade["to"] == player;
        // Each party hears of the commit until their own name is in "collected", so one player's
        // report does not hide the trade from the other.
        if (party && trade["state"] == "committed"
            && std::find(trade["collected"].begin(), trade["collected"].end(), player)
                == trade["collected"].end()) {
            const bool from = trade["from"] == player;
            return Json { { "state", "commit" }, { "mon", trade[from ? "gave" : "mon"] },
                { "gave", trade[from ? "mon" : "gave"] }, { "trade", trade["trade"] }, { "request", id } };
        }
    }
    for (const auto& [id, trade] : state_.directTrades) {
        if (trade["state"] == "open" && trade["to"] == player)
            return Json { { "state", "incoming" }, { "from", trade["from"] }, { "mon", trade["mon"] },
                { "want", trade["want"] }, { "request", id } };
    }
    for (const auto& [id, trade] : state_.directTrades) {
        if (trade["from"] != player)
            continue;
        if (trade["state"] == "open")
            return Json { { "state", "waiting" }, { "request", id } };
        if (trade["state"] == "declined") {
            // A declined request is reported once.
            state_.directTrades.at(id)["state"] = "declined-seen";
            return directState("declined");
        }
    }
    return directState("idle");
}

} // namespace fakeservice
