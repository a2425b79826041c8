#pragma once

#include <QByteArray>

#include <array>
#include <cstddef>
#include <optional>

// The saves the service makes for a character from its own: the one a social exchange hands a participant,
// its current image with the exchange applied to the party, and the saves a ferry's traveller arrives in.
namespace fakeservice {

// `image` with a participant's share of an exchange applied to the party in the newest slot's party
// section, whose checksum is sealed again: the record `received` (100 bytes) takes the place of the one in
// slot `given`; with nothing received the given record leaves and those behind it move up; with nothing
// given the received record joins at the end. Party count and records sit where FireRed keeps them; every
// section is checksummed over its first 3,968 bytes. None when the image holds no signed party section, the
// given slot holds no Pokémon, or the party has no room.
std::optional<QByteArray> socialTarget(
    QByteArray image, std::optional<std::size_t> given, const QByteArray& received);

// The payload lengths of a save's 14 sections, as its game's save layout gives them.
using FerrySaveLayout = std::array<int, 14>;

// The save a ferry's traveller returns to: `target`, its save of the destination's cartridge, with the party
// of `source`, the save it departs from, in place of its own, and the PC storage of `source`, which follows
// the character between games that keep their storage alike. The sections are sealed again over their
// payloads' lengths in the destination's save layout `into`; `from` is the source's. None when either image
// lacks a signed party or storage section or the lengths are no save's.
std::optional<QByteArray> ferryCandidate(
    QByteArray target, const QByteArray& source, const FerrySaveLayout& into, const FerrySaveLayout& from);

// The save a ferry's traveller arrives in on a first visit: `fresh`, the destination's new game saved once,
// with its own party and the PC storage of `source`, into whose first free slots the party of `source`
// moves. Between games that keep their storage differently it is `fresh` as it is: the party stays in the
// save departed from. None as for ferryCandidate, and when the PC has no room for the party.
std::optional<QByteArray> ferryFirstCandidate(
    QByteArray fresh, const QByteArray& source, const FerrySaveLayout& into, const FerrySaveLayout& from);

} // namespace fakeservice
