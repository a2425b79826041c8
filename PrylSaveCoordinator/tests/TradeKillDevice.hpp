#pragma once

#include "PrylSaveCoordinator/delivery/TradeDeliveryCoordinator.hpp"
#include "PrylSaveCoordinator/recovery/TradeRecoveryCoordinator.hpp"
#include "PrylSaveCoordinator/tests/TradeKillChild.hpp"

#include "Platform/DurableFile.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace prylsavecoordinator::killdevice {

// The steps of a process at which a kill test may end it, in the order they are reached while armed: the
// `kill`-th raises SIGKILL (none when 0), or, given a step's name, the `kill`-th step of that name, so that
// the kill lands on the same moment when other steps come and go with timing. Every step reached is kept by
// name.
class KillSteps {
public:
    explicit KillSteps(int kill)
        : m_kill(kill)
    {
    }
    KillSteps(std::string name, int occurrence)
        : m_kill(occurrence)
        , m_name(std::move(name))
    {
    }

    void reach(std::string name);
    const std::vector<std::string>& reached() const { return m_reached; }

    bool armed = false;

private:
    int m_kill;
    std::optional<std::string> m_name;
    int m_counted = 0;
    std::vector<std::string> m_reached;
};

// One player's device in a child process: its game's battery save in a file, its trade journal and its
// ledger client, with recovery and delivery coordinators whose effects are steps: every journal write's
// record and head, each half written and written before its rename; the battery save written before its
// rename; each mutation before it is sent and once it is answered.
class TradeDevice {
public:
    // `trader` as `traderOrders` writes it, with the file of its battery save as "battery".
    TradeDevice(const nlohmann::json& trader, KillSteps& steps);

    // Recovers the player's trades and delivers a ready one, with the steps of the recovery or of the
    // delivery armed; what came of it: "clear", "collected" or the error that ended it.
    std::string finish(bool armRecovery, bool armDelivery);

private:
    TradeRecoveryPorts recoveryPorts();
    TradeDeliveryPorts deliveryPorts();
    QCoro::Task<pryltrade::ServiceLedgerTradeReply> send(
        pryltrade::ServiceLedgerTradeAction action, std::optional<std::string> sessionID);
    // Replaces the battery save with `image`, durably.
    void writeBattery(std::span<const std::uint8_t> image);

    KillSteps& m_steps;
    killchild::ChildTrader m_trader;
    std::filesystem::path m_battery;
    std::shared_ptr<pryltradestorage::TradeJournal> m_journal;
    std::string m_journalRoot;
    std::string m_aside;
    prylservices::ServicePresenceContext m_presence;
};

// Flushes are skipped while one lives: a process killed by SIGKILL loses nothing that the kernel holds, so
// a kill test proves the order of writes and renames, not their durability against a power cut.
class FlushesSkipped {
public:
    FlushesSkipped();
    ~FlushesSkipped();
    FlushesSkipped(const FlushesSkipped&) = delete;
    FlushesSkipped& operator=(const FlushesSkipped&) = delete;

private:
    platform::FlushCalls m_kept;
};

// The battery save's party by species, in slot order.
std::vector<std::int64_t> batterySpecies(const std::filesystem::path& battery);

} // namespace prylsavecoordinator::killdevice
