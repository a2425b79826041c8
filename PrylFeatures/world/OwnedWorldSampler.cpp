/*
 * Copies the game memory that describes one frame and decodes it into a WorldFrameSnapshot.
 * ReadPlan::make works out once which read window holds each field and at what offset; sample()
 * then copies whole windows into reused buffers and picks the fields out of them. The window with
 * the interrupt flags comes first, so an unfinished frame can be turned away before the rest is
 * copied. Save block, tasks, sprite and palette are read separately, and readTasks and readPalette
 * rely on values sample() has already set. m_fieldCoveredOnMap carries over between calls, so
 * frames must be sampled in order.
 */
#include "PrylFeatures/world/OwnedWorldSampler.hpp"

#include "PrylWorld/colour/PrylLighting.hpp"

#include <cstdio>
#include <variant>

namespace prylfeatures {

namespace {

using prylworld::WorldFrameSnapshot;
using Field = OwnedWorldSampler::ReadPlan::Field;

// Has to reach past the last save block field that sample() decodes: position, location and flash
// level.
constexpr std::int64_t saveBlockBytes = 52;
constexpr std::int64_t objectEventBytes
    = GameProfile::ObjectEventLayout::count * GameProfile::ObjectEventLayout::stride;
constexpr std::int64_t taskBytes = GameProfile::WorldLayout::taskCount * GameProfile::WorldLayout::taskStride;
// Background palettes fill the first 16 * 32 = 512 bytes of palette memory, and the sprite
// palettes follow.
constexpr std::uint32_t spritePaletteOffset = 0x200;

std::string windowDescription(const GameProfile::ReadWindow& window)
{
    char start[16];
    std::snprintf(start, sizeof start, "0x%08X", window.start);
    return std::string(start) + " for " + std::to_string(window.size) + " bytes";
}

// The first readable window holding `width` bytes at `address`, or nothing.
std::optional<Field> covering(const std::vector<GameProfile::ReadWindow>& windows,
    const std::vector<bool>& readable, std::uint32_t address, std::int64_t width)
{
    for (std::size_t index = 0; index < windows.size(); ++index) {
        const auto& window = windows[index];
        // The sums are 64-bit so that a window or field near the top of the address space cannot
        // wrap round and seem to fit. In a window of 0x100 bytes, a 2-byte field at offset 0xFE
        // fits and a 4-byte one does not. A field split across two adjoining windows is not
        // covered.
        const std::uint64_t end = std::uint64_t { window.start }
            + static_cast<std::uint64_t>(std::max<std::int64_t>(window.size, 0));
        if (readable[index] && window.start <= address
            && end >= std::uint64_t { address } + static_cast<std::uint64_t>(width))
            return Field { static_cast<int>(index), std::int64_t { address - window.start } };
    }
    return std::nullopt;
}

// A BGR555 colour as 0xAARRGGBB, each 5-bit channel widened by repeating its top bits.
std::uint32_t spriteColour(std::uint16_t bgr555, bool transparent)
{
    // 31 becomes 248 | 7 = 255 and 16 becomes 128 | 4 = 132, so full intensity stays full and 0
    // stays 0.
    const auto widen = [](std::uint32_t channel) { return (channel << 3) | (channel >> 2); };
    const std::uint32_t red = widen(bgr555 & 0x1F);
    const std::uint32_t green = widen((bgr555 >> 5) & 0x1F);
    const std::uint32_t blue = widen((bgr555 >> 10) & 0x1F);
    const std::uint32_t alpha = transparent ? 0 : 0xFF;
    return (alpha << 24) | (red << 16) | (green << 8) | blue;
}

std::vector<std::uint16_t> colours(const WorldBytes& bytes)
{
    std::vector<std::uint16_t> result;
    // A single byte left over at the end is ignored.
    for (std::int64_t offset = 0; offset + 1 < static_cast<std::int64_t>(bytes.size()); offset += 2)
        result.push_back(u16(bytes, offset));
    return result;
}

} // namespace

// Collects every problem before giving up, so that one call reports all uncovered fields and all
// unreadable windows. The two lists are written only on failure.
std::optional<OwnedWorldSampler::ReadPlan> OwnedWorldSampler::ReadPlan::make(
    const GameProfile& profile, std::vector<std::string>& uncovered, std::vector<std::string>& unreadable)
{
    ReadPlan plan;
    plan.windows = profile.world.readWindows;
    std::vector<std::string> missing;
    std::vector<std::string> refused;
    std::vector<bool> readable;
    // `readable` runs parallel to plan.windows, because covering() uses one index for both.
    for (const auto& window : plan.windows) {
        readable.push_back(WorldRAMReader::canRead(window.start, window.size));
        if (!readable.back())
            refused.push_back(windowDescription(window));
    }
    // A field that fits nowhere gets an empty placeholder, so the remaining fields are still
    // checked. The placeholder never leaves this function, since any entry in `missing` makes the
    // plan fail.
    const auto place = [&](std::uint32_t address, std::int64_t width, const char* label) {
        if (auto field = covering(plan.windows, readable, address, width))
            return *field;
        missing.emplace_back(label);
        return Field {};
    };
    const auto& main = profile.main;
    const auto& world = profile.world;
    plan.intrCheck = place(main.intrCheck(), 2, "gMain.intrCheck");
    plan.frameCounter = place(main.vblankCounter2(), 4, "gMain.vblankCounter2");
    plan.callback2 = place(main.callback2(), 4, "gMain.callback2");
    plan.newKeys = place(main.newKeys(), 2, "gMain.newKeys");
    plan.inBattle = place(main.inBattleByte, 1, "gMain.inBattle");
    plan.panH = place(world.panH, 2, "sHorizontalCameraPan");
    plan.panV = place(world.panV, 2, "sVerticalCameraPan");
    plan.lockFieldControls = place(profile.idle.lockFieldControls, 1, "sLockFieldControls");
    // Profiles without this shadow leave the field unset, and sample() then does not touch
    // spritesDisabled.
    if (world.dispcntShadow)
        plan.dispcnt = place(*world.dispcntShadow, 2, "the DISPCNT shadow");
    plan.cameraScrollX = place(world.cameraScrollX(), 4, "gFieldCamera.x");
    plan.cameraScrollY = place(world.cameraScrollY(), 4, "gFieldCamera.y");
    // Only a save block reached through a pointer needs a field here; otherwise sample() takes the
    // block's address from the profile.
    if (const auto pointer = profile.saveBlocks.block1.pointer())
        plan.saveBlock1Pointer = place(*pointer, 4, "gSaveBlock1Ptr");
    plan.fieldMessageBox = place(world.fieldMessageBox, 1, "the field message box");
    plan.playerSpriteId = place(world.playerSpriteId(), 1, "gPlayerAvatar.spriteId");
    plan.playerObjectEventId = place(world.playerObjectEventId(), 1, "gPlayerAvatar.objectEventId");
    // The whole array must lie in one window, because sample() indexes any player object inside
    // that single buffer.
    plan.objectEvents = place(world.objectEvents, objectEventBytes, "gObjectEvents");
    plan.first = plan.intrCheck.window;
    if (!missing.empty() || !refused.empty()) {
        uncovered = std::move(missing);
        unreadable = std::move(refused);
        return std::nullopt;
    }
    return plan;
}

// Drops the lists of reasons; ReadPlan::make hands them to callers that want to report them.
std::optional<OwnedWorldSampler> OwnedWorldSampler::make(const GameProfile& profile)
{
    std::vector<std::string> uncovered;
    std::vector<std::string> unreadable;
    auto plan = ReadPlan::make(profile, uncovered, unreadable);
    if (!plan)
        return std::nullopt;
    return OwnedWorldSampler(profile, std::move(*plan));
}

OwnedWorldSampler::OwnedWorldSampler(GameProfile profile, ReadPlan plan)
    : m_profile(std::move(profile))
    , m_plan(std::move(plan))
    , m_saveBlock(saveBlockBytes)
    , m_fadeByte(1)
    , m_menuByte(1)
    , m_spriteBuf(GameProfile::WorldLayout::spriteStride)
{
    // One buffer for each window, in plan order, so that a field's window index also finds its
    // buffer. They are allocated once and overwritten by each sample.
    for (const auto& window : m_plan.windows)
        m_windows.emplace_back(static_cast<std::size_t>(window.size));
}

std::optional<WorldFrameSnapshot> OwnedWorldSampler::sample(
    WorldRAMReader::Read read, bool readIncompleteForPresentationProof)
{
    m_memory = WorldRAMReader(std::move(read));
    WorldFrameSnapshot snapshot;
    const auto copyWindow = [&](std::size_t index) {
        const auto& window = m_plan.windows[index];
        return m_memory.copy(window.start, window.size, m_windows[index]);
    };
    if (!copyWindow(static_cast<std::size_t>(m_plan.first)))
        return std::nullopt;
    // Bit 0 set marks a frame that is not complete. Such a frame is rejected unless the caller
    // asks for it, and then the snapshot carries complete = false.
    snapshot.complete = (u16(bytes(m_plan.intrCheck), m_plan.intrCheck.offset) & 1) == 0;
    if (!snapshot.complete && !readIncompleteForPresentationProof)
        return std::nullopt;
    // The first window is not copied again, so its fields come from the same copy whose flag was
    // tested. Any window that fails drops the whole sample.
    for (std::size_t index = 0; index < m_windows.size(); ++index) {
        if (static_cast<int>(index) != m_plan.first && !copyWindow(index))
            return std::nullopt;
    }

    const auto byteOf = [&](const Field& field) { return u8(bytes(field), field.offset); };
    snapshot.frameCounter = u32(bytes(m_plan.frameCounter), m_plan.frameCounter.offset);
    snapshot.callback2 = u32(bytes(m_plan.callback2), m_plan.callback2.offset);
    snapshot.isOverworld = snapshot.callback2 == m_profile.main.overworldCB2;
    snapshot.newKeys = u16(bytes(m_plan.newKeys), m_plan.newKeys.offset);
    snapshot.inBattle = (byteOf(m_plan.inBattle) & 0x02) != 0;
    snapshot.panH = s16(bytes(m_plan.panH), m_plan.panH.offset);
    snapshot.panV = s16(bytes(m_plan.panV), m_plan.panV.offset);
    snapshot.fieldControlsLocked = byteOf(m_plan.lockFieldControls) != 0;
    snapshot.cameraX = s32(bytes(m_plan.cameraScrollX), m_plan.cameraScrollX.offset);
    snapshot.cameraY = s32(bytes(m_plan.cameraScrollY), m_plan.cameraScrollY.offset);
    snapshot.messageBoxType = byteOf(m_plan.fieldMessageBox);

    const auto& block1 = m_profile.saveBlocks.block1;
    // A pointer is followed anew in each sample, because the address it holds can change.
    const std::uint32_t saveBlock = m_plan.saveBlock1Pointer
        ? u32(bytes(*m_plan.saveBlock1Pointer), m_plan.saveBlock1Pointer->offset)
        : block1.block();
    // canBe() is asked first, so a value that cannot be a save block address is never read from.
    // Failure here does not drop the sample; it leaves the position and map fields at their
    // defaults.
    snapshot.saveBlockValid
        = block1.canBe(saveBlock) && m_memory.copy(saveBlock, saveBlockBytes, m_saveBlock);
    if (snapshot.saveBlockValid) {
        snapshot.playerX = s16(m_saveBlock, GameProfile::SaveBlocks::position);
        snapshot.playerY = s16(m_saveBlock, GameProfile::SaveBlocks::position + 2);
        snapshot.mapGroup = s8(m_saveBlock, GameProfile::SaveBlocks::location);
        snapshot.mapNum = s8(m_saveBlock, GameProfile::SaveBlocks::location + 1);
        snapshot.flashLevel = u8(m_saveBlock, GameProfile::SaveBlocks::flashLevel);
        snapshot.onIsolatedMap
            = m_profile.visibility.isolatedMaps.contains({ snapshot.mapGroup, snapshot.mapNum });
    }

    const auto objectEventId = byteOf(m_plan.playerObjectEventId);
    // With an id outside the array, facing and graphics id keep their defaults.
    if (objectEventId < GameProfile::ObjectEventLayout::count) {
        const auto record
            = m_plan.objectEvents.offset + objectEventId * GameProfile::ObjectEventLayout::stride;
        const auto& events = bytes(m_plan.objectEvents);
        snapshot.playerFacing = u8(events, record + GameProfile::ObjectEventLayout::facingDirection) & 0x0F;
        const auto& graphics = m_profile.world.objectEvent.graphicsId;
        snapshot.playerGraphicsId = graphics.bytes == 2 ? u16(events, record + graphics.offset)
                                                        : u8(events, record + graphics.offset);
    }

    // Unlike the save block, the fade state is required: without it there is no snapshot.
    if (!m_memory.copy(m_profile.world.paletteFadeActive, 1, m_fadeByte))
        return std::nullopt;
    snapshot.paletteFadeActive = (m_fadeByte[0] & 0x80) != 0;

    if (const auto* windowId
        = std::get_if<GameProfile::AutoSaveLayout::MenuOpen::WindowId>(&m_profile.autoSave.menuOpen.value)) {
        // A failed read only leaves the window id unset.
        if (m_memory.copy(windowId->address, 1, m_menuByte))
            snapshot.startMenuWindowId = m_menuByte[0];
    }

    if (const auto& screens = m_profile.visibility.frlg) {
        const auto help = m_memory.byte(screens->helpVideoState);
        const auto saveFailed = m_memory.word(screens->saveFailedFlag);
        const auto questLog = m_memory.byte(screens->questLogState);
        // All three states are needed, so one failed read drops the sample rather than passing for
        // a closed screen.
        if (!help || !saveFailed || !questLog)
            return std::nullopt;
        snapshot.helpScreenOpen = *help != 0;
        snapshot.saveFailedScreen = *saveFailed != 0;
        snapshot.questLogPlaying = (*questLog & 0xFE) == 2;
    }

    // In DISPCNT, bit 12 turns sprites on and bit 7 blanks the screen. Sprites show only with the
    // first set and the second clear: 0x1040 masks to 0x1000 and counts as enabled, while 0x1080
    // and 0 count as disabled.
    if (m_plan.dispcnt)
        snapshot.spritesDisabled = (u16(bytes(*m_plan.dispcnt), m_plan.dispcnt->offset) & 0x1080) != 0x1000;

    const auto tasks = m_memory.read(m_profile.world.tasks, taskBytes);
    if (!tasks)
        return std::nullopt;
    readTasks(snapshot, *tasks);

    // The high four bits of sprite byte 5 are the palette number, and a palette takes 32 bytes.
    // 0x30 is palette 3, and 0x30 * 2 = 96 = 3 * 32. If the sprite cannot be read, palette 0 is
    // used.
    std::uint32_t slotOffset = 0;
    const auto spriteId = byteOf(m_plan.playerSpriteId);
    if (spriteId < GameProfile::WorldLayout::spriteCount
        && m_memory.copy(m_profile.world.sprites + spriteId * GameProfile::WorldLayout::spriteStride,
            GameProfile::WorldLayout::spriteStride, m_spriteBuf))
        slotOffset = static_cast<std::uint32_t>(m_spriteBuf[5] & 0xF0) * 2;
    readPalette(snapshot, slotOffset);
    return snapshot;
}

// Needs isOverworld, saveBlockValid and the map fields of the snapshot to be set already. In a
// task record the function address is at byte 0 and the active flag at byte 4; inactive records
// are skipped because their function may be left over.
void OwnedWorldSampler::readTasks(WorldFrameSnapshot& snapshot, const WorldBytes& tasks)
{
    bool covered = false;
    for (std::int64_t task = 0; task < GameProfile::WorldLayout::taskCount; ++task) {
        const auto record = task * GameProfile::WorldLayout::taskStride;
        if (u8(tasks, record + 4) == 0)
            continue;
        const auto function = u32(tasks, record);
        if (m_profile.visibility.battleStartTasks.contains(function))
            snapshot.battleStarting = true;
        if (m_profile.visibility.hideWhileTaskActive.contains(function)) {
            snapshot.hideTaskActive = true;
            covered = true;
        }
    }
    const GameProfile::MapKey map = snapshot.saveBlockValid
        ? GameProfile::MapKey { snapshot.mapGroup, snapshot.mapNum }
        : GameProfile::MapKey {};
    // While a covering task runs, the current map is noted anew. Once it ends on map 3:1, frames
    // there stay hidden, and the first frame on 3:2 clears the note, so coming back to 3:1 does
    // not hide again.
    if (covered) {
        m_fieldCoveredOnMap = map;
    } else if (m_fieldCoveredOnMap) {
        // The field stays covered after the task ends until the player leaves the map or the overworld.
        if (snapshot.saveBlockValid && snapshot.isOverworld && *m_fieldCoveredOnMap == map)
            snapshot.hideTaskActive = true;
        else
            m_fieldCoveredOnMap.reset();
    }
}

// Picks the palette by the profile's source and adds what is known of its tint. A failed read
// leaves playerPalette empty and does not drop the sample.
void OwnedWorldSampler::readPalette(WorldFrameSnapshot& snapshot, std::uint32_t slotOffset) const
{
    using Source = GameProfile::PaletteSource;
    const auto at = [&](std::uint32_t buffer) {
        return m_memory.read(buffer + spritePaletteOffset + slotOffset, WorldRAMReader::paletteBytes);
    };
    const auto palette = std::visit(
        [&](const auto& source) -> std::optional<WorldBytes> {
            using Kind = std::decay_t<decltype(source)>;
            if constexpr (std::is_same_v<Kind, Source::Faded>) {
                return at(source.buffer);
            } else if constexpr (std::is_same_v<Kind, Source::LiquidCrystalTint>) {
                const auto faded = at(source.faded);
                snapshot.playerPaletteBeforeTint = faded ? colours(*faded) : std::vector<std::uint16_t>();
                const auto mode = m_memory.byte(source.mode);
                // An unreadable mode or one above 4 counts as no tint, and the faded palette is
                // then used.
                snapshot.tintMode = mode && *mode <= 4 ? *mode : 0;
                return snapshot.tintMode != 0 ? at(source.tinted) : faded;
            } else {
                const auto faded = at(source.faded);
                // The OR equals an addition here, since slotOffset is at most 0xF0 * 2 = 0x1E0 and
                // stays below 0x200.
                const auto shown
                    = m_memory.readPalette(WorldRAMReader::paletteStart + (spritePaletteOffset | slotOffset),
                        WorldRAMReader::paletteBytes);
                // The tint is derived by comparing both palettes, so without either one there is
                // none. The faded palette is the fallback, and if that is the one that failed, the
                // result is empty even though the other was read.
                if (!faded || !shown)
                    return faded;
                snapshot.playerPaletteBeforeTint = colours(*faded);
                snapshot.hardwareTint = prylworld::PrylLighting::blendTint(colours(*faded), colours(*shown));
                return shown;
            }
        },
        m_profile.palette.value);
    if (!palette)
        return;
    const auto shown = colours(*palette);
    // Colour 0 of a sprite palette is transparent on the hardware, so it gets alpha 0 whatever its
    // value.
    for (std::size_t index = 0; index < shown.size(); ++index)
        snapshot.playerPalette.push_back(spriteColour(shown[index], index == 0));
}

} // namespace prylfeatures
