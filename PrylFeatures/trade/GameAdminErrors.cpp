/*
 * Translates admin error cases to messages and raw names and back through one table, and turns
 * pocket numbers into pockets by searching the list of known ones. The lookups never throw: an
 * unknown input gives a fallback string or none.
 */
#include "PrylFeatures/trade/GameAdminErrors.hpp"

namespace prylfeatures {

namespace {

using AdminCase = GameAdminErrorCases::Case;

// The strings are literals, so the pointers handed out stay valid for the program's life.
struct AdminCaseText {
    AdminCase errorCase;
    const char* rawValue;
    const char* text;
};

// A new case needs a row here and a larger size. A size above the number of rows would leave null
// pointers, which the raw value comparison cannot take.
constexpr std::array<AdminCaseText, 10> adminCases { {
    { AdminCase::unsupportedROM, "unsupportedROM", "The cartridge has no item catalogue." },
    { AdminCase::invalidCatalog, "invalidCatalog", "The cartridge's species or item tables cannot be read." },
    { AdminCase::notIdle, "notIdle", "The game has not stood idle and unchanged long enough." },
    { AdminCase::invalidRequest, "invalidRequest", "The item or quantity cannot be given." },
    { AdminCase::invalidPointers, "invalidPointers", "The game's save blocks are not where they can be." },
    { AdminCase::fullParty, "fullParty", "The party is full." },
    { AdminCase::fullPocket, "fullPocket", "The quantity does not fit into the pocket." },
    { AdminCase::invalidInventory, "invalidInventory", "The pocket holds something it cannot hold." },
    { AdminCase::personalityCollision, "personalityCollision",
        "A Pokémon with that personality is already there." },
    { AdminCase::unsafeParty, "unsafeParty", "The party cannot be changed safely." },
} };

} // namespace

const char* GameAdminErrorCases::text(Case errorCase) noexcept
{
    for (const auto& entry : adminCases)
        if (entry.errorCase == errorCase)
            return entry.text;
    return "The edit cannot be built.";
}

const char* GameAdminErrorCases::rawValue(Case errorCase) noexcept
{
    for (const auto& entry : adminCases)
        if (entry.errorCase == errorCase)
            return entry.rawValue;
    // The fallback is itself a real raw value, so reading it back gives invalidRequest.
    return "invalidRequest";
}

std::optional<GameAdminErrorCases::Case> GameAdminErrorCases::fromRawValue(std::string_view rawValue) noexcept
{
    for (const auto& entry : adminCases)
        if (rawValue == entry.rawValue)
            return entry.errorCase;
    return std::nullopt;
}

std::optional<GameAdminPocket> GameAdminPockets::fromRawValue(std::int64_t rawValue) noexcept
{
    // Compared rather than cast, so 0 or 8 gives none instead of a pocket that does not exist.
    for (const auto pocket : allCases)
        if (static_cast<std::int64_t>(pocket) == rawValue)
            return pocket;
    return std::nullopt;
}

} // namespace prylfeatures
