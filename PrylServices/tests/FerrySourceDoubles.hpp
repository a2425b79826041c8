#pragma once

#include "Platform/CanonicalJson.hpp"
#include "Platform/Digest.hpp"
#include "Platform/DurableFile.hpp"
#include "PrylServices/ServiceAccountCapabilities.hpp"
#include "PrylServices/ServiceGameRegion.hpp"
#include "PrylServices/ferry/ServiceFerrySource.hpp"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ferrytest {

using prylferry::FerryRequest;
using prylferry::FerryResponse;
using prylferry::FerryValue;
using prylservices::ferry::ferrySaveHead;
using prylservices::ferry::ServiceFerrySourceOwner;
using prylservices::ferry::ServiceFerrySourcePorts;
using prylservices::ferry::ServiceFerrySourceSave;
using prylservices::ferry::ServiceFerrySourceSnapshot;
using pryltrade::ServiceSaveReceipt;

inline prylservices::ServiceFerryCapabilities ferryCapabilities(
    prylservices::ServiceFerryCapabilities::Mode mode = prylservices::ServiceFerryCapabilities::Mode::enabled)
{
    prylservices::ServiceFerryCapabilities result;
    result.mode = mode;
    return result;
}

// The cartridge the source runs: the first region's.
inline std::string sourceROM()
{
    return prylservices::ServiceGameRegion::allCases().front().romSHA1();
}

inline std::string digestOf(const std::string& text)
{
    return platform::sha256Hex(text);
}

inline ServiceFerrySourceOwner sourceOwner()
{
    return { .loginAccount = "login-account",
        .profileID = "character-7",
        .authorityAccount = "save-account",
        .origin = "https://ferry.example",
        .pathPrefix = "/api",
        .romSHA1 = sourceROM(),
        .accountSession = QUuid::fromString(QStringLiteral("{6f9619ff-8b86-d011-b42d-00cf4fc964ff}")),
        .cartridgeToken = QUuid::fromString(QStringLiteral("{0b3b1f3e-6d2c-4c21-9f3a-2a7f1b2c3d4e}")),
        .generation = 3,
        .lifecycle = 2,
        .credentialRevision = 5,
        .presenceRevision = 8,
        .regionRevision = 4 };
}

inline ServiceSaveReceipt headReceipt()
{
    return { .scope = { "save-account", "character-7", sourceROM(), std::string(32, 'c'), "0a1b2c3d" },
        .revision = 12,
        .digest = digestOf("head"),
        .counter = 40,
        .transactionID = "transaction-12",
        .purpose = pryltrade::ServiceSavePurpose::onlineCheckpoint,
        .tradeID = std::nullopt,
        .baseRevision = 11,
        .baseDigest = digestOf("earlier") };
}

// The service's reply to a request, as its canonical envelope around `result`.
inline FerryResponse replyTo(const FerryRequest& request, const nlohmann::json& result)
{
    const std::string body = platform::canonicalJson(nlohmann::json { { "schema", 1 },
        { "nonce", request.nonce() }, { "account", request.account() }, { "profile", request.profile() },
        { "action", std::string(prylferry::rawValue(request.action())) }, { "result", result } });
    return FerryResponse(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()), request);
}

// The ferry service's acceptance of a registration.
inline FerryResponse registered(const FerryRequest& request)
{
    if (request.action() == prylferry::FerryAction::registerIdentity)
        return replyTo(request, { { "state", "registered" } });
    return replyTo(request,
        { { "profile", request.profile() }, { "revision", 3 }, { "digest", digestOf("pc") },
            { "capacity", 420 }, { "occupied", 12 },
            { "projection", nlohmann::json(*request.member("expected")) },
            { "region_revision", nlohmann::json(*request.member("region_revision")) } });
}

// A running source game and the service behind it, in memory. Its save is the service's next online
// checkpoint; hooks let a test move the game, alter the save or answer a registration otherwise.
struct SourceGame {
    ServiceFerrySourceSnapshot state { sourceOwner(), headReceipt(), 100 };
    std::string romHash = sourceROM();
    // Runs before the snapshot of that (1-based) call is taken.
    std::map<int, std::function<void(SourceGame&)>> beforeSnapshot;
    std::function<void(ServiceFerrySourceSave&)> alterSave = [](ServiceFerrySourceSave&) {};
    std::function<FerryResponse(const FerryRequest&)> answer = registered;
    // While set, the save waits for it; `saving` tells the test it is waiting.
    std::optional<QFuture<void>> saveGate;
    bool saving = false;

    int snapshots = 0;
    int hashes = 0;
    int saves = 0;
    std::vector<FerryRequest> registrations;

    ServiceFerrySourceSave save()
    {
        ServiceSaveReceipt receipt = state.head;
        receipt.baseRevision = receipt.revision;
        receipt.baseDigest = receipt.digest;
        // Wraps like the service's counter would, so a test can start at the largest revision.
        receipt.revision = std::int64_t(std::uint64_t(receipt.revision) + 1);
        receipt.counter += 1;
        receipt.digest = digestOf("save " + std::to_string(receipt.revision));
        receipt.transactionID = "transaction-" + std::to_string(receipt.revision);
        state.frameSequence += 30;
        ServiceFerrySourceSave made { receipt, state.owner.generation, state.frameSequence };
        alterSave(made);
        state.head = made.receipt;
        return made;
    }

    // The ports over this game; the game must outlive them.
    ServiceFerrySourcePorts ports()
    {
        return {
            .snapshot = [this]() -> QCoro::Task<ServiceFerrySourceSnapshot> {
                ++snapshots;
                if (const auto hook = beforeSnapshot.find(snapshots); hook != beforeSnapshot.end())
                    hook->second(*this);
                // A copy: QCoro moves from a non-const lvalue given to co_return.
                co_return ServiceFerrySourceSnapshot(state);
            },
            .hashSourceROM = [this](ServiceFerrySourceOwner) -> QCoro::Task<std::string> {
                ++hashes;
                co_return std::string(romHash);
            },
            .saveAndSynchronize = [this](ServiceFerrySourceOwner) -> QCoro::Task<ServiceFerrySourceSave> {
                ++saves;
                if (saveGate) {
                    saving = true;
                    co_await *saveGate;
                }
                co_return save();
            },
            .registerSource = [this](FerryRequest request) -> QCoro::Task<FerryResponse> {
                registrations.push_back(request);
                co_return answer(request);
            },
        };
    }
};

} // namespace ferrytest
