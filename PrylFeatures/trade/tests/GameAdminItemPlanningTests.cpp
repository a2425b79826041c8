/*
 * Runs the item gift of GameAdminSession against a simulated game's memory, from a filled bag
 * pocket to the pocket read back after the write. A BagGame pairs the game with a session; a test
 * fills a pocket, feeds idle frames until the gate opens, then asks for a plan and either applies
 * it or checks the error. The order matters, since a plan asked for before the frames is refused
 * as not idle. Quantities are held XORed with one key, which the fixture writes into the game and
 * uses both to store and to read slots.
 */
#include "PrylFeatures/trade/GameAdminSession.hpp"
#include "TradeGameFixture.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace prylfeatures::tradetest {
namespace {

using Error = GameAdminError::Case;
using Pocket = GameAdminPocket;
using Slots = std::vector<std::pair<std::uint16_t, std::uint16_t>>;

// A quantity is stored XORed with this key, so 5 lies in memory as 0x5A39 and an empty slot's 0 as
// 0x5A3C itself.
constexpr std::uint16_t quantityKey = 0x5A3C;

// A profile listed among the replacement catalogs gets its catalog, with names given just for the
// ids it offers. Any other profile gets the small item table below.
GameAdminSession adminSessionFor(const GameProfile& profile)
{
    const auto& fixed = GameAdminSession::replacementItemCatalogs();
    if (const auto catalog = fixed.find(profile.sha1); catalog != fixed.end()) {
        std::map<int, std::string> names;
        for (const int id : catalog->second.offered)
            names.emplace(id, "Item " + std::to_string(id));
        return GameAdminSession(profile, catalog->second.named(names), {});
    }
    std::map<int, GameAdminItem> items;
    // The refusals below lean on what this table holds: 16 is absent, so it is refused both as a
    // gift and as an item already in a pocket, and 1 is a ball, so finding it among the items
    // makes the inventory invalid.
    for (const auto& [id, pocket] :
        std::vector<std::pair<int, Pocket>> { { 1, Pocket::balls }, { 13, Pocket::items },
            { 14, Pocket::items }, { 15, Pocket::items }, { 259, Pocket::keys }, { 289, Pocket::machines } })
        items.emplace(id, GameAdminItem { id, "Item " + std::to_string(id), pocket });
    return GameAdminSession(profile, {}, std::move(items));
}

// An idle game with the operator's session watching it, and its bag's pockets.
struct BagGame {
    explicit BagGame(const GameProfile& profile)
        : game(profile)
        , session(adminSessionFor(profile))
    {
        // The key has to be in memory before a plan is made: with another value there, the session
        // would decode the quantities that fill() stores into wrong numbers.
        game.memory.half(game.block2 + session.bag().quantityKey, quantityKey);
    }

    std::uint32_t address(Pocket pocket) const
    {
        const auto& place = session.bag().pockets.at(pocket);
        using Area = GameAdminSession::ItemCatalog::Pocket::Area;
        // Where a save block holds the pocket, the offset counts from that block's address in this
        // game; for any other area the base is 0 and the offset is already the full address.
        return (place.area == Area::saveBlock1          ? game.block1
                       : place.area == Area::saveBlock2 ? game.block2
                                                        : 0)
            + place.offset;
    }
    // Slots are written from the pocket's first one, four bytes apart, with the id in the low half
    // and the XORed quantity in the high half. Slots past the list keep what they held. The list
    // must not be longer than the pocket, as nothing here compares the two.
    void fill(Pocket pocket, const Slots& items)
    {
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto at = address(pocket) + 4 * static_cast<std::uint32_t>(i);
            game.memory.half(at, items[i].first);
            game.memory.half(at + 2, static_cast<std::uint16_t>(items[i].second ^ quantityKey));
        }
    }
    // The pocket's slots up to the last one in use.
    Slots contents(Pocket pocket)
    {
        Slots held;
        for (int i = 0; i < session.bag().pockets.at(pocket).capacity; ++i) {
            const auto at = address(pocket) + 4 * static_cast<std::uint32_t>(i);
            const auto id = static_cast<std::uint16_t>(game.memory.read(at) | game.memory.read(at + 1) << 8);
            const auto stored
                = static_cast<std::uint16_t>(game.memory.read(at + 2) | game.memory.read(at + 3) << 8);
            // An id of 0 marks a free slot, whose quantity reads as 0 whatever its stored half
            // holds; otherwise a free slot of zeroed memory would decode to 0x5A3C and differ from
            // the { 0, 0 } in the tables.
            held.emplace_back(id, id == 0 ? 0 : stored ^ quantityKey);
        }
        // Free slots at the end are dropped, so the tables need not spell out the whole capacity,
        // while gaps before a used slot stay and show which slot a gift took.
        while (!held.empty() && held.back().first == 0)
            held.pop_back();
        return held;
    }
    // Frames of the idle game, one game tick apart, until the gate says it is ready.
    bool observeUntilReady()
    {
        for (int frame = 0; frame < GameTradeSession::requiredStableFrames; ++frame) {
            game.sequence += 1;
            game.memory.word(game.profile.main.vblankCounter2(),
                game.memory.readWord(game.profile.main.vblankCounter2()) + 1);
            // Ready must come on the last of the required frames and not sooner: a session that is
            // ready early makes this return false, just like one that is not ready by the end.
            if (session.observe(prylcore::NativeMemoryCapture { TradeGame::generation, game.sequence,
                                    static_cast<std::uint32_t>(game.sequence), game.memory.snapshot(), true },
                    identityOf(game), true))
                return frame + 1 == GameTradeSession::requiredStableFrames;
        }
        return false;
    }
    prylcore::GuardedRAMTransaction plan(int item, int quantity)
    {
        return session.planItem(game.memory.snapshot(), identityOf(game), item, quantity);
    }

    TradeGame game;
    GameAdminSession session;
};

// One row fills `pocket` with `before` and asks for `quantity` of `item`. Both slot lists start at
// the pocket's first slot, and the expected one must not end in free slots, since contents() drops
// them.
struct Gift {
    const char* what;
    const GameProfile* profile;
    Pocket pocket;
    Slots before;
    int item;
    int quantity;
    // The pocket after the gift, or the error that refuses it.
    std::variant<Slots, Error> outcome;
};

TEST(GameAdminItemPlanning, GivesAnItemAsOneGuardedWriteOfItsPocketOrRefusesIt)
{
    const auto* fireRed = &GameProfile::fireRed();
    const auto* inclement = &GameProfile::inclementEmerald();
    const auto* radicalRed = &GameProfile::radicalRed();
    const auto* redux = &GameProfile::redux();
    // The 93 copies must cover the pocket's whole capacity; with one free slot left, the gift of
    // item 137 would start a new stack there and not be refused.
    const Slots fullStack(93, { 137, 999 });
    // A slot holds 999 at most. On FireRed 990 + 9 fits and 990 + 10 is refused outright, with no
    // partial gift and no second slot. In a stacking pocket 995 + 10 tops the slot up by 4 and
    // puts the other 6 in the first free slot, here the gap before item 138.
    const std::vector<Gift> gifts {
        { "tops a slot up to its limit", fireRed, Pocket::items, { { 13, 990 } }, 13, 9,
            Slots { { 13, 999 } } },
        { "a quantity past the limit", fireRed, Pocket::items, { { 13, 990 } }, 13, 10, Error::fullPocket },
        { "a new item takes the first free slot", fireRed, Pocket::items, { { 13, 5 }, { 0, 0 }, { 14, 3 } },
            15, 2, Slots { { 13, 5 }, { 15, 2 }, { 14, 3 } } },
        { "an item present is topped up, not given a second slot", fireRed, Pocket::items,
            { { 13, 5 }, { 0, 0 }, { 14, 3 } }, 14, 2, Slots { { 13, 5 }, { 0, 0 }, { 14, 5 } } },
        { "999 at once", fireRed, Pocket::items, {}, 13, 999, Slots { { 13, 999 } } },
        { "quantity 0", fireRed, Pocket::items, {}, 13, 0, Error::invalidRequest },
        { "quantity 1000", fireRed, Pocket::items, {}, 13, 1000, Error::invalidRequest },
        { "two of a key item", fireRed, Pocket::keys, {}, 259, 2, Error::invalidRequest },
        { "one key item", fireRed, Pocket::keys, { { 0, 0 } }, 259, 1, Slots { { 259, 1 } } },
        { "a key item held already", fireRed, Pocket::keys, { { 259, 1 } }, 259, 1, Error::fullPocket },
        { "an item not in the table", fireRed, Pocket::items, {}, 16, 1, Error::invalidRequest },
        { "a ball in the items pocket", fireRed, Pocket::items, { { 1, 5 } }, 13, 1,
            Error::invalidInventory },
        { "an item the game has no pocket for", fireRed, Pocket::items, { { 16, 5 } }, 13, 1,
            Error::invalidInventory },
        { "a held item of quantity 0", fireRed, Pocket::items, { { 14, 0 } }, 13, 1,
            Error::invalidInventory },
        { "one item twice", fireRed, Pocket::items, { { 14, 1 }, { 14, 1 } }, 13, 1,
            Error::invalidInventory },
        { "a stacking pocket fills free slots after topping up", inclement, Pocket::items,
            { { 137, 995 }, { 0, 0 }, { 138, 1 } }, 137, 10, Slots { { 137, 999 }, { 137, 6 }, { 138, 1 } } },
        { "a stacking pocket holds one item twice", inclement, Pocket::items, { { 137, 999 }, { 137, 999 } },
            137, 999, Slots { { 137, 999 }, { 137, 999 }, { 137, 999 } } },
        { "a full stacking pocket", inclement, Pocket::items, fullStack, 137, 1, Error::fullPocket },
        { "the battle pocket stacks", inclement, Pocket::battle, { { 230, 999 } }, 230, 2,
            Slots { { 230, 999 }, { 230, 2 } } },
        { "a TM one at a time", radicalRed, Pocket::machines, {}, 289, 1, Slots { { 289, 1 } } },
        { "two TMs", radicalRed, Pocket::machines, {}, 289, 2, Error::invalidRequest },
        { "an item the hack never offers", radicalRed, Pocket::items, {}, 276, 1, Error::invalidRequest },
        { "a pocket in save block 2", redux, Pocket::balls, { { 2, 3 } }, 1, 5,
            Slots { { 2, 3 }, { 1, 5 } } },
    };
    for (const auto& gift : gifts) {
        SCOPED_TRACE(gift.what);
        // A new game for each row keeps one gift's slots and the gate's state from reaching the
        // next.
        BagGame bag(*gift.profile);
        bag.fill(gift.pocket, gift.before);
        ASSERT_TRUE(bag.observeUntilReady());
        const auto before = bag.game.memory.snapshot();
        if (const auto* error = std::get_if<Error>(&gift.outcome)) {
            // Caught by hand because the error's case is compared, not just its type; a plan that
            // goes through counts as a failure too.
            try {
                bag.plan(gift.item, gift.quantity);
                ADD_FAILURE() << "planned, expected " << GameAdminErrorCases::rawValue(*error);
            } catch (const GameAdminError& thrown) {
                EXPECT_EQ(thrown.errorCase(), *error) << thrown.what();
            }
            continue;
        }
        const auto transaction = bag.plan(gift.item, gift.quantity);
        // One write carries the whole pocket, four bytes for each slot of its capacity, so its
        // expected bytes also cover the slots that the gift leaves alone.
        ASSERT_EQ(transaction.writes().size(), 1u);
        const auto& write = transaction.writes().front();
        EXPECT_EQ(write.address(), bag.address(gift.pocket));
        EXPECT_EQ(write.expected().size(),
            4u * static_cast<std::size_t>(bag.session.bag().pockets.at(gift.pocket).capacity));
        // New quantities are encoded under the key seen while planning. Some expectation must
        // therefore span both key bytes, or a key changed before the write would turn them into
        // other numbers.
        const auto keyAddress = bag.game.block2 + bag.session.bag().quantityKey;
        EXPECT_TRUE(std::ranges::any_of(transaction.expectations(), [&](const prylcore::RAMExpectation& e) {
            return e.address() <= keyAddress && keyAddress + 2 <= e.address() + e.bytes().size();
        }));
        EXPECT_EQ(transaction.expectedGeneration(), TradeGame::generation);
        EXPECT_EQ(transaction.expectedROMID(), gift.profile->sha1);
        ASSERT_TRUE(applyTransaction(bag.game.memory, transaction));
        EXPECT_EQ(bag.contents(gift.pocket), std::get<Slots>(gift.outcome));
    }
}

TEST(GameAdminItemPlanning, AChangedByteLeavesTheGameUnchanged)
{
    struct Change {
        const char* what;
        std::function<void(BagGame&)> change;
    };
    // The key and the save counter are not part of the pocket, so the transaction's expectations
    // have to catch those two changes.
    const std::vector<Change> changes {
        { "the quantity key",
            [](BagGame& b) { b.game.memory.half(b.game.block2 + 0xF20, quantityKey + 1); } },
        { "a slot of the pocket",
            [](BagGame& b) {
                // The quantity goes from 5 to 6, so the pocket no longer matches the bytes the
                // plan was made from.
                b.fill(Pocket::items, { { 13, 6 } });
            } },
        { "the save counter", [](BagGame& b) { b.game.memory.word(b.game.profile.idle.saveCounter, 99); } },
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        BagGame bag(GameProfile::fireRed());
        bag.fill(Pocket::items, { { 13, 5 } });
        ASSERT_TRUE(bag.observeUntilReady());
        const auto transaction = bag.plan(13, 4);
        change.change(bag);
        // Taken after the change, so equality shows that the refused transaction wrote nothing at
        // all, not even part of its pocket.
        const auto before = bag.game.memory.snapshot();
        EXPECT_FALSE(applyTransaction(bag.game.memory, transaction));
        EXPECT_EQ(bag.game.memory.snapshot(), before);
    }
}

TEST(GameAdminItemPlanning, PlansOnlyOverAGameTheGateFoundIdle)
{
    // The request itself is a good one, as an empty items pocket takes item 13 in the first test,
    // so the missing frames are what notIdle answers.
    BagGame unobserved(GameProfile::fireRed());
    try {
        unobserved.plan(13, 1);
        ADD_FAILURE() << "planned over a game never observed";
    } catch (const GameAdminError& error) {
        EXPECT_EQ(error.errorCase(), Error::notIdle);
    }
}

} // namespace
} // namespace prylfeatures::tradetest
