/*
 * Checks, re-encrypts and stores small changes to the two save blocks, each given as the bytes
 * before and after. A patch with an encryption key holds values XORed with that key, and `rebased`
 * carries both sides over to another key. Patches read from JSON skip the constructor's checks, so
 * `rebased` tests what it relies on before touching the bytes.
 */
#include "PrylTrade/TradeEvolutionSavePatch.hpp"

#include "Platform/JsonInteger.hpp"
#include "PrylTrade/TradeEvolutionError.hpp"

#include <nlohmann/json.hpp>

#include <utility>

namespace pryltrade {
namespace {

bool isValidPatch(std::int64_t block, std::int64_t offset, std::size_t length, std::size_t afterLength,
    const std::optional<std::uint32_t>& key)
{
    // Before and after must be equally long, as a patch overwrites bytes in place and moves
    // nothing.
    if ((block != 1 && block != 2) || offset < 0 || length < 1 || length > 4 || afterLength != length)
        return false;
    const auto end = offset + static_cast<std::int64_t>(length);
    // `end` is exclusive, so a patch may finish exactly at the block's size. A key is allowed only
    // in block 1 and only on a full four-byte value, the width of the key.
    if (block == 1)
        return end <= TradeEvolutionSavePatch::block1Size && (!key || length == 4);
    return end <= TradeEvolutionSavePatch::block2Size && !key;
}

std::vector<std::uint8_t> rekeyed(
    const std::vector<std::uint8_t>& bytes, std::uint32_t from, std::uint32_t to)
{
    std::uint32_t value = 0;
    for (std::size_t index = 0; index < 4; ++index)
        value |= static_cast<std::uint32_t>(bytes[index]) << (8 * index);
    // One XOR with both keys removes the old and applies the new. The value 5 under key 0x0F is
    // stored as 0x0A; moving to key 0xF0 XORs it with 0xFF and gives 0xF5, which is 5 under the
    // new key.
    value ^= from ^ to;
    std::vector<std::uint8_t> result(4);
    for (std::size_t index = 0; index < 4; ++index)
        result[index] = static_cast<std::uint8_t>(value >> (8 * index));
    return result;
}

} // namespace

TradeEvolutionSavePatch::TradeEvolutionSavePatch(std::int64_t block, std::int64_t offset,
    std::vector<std::uint8_t> before, std::vector<std::uint8_t> after,
    std::optional<std::uint32_t> encryptionKey)
    : TradeEvolutionSavePatch(Unchecked {}, block, offset, std::move(before), std::move(after), encryptionKey)
{
    // Reads the members because the vectors passed in were moved from by the delegated
    // constructor.
    if (!isValidPatch(m_block, m_offset, m_before.size(), m_after.size(), m_encryptionKey))
        throw TradeEvolutionError::invalidMechanics();
}

TradeEvolutionSavePatch::TradeEvolutionSavePatch(Unchecked, std::int64_t block, std::int64_t offset,
    std::vector<std::uint8_t> before, std::vector<std::uint8_t> after,
    std::optional<std::uint32_t> encryptionKey)
    : m_block(block)
    , m_offset(offset)
    , m_before(std::move(before))
    , m_after(std::move(after))
    , m_encryptionKey(encryptionKey)
{
}

TradeEvolutionSavePatch TradeEvolutionSavePatch::rebased(std::uint32_t key) const
{
    // Bytes without a key do not depend on one, so the patch is returned as an unchanged copy.
    if (!m_encryptionKey)
        return *this;
    // A patch restored from JSON may break these rules, and `rekeyed` reads four bytes without
    // looking at the length.
    if (m_block != 1 || m_before.size() != 4 || m_after.size() != 4)
        throw TradeEvolutionError::invalidMechanics();
    // This goes through the checking constructor, so a restored patch with a bad offset is refused
    // here too.
    return { m_block, m_offset, rekeyed(m_before, *m_encryptionKey, key),
        rekeyed(m_after, *m_encryptionKey, key), key };
}

} // namespace pryltrade

pryltrade::TradeEvolutionSavePatch nlohmann::adl_serializer<pryltrade::TradeEvolutionSavePatch>::from_json(
    const nlohmann::json& json)
{
    std::optional<std::uint32_t> key;
    if (json.contains("encryptionKey") && !json.at("encryptionKey").is_null())
        key = platform::getJsonInteger<std::uint32_t>(json.at("encryptionKey"));
    const auto bytes = [&json](const char* key) {
        std::vector<std::uint8_t> bytes;
        // `get_ref` throws when the value is not an array, so a malformed list is not taken for an
        // empty one.
        for (const auto& byte : json.at(key).get_ref<const nlohmann::json::array_t&>())
            bytes.push_back(platform::getJsonInteger<std::uint8_t>(byte));
        return bytes;
    };
    return { pryltrade::TradeEvolutionSavePatch::Unchecked {},
        platform::getJsonInteger<std::int64_t>(json.at("block")),
        platform::getJsonInteger<std::int64_t>(json.at("offset")), bytes("before"), bytes("after"), key };
}

void nlohmann::adl_serializer<pryltrade::TradeEvolutionSavePatch>::to_json(
    nlohmann::json& json, const pryltrade::TradeEvolutionSavePatch& patch)
{
    json = nlohmann::json { { "block", patch.block() }, { "offset", patch.offset() },
        { "before", patch.before() }, { "after", patch.after() } };
    // Left out when absent, which `from_json` reads back as no key.
    if (patch.encryptionKey())
        json["encryptionKey"] = *patch.encryptionKey();
}
