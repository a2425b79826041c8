/*
 * Builds made-up cartridge images and fixed item catalogues, makes a GameAdminSession from them,
 * and compares what the session holds, or the error it throws, with values worked out by hand. A
 * retail test starts from a CatalogImage that is complete except for its items, adds items,
 * changes single bytes and then calls session(), so edits have to come before that call. The hack
 * tests take a catalogue from replacementItemCatalogs() and supply the names themselves, or let
 * the session read them from an image. Refusals go through expectAdminError, which checks the
 * error's case and not just its type.
 */
#include "GameAdminCatalogImage.hpp"

#include "PrylFeatures/text/GameTextReader.hpp"
#include "PrylFeatures/trade/GameAdminSession.hpp"
#include "PrylTrade/SpeciesNameEncoding.hpp"
#include "PrylTrade/TradeEvolutionError.hpp"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <functional>

namespace prylfeatures::tradetest {
namespace {

using Error = GameAdminError::Case;
using Pocket = GameAdminPocket;

// A missing error is recorded as a non-fatal failure, so a caller's loop still goes on to its next
// case. An exception of another type is not caught here and fails the test that called.
template <typename Build> void expectAdminError(Build build, Error expected)
{
    try {
        build();
        ADD_FAILURE() << "no error, expected " << GameAdminErrorCases::rawValue(expected);
    } catch (const GameAdminError& error) {
        EXPECT_EQ(error.errorCase(), expected) << error.what();
    }
}

std::vector<const GameProfile*> retailProfiles()
{
    return { &GameProfile::fireRed(), &GameProfile::liquidCrystal(), &GameProfile::emerald() };
}

TEST(GameAdminCatalog, ReadsSpeciesAndItemsFromTheCartridgesOwnTables)
{
    for (const auto* profile : retailProfiles()) {
        SCOPED_TRACE(profile->name);
        // Emerald's ROM pockets 1 to 5 are items, balls, machines, berries and keys; the other two
        // games have items, keys, balls, machines and berries. The numbers below differ by game so
        // that one expected list fits all three.
        const bool emerald = profile->sha1 == GameProfile::emerald().sha1;
        CatalogImage image(*profile);
        // ROM pockets 1 to 5, then records that are left out: another id, pocket 0, pocket 6, no name.
        image.item(1, "Master Ball", 1, emerald ? 2 : 3);
        image.item(13, "Potion", 13, 1);
        image.item(259, "Bicycle", 259, emerald ? 5 : 2);
        image.item(289, "TM01", 289, emerald ? 3 : 4);
        // A record lies at 44 * id, so writing 133 after 289 changes nothing; the expected list
        // runs by id.
        image.item(133, "Cheri Berry", 133, emerald ? 4 : 5);
        // Slot 20 claims id 21, while the real slot 21 has pocket 0. A reader that trusted the
        // claimed id would list the Elixir as item 21.
        image.item(20, "Elixir", 21, 1);
        image.item(21, "Antidote", 21, 0);
        // 6 is a valid GameAdminPocket raw value but not a ROM pocket, so the two ranges must not
        // be mixed up.
        image.item(22, "Awakening", 22, 6);
        // Own id and pocket are both good here, written without item() so that the name bytes stay
        // zero and the name is the only reason to leave item 23 out.
        image.put(image.tables.items + 44 * 23 + 14, 23, 2);
        image.put(image.tables.items + 44 * 23 + 26, 1, 1);
        // The constructor points every species at list 0, so a second list changes only the
        // species pointed at it below. An entry is level << 9 | move: level 7 with move 45 gives
        // 3584 + 45 = 3629.
        image.learnset(1, { CatalogImage::entry(1, CatalogImage::move), CatalogImage::entry(7, 45) });
        // The image gives PP to move 33 only. Without this byte move 45 would have 0 PP and
        // building the session would throw.
        image.put(image.tables.moves + 12 * 45 + 4, 40, 1);
        image.pointLearnset(25, 1);

        const auto session = image.session();
        EXPECT_EQ(session.romSHA1(), profile->sha1);
        EXPECT_EQ(session.items(),
            (std::vector<GameAdminItem> { { 1, "Master Ball", Pocket::balls },
                { 13, "Potion", Pocket::items }, { 133, "Cheri Berry", Pocket::berries },
                { 259, "Bicycle", Pocket::keys }, { 289, "TM01", Pocket::machines } }));
        EXPECT_EQ(session.pocketOf().at(259), Pocket::keys);
        EXPECT_EQ(session.bag(), GameAdminSession::retailBag(emerald));

        const auto species = session.species();
        // The image has 411 species slots, but those from 387 on have national number 0 and are
        // left out. The assertion also guards front() below against an empty list.
        ASSERT_EQ(species.size(), 386u);
        EXPECT_EQ(species.front(), (GameAdminSpecies { 1, 1, "BULBASAUR" }));
        EXPECT_TRUE(std::ranges::is_sorted(species, {}, &GameAdminSpecies::national));
        const auto& pikachu = session.catalog().at(25);
        EXPECT_EQ(pikachu.friendship, 70);
        // The image stores species % 2 in this byte, so 25 has a second ability and 24 has none.
        EXPECT_TRUE(pikachu.secondAbility);
        EXPECT_FALSE(session.catalog().at(24).secondAbility);
        EXPECT_EQ(pikachu.mechanics.baseStats(), (std::vector<std::int64_t> { 40, 41, 42, 43, 44, 45 }));
        // Each growth rate's curve is level cubed plus the rate, which shows up a wrong curve:
        // species 25 has rate 25 % 6 = 1, so level 2 needs 8 + 1 = 9.
        EXPECT_EQ(pikachu.mechanics.experience().at(2), 8u + 25 % 6);
        EXPECT_EQ(pikachu.mechanics.levelMoves(),
            (std::map<std::int64_t, std::vector<pryltrade::TradeEvolutionMove>> {
                { 1, { { CatalogImage::move, 35 } } }, { 7, { { 45, 40 } } } }));
        EXPECT_TRUE(pikachu.mechanics.unreplaceableMoves().empty());
        EXPECT_EQ(session.gate().speciesNames().at(25), pikachu.mechanics.nickname());
    }
}

TEST(GameAdminCatalog, RefusesSpeciesTablesItCannotUse)
{
    // `change` spoils an otherwise good image. An empty `error` means the changed image must still
    // be read.
    struct Refusal {
        const char* what;
        std::function<void(CatalogImage&)> change;
        std::optional<Error> error;
    };
    // Most offsets aim at species 9, such as 4 * 9 = 36 in the level-up pointers. The national
    // table starts at species 1, so + 2 is species 2, which then shares number 1 with species 1.
    const std::vector<Refusal> refusals {
        { "growth rate 6", [](CatalogImage& i) { i.put(i.tables.baseStats + 28 * 9 + 19, 6, 1); },
            Error::invalidCatalog },
        { "a species without a name",
            [](CatalogImage& i) {
                const auto names
                    = std::get<GameProfile::NameTable::FixedWidth>(i.profile.names.species.value).base
                    - GameProfile::NameTable::romBase;
                // "Mon9" fills exactly four bytes, so its end marker stays and the name becomes
                // four zero bytes.
                i.put(names + 11 * 9, 0, 4);
            },
            Error::invalidCatalog },
        { "a level-up pointer below the cartridge",
            [](CatalogImage& i) { i.put(i.tables.levelMoves + 36, 0x10, 4); }, Error::invalidCatalog },
        { "a level-up pointer past the image",
            [](CatalogImage& i) { i.put(i.tables.levelMoves + 36, 0x09FFFFF0, 4); }, Error::invalidCatalog },
        { "a move at level 0",
            [](CatalogImage& i) { i.learnset(0, { CatalogImage::entry(0, CatalogImage::move) }); },
            Error::invalidCatalog },
        { "move 355", [](CatalogImage& i) { i.learnset(0, { CatalogImage::entry(5, 355) }); },
            Error::invalidCatalog },
        { "two species with one national number", [](CatalogImage& i) { i.put(i.tables.national + 2, 1, 2); },
            Error::invalidCatalog },
        { "a species more than 386", [](CatalogImage& i) { i.put(i.tables.national + 2 * 9, 0, 2); },
            Error::invalidCatalog },
        { "127 moves",
            [](CatalogImage& i) {
                // The longest list accepted. The same move repeated 127 times is kept 127 times,
                // as the count at the end of the test shows.
                i.learnset(0, std::vector<std::uint16_t>(127, CatalogImage::entry(1, CatalogImage::move)));
            },
            std::nullopt },
        { "128 moves",
            [](CatalogImage& i) {
                // With its end marker this takes 258 bytes of the list's 0x400, so the refusal
                // comes from the number of moves, not from a lack of room.
                i.learnset(0, std::vector<std::uint16_t>(128, CatalogImage::entry(1, CatalogImage::move)));
            },
            Error::invalidCatalog },
        { "no item", [](CatalogImage&) {}, Error::invalidCatalog },
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        // A fresh image for each case, or the damage of earlier cases would pile up.
        CatalogImage image(GameProfile::fireRed());
        // A cartridge without items is refused with the same error, which would hide whether the
        // case's own change was noticed. The label decides this, so renaming "no item" means
        // changing this line too.
        if (std::string_view(refusal.what) != "no item")
            image.item(13, "Potion", 13, 1);
        refusal.change(image);
        if (refusal.error)
            expectAdminError([&] { image.session(); }, *refusal.error);
        else
            EXPECT_EQ(image.session().catalog().at(1).mechanics.levelMoves().at(1).size(), 127u);
    }
}

TEST(GameAdminCatalog, AMoveWithoutPPIsTheMechanicsError)
{
    CatalogImage image(GameProfile::emerald());
    image.item(13, "Potion", 13, 1);
    // Byte 4 of a move's 12-byte record is its PP. Every species learns this move through list 0.
    // The error comes from the evolution mechanics and is not a GameAdminError, so
    // expectAdminError would not catch it.
    image.put(image.tables.moves + 12 * CatalogImage::move + 4, 0, 1);
    EXPECT_THROW(image.session(), pryltrade::TradeEvolutionError);
}

TEST(GameAdminCatalog, TheRetailBagIsTheGamesOwn)
{
    using Area = GameAdminSession::ItemCatalog::Pocket::Area;
    const auto fireRed = GameAdminSession::retailBag(false);
    const auto emerald = GameAdminSession::retailBag(true);
    EXPECT_EQ(fireRed.quantityKey, 0xF20u);
    EXPECT_EQ(emerald.quantityKey, 0xACu);
    // The second and third numbers fit together at four bytes a slot: 0x310 + 4 * 42 = 0x3B8,
    // where the next pocket starts, and so on down the table.
    const std::map<Pocket, GameAdminSession::ItemCatalog::Pocket> fireRedPockets {
        { Pocket::items, { Area::saveBlock1, 0x310, 42, 999, false } },
        { Pocket::keys, { Area::saveBlock1, 0x3B8, 30, 1, false } },
        { Pocket::balls, { Area::saveBlock1, 0x430, 13, 999, false } },
        { Pocket::machines, { Area::saveBlock1, 0x464, 58, 999, false } },
        { Pocket::berries, { Area::saveBlock1, 0x54C, 43, 999, false } },
    };
    // The same sum holds here, for example 0x690 + 4 * 64 = 0x790.
    const std::map<Pocket, GameAdminSession::ItemCatalog::Pocket> emeraldPockets {
        { Pocket::items, { Area::saveBlock1, 0x560, 30, 99, true } },
        { Pocket::keys, { Area::saveBlock1, 0x5D8, 30, 1, false } },
        { Pocket::balls, { Area::saveBlock1, 0x650, 16, 99, true } },
        { Pocket::machines, { Area::saveBlock1, 0x690, 64, 99, false } },
        { Pocket::berries, { Area::saveBlock1, 0x790, 46, 999, false } },
    };
    EXPECT_EQ(fireRed.pockets, fireRedPockets);
    EXPECT_EQ(emerald.pockets, emeraldPockets);
}

TEST(GameAdminCatalog, TheHacksCataloguesHoldTheirFixedItems)
{
    // `inventory` counts items, not vector elements: the catalogue stores an id and a pocket for
    // each, so 745 items are 1490 elements.
    struct Expected {
        const GameProfile* profile;
        std::size_t inventory;
        std::size_t offered;
        std::uint32_t quantityKey;
        std::size_t pockets;
        int firstTM;
    };
    const std::vector<Expected> table {
        { &GameProfile::radicalRed(), 745, 569, 0xF20, 5, 289 },
        { &GameProfile::redux(), 438, 415, 0xF20, 5, 289 },
        { &GameProfile::inclementEmerald(), 600, 562, 0xAC, 7, 410 },
    };
    // A catalogue added for another hack fails here until it gets a row above.
    ASSERT_EQ(GameAdminSession::replacementItemCatalogs().size(), table.size());
    for (const auto& expected : table) {
        SCOPED_TRACE(expected.profile->name);
        const auto& fixed = GameAdminSession::replacementItemCatalogs().at(expected.profile->sha1);
        EXPECT_EQ(fixed.inventory.size(), 2 * expected.inventory);
        EXPECT_EQ(fixed.offered.size(), expected.offered);
        EXPECT_EQ(fixed.quantityKey, expected.quantityKey);
        EXPECT_EQ(fixed.pockets.size(), expected.pockets);
        EXPECT_TRUE(std::ranges::is_sorted(fixed.offered));
        std::vector<int> ids;
        // Ids are at the even positions, their pockets at the odd ones.
        for (std::size_t at = 0; at < fixed.inventory.size(); at += 2)
            ids.push_back(fixed.inventory[at]);
        EXPECT_TRUE(std::ranges::is_sorted(ids));
        // Comparing neighbours finds every duplicate only because the ids are sorted. A duplicate
        // would not be refused by the session: the later pair would quietly win.
        EXPECT_EQ(std::ranges::adjacent_find(ids), ids.end());
        // Needs both ranges sorted, as checked above. An offered item without a pocket would make
        // the session refuse the catalogue.
        EXPECT_TRUE(std::ranges::includes(ids, fixed.offered));

        std::map<int, std::string> names;
        for (const int id : fixed.offered)
            names.emplace(id, "Item " + std::to_string(id));
        const GameAdminSession session(*expected.profile, fixed.named(names), {});
        EXPECT_TRUE(session.species().empty());
        ASSERT_EQ(session.items().size(), expected.offered);
        EXPECT_EQ(session.items().front(), (GameAdminItem { 1, "Item 1", Pocket::balls }));
        EXPECT_EQ(session.itemTable().at(expected.firstTM).pocket, Pocket::machines);
        // Pockets are known for the whole inventory, not only for what is offered: 745 against 569
        // in the first row.
        EXPECT_EQ(session.pocketOf().size(), expected.inventory);
    }
    const auto& inclement
        = GameAdminSession::replacementItemCatalogs().at(GameProfile::inclementEmerald().sha1);
    // Only the ids given a name stay offered, here 2 of 562.
    EXPECT_EQ(inclement.named({ { 28, "Potion" }, { 230, "Guard Spec." } }).offered,
        (std::vector<std::pair<int, std::string>> { { 28, "Potion" }, { 230, "Guard Spec." } }));
    const GameAdminSession named(
        GameProfile::inclementEmerald(), inclement.named({ { 28, "Potion" }, { 230, "Guard Spec." } }), {});
    EXPECT_EQ(named.items(),
        (std::vector<GameAdminItem> {
            { 28, "Potion", Pocket::medicine }, { 230, "Guard Spec.", Pocket::battle } }));
}

TEST(GameAdminCatalog, AHackImageNamesItsOfferedItemsFromItsOwnItemTable)
{
    const auto& profile = GameProfile::radicalRed();
    const auto& table = std::get<GameProfile::NameTable::InStruct>(profile.names.items.value);
    const auto base = table.base - GameProfile::NameTable::romBase;
    // The image ends exactly where the item table ends, and all names start out as zero bytes.
    std::vector<std::uint8_t> image(base + static_cast<std::size_t>(table.stride * table.count), 0);
    const auto name = [&](std::uint32_t id, std::string_view text) {
        std::ranges::copy(encoded(text), &image[base + static_cast<std::size_t>(table.stride) * id]);
    };
    name(1, "Master Ball");
    name(12, "Premier Ball");
    // Named but not in the fixed offered list, so it must be missing below. Offered items without
    // a name are missing too, which leaves three.
    name(276, "Unoffered");
    name(289, "TM01");
    const GameAdminSession session(image, profile);
    EXPECT_EQ(session.items(),
        (std::vector<GameAdminItem> { { 1, "Master Ball", Pocket::balls },
            { 12, "Premier Ball", Pocket::balls }, { 289, "TM01", Pocket::machines } }));
    // The retail FireRed bag allows 999 here, so this limit shows that the bag came from the
    // hack's own catalogue.
    EXPECT_EQ(session.bag().pockets.at(Pocket::machines).limit, 1);
    // Nothing named: nothing to give.
    expectAdminError([&] { GameAdminSession(std::vector<std::uint8_t>(image.size(), 0), profile); },
        Error::invalidCatalog);
}

TEST(GameAdminCatalog, RefusesAFixedCatalogueItCannotUse)
{
    using Catalog = GameAdminSession::ItemCatalog;
    // This bag has no pocket 6 or 7, which the cases below rely on.
    const auto pockets = GameAdminSession::retailBag(false).pockets;
    struct Case {
        const char* what;
        Catalog catalog;
        std::optional<std::size_t> items;
    };
    // Inventories read as id, pocket pairs. In { 13, 6, 13, 1 } pocket 6 alone would be refused,
    // so getting one item shows that the later pair replaced it before the bag was checked. Pocket
    // 8 is refused although item 14 is not offered.
    const std::vector<Case> cases {
        { "an odd element is ignored", { 0xF20, pockets, { 13, 1, 14 }, { { 13, "Potion" } } }, 1 },
        { "a later pair replaces the earlier", { 0xF20, pockets, { 13, 6, 13, 1 }, { { 13, "Potion" } } },
            1 },
        { "pocket 8", { 0xF20, pockets, { 13, 1, 14, 8 }, { { 13, "Potion" } } }, std::nullopt },
        { "pocket 0", { 0xF20, pockets, { 13, 0 }, { { 13, "Potion" } } }, std::nullopt },
        { "offered without a pocket", { 0xF20, pockets, { 13, 1 }, { { 14, "Antidote" } } }, std::nullopt },
        { "a pocket the bag lacks", { 0xF20, pockets, { 13, 6 }, { { 13, "Potion" } } }, std::nullopt },
        { "nothing offered", { 0xF20, pockets, { 13, 1 }, {} }, std::nullopt },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        if (testCase.items)
            EXPECT_EQ(GameAdminSession(GameProfile::fireRed(), testCase.catalog, {}).items().size(),
                *testCase.items);
        else
            expectAdminError([&] { GameAdminSession(GameProfile::fireRed(), testCase.catalog, {}); },
                Error::invalidCatalog);
    }
}

TEST(GameAdminCatalog, RawValues)
{
    // 0 and 8 are the nearest values outside the valid run of 1 to 7.
    EXPECT_FALSE(GameAdminPockets::fromRawValue(0));
    EXPECT_FALSE(GameAdminPockets::fromRawValue(8));
    for (std::int64_t raw = 1; raw <= 7; ++raw)
        EXPECT_EQ(static_cast<std::int64_t>(GameAdminPockets::fromRawValue(raw).value()), raw);
    EXPECT_EQ(GameAdminErrorCases::fromRawValue("notIdle"), Error::notIdle);
    EXPECT_FALSE(GameAdminErrorCases::fromRawValue("NotIdle"));
    for (const auto* raw :
        { "unsupportedROM", "invalidCatalog", "notIdle", "invalidRequest", "invalidPointers", "fullParty",
            "fullPocket", "invalidInventory", "personalityCollision", "unsafeParty" })
        EXPECT_STREQ(GameAdminErrorCases::rawValue(GameAdminErrorCases::fromRawValue(raw).value()), raw);
}

TEST(GameAdminCatalog, NoSessionForAnUnknownImage)
{
    // No profile is passed, so the image has to be recognised from its bytes. The constructor
    // throws where prepare, given the same bytes, yields an empty result.
    expectAdminError([] { GameAdminSession(std::vector<std::uint8_t>(0x1000, 0)); }, Error::unsupportedROM);
    EXPECT_FALSE(QCoro::waitFor(GameAdminSession::prepare(std::vector<std::uint8_t>(0x1000, 0))));
    // FireRed's tables without the game code that names its text.
    CatalogImage image(GameProfile::fireRed());
    image.item(13, "Potion", 13, 1);
    // Clears the four-byte game code. The profile is still passed in and the item is good, so the
    // missing code alone causes the refusal, as an unsupported ROM and not as an invalid
    // catalogue.
    image.put(0xAC, 0, 4);
    expectAdminError([&] { image.session(); }, Error::unsupportedROM);
}

} // namespace
} // namespace prylfeatures::tradetest
