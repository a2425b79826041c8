#pragma once

#include "PrylCore/NuzlockeNativeRecords.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace prylfeatures {

// One command an outside driver gives the nuzlocke command pump. Which fields a command carries depends on
// its kind; `make` and `validate()` apply those rules and throw NuzlockePumpFailure `invalidCommand`, except
// that a carried checkpoint or recovered save that is malformed throws its own NuzlockeNativeEventError.
// A command read from JSON is checked only when the pump begins it. Plain value: any thread.
struct NuzlockePumpCommand {
    enum class Kind {
        open,
        flush,
        reconcile,
        close,
        state,
        seed,
        replayColdEncounters,
        verifyRecovery,
        prepareAcquisitions,
        openRecovery,
        recoveryState,
        projectRecovery,
        sealRecovery,
        attachDriver,
        prepareColdOwner,
        processNative
    };

    static constexpr std::size_t maximumRomPathBytes = 4'096;
    static constexpr std::size_t maximumSealedRequestBytes = 180'224;

    std::string id;
    Kind kind = Kind::state;
    std::optional<std::int64_t> revision;
    std::optional<std::string> rom;
    std::optional<std::string> romPath;
    std::optional<std::string> ownerToken;
    std::optional<std::uint64_t> ownerGeneration;
    std::optional<prylcore::NuzlockeNativeEvent> event;
    std::optional<prylcore::NuzlockeNativeCheckpoint> checkpoint;
    std::optional<std::string> authorization;
    std::optional<prylcore::NuzlockeNativeRecoveredSave> recovered;
    std::optional<std::vector<std::uint8_t>> sealedRequest;
    std::optional<std::string> receiptDigest;
    std::optional<std::string> receiptOperation;

    static NuzlockePumpCommand make(std::string id, Kind kind, std::optional<std::int64_t> revision = {},
        std::optional<std::string> rom = {}, std::optional<std::string> romPath = {},
        std::optional<std::string> ownerToken = {}, std::optional<std::uint64_t> ownerGeneration = {},
        std::optional<prylcore::NuzlockeNativeEvent> event = {},
        std::optional<prylcore::NuzlockeNativeCheckpoint> checkpoint = {},
        std::optional<std::string> receiptDigest = {}, std::optional<std::string> receiptOperation = {},
        std::optional<prylcore::NuzlockeNativeRecoveredSave> recovered = {},
        std::optional<std::vector<std::uint8_t>> sealedRequest = {},
        std::optional<std::string> authorization = {});
    void validate() const;

    bool operator==(const NuzlockePumpCommand&) const = default;
};

// The snake_case wire text of a kind; reading takes exactly these texts.
std::string_view rawValue(NuzlockePumpCommand::Kind kind);

// Keys are the field names; "sealedRequest" is base64 text and the native records keep their own forms.
// Absent fields are left out; on reading null is absent, unknown keys are ignored, and a missing "id" or
// "kind", a wrong type, a number outside its field, bad base64 or an unknown kind fails the whole read with
// nlohmann's exception (a malformed native record with its NuzlockeNativeEventError).
void to_json(nlohmann::json& json, NuzlockePumpCommand::Kind kind);
void from_json(const nlohmann::json& json, NuzlockePumpCommand::Kind& kind);
void to_json(nlohmann::json& json, const NuzlockePumpCommand& command);
void from_json(const nlohmann::json& json, NuzlockePumpCommand& command);

} // namespace prylfeatures
