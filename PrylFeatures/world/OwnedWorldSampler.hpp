#pragma once

#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/world/WorldRAMReader.hpp"
#include "PrylWorld/world/WorldFrameSnapshot.hpp"

#include <optional>
#include <string>
#include <vector>

namespace prylfeatures {

// Turns one frame's memory into the player's overworld snapshot. The profile's read windows are copied
// into buffers kept between frames and the hot fields decoded at offsets planned once, so a frame costs a
// few copies and a handful of small reads. One owner, one thread at a time.
class OwnedWorldSampler {
public:
    struct ReadPlan {
        // Where one field lies: a window and a byte offset inside it.
        struct Field {
            int window = 0;
            std::int64_t offset = 0;
            bool operator==(const Field&) const = default;
        };

        std::vector<GameProfile::ReadWindow> windows;
        // The window that holds gMain.intrCheck.
        int first = 0;
        Field intrCheck;
        Field frameCounter;
        Field callback2;
        Field newKeys;
        Field inBattle;
        Field panH;
        Field panV;
        Field lockFieldControls;
        std::optional<Field> dispcnt;
        Field cameraScrollX;
        Field cameraScrollY;
        std::optional<Field> saveBlock1Pointer;
        Field fieldMessageBox;
        Field playerSpriteId;
        Field playerObjectEventId;
        Field objectEvents;

        // The plan, or nothing; then `uncovered` names the fields no readable window holds and
        // `unreadable` the windows outside work and internal RAM.
        static std::optional<ReadPlan> make(const GameProfile& profile, std::vector<std::string>& uncovered,
            std::vector<std::string>& unreadable);

        bool operator==(const ReadPlan&) const = default;
    };

    // Nothing when the profile's read windows cannot be planned.
    static std::optional<OwnedWorldSampler> make(const GameProfile& profile);

    // Nothing when a window, the fade byte, the task array or a FireRed-family screen cannot be read, or
    // when the frame is incomplete and incomplete frames were not asked for.
    std::optional<prylworld::WorldFrameSnapshot> sample(
        WorldRAMReader::Read read, bool readIncompleteForPresentationProof);
    // Forgets the map on which a field-covering task was last seen.
    void reset() { m_fieldCoveredOnMap.reset(); }

    const ReadPlan& plan() const { return m_plan; }

private:
    OwnedWorldSampler(GameProfile profile, ReadPlan plan);

    const WorldBytes& bytes(const ReadPlan::Field& field) const { return m_windows[field.window]; }
    void readTasks(prylworld::WorldFrameSnapshot& snapshot, const WorldBytes& tasks);
    void readPalette(prylworld::WorldFrameSnapshot& snapshot, std::uint32_t slotOffset) const;

    GameProfile m_profile;
    ReadPlan m_plan;
    WorldRAMReader m_memory;
    std::vector<WorldBytes> m_windows;
    WorldBytes m_saveBlock;
    WorldBytes m_fadeByte;
    WorldBytes m_menuByte;
    WorldBytes m_spriteBuf;
    std::optional<GameProfile::MapKey> m_fieldCoveredOnMap;
};

} // namespace prylfeatures
