#pragma once

#include "tests/service/FakeRegionCargo.hpp"

#include <QByteArray>

// Where the region ferry finds a character: the map its newest save left it on, among its game's harbours.
namespace fakeservice {

// Whether `image`, a save of `game`, leaves its character on the map of one of the game's harbours, as the
// app knows them. A game whose harbours the service does not know (a test cartridge standing in for a
// region's) is taken to stand its character there; a save without a readable location does not.
bool standsAtHarbour(const QByteArray& image, const RegionFerryGame& game);

} // namespace fakeservice
