#pragma once

#include <QByteArray>

#include <cstddef>
#include <optional>

// The save the service makes for a participant of a social exchange from its own.
namespace fakeservice {

// `image` with a participant's share of an exchange applied to the party in the newest slot's party
// section, whose checksum is sealed again: the record `received` (100 bytes) takes the place of the one in
// slot `given`; with nothing received the given record leaves and those behind it move up; with nothing
// given the received record joins at the end. Party count and records sit where FireRed keeps them; every
// section is checksummed over its first 3,968 bytes. None when the image holds no signed party section, the
// given slot holds no Pokémon, or the party has no room.
std::optional<QByteArray> socialTarget(
    QByteArray image, std::optional<std::size_t> given, const QByteArray& received);

} // namespace fakeservice
