#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace pryltrade {

// One change of the receiving save that goes with a trade evolution: the bytes expected at an offset of a
// save block and the bytes written there.
class TradeEvolutionSavePatch {
public:
    static constexpr std::int64_t block1Size = 15752;
    static constexpr std::int64_t block2Size = 3884;

    // Throws TradeEvolutionError::invalidMechanics unless: block 1 or 2; offset not negative; `before` 1 to
    // 4 bytes and `after` as many; the bytes inside the block; a key only in block 1 and only on 4 bytes.
    TradeEvolutionSavePatch(std::int64_t block, std::int64_t offset, std::vector<std::uint8_t> before,
        std::vector<std::uint8_t> after, std::optional<std::uint32_t> encryptionKey);

    std::int64_t block() const { return m_block; }
    std::int64_t offset() const { return m_offset; }
    const std::vector<std::uint8_t>& before() const { return m_before; }
    const std::vector<std::uint8_t>& after() const { return m_after; }
    // The save encryption key the bytes were made with, when they hold a value the game stores keyed.
    const std::optional<std::uint32_t>& encryptionKey() const { return m_encryptionKey; }

    // The same patch for a save whose encryption key is `key`: the keyed values stay, their stored form
    // changes. An unkeyed patch comes back unchanged. Throws TradeEvolutionError::invalidMechanics.
    TradeEvolutionSavePatch rebased(std::uint32_t key) const;

    bool operator==(const TradeEvolutionSavePatch&) const = default;

private:
    // Its JSON form restores stored values without the checks.
    friend struct nlohmann::adl_serializer<TradeEvolutionSavePatch>;
    struct Unchecked { };
    TradeEvolutionSavePatch(Unchecked, std::int64_t block, std::int64_t offset,
        std::vector<std::uint8_t> before, std::vector<std::uint8_t> after,
        std::optional<std::uint32_t> encryptionKey);

    std::int64_t m_block;
    std::int64_t m_offset;
    std::vector<std::uint8_t> m_before;
    std::vector<std::uint8_t> m_after;
    std::optional<std::uint32_t> m_encryptionKey;
};

} // namespace pryltrade

// Keys "block", "offset", "before", "after" (lists of byte values) and "encryptionKey" (left out when
// absent).
template <> struct nlohmann::adl_serializer<pryltrade::TradeEvolutionSavePatch> {
    static pryltrade::TradeEvolutionSavePatch from_json(const nlohmann::json& json);
    static void to_json(nlohmann::json& json, const pryltrade::TradeEvolutionSavePatch& patch);
};
