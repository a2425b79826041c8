/*
 * Follows a running game capture by capture and reports a shiny wild opponent, once when it
 * appears and again, marked as caught, when the battle ends in a catch. `make` prepares the
 * species table; `observe` then checks that a capture continues the previous one and passes it to
 * `inBattle` or `afterBattle`. Those two share the state of the current battle, so captures must
 * arrive in sequence and without gaps. A break in the sequence, another save or a failed read
 * discards that state. The JSON functions at the end store and restore a reported encounter.
 */
#include "PrylFeatures/trade/GameShinyEncounterSession.hpp"

#include "Platform/Digest.hpp"
#include "Platform/JsonInteger.hpp"
#include "PrylCore/Base64.hpp"
#include "PrylCore/SnapshotError.hpp"
#include "PrylFeatures/profiles/RomIdentification.hpp"
#include "PrylFeatures/savedrivers/GameAutoSaveSession.hpp"
#include "PrylFeatures/text/GameTextReader.hpp"
#include "PrylFeatures/trade/BackgroundPreparation.hpp"
#include "PrylTrade/PartyMon.hpp"

#include <nlohmann/json.hpp>

namespace prylfeatures {

namespace {

constexpr std::uint8_t caughtOutcome = 7;
// Together with the test for multiples of 4 this allows 32 positions, from shift 0 to shift 124.
constexpr std::uint32_t blockWindow = 124;
constexpr std::size_t keptRecordBytes = 80;
constexpr int highestNational = 386;

} // namespace

QCoro::Task<std::optional<GameShinyEncounterSession>> GameShinyEncounterSession::prepare(
    prylcore::CartridgeImage rom)
{
    co_return co_await prepareInBackground(std::move(rom), &GameShinyEncounterSession::make);
}

std::optional<GameShinyEncounterSession> GameShinyEncounterSession::make(const prylcore::CartridgeImage& rom)
{
    const std::span<const std::uint8_t> romData = rom.bytes();
    const auto identification = RomIdentification::make(rom);
    if (!identification || !GameAutoSaveSession::supports(identification->sha1()))
        return std::nullopt;
    const auto profile = GameProfile::forROM(identification->sha1());
    if (!profile)
        return std::nullopt;
    const auto& layouts = GameTextReader::menuLayouts();
    const auto layout = layouts.find(profile->readAloud.menus);
    // An address below the ROM base would wrap in the subtraction that follows.
    if (layout == layouts.end() || layout->second.speciesToNationalDex < GameProfile::NameTable::romBase)
        return std::nullopt;
    const std::size_t offset = layout->second.speciesToNationalDex - GameProfile::NameTable::romBase;
    // The table has two bytes per species and no row for species 0.
    const std::size_t tableBytes = 2 * (speciesEntries - 1);
    if (romData.size() < offset + tableBytes)
        return std::nullopt;
    // The leading 0 fills the place of species 0, so the vector can be indexed by species
    // directly. `opponent` refuses national numbers below 1, which covers this entry.
    std::vector<int> national { 0 };
    for (std::size_t species = 0; species + 1 < speciesEntries; ++species)
        national.push_back(romData[offset + 2 * species] | romData[offset + 2 * species + 1] << 8);
    return GameShinyEncounterSession(*profile, std::move(national));
}

GameShinyEncounterSession::GameShinyEncounterSession(GameProfile profile, std::vector<int> national)
    : m_profile(std::move(profile))
    , m_national(std::move(national))
    , m_at(m_profile.sha1 == GameProfile::emerald().sha1
              ? Locations { 0x0202433A, 0x02022FEC, 0x02024744, 0x7484 }
              : Locations { 0x02023E8A, 0x02022B4C, 0x0202402C, 0x66484 })
{
}

// Forgets the generation as well, so the next readable capture cannot count as continuous and goes
// through `restart`.
void GameShinyEncounterSession::reset()
{
    m_generation.reset();
    m_lastSequence.reset();
    m_lineage.reset();
    m_sawField = false;
    m_inBattle = false;
    m_eligible = false;
    m_candidate.reset();
    m_observedOutcome = 0;
}

// Clears the battle state and adopts the capture's generation and save. With `m_sawField` false, a
// battle already under way does not become eligible. The sequence number is left to `observe`,
// which sets it right afterwards.
void GameShinyEncounterSession::restart(
    const prylcore::NativeMemoryCapture& capture, const std::string& lineage)
{
    m_sawField = false;
    m_inBattle = false;
    m_eligible = false;
    m_candidate.reset();
    m_observedOutcome = 0;
    m_generation = capture.generation;
    m_lineage = lineage;
}

std::optional<GameShinyEncounter> GameShinyEncounterSession::observe(
    const prylcore::NativeMemoryCapture& capture)
{
    const auto& memory = capture.memory;
    try {
        // Save block 2 moves within a small window; a pointer outside it is no save this session knows. A
        // profile whose block never moves keeps no pointer to read.
        const auto& location = m_profile.saveBlocks.block2;
        const auto pointer = location.pointer();
        if (!pointer) {
            reset();
            return std::nullopt;
        }
        const auto block2 = memory.read32(*pointer);
        // A shift of 8 is accepted; 6 is not a multiple of 4 and 128 lies beyond the window.
        const auto shift = block2 - location.block();
        if (block2 < location.block() || shift > blockWindow || shift % 4 != 0) {
            reset();
            return std::nullopt;
        }
        // The four trainer id bytes, as eight hex digits, tell one save from another.
        const auto lineage
            = platform::hexLowercase(memory.readBytes(block2 + m_profile.saveBlocks.trainerId, 4));
        // The sequence must rise by exactly one: after 41 only 42 continues, while 43 or a second
        // 41 restarts. A missed capture could hide the end of one battle and the start of the
        // next.
        const bool continuous = m_generation == capture.generation && m_lineage == lineage
            && (!m_lastSequence || capture.sequence == *m_lastSequence + 1);
        if (!continuous)
            restart(capture, lineage);
        m_lastSequence = capture.sequence;

        const bool battling = (memory.read8(m_profile.main.inBattleByte) & 0x02) != 0;
        const auto outcome = memory.read8(m_at.outcome);
        return battling ? inBattle(memory, outcome) : afterBattle(memory, outcome);
    } catch (const prylcore::SnapshotError&) {
        // A partly read capture leaves the battle state in doubt, so tracking starts over.
        reset();
        return std::nullopt;
    }
}

std::optional<GameShinyEncounter> GameShinyEncounterSession::inBattle(
    const prylcore::MemorySnapshot& memory, std::uint8_t outcome)
{
    // A battle type is wild if it has no bit set outside the mask; a type of 0 therefore counts as
    // wild.
    const bool wild = (memory.read32(m_at.battleType) & ~m_at.wildMask) == 0;
    if (!m_inBattle) {
        // Only a wild battle entered from the overworld counts; its eligibility is decided here once.
        m_eligible = m_sawField && outcome == 0 && wild;
        // Used up on entry, so the next battle needs a fresh sight of the overworld from
        // `afterBattle`.
        m_sawField = false;
        m_inBattle = true;
        m_candidate.reset();
        m_observedOutcome = 0;
    }
    if (!m_eligible)
        return std::nullopt;
    // Eligibility is granted only on entry, so losing it here holds for the rest of the battle.
    if (!wild) {
        m_eligible = false;
        return std::nullopt;
    }
    // Kept because `afterBattle` accepts either this value or the one in its own capture; a catch
    // seen only during the battle still counts.
    if (outcome != 0)
        m_observedOutcome = outcome;
    // Once a candidate is held, later captures return nothing, so the first report is made a
    // single time. Until then each capture with outcome 0 tries the opponent's record again.
    if (m_candidate || outcome != 0)
        return std::nullopt;
    m_candidate = opponent(memory);
    return m_candidate;
}

std::optional<GameShinyEncounter> GameShinyEncounterSession::opponent(
    const prylcore::MemorySnapshot& memory) const
{
    const auto bytes = memory.readBytes(m_at.opponent, pryltrade::PartyMon::size);
    const pryltrade::PartyMon record(bytes, m_profile.sha1);
    // A checksum that does not match its data rules out a record that is damaged or only half
    // written.
    if (!record.hasSpecies() || record.isEgg() || record.hasEggPayload() || record.isBadEgg()
        || record.checksum() != record.computedChecksum())
        return std::nullopt;
    const auto species = record.species();
    if (species < 1 || species >= static_cast<std::int64_t>(m_national.size()))
        return std::nullopt;
    const auto national = m_national[static_cast<std::size_t>(species)];
    if (national < 1 || national > highestNational)
        return std::nullopt;
    const auto personality = record.personality();
    const auto trainer = record.otId();
    // XORs the four 16-bit halves of personality and trainer id; the upper half of the result is
    // noise and is masked off below. Personality 0x12345678 gives 0x1234 ^ 0x5678 = 0x444C, and
    // with trainer id 0x0000444A the value is 6, which is below 8 and so shiny.
    const auto shinyValue = personality ^ personality >> 16 ^ trainer ^ trainer >> 16;
    if ((shinyValue & 0xFFFF) >= 8)
        return std::nullopt;
    // `m_lineage` is set by the time this runs, since `observe` either matched it or called
    // `restart` first.
    return GameShinyEncounter { m_profile.sha1, *m_lineage, personality, trainer, national, false,
        std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + keptRecordBytes) };
}

std::optional<GameShinyEncounter> GameShinyEncounterSession::afterBattle(
    const prylcore::MemorySnapshot& memory, std::uint8_t outcome)
{
    std::optional<GameShinyEncounter> caught;
    // Other endings, such as a defeat or an escape, report nothing and leave the earlier report as
    // the only one.
    if (m_inBattle && m_eligible && m_candidate
        && (m_observedOutcome == caughtOutcome || outcome == caughtOutcome)) {
        caught = m_candidate;
        caught->caught = true;
    }
    // Cleared after the candidate has been copied, and on each capture outside battle, so the next
    // battle capture is treated as a new entry.
    m_inBattle = false;
    m_eligible = false;
    m_candidate.reset();
    m_observedOutcome = 0;
    // Set only while the overworld callback is the active one. Other screens leave the flag as it
    // is, so a screen between the field and the battle does not undo it.
    if (memory.read32(m_profile.main.callback2()) == m_profile.main.overworldCB2)
        m_sawField = true;
    return caught;
}

} // namespace prylfeatures

prylfeatures::GameShinyEncounter nlohmann::adl_serializer<prylfeatures::GameShinyEncounter>::from_json(
    const nlohmann::ordered_json& json)
{
    // Undecodable text is raised as a JSON type error, so callers meet the same family of
    // exceptions as for a missing key or a wrong type.
    auto pokemon = prylcore::base64Decoded(json.at("pokemon").get<std::string>());
    if (!pokemon)
        throw nlohmann::ordered_json::type_error::create(302, "\"pokemon\" is not Base64 text", &json);
    // The values are matched to the fields by position, so their order must follow the struct's
    // declaration.
    return { json.at("rom").get<std::string>(), json.at("lineage").get<std::string>(),
        platform::getJsonInteger<std::uint32_t>(json.at("personality")),
        platform::getJsonInteger<std::uint32_t>(json.at("originalTrainer")),
        platform::getJsonInteger<int>(json.at("nationalSpecies")), json.at("caught").get<bool>(),
        std::move(*pokemon) };
}

void nlohmann::adl_serializer<prylfeatures::GameShinyEncounter>::to_json(
    nlohmann::ordered_json& json, const prylfeatures::GameShinyEncounter& encounter)
{
    // The keys must stay equal to those `from_json` looks up, as it requires all seven.
    json = { { "rom", encounter.rom }, { "lineage", encounter.lineage },
        { "personality", encounter.personality }, { "originalTrainer", encounter.originalTrainer },
        { "nationalSpecies", encounter.nationalSpecies }, { "caught", encounter.caught },
        { "pokemon", prylcore::base64Encoded(encounter.pokemon) } };
}
