#pragma once

#include "PrylCore/NuzlockeNativeRecords.hpp"
#include "PrylTrade/tests/RecordFixtures.hpp"
#include "tests/support/Gen3SaveImage.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Gen-3 flash saves of a nuzlocke cartridge for the tests: the save's contents are kept as the game sees
// them (section 0, the game data of sections 1 to 4, the PC storage of sections 5 to 13), all zero until a
// test sets them, and cut into sections only when the image is made.
namespace nuzlocketest {

// Where one cartridge family keeps what a run reads from its save.
struct SaveLayout {
    testsupport::Gen3SaveImage::SectionSizes sizes;
    std::size_t partyCount;
    std::size_t party;
    std::size_t seenFlags;
    std::size_t seenFlagsCopy;
};

inline const SaveLayout fireRedSave { { 3'876, 3'968, 3'968, 3'968, 3'816, 3'968, 3'968, 3'968, 3'968, 3'968,
                                          3'968, 3'968, 3'968, 2'000 },
    52, 56, 1'528, 14'872 };
inline const SaveLayout emeraldSave { { 3'884, 3'968, 3'968, 3'968, 3'848, 3'968, 3'968, 3'968, 3'968, 3'968,
                                          3'968, 3'968, 3'968, 2'000 },
    564, 568, 2'440, 15'140 };
inline const SaveLayout liquidCrystalSave { { 3'876, 4'080, 4'080, 4'080, 3'480, 4'080, 4'080, 4'080, 4'080,
                                                4'080, 4'080, 4'080, 4'080, 1'104 },
    52, 56, 1'528, 14'872 };

// The four Pokédex flag arrays that must all mark a species for it to count as caught.
enum class DexFlags { owned, seen, gameSeen, gameSeenCopy };
inline constexpr DexFlags allDexFlags[] { DexFlags::owned, DexFlags::seen, DexFlags::gameSeen,
    DexFlags::gameSeenCopy };

inline constexpr std::uint32_t saveCounter = 913;

// A record of `species` in the encrypted form, its personality telling it apart from the others.
inline pryltrade::PartyMon::Bytes monRecord(std::uint16_t species, std::uint32_t personality = 0x1234ABCD)
{
    pryltrade::fixtures::MonFields fields;
    fields.species = species;
    fields.personality = personality;
    return pryltrade::fixtures::encryptedBytes(fields);
}

class TestSave {
public:
    explicit TestSave(const SaveLayout& layout)
        : m_layout(layout)
        , m_section0(layout.sizes[0])
        , m_game(total(1, 4))
        , m_storage(total(5, 13))
    {
    }

    TestSave& setPartyCount(std::uint8_t count)
    {
        m_game[m_layout.partyCount] = count;
        return *this;
    }

    TestSave& setPartyRecord(std::size_t slot, std::span<const std::uint8_t> record)
    {
        std::ranges::copy(record, m_game.begin() + m_layout.party + 100 * slot);
        return *this;
    }

    // A party of these records, in order.
    TestSave& setParty(const std::vector<pryltrade::PartyMon::Bytes>& records)
    {
        setPartyCount(static_cast<std::uint8_t>(records.size()));
        for (std::size_t slot = 0; slot < records.size(); ++slot)
            setPartyRecord(slot, records[slot]);
        return *this;
    }

    // The first 80 bytes of `record` in box slot `slot` (0 to 419).
    TestSave& setBoxRecord(std::size_t slot, std::span<const std::uint8_t> record)
    {
        std::copy_n(record.begin(), 80, m_storage.begin() + 4 + 80 * slot);
        return *this;
    }

    TestSave& setDexFlag(int index, std::span<const DexFlags> flags = allDexFlags)
    {
        for (const auto which : flags) {
            auto& byte = flagByte(which, static_cast<std::size_t>(index) / 8);
            byte = static_cast<std::uint8_t>(byte | 1 << (index % 8));
        }
        return *this;
    }

    // The save with its contents in `slot` only.
    testsupport::Gen3SaveImage image(int slot = 0) const
    {
        testsupport::Gen3SaveImage image(m_layout.sizes);
        write(image, slot);
        return image;
    }

    // The contents written into `slot` of `image`, with the save's counter.
    void write(testsupport::Gen3SaveImage& image, int slot, int rotation = 0) const
    {
        image.writeSlot(slot, saveCounter, rotation);
        image.setPayload(slot, 0, 0, m_section0);
        writeSections(image, slot, 1, m_game);
        writeSections(image, slot, 5, m_storage);
    }

private:
    std::size_t total(std::size_t first, std::size_t last) const
    {
        std::size_t bytes = 0;
        for (std::size_t section = first; section <= last; ++section)
            bytes += m_layout.sizes[section];
        return bytes;
    }

    std::uint8_t& flagByte(DexFlags which, std::size_t byte)
    {
        switch (which) {
        case DexFlags::owned:
            return m_section0[40 + byte];
        case DexFlags::seen:
            return m_section0[92 + byte];
        case DexFlags::gameSeen:
            return m_game[m_layout.seenFlags + byte];
        case DexFlags::gameSeenCopy:
            break;
        }
        return m_game[m_layout.seenFlagsCopy + byte];
    }

    void writeSections(testsupport::Gen3SaveImage& image, int slot, std::uint16_t firstSection,
        const std::vector<std::uint8_t>& joined) const
    {
        std::span<const std::uint8_t> rest(joined);
        for (auto section = firstSection; !rest.empty(); ++section) {
            const auto length = m_layout.sizes[section];
            image.setPayload(slot, section, 0, rest.first(length));
            rest = rest.subspan(length);
        }
    }

    SaveLayout m_layout;
    std::vector<std::uint8_t> m_section0;
    std::vector<std::uint8_t> m_game;
    std::vector<std::uint8_t> m_storage;
};

// The recovered save that carries `image`.
inline prylcore::NuzlockeNativeRecoveredSave recoveredSave(const testsupport::Gen3SaveImage& image)
{
    return {
        .image = image.bytes(),
        .nativeGeneration = 2,
        .eventSequence = 17,
        .saveCounter = saveCounter,
        .originalPokemon = std::vector<std::uint8_t>(100),
        .deliveredPokemon = std::vector<std::uint8_t>(100),
    };
}

} // namespace nuzlocketest
