// Overwrites bytes of the synthetic overworld (game memory, ROM tables, video registers, tile memory,
// OAM) with fuzz input and runs frames of the extended view over it: whatever the game's records hold,
// every read stays in bounds and nothing is drawn outside the canvas.
#include "VeskCore/ExtendedViewState.hpp"
#include "VeskCore/tests/ExtendedViewWorld.hpp"

#include <cstddef>
#include <cstdint>

namespace {

using namespace veskcore;
using namespace veskcore::testworld;

uint32_t word(const uint8_t* bytes)
{
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// One patch: an area (1 byte), an offset into it (4 bytes) and the byte to write.
void applyPatch(SyntheticOverworld& world, const uint8_t* patch)
{
    const uint32_t offset = word(patch + 1);
    const uint8_t value = patch[5];
    switch (patch[0] % 6) {
    case 0:
        world.put8(GameMemory::ewramBase + offset % GameMemory::ewramSize, value);
        break;
    case 1:
        world.put8(GameMemory::iwramBase + offset % GameMemory::iwramSize, value);
        break;
    case 2:
        world.put8(GameMemory::romBase + offset % 0x400000, value);
        break;
    case 3:
        world.vram()[offset % 0x18000] = value;
        break;
    case 4:
        world.io(2 * (offset % 0x110)) = static_cast<uint16_t>(value | value << 8);
        break;
    default:
        world.oam(offset % 512) = static_cast<uint16_t>(value | value << 8);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t marginBytes = 4;
    constexpr size_t patchBytes = 6;
    if (size < marginBytes) {
        return 0;
    }
    SyntheticOverworld world;
    world.prepareSprites();
    world.placeSprite(3, -24, 50, 1, true);
    world.ownByOffScreenObjectEvent(3);
    world.addUnspawnedTrainer();
    world.addWestNeighbour(data[0] & 1);
    for (size_t at = marginBytes; at + patchBytes <= size; at += patchBytes) {
        applyPatch(world, data + at);
    }
    ExtendedViewState view;
    allocateView(view, data[0] % 193, data[1] % 193, data[2] % 129, data[3] % 129);
    view.gameWaiting = true;
    for (int frame = 0; frame < 2; ++frame) {
        extendedViewBeforeCapture(view, world.memory(), 1, world.video());
    }
    return 0;
}
