#pragma once

#include "ProfileClientFixture.hpp"

#include "Platform/Digest.hpp"
#include "PrylServices/ServiceAccount.hpp"
#include "PrylServices/ServiceLedgerTradeClient.hpp"
#include "PrylServices/tests/CredentialStorageDoubles.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradePreparation.hpp"
#include "PrylTrade/tests/RecordFixtures.hpp"
#include "tests/service/FakeCartridgeNames.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace fakeservice {

inline pryltrade::PartyMon monster(
    std::uint16_t species, std::uint8_t nicknameSeed = pryltrade::fixtures::MonFields {}.nicknameSeed)
{
    pryltrade::fixtures::MonFields fields;
    fields.species = species;
    fields.nicknameSeed = nicknameSeed;
    return pryltrade::fixtures::encryptedMon(fields);
}

// Lowercase hexadecimal of `length` digits, the same for the same seed.
inline std::string hexID(std::uint64_t seed, std::size_t length = 32)
{
    return platform::sha256Hex(std::to_string(seed)).substr(0, length);
}

// A character of a new account, joined, with a device credential signed in from the join.
struct JoinedCharacter {
    std::string account;
    std::string id;
    std::shared_ptr<prylservices::ServiceAccount> credential;
};

// Trading players of one in-process fake: joined characters whose saves the fake holds.
class JoinedPlayerTest : public ProfileClientEndToEndTest {
protected:
    // The character "<login>_trainer" of a new account `login`.
    JoinedCharacter joinCharacter(const std::string& login)
    {
        using namespace prylservices;
        auto profiles = signedIn(login);
        auto character = create(*profiles, login + "_trainer");
        auto joined
            = expect<ServiceProfileReply::Joined>(*profiles, ServiceProfileAction::Join { character.id, {} });
        JoinedCharacter player { joined.join.authorityAccount, character.id,
            ServiceAccount::create(std::make_shared<doubles::ScriptedCredentialStorage>()) };
        testsupport::runTask(player.credential->restore());
        testsupport::runTask(player.credential->apply(joined.join.provisioning(fake.serverProfile())));
        return player;
    }

    // The service names the Pokémon a trade delivers into the game of `cartridge` by that cartridge's
    // species names, as it names them for every game it knows.
    void nameTradesByCartridge(std::span<const std::uint8_t> cartridge)
    {
        FakeCartridgeNames names;
        names.add(cartridge);
        fake.ledger().setCartridgeNames([names](const std::string& rom) mutable { return names(rom); });
    }

    // Enrols a Kanto save of `character` holding `party`, named after `seed`, and opens its save session.
    std::string enrolWithSession(
        const JoinedCharacter& character, std::uint64_t seed, std::vector<pryltrade::PartyMon> party)
    {
        fake.ledger().enrol(
            pryltrade::ServiceSaveScope::make(character.account, character.id,
                prylservices::ServiceGameRegion(prylservices::ServiceGameRegion::kanto).romSHA1(),
                hexID(seed), hexID(seed, 8)),
            std::move(party));
        return fake.ledger().openSession(character.id);
    }

    // What `start` hands its completion, waited for; none if it never comes.
    template <typename Outcome, typename Start> static std::optional<Outcome> awaitOutcome(Start start)
    {
        std::optional<Outcome> outcome;
        start([&](Outcome result) { outcome = std::move(result); });
        EXPECT_TRUE(testsupport::waitUntil([&] { return outcome.has_value(); }));
        return outcome;
    }

    // `action` sent on a player's ledger client, with its save session exactly when the action needs one.
    static prylservices::trade::ServiceLedgerTradeOutcome sendLedger(
        prylservices::trade::ServiceLedgerTradeClient& client, const std::string& session,
        pryltrade::ServiceLedgerTradeAction action)
    {
        std::optional<std::string> sent;
        if (action.requiresSession())
            sent = session;
        return awaitOutcome<prylservices::trade::ServiceLedgerTradeOutcome>([&](auto completion) {
            client.start(std::move(action), sent, std::move(completion));
        }).value_or(pryltrade::ServiceLedgerTradeError(pryltrade::ServiceLedgerTradeError::Case::timedOut));
    }

    // The reply state of `action` sent as `sendLedger` sends it; throws when the ledger refuses or answers
    // with another state.
    template <typename State>
    static State expectLedger(prylservices::trade::ServiceLedgerTradeClient& client,
        const std::string& session, pryltrade::ServiceLedgerTradeAction action)
    {
        auto outcome = sendLedger(client, session, std::move(action));
        if (const auto* error = std::get_if<pryltrade::ServiceLedgerTradeError>(&outcome))
            throw std::runtime_error(
                std::string("The ledger refused: ") + error->what() + " " + error->reason());
        const auto* state = std::get_if<State>(&std::get<pryltrade::ServiceLedgerTradeReply>(outcome).state);
        if (!state)
            throw std::runtime_error("The ledger gave another reply.");
        return *state;
    }

    // One player's side of a ledger exchange: its ledger client, save session and player id.
    struct LedgerSide {
        prylservices::trade::ServiceLedgerTradeClient& client;
        std::string session;
        std::string player;
    };

    // The preparation `id` of `purpose` that `from` opens towards `to` and both ready with a fresh
    // checkpoint, as their games save for it.
    void readyPreparation(const LedgerSide& from, const LedgerSide& to, const std::string& id,
        std::optional<std::string> purpose)
    {
        using Action = pryltrade::ServiceLedgerTradeAction;
        using Answer = pryltrade::ServiceLedgerTradeReply::Preparation;
        const auto opened = *expectLedger<Answer>(from.client, from.session,
            Action { Action::Prepare { fake.ledger().current(from.player), to.player, id,
                std::move(
                    purpose) } }).preparation;
        const auto half = *expectLedger<Answer>(from.client, from.session,
            Action { Action::Ready { opened, fake.ledger().checkpoint(from.player) } })
                               .preparation;
        const auto ready = *expectLedger<Answer>(
            to.client, to.session, Action { Action::Ready { half, fake.ledger().checkpoint(to.player) } })
                                .preparation;
        EXPECT_EQ(ready.state, pryltrade::ServiceLedgerTradePreparationState::ready);
    }
};

} // namespace fakeservice
