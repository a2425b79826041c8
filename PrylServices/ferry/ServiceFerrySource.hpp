#pragma once

#include "PrylFerry/FerryRequest.hpp"
#include "PrylFerry/FerryResponse.hpp"
#include "PrylFerry/FerryValue.hpp"
#include "PrylTrade/ledger/ServiceSaveTypes.hpp"

#include <QCoro/QCoroTask>
#include <QUuid>

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

namespace prylservices::ferry {

// Who runs the game a character leaves from: the session, cartridge and revisions a departure must not
// see move while it prepares and quotes.
struct ServiceFerrySourceOwner {
    // The account of every ferry request.
    std::string loginAccount;
    // The character: the profile of every ferry request.
    std::string profileID;
    // The account the service keeps the character's saves under.
    std::string authorityAccount;
    std::string origin;
    std::string pathPrefix;
    std::string romSHA1;
    QUuid accountSession;
    QUuid cartridgeToken;
    // Never 0 for a loaded cartridge.
    std::uint64_t generation = 0;
    int lifecycle = 0;
    std::uint64_t credentialRevision = 0;
    std::uint64_t presenceRevision = 0;
    std::int64_t regionRevision = 0;

    bool operator==(const ServiceFerrySourceOwner&) const = default;
};

// The source game at one moment: its owner, the service's receipt for its current save, and how far the
// game has run.
struct ServiceFerrySourceSnapshot {
    ServiceFerrySourceOwner owner;
    pryltrade::ServiceSaveReceipt head;
    std::uint64_t frameSequence = 0;

    bool operator==(const ServiceFerrySourceSnapshot&) const = default;
};

// A save the game made of itself and the service accepted.
struct ServiceFerrySourceSave {
    pryltrade::ServiceSaveReceipt receipt;
    // The cartridge generation the save was made in.
    std::uint64_t generation = 0;
    // The frame at which the game finished saving.
    std::uint64_t completionFrameSequence = 0;

    bool operator==(const ServiceFerrySourceSave&) const = default;
};

// A source saved, synchronised and registered: what a departure quotes from.
struct ServiceFerryPreparedSource {
    // Taken after the save.
    ServiceFerrySourceSnapshot snapshot;
    // The reply to the PC registration.
    prylferry::FerryResponse registration;

    bool operator==(const ServiceFerryPreparedSource&) const = default;
};

// Why a source could not be prepared (the departure also refuses with the first two).
class ServiceFerrySourceError : public std::exception {
public:
    enum class Case {
        // The ferry does not permit new travel now.
        unavailable,
        busy,
        // The source moved on (owner, save head, frames, cartridge), or the work was invalidated or
        // cancelled.
        ownerChanged,
        // The save made is not the service's next online checkpoint of the head.
        saveNotSynchronized,
        // The service answered a registration with a reply to another request.
        invalidRegistration,
    };

    explicit ServiceFerrySourceError(Case errorCase) noexcept
        : m_case(errorCase)
    {
    }

    Case errorCase() const noexcept { return m_case; }
    const char* what() const noexcept override;
    bool operator==(const ServiceFerrySourceError& other) const noexcept { return m_case == other.m_case; }

private:
    Case m_case;
};

// Every outside effect of a preparation; the player model, which owns the running game, its save hub and
// the character's ferry access, supplies them.
struct ServiceFerrySourcePorts {
    // The current owner, the service's current head for the character and the frame sequence now.
    std::function<QCoro::Task<ServiceFerrySourceSnapshot>()> snapshot;
    // The SHA-1 of the running cartridge image, in the form of romSHA1.
    std::function<QCoro::Task<std::string>(ServiceFerrySourceOwner)> hashSourceROM;
    // The game saves itself, the service accepts the save as an online checkpoint on the head, and the
    // game stays paused afterwards.
    std::function<QCoro::Task<ServiceFerrySourceSave>(ServiceFerrySourceOwner)> saveAndSynchronize;
    // A plain, unjournaled send to the ferry service, its reply checked against the request.
    std::function<QCoro::Task<prylferry::FerryResponse>(prylferry::FerryRequest)> registerSource;
};

// Marks an operation as running for its lifetime, so every way out clears it.
class ServiceFerryRunning {
public:
    explicit ServiceFerryRunning(bool& running)
        : m_running(running)
    {
        m_running = true;
    }
    ~ServiceFerryRunning() { m_running = false; }
    ServiceFerryRunning(const ServiceFerryRunning&) = delete;
    ServiceFerryRunning& operator=(const ServiceFerryRunning&) = delete;

private:
    bool& m_running;
};

// The save head that stands for a receipt in ferry payloads: "rom", "campaign", "lineage", "revision",
// "digest" and "counter".
prylferry::FerryValue ferrySaveHead(const pryltrade::ServiceSaveReceipt& receipt);

} // namespace prylservices::ferry
