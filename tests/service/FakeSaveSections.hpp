#pragma once

#include <QByteArray>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

// The newest slot of a third-generation flash save, section by section, as the service edits the saves it
// makes: where a signed section lies, its words, and its checksum sealed again after a change.
namespace fakeservice::savesections {

// Where the newest slot keeps its signed section `id`; none when the image holds no signed slot or that
// slot no such section.
std::optional<std::size_t> sectionBase(const QByteArray& image, std::uint16_t id);
// The little-endian word of `image` at `at`.
std::uint32_t word(const QByteArray& image, std::size_t at);
// Writes the `bytes` lowest bytes of `value` little-endian at `at`.
void putWord(QByteArray& image, std::size_t at, std::uint32_t value, std::size_t bytes = 4);
// Seals the checksum of the section at `base` again over its first `checksummed` bytes.
void seal(QByteArray& image, std::size_t base, std::size_t checksummed);

// The party the newest slot's section 1 holds with its count at `countOffset` and its six records of 100
// bytes 4 bytes on: its records end to end; none without a signed section 1.
std::optional<QByteArray> party(const QByteArray& image, std::size_t countOffset);
// `image` with `records` (at most six) as that party, the places past them empty and section 1 sealed again
// over its first `checksummed` bytes; none without a signed section 1.
std::optional<QByteArray> withParty(
    QByteArray image, std::size_t countOffset, const QByteArray& records, std::size_t checksummed);

// The PC storage of the newest slot: the payloads of sections 5 to 13, `lengths` giving each section's,
// end to end; none when a section is missing.
std::optional<QByteArray> storage(const QByteArray& image, const std::array<int, 14>& lengths);
// `image` with `bytes` as its PC storage, cut into sections of `lengths`, each sealed again; none when a
// section is missing or `bytes` is short.
std::optional<QByteArray> withStorage(
    QByteArray image, const QByteArray& bytes, const std::array<int, 14>& lengths);

} // namespace fakeservice::savesections
