#pragma once

#include "PrylServices/social/QuorSocialExchangeModel.hpp"
#include "tests/support/RunTask.hpp"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QStringList>

#include <deque>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Texts in failure messages as they read.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '[' << list.join(QStringLiteral(" | ")).toStdString() << ']';
}

// Holdings and exchange records as the service describes them, and an exchange model that the service
// answers from a script.
namespace quorhost::testing {

using prylservices::social::QuorSocialExchangeModel;
using prylservices::social::ServiceSocialExchangeError;
using prylservices::social::ServiceSocialExchangeRequest;
using prylservices::social::SocialJSON;

inline const std::string exchangeID = std::string(31, 'e') + "1";

inline SocialJSON pokemon(std::int64_t slot, const std::string& name, std::int64_t level, bool shiny,
    SocialJSON::Array moves, SocialJSON held = nullptr)
{
    SocialJSON::Object members { { "slot", SocialJSON(slot) },
        { "sha256", SocialJSON(std::string(64, 'a' + slot)) }, { "name", name }, { "species", 25 },
        { "level", SocialJSON(level) }, { "shiny", shiny }, { "moves", SocialJSON::array(moves) } };
    if (held != SocialJSON())
        members["held_item"] = held;
    return SocialJSON::object(members);
}

inline SocialJSON item(std::int64_t number, const std::string& name, std::int64_t quantity)
{
    return SocialJSON::object({ { "item", SocialJSON(number) }, { "name", name },
        { "quantity", SocialJSON(quantity) }, { "pocket", "items" } });
}

// Own: a Pikachu with a held item and moves, a shiny Eevee without either; a Potion held 150 times and a TM
// held 3 times. The peer: one Onix and Rare Candy.
inline SocialJSON inventory(const std::string& peerRom = "rom-1")
{
    const auto owner = [](const std::string& profile, const std::string& rom, SocialJSON::Array pokemon,
                           SocialJSON::Array items) {
        return SocialJSON::object({ { "profile", profile }, { "name", profile }, { "rom", rom },
            { "pokemon", SocialJSON::array(pokemon) }, { "items", SocialJSON::array(items) } });
    };
    return SocialJSON::object({
        { "self",
            owner("me", "rom-1",
                { pokemon(0, "PIKACHU", 12, false, { "THUNDERSHOCK", "GROWL" }, "ORAN BERRY"),
                    pokemon(3, "EEVEE", 5, true, {}) },
                { item(13, "POTION", 150), item(300, "TM06", 3) }) },
        { "peer",
            owner("peer-1", peerRom, { pokemon(1, "ONIX", 14, false, { "TACKLE" }) },
                { item(68, "RARE CANDY", 2) }) },
    });
}

inline SocialJSON participant(SocialJSON::Array items, SocialJSON incomingPokemon)
{
    return SocialJSON::object(
        { { "incoming_items", SocialJSON::array(items) }, { "incoming_pokemon", incomingPokemon } });
}

// An exchange as the service lists it: the proposer gives a Pikachu and two Potions, the addressee an Onix.
inline SocialJSON record(const std::string& state, const std::string& stage, const std::string& side)
{
    const auto onix = SocialJSON::object({ { "nickname", "" }, { "species_name", "ONIX" }, { "level", 14 } });
    const auto sparky
        = SocialJSON::object({ { "nickname", "SPARKY" }, { "species_name", "PIKACHU" }, { "level", 12 } });
    return SocialJSON::object({ { "exchange", exchangeID }, { "state", state }, { "stage", stage },
        { "side", side }, { "plan_digest", SocialJSON(std::string(64, 'd')) },
        { "peer", SocialJSON::object({ { "profile", "peer-1" }, { "name", "MISTY" } }) },
        { "review",
            SocialJSON::object({ { "participants",
                SocialJSON::array({ participant({}, onix),
                    participant({ SocialJSON::object({ { "name", "POTION" }, { "quantity", 2 } }) },
                        sparky) }) } }) } });
}

// An exchange model whose requests the script answers, in order for each action; an action without an
// answer fails.
struct ScriptedExchange {
    ScriptedExchange()
    {
        model->perform = [this](ServiceSocialExchangeRequest request) -> QCoro::Task<SocialJSON> {
            sent.push_back(request.action());
            if (held) {
                auto future = held->future();
                co_await future;
            }
            auto& queue = replies[request.action()];
            if (queue.empty())
                throw ServiceSocialExchangeError(ServiceSocialExchangeError::Case::invalidResponse);
            auto reply = queue.front();
            queue.pop_front();
            co_return reply;
        };
        model->prepare = [](std::string) -> QCoro::Task<std::string> { co_return std::string(32, 'p'); };
    }

    void open(const std::string& peerRom = "rom-1")
    {
        replies["inventory"].push_back(inventory(peerRom));
        testsupport::runTask(model->open("peer-1"));
    }

    // Opens an exchange the service holds, as the player's retries find it: the request the service lists,
    // then its record of that exchange as it stands.
    void hold(const SocialJSON& found)
    {
        SocialJSON::Object request = found.members();
        request["state"] = "offered";
        request["stage"] = "offered";
        replies["work"].push_back(
            SocialJSON::object({ { "exchanges", SocialJSON::array({ SocialJSON::object(request) }) } }));
        replies["recover"].push_back(found);
        testsupport::runTask(model->retry());
        testsupport::runTask(model->retry());
    }

    std::shared_ptr<QuorSocialExchangeModel> model = QuorSocialExchangeModel::create();
    std::map<std::string, std::deque<SocialJSON>> replies;
    std::vector<std::string> sent;
    // While set, every request waits for it.
    std::shared_ptr<QPromise<void>> held;
};

} // namespace quorhost::testing
