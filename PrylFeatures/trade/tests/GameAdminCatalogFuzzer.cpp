#include "GameAdminCatalogImage.hpp"

#include "PrylFeatures/trade/GameAdminErrors.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>

namespace {

using prylfeatures::GameAdminError;
using prylfeatures::GameAdminPocket;
using prylfeatures::GameProfile;
using prylfeatures::tradetest::CatalogImage;

constexpr std::size_t itemRecordBytes = 44;

struct CatalogGame {
    const GameProfile& profile;
    int itemCount;
    // The bag pocket of ROM pockets 1 to 5.
    std::array<GameAdminPocket, 5> pockets;
};

const std::array<CatalogGame, 3>& catalogGames()
{
    static const std::array<CatalogGame, 3> games { {
        { GameProfile::fireRed(), 374,
            { GameAdminPocket::items, GameAdminPocket::keys, GameAdminPocket::balls,
                GameAdminPocket::machines, GameAdminPocket::berries } },
        { GameProfile::liquidCrystal(), 374,
            { GameAdminPocket::items, GameAdminPocket::keys, GameAdminPocket::balls,
                GameAdminPocket::machines, GameAdminPocket::berries } },
        { GameProfile::emerald(), 376,
            { GameAdminPocket::items, GameAdminPocket::balls, GameAdminPocket::machines,
                GameAdminPocket::berries, GameAdminPocket::keys } },
    } };
    return games;
}

// One image of each game, its item records overwritten for a run and restored after it: the species
// tables around them take megabytes, too many to copy for every input.
CatalogImage& catalogImage(std::size_t game)
{
    static std::array<std::unique_ptr<CatalogImage>, 3> images;
    if (!images[game])
        images[game] = std::make_unique<CatalogImage>(catalogGames()[game].profile);
    return *images[game];
}

std::uint32_t recordValue(std::span<const std::uint8_t> record, std::size_t at, int count)
{
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | record[at + static_cast<std::size_t>(i)];
    return value;
}

// The ROM pocket of item `id`'s record when it names its own id and a pocket of 1 to 5; none otherwise.
std::optional<std::uint32_t> candidatePocket(std::span<const std::uint8_t> records, int id)
{
    const auto record = records.subspan(itemRecordBytes * static_cast<std::size_t>(id), itemRecordBytes);
    const auto pocket = recordValue(record, 26, 1);
    if (recordValue(record, 14, 2) != static_cast<std::uint32_t>(id) || pocket < 1 || pocket > 5)
        return std::nullopt;
    return pocket;
}

// Puts bytes of the image back as they were when it goes.
class RestoredBytes {
public:
    explicit RestoredBytes(std::span<std::uint8_t> bytes)
        : m_bytes(bytes)
        , m_kept(bytes.begin(), bytes.end())
    {
    }
    ~RestoredBytes() { std::ranges::copy(m_kept, m_bytes.begin()); }
    RestoredBytes(const RestoredBytes&) = delete;
    RestoredBytes& operator=(const RestoredBytes&) = delete;

private:
    std::span<std::uint8_t> m_bytes;
    std::vector<std::uint8_t> m_kept;
};

} // namespace

// The first byte picks FireRed, Liquid Crystal or Emerald; the rest overwrites the cartridge's item records
// from item 1 on. A catalogue is read only with items whose record names its own id, a ROM pocket of 1 to 5
// and a name, each in the bag pocket its ROM pocket stands for; a cartridge with no such record is refused,
// and a refusal is always an invalid catalogue.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t game = data[0] % catalogGames().size();
    const CatalogGame& rules = catalogGames()[game];
    CatalogImage& image = catalogImage(game);
    const auto itemCount = static_cast<std::size_t>(rules.itemCount);
    const std::span<std::uint8_t> records(
        image.bytes.data() + image.tables.items, itemRecordBytes * (itemCount + 1));
    const auto written = records.subspan(itemRecordBytes, std::min(size - 1, itemRecordBytes * itemCount));
    const RestoredBytes restored(written);
    std::ranges::copy(std::span(data + 1, written.size()), written.begin());

    std::optional<prylfeatures::GameAdminSession> session;
    try {
        session.emplace(image.session());
    } catch (const GameAdminError& error) {
        if (error.errorCase() != GameAdminError::Case::invalidCatalog)
            std::abort();
    }
    if (!session)
        return 0;
    if (session->itemTable().empty())
        std::abort();
    for (const auto& [id, item] : session->itemTable()) {
        const auto pocket = id >= 1 && id <= rules.itemCount ? candidatePocket(records, id) : std::nullopt;
        if (!pocket || item.id != id || item.name.empty() || item.pocket != rules.pockets[*pocket - 1])
            std::abort();
    }
    return 0;
}
