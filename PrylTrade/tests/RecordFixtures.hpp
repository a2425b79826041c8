/*
 * Builds party records for tests from a handful of field values. plainRecord lays the values out
 * at fixed little-endian offsets and adds the checksum; the other builders all start from that
 * plain record, so the encrypted and plaintext forms of one MonFields describe the same mon. A
 * test changes only the fields it cares about and takes the form it needs.
 */
#pragma once

#include "PrylFeatures/profiles/MonRecordCodec.hpp"
#include "PrylTrade/PartyMon.hpp"

#include <array>
#include <cstdint>
#include <span>

namespace pryltrade::fixtures {

// Stores the low 16 bits, low byte first: 0x1234 becomes 34 12. Higher bits are dropped, and the
// caller must keep offset + 1 inside the span.
inline void put16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value)
{
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// The low half goes first, so the default personality 0x1234ABCD is stored as CD AB 34 12.
inline void put32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value)
{
    put16(bytes, offset, value & 0xFFFF);
    put16(bytes, offset + 2, value >> 16);
}

// The fields of a party record that the tests set; everything else is zero.
struct MonFields {
    std::uint32_t personality = 0x1234ABCD;
    std::uint32_t otId = 0x00C0FFEE;
    std::uint8_t flags = 0x02;
    std::uint16_t species = 25;
    std::uint16_t heldItem = 0;
    std::uint32_t experience = 135;
    std::uint8_t ppBonuses = 0;
    std::uint8_t friendship = 70;
    // Paired with pp by index: slot 0 is move 84 with 30 PP, and an unused slot is 0 in both.
    std::array<std::uint16_t, 4> moves { 84, 45, 0, 0 };
    std::array<std::uint8_t, 4> pp { 30, 40, 0, 0 };
    std::array<std::uint8_t, 6> evs {};
    std::uint32_t ivWord = 0;
    std::uint8_t level = 5;
    std::uint8_t mail = 0xFF;
    std::uint16_t currentHP = 20;
    std::array<std::uint16_t, 6> stats { 20, 11, 9, 14, 10, 10 };
    // First of ten consecutive nickname bytes: the default fills 0xBB to 0xC4, and a seed above
    // 0xF6 wraps past 0xFF to 0.
    std::uint8_t nicknameSeed = 0xBB;
};

// The record in plain form: substructures unencrypted in the order growth, attacks, effort, misc.
inline prylfeatures::PlainMonRecord plainRecord(const MonFields& fields)
{
    using prylfeatures::MonSubstructure;
    prylfeatures::PlainMonRecord plain;
    auto& bytes = plain.bytes;
    put32(bytes, 0, fields.personality);
    put32(bytes, 4, fields.otId);
    for (std::size_t index = 0; index < 10; ++index)
        bytes[8 + index] = static_cast<std::uint8_t>(fields.nicknameSeed + index);
    bytes[19] = fields.flags;
    for (std::size_t index = 0; index < 7; ++index)
        bytes[20 + index] = static_cast<std::uint8_t>(0xD5 + index);
    // The substructure is a view into plain, so these writes land in the record itself; offsets
    // count from the start of the substructure.
    auto growth = plain.substructure(MonSubstructure::growth);
    put16(growth, 0, fields.species);
    put16(growth, 2, fields.heldItem);
    put32(growth, 4, fields.experience);
    growth[8] = fields.ppBonuses;
    growth[9] = fields.friendship;
    auto attacks = plain.substructure(MonSubstructure::attacks);
    for (std::size_t slot = 0; slot < 4; ++slot) {
        put16(attacks, 2 * slot, fields.moves[slot]);
        attacks[8 + slot] = fields.pp[slot];
    }
    auto effort = plain.substructure(MonSubstructure::evsAndCondition);
    for (std::size_t stat = 0; stat < 6; ++stat)
        effort[stat] = fields.evs[stat];
    put32(plain.substructure(MonSubstructure::misc), 4, fields.ivWord);
    bytes[84] = fields.level;
    bytes[85] = fields.mail;
    put16(bytes, 86, fields.currentHP);
    for (std::size_t stat = 0; stat < 6; ++stat)
        put16(bytes, 88 + 2 * stat, fields.stats[stat]);
    // Has to follow the writes above, because the checksum is computed from the record as it
    // stands at this moment.
    put16(bytes, 28, plain.computedChecksum());
    return plain;
}

// The record as the retail games store it: ordered by personality % 24 and encrypted.
inline PartyMon::Bytes encryptedBytes(const MonFields& fields)
{
    const prylfeatures::profile::MonCodec gen3 { prylfeatures::profile::MonCodec::Gen3 {} };
    return prylfeatures::MonRecordCodec::encode(gen3, plainRecord(fields));
}

// The record as a plaintext game stores it: the plain form itself.
inline PartyMon::Bytes plaintextBytes(const MonFields& fields)
{
    return plainRecord(fields).bytes;
}

inline PartyMon encryptedMon(const MonFields& fields)
{
    // The storage tag tells PartyMon which form the bytes have, so it must stay paired with
    // encryptedBytes.
    return PartyMon(encryptedBytes(fields), PartyMon::Storage::encrypted);
}

} // namespace pryltrade::fixtures
