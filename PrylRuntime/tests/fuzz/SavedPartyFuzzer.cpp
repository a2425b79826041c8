#include "PrylRuntime/saves/FireRedSavedParty.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylRuntime/saves/SaveError.hpp"

#include "tests/support/Gen3SaveImage.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace {

using prylruntime::GameSaveProfile;
using prylruntime::SaveError;
using testsupport::Gen3SaveImage;
using Bytes = std::vector<std::uint8_t>;

struct Game {
    const GameSaveProfile* profile;
    std::size_t countOffset;
};

const std::array<Game, 6>& games()
{
    static const std::array<Game, 6> all { { { &GameSaveProfile::fireRed10(), 52 },
        { &GameSaveProfile::liquidCrystal(), 52 }, { &GameSaveProfile::radicalRed(), 52 },
        { &GameSaveProfile::redux(), 52 }, { &GameSaveProfile::emerald(), 564 },
        { &GameSaveProfile::inclementEmerald(), 564 } } };
    return all;
}

Bytes littleEndian(std::uint32_t value)
{
    return { static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24) };
}

// The input, as the fields of a save the tests' writer builds: the game (a seventh is no game with a party),
// flags, the save counter, a counter for the other slot, the trainer ID, the party's count byte, its 600
// bytes. The flags: bit 0 writes the other slot whole with its own counter; bit 1 writes a lone copy of the
// party's section into the other slot with the save's counter, bit 2 with the save's party; bit 3 expects
// another lineage.
struct Fields {
    std::size_t game = 0;
    std::uint8_t flags = 0;
    std::uint16_t counter = 0;
    std::uint16_t otherCounter = 0;
    std::uint32_t trainerID = 0;
    std::uint8_t count = 0;
    Bytes party = Bytes(600);

    Fields(const std::uint8_t* data, std::size_t size)
    {
        Bytes input(data, data + size);
        input.resize(std::max<std::size_t>(input.size(), 11));
        game = input[0] % 7;
        flags = input[1];
        counter = static_cast<std::uint16_t>(input[2] | input[3] << 8);
        otherCounter = static_cast<std::uint16_t>(input[4] | input[5] << 8);
        trainerID = static_cast<std::uint32_t>(input[6] | input[7] << 8 | input[8] << 16 | input[9] << 24);
        count = input[10];
        std::copy_n(
            input.begin() + 11, std::min<std::size_t>(input.size() - 11, party.size()), party.begin());
    }
    bool otherSlot() const { return flags & 1; }
    bool loneCopy() const { return flags & 2; }
    bool loneCopyAgrees() const { return flags & 4; }
    bool otherLineage() const { return flags & 8; }
};

Bytes flash(const Fields& fields, const Game& game)
{
    Gen3SaveImage::SectionSizes sizes {};
    for (std::size_t i = 0; i < sizes.size(); ++i)
        sizes[i] = static_cast<std::uint64_t>(game.profile->payloadLengths()[i]);
    Gen3SaveImage image(sizes);
    const auto writeParty = [&](int slot) {
        image.setPayload(slot, 1, game.countOffset, Bytes { fields.count });
        image.setPayload(slot, 1, game.countOffset + 4, fields.party);
    };
    image.writeSlot(0, fields.counter);
    image.setPayload(
        0, 0, static_cast<std::size_t>(game.profile->trainerIDOffset()), littleEndian(fields.trainerID));
    writeParty(0);
    if (fields.otherSlot())
        image.writeSlot(1, fields.otherCounter);
    if (fields.loneCopy()) {
        image.writeSector(1, 5, 1, fields.counter);
        if (fields.loneCopyAgrees())
            writeParty(1);
    }
    return image.bytes();
}

} // namespace

// A save built from the input's fields validates or not; a validated one gives its party only when it
// is of a game that has one, of the lineage expected, with a count of at most six, and every copy of the
// party's section with the save's counter agrees; otherwise SaveError refuses it. The party read is the
// save's own, of the save's counter and digest.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Fields fields(data, size);
    const Game& game = games()[fields.game % games().size()];
    const Bytes bytes = flash(fields, game);
    prylruntime::ValidatedSaveImage image;
    try {
        image = game.profile->validate(bytes);
    } catch (const SaveError&) {
        return 0;
    }
    if (fields.game == games().size())
        image.romSHA1 = std::string(40, 'e');
    const std::uint32_t expected = fields.otherLineage() ? image.lineage + 1 : image.lineage;
    // Only a save that is all slot 0's own has a party known here; a lone copy that disagrees with it,
    // in the other slot's sixth sector, refuses it.
    const bool plain = !fields.otherSlot() && (!fields.loneCopy() || fields.loneCopyAgrees());
    const auto loneCopy
        = bytes.begin() + static_cast<std::ptrdiff_t>(19 * Gen3SaveImage::sectorSize + game.countOffset);
    const bool disagrees = !fields.otherSlot() && fields.loneCopy() && !fields.loneCopyAgrees()
        && (*loneCopy != fields.count || !std::equal(fields.party.begin(), fields.party.end(), loneCopy + 4));
    try {
        const prylruntime::FireRedSavedParty party(image, expected);
        if (fields.game == games().size() || fields.otherLineage() || party.countByte() > 6
            || party.bytes().size() != 600 || party.lineage() != image.lineage
            || party.generation() != image.generation || party.imageDigest() != image.digest
            || party.romSHA1() != image.romSHA1)
            std::abort();
        if (disagrees || (plain && (party.countByte() != fields.count || party.bytes() != fields.party)))
            std::abort();
    } catch (const SaveError& error) {
        using Case = SaveError::Case;
        const Case refusal = error.errorCase();
        if (refusal != Case::wrongGame && refusal != Case::unexpectedLineage
            && refusal != Case::invalidLayout)
            std::abort();
        if (plain && fields.game < games().size() && !fields.otherLineage() && fields.count <= 6)
            std::abort();
    }
    return 0;
}
