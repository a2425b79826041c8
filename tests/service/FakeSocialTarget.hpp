#pragma once

#include <QByteArray>

#include <cstddef>
#include <optional>

// The save a social exchange hands a participant: its current image with the exchange applied to the party.
namespace fakeservice {

// `image` with the party record in `slot` replaced by `record` (100 bytes, or empty to leave the slot
// empty), written into the newest slot's party section, whose checksum is sealed again. Party records sit
// where FireRed keeps them; every section is checksummed over its first 3,968 bytes. None when the image
// holds no signed party section.
std::optional<QByteArray> socialTarget(QByteArray image, std::size_t slot, const QByteArray& record);

} // namespace fakeservice
