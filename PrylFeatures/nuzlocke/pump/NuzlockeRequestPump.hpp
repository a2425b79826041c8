#pragma once

#include "PrylFeatures/nuzlocke/pump/NuzlockePumpCommand.hpp"
#include "PrylFeatures/nuzlocke/pump/NuzlockePumpDriverOwner.hpp"
#include "PrylFeatures/nuzlocke/pump/NuzlockePumpMailbox.hpp"
#include "PrylFeatures/nuzlocke/pump/NuzlockePumpPoll.hpp"

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace prylfeatures {

class NuzlockeRecoveryStore;
class NuzlockeSessionCoordinator;

// Lets an outside driver run one character's nuzlocke machinery (the rules session and the recovery store,
// both kept in `directory`, and the cartridge's event driver) one command at a time: it begins a command,
// polls, carries each service request the command makes and answers it with `respond`, then reads the
// command's result or failure from a poll. Nothing in the app uses it.
//
// Construct and destroy it on the thread whose event loop runs the machinery (the main thread); the
// commands run there. `begin`, `poll`, `respond`, `cancel` and `retire` may be called from any thread and
// never wait for a command. Destroying the pump retires it.
class NuzlockeRequestPump {
public:
    using Command = NuzlockePumpCommand;
    using Result = NuzlockePumpResult;
    using NativeDecision = NuzlockePumpNativeDecision;
    using Poll = NuzlockePumpPoll;
    using Mailbox = NuzlockePumpMailbox;
    using DriverOwner = NuzlockePumpDriverOwner;

    // `staleOwner` for a generation below 1 or a profile that is no identifier, before any file is touched;
    // the recovery store's and the coordinator's errors as they are (a folder another pump holds is the
    // store's `conflict`).
    NuzlockeRequestPump(const std::filesystem::path& directory, std::string profile, std::int64_t generation);
    ~NuzlockeRequestPump();
    NuzlockeRequestPump(const NuzlockeRequestPump&) = delete;
    NuzlockeRequestPump& operator=(const NuzlockeRequestPump&) = delete;

    // Checks the command, makes it the job and starts its work; beginning the job's very command again
    // starts nothing. `staleOwner`, `invalidCommand` (another command under the job's id) and `busy`
    // (another command still runs) as the mailbox says.
    void begin(const Command& command, std::string_view profile, std::int64_t generation);
    Poll poll(std::string_view profile, std::int64_t generation) const;
    void respond(std::string_view profile, std::int64_t generation, const std::string& command,
        const std::string& request, std::optional<std::vector<std::uint8_t>> response,
        std::optional<NuzlockePumpFailure::Case> failure);
    void cancel(std::string_view profile, std::int64_t generation, const std::string& command);
    void retire();

    NuzlockeRecoveryStore& recovery() const { return *m_recovery; }
    NuzlockeSessionCoordinator& coordinator() const { return *m_coordinator; }
    const std::string& profile() const { return m_profile; }
    std::int64_t generation() const { return m_generation; }

private:
    std::shared_ptr<DriverOwner> m_driver;
    std::shared_ptr<NuzlockeRecoveryStore> m_recovery;
    std::shared_ptr<Mailbox> m_mailbox;
    std::shared_ptr<NuzlockeSessionCoordinator> m_coordinator;
    std::string m_profile;
    std::int64_t m_generation;
    // Lives on the construction thread: every command's work is started there.
    std::unique_ptr<QObject> m_home;
};

} // namespace prylfeatures
