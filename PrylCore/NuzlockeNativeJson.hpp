#pragma once

#include "PrylCore/NuzlockeNativeRecords.hpp"

#include <nlohmann/json.hpp>

#include <string_view>

namespace prylcore {

// JSON of the native nuzlocke records: one key per field, named as the field; integers as numbers, byte
// arrays as arrays of numbers, `data` and `image` as base64 text; an absent optional field is left out.
// Decoding restores the stored fields without checking their rules (run validate() before trusting a
// record) and throws NuzlockeNativeEventError when a key is missing, a value has the wrong type or lies
// outside its field's range, or a kind is unknown. Keys may come in any order; unknown keys are ignored.

void to_json(nlohmann::json& json, NuzlockeNativeEvent::Kind kind);
void from_json(const nlohmann::json& json, NuzlockeNativeEvent::Kind& kind);
void to_json(nlohmann::json& json, const NuzlockeNativeEvent& event);
void from_json(const nlohmann::json& json, NuzlockeNativeEvent& event);
void to_json(nlohmann::json& json, const NuzlockeNativeCheckpoint& checkpoint);
void from_json(const nlohmann::json& json, NuzlockeNativeCheckpoint& checkpoint);
void to_json(nlohmann::json& json, const NuzlockeNativeRecoveredSave& save);
void from_json(const nlohmann::json& json, NuzlockeNativeRecoveredSave& save);

// Parses JSON text into one of the three records; malformed text is a NuzlockeNativeEventError too.
template <typename Record> Record decodeNuzlockeNativeRecord(std::string_view text);

extern template NuzlockeNativeEvent decodeNuzlockeNativeRecord<NuzlockeNativeEvent>(std::string_view);
extern template NuzlockeNativeCheckpoint decodeNuzlockeNativeRecord<NuzlockeNativeCheckpoint>(
    std::string_view);
extern template NuzlockeNativeRecoveredSave decodeNuzlockeNativeRecord<NuzlockeNativeRecoveredSave>(
    std::string_view);

} // namespace prylcore
