#pragma once

#include <QByteArray>

#include <cstddef>
#include <optional>

// The saves the service makes for a character from its own: the one a social exchange hands a participant,
// its current image with the exchange applied to the party, and a ferry's return candidate.
namespace fakeservice {

// `image` with a participant's share of an exchange applied to the party in the newest slot's party
// section, whose checksum is sealed again: the record `received` (100 bytes) takes the place of the one in
// slot `given`; with nothing received the given record leaves and those behind it move up; with nothing
// given the received record joins at the end. Party count and records sit where FireRed keeps them; every
// section is checksummed over its first 3,968 bytes. None when the image holds no signed party section, the
// given slot holds no Pokémon, or the party has no room.
std::optional<QByteArray> socialTarget(
    QByteArray image, std::optional<std::size_t> given, const QByteArray& received);

// The save a ferry's traveller returns to: `target`, its save of the destination's cartridge, with the party
// of `source`, the save it departs from, in place of its own. The party section is sealed again over
// `partyLength` bytes, its payload's length in the destination's save layout. None when either image holds
// no signed party section or the length is no section's.
std::optional<QByteArray> ferryCandidate(
    QByteArray target, const QByteArray& source, std::size_t partyLength);

} // namespace fakeservice
