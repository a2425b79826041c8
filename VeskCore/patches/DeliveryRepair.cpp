/*
 * Re-encodes a caught Pokémon in the game's memory under a personality and trainer id that differ
 * from those of the copy kept at the catch. In a Gen-3 record these two values set the order and
 * the encryption of the 48 secured bytes, so the block is rebuilt from the kept copy: decrypted
 * with the old key, reordered, given the player's gender bit, summed and encrypted with the new
 * key. The checks come first and the single write last, so a refused repair leaves memory as it
 * was.
 */
#include "VeskCore/patches/RunRuleHook.hpp"

#include <algorithm>

namespace veskcore {

namespace {

using runrules::inEwram;
using runrules::readGame;

constexpr std::uint32_t repairSaveBlock2Pointer = 0x0300500C;
constexpr std::uint32_t repairDeliveryWord = 0x02022000; // must be 0 when the game delivers
constexpr std::size_t repairSecuredOffset = 32;
constexpr std::size_t repairSecuredSize = 48;
constexpr std::size_t repairSubstructureSize = 12;
constexpr std::size_t repairChecksumOffset = 28;
constexpr std::size_t originalTrainerNameOffset = 20;

std::uint32_t repairWord(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8
        | static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// XOR undoes itself, so the same call decrypts and encrypts, one little-endian word at a time.
void repairCrypt(std::uint8_t* secured, std::uint32_t key)
{
    for (std::size_t i = 0; i < repairSecuredSize; i += 4) {
        const std::uint32_t word = repairWord(secured + i) ^ key;
        for (std::size_t b = 0; b < 4; ++b) {
            secured[i + b] = static_cast<std::uint8_t>(word >> (8 * b));
        }
    }
}

bool repairSameBytes(const PokemonRecord& record, const PokemonRecord& kept, std::size_t from, std::size_t to)
{
    return std::equal(record.begin() + static_cast<std::ptrdiff_t>(from),
        record.begin() + static_cast<std::ptrdiff_t>(to), kept.begin() + static_cast<std::ptrdiff_t>(from));
}

} // namespace

bool nuz_lc_repair_delivery(VeskCore& handle)
{
    // The Gen-3 substructure orders by personality mod 24: growth, attacks, condition, miscellaneous.
    static constexpr std::array<std::array<char, 4>, 24> orders { { { 'G', 'A', 'E', 'M' },
        { 'G', 'A', 'M', 'E' }, { 'G', 'E', 'A', 'M' }, { 'G', 'E', 'M', 'A' }, { 'G', 'M', 'A', 'E' },
        { 'G', 'M', 'E', 'A' }, { 'A', 'G', 'E', 'M' }, { 'A', 'G', 'M', 'E' }, { 'A', 'E', 'G', 'M' },
        { 'A', 'E', 'M', 'G' }, { 'A', 'M', 'G', 'E' }, { 'A', 'M', 'E', 'G' }, { 'E', 'G', 'A', 'M' },
        { 'E', 'G', 'M', 'A' }, { 'E', 'A', 'G', 'M' }, { 'E', 'A', 'M', 'G' }, { 'E', 'M', 'G', 'A' },
        { 'E', 'M', 'A', 'G' }, { 'M', 'G', 'A', 'E' }, { 'M', 'G', 'E', 'A' }, { 'M', 'A', 'G', 'E' },
        { 'M', 'A', 'E', 'G' }, { 'M', 'E', 'G', 'A' }, { 'M', 'E', 'A', 'G' } } };
    const NuzlockeLayer* layer = handle.nuzlocke.get();
    if (!layer || layer->game != RunRulesGame::liquidCrystal || layer->liquidCrystalWordAtCatch != 1
        || !layer->catchRecorded) {
        return false;
    }
    const PokemonRecord& kept = layer->caughtPokemon;
    if (!runrules::keyOfPokemon(kept)) {
        return false;
    }
    const auto saveBlock2 = readGame<std::uint32_t>(handle, repairSaveBlock2Pointer);
    // These 14 bytes hold the player's name at 0 to 6, the gender at 8, which must be 0 or 1, and
    // the trainer id at 10 to 13.
    std::array<std::uint8_t, 14> player {};
    if (!saveBlock2 || !inEwram(*saveBlock2, 14)
        || vesk_core_read_memory(&handle, *saveBlock2, player.data(), player.size()) != VESK_RESULT_OK
        || player[8] > 1) {
        return false;
    }
    const std::uint32_t trainer = repairWord(player.data() + 10);
    std::optional<PokemonRecord> record = runrules::readPokemon(handle, layer->caughtAddress);
    const auto random = readGame<std::uint32_t>(handle, runRulesAddresses(layer->game).randomState);
    const auto word = readGame<std::uint32_t>(handle, repairDeliveryWord);
    // One step of the Gen-3 random generator from the state at the catch. The live state must
    // equal it, so the repair is refused once the game has drawn further numbers.
    const std::uint32_t advanced = layer->randomStateAtCatch * 0x41C64E6DU + 0x6073U;
    if (!record || !random || !word || *random != advanced || *word != 0) {
        return false;
    }
    // The upper half of the state fills both halves before the trainer id is mixed in: state
    // 0x12345678 gives 0x12341234, which is then XORed with the id.
    const std::uint32_t personality = ((advanced & 0xFFFF0000U) | advanced >> 16) ^ trainer;
    // Apart from the checksum at 28 and the secured bytes 32 to 79, the whole record is accounted
    // for here: personality, trainer id and name must be the expected new values, and the rest
    // must equal the kept copy.
    if (repairWord(record->data()) != personality || repairWord(record->data() + 4) != trainer
        || !repairSameBytes(*record, kept, 8, 20) || !repairSameBytes(*record, kept, 27, 28)
        || !repairSameBytes(*record, kept, 30, 32) || !repairSameBytes(*record, kept, 80, 100)
        || !std::equal(player.begin(), player.begin() + 7, record->begin() + originalTrainerNameOffset)) {
        return false;
    }

    std::array<std::uint8_t, repairSecuredSize> secured {};
    std::copy_n(kept.begin() + repairSecuredOffset, repairSecuredSize, secured.begin());
    repairCrypt(secured.data(), repairWord(kept.data()) ^ repairWord(kept.data() + 4));
    const auto& keptOrder = orders[repairWord(kept.data()) % 24];
    const auto& newOrder = orders[personality % 24];
    std::array<std::uint8_t, repairSecuredSize> reordered {};
    // Each new position looks up where its substructure lay before. Going from order GAEM to GAME,
    // position 2 wants M, found at 3, so bytes 36 to 47 move to 24 to 35.
    for (std::size_t position = 0; position < 4; ++position) {
        const auto from
            = static_cast<std::size_t>(std::ranges::find(keptOrder, newOrder[position]) - keptOrder.begin());
        std::copy_n(secured.begin() + static_cast<std::ptrdiff_t>(from * repairSubstructureSize),
            repairSubstructureSize,
            reordered.begin() + static_cast<std::ptrdiff_t>(position * repairSubstructureSize));
    }
    // The miscellaneous substructure's origin word keeps the original trainer's gender in its top bit.
    const auto misc = static_cast<std::size_t>(std::ranges::find(newOrder, 'M') - newOrder.begin());
    std::uint8_t& origin = reordered[misc * repairSubstructureSize + 3];
    origin = static_cast<std::uint8_t>((origin & 0x7F) | player[8] << 7);
    // The checksum covers the plain bytes, so it must follow the gender change and precede the
    // encryption. The 24 halfwords are added modulo 65536.
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < repairSecuredSize; i += 2) {
        sum = static_cast<std::uint16_t>(sum + (reordered[i] | reordered[i + 1] << 8));
    }
    (*record)[repairChecksumOffset] = static_cast<std::uint8_t>(sum);
    (*record)[repairChecksumOffset + 1] = static_cast<std::uint8_t>(sum >> 8);
    repairCrypt(reordered.data(), personality ^ trainer);
    std::ranges::copy(reordered, record->begin() + repairSecuredOffset);
    // The finished record must still yield a key, or nothing is written.
    return runrules::keyOfPokemon(*record)
        && vesk_core_write_memory(&handle, layer->caughtAddress, record->data(), record->size())
        == VESK_RESULT_OK;
}

} // namespace veskcore
