#pragma once

#include <memory>
#include <string>

// The battle controller's fixed texts, and the count of its running tasks.
namespace quorhost::battletexts {

inline const std::string saving = "Saving and synchronizing your party…";
inline const std::string notSaved = "Could not finish saving yet. Return to the game and try again.";
inline const std::string safePlace = "Return to a safe place, then reconnect to this battle.";
inline const std::string interrupted = "Battle connection interrupted. Reconnecting…";
inline const std::string unconfirmed
    = "The battle request could not be confirmed. Retry checks the same request.";
inline const std::string ownCopy
    = "This battle needs your own copy of this game. Leave and check Manage Game Files.";
inline const std::string notStarted = "Could not start the battle. Retry or leave.";
inline const std::string stopped = "The battle stopped on this device. Your saved game is kept.";

// The battle page's line for the shown match.
inline const std::string invited = "You have a battle invitation.";
inline const std::string waiting = "Waiting for the other player…";
inline const std::string won = "You won!";
inline const std::string draw = "Draw";
inline const std::string finished = "Battle finished";
inline const std::string ended = "Battle ended. Your campaign save is unchanged.";
inline std::string declined(const std::string& name)
{
    return (name.empty() ? std::string("The other player") : name)
        + " declined the battle. Your campaign save is unchanged.";
}
// A match the other side ended before this device was set up for it (as a game that cannot start it does).
inline std::string endedBeforeStart(const std::string& name)
{
    return "The battle ended before it could start here: "
        + (name.empty() ? std::string("the other player") : name)
        + "'s game left it first. Your campaign save is unchanged.";
}

} // namespace quorhost::battletexts

namespace quorhost {

// Counts one long-running task of a controller for as long as the task's frame lives.
class CountedTask {
public:
    explicit CountedTask(std::shared_ptr<int> count)
        : m_count(std::move(count))
    {
        ++*m_count;
    }
    ~CountedTask() { --*m_count; }
    CountedTask(const CountedTask&) = delete;
    CountedTask& operator=(const CountedTask&) = delete;

private:
    std::shared_ptr<int> m_count;
};

} // namespace quorhost
