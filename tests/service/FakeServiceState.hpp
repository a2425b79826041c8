#pragma once

#include "tests/service/FakeLedgerState.hpp"
#include "tests/service/FakeNuzlockeRunState.hpp"
#include "tests/service/FakeRecords.hpp"
#include "tests/service/FakeSaveCustodyState.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the service fake holds and its store keeps: accounts, login sessions, device credentials,
// characters, reserved user names, friends, messages, the trade ledger, the save custody and the nuzlocke
// rule runs. Each collection knows which of its records changed (FakeRecords), and the store writes those
// alone; a field added to one of the records below is kept once FakeStoredRecords names it.
namespace fakeservice {

struct FakeServiceState {
    struct Account {
        std::string id;
        std::string login;
        // A salted hash (FakePassword), never the password itself.
        std::string password;
        std::optional<std::string> email;
        bool policiesAccepted = false;

        bool operator==(const Account&) const = default;
    };
    struct Character {
        std::string id;
        std::string owner;
        std::string username;
        std::string region;
        bool nuzlocke = false;
        std::optional<std::string> movedTo;
        bool reset = false;
        // The journey's transfer and destination.
        std::optional<std::pair<std::string, std::string>> travel = std::nullopt;
        bool runEnded = false;
        bool recoveryPending = false;

        bool operator==(const Character&) const = default;
    };
    struct Session {
        std::string account;
        std::int64_t expiresAt = 0;

        bool operator==(const Session&) const = default;
    };
    // The credential a character's device was given when it joined.
    // A device credential that a join hands out: the account, the character that plays with it and that
    // character's user name.
    struct Device {
        std::string account;
        std::string player;
        std::int64_t expiresAt = 0;
        std::string username;

        bool operator==(const Device&) const = default;
    };
    struct Message {
        std::string id;
        std::string player;
        std::string text;
        std::int64_t sentAt = 0;
        std::optional<std::string> nonce;

        bool operator==(const Message&) const = default;
    };
    // Two characters, the smaller id first.
    using Pair = std::pair<std::string, std::string>;

    FakeRecords<std::string, Account> accounts;
    // By bearer token.
    FakeRecords<std::string, Session> sessions;
    // By bearer token.
    FakeRecords<std::string, Device> devices;
    FakeRecords<std::string, Character> characters;
    // By user name in lower case: the account a deleted character's name stays reserved for.
    FakeRecords<std::string, std::string> reservedUsernames;
    // Sender, recipient.
    FakeRecordSet<std::pair<std::string, std::string>> friendRequests;
    FakeRecordSet<Pair> friendships;
    // Oldest first.
    FakeRecords<Pair, std::vector<Message>> messages;
    FakeLedgerState ledger;
    FakeSaveCustodyState custody;
    // By character.
    FakeRecords<std::string, FakeNuzlockeRun> nuzlockeRuns;

    bool operator==(const FakeServiceState&) const = default;
};

} // namespace fakeservice
