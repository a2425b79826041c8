/*
 * Checks the patch catalogue and the library code that turns an imported base game into derived
 * games. Derivation builds a synthetic base, target images and matching patches in the three
 * formats; the earlier tests hand these straight to RegionPatch::apply, while PrepareTest writes
 * the patches to a temporary folder and goes through GameLibrary's import and prepare calls.
 * Catalogue entries are computed from the same bytes the tests use, so a test provokes a failure
 * by altering one input or one field and then checks which failure is reported and what is left in
 * the library.
 */
#include "PrylRuntime/library/GameLibrary.hpp"
#include "PrylRuntime/library/LiquidCrystalPatch.hpp"
#include "PrylRuntime/library/RegionPatch.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"

#include "LibraryFixtures.hpp"
#include "PatchBuilders.hpp"
#include "Platform/Digest.hpp"

#include <gtest/gtest.h>

namespace {

using namespace prylruntime;
using namespace libraryfixtures;
using namespace storefixtures;
using Failure = RegionPatch::Failure;
using Format = RegionPatch::Format;

TEST(RegionPatch, CatalogueNamesTheFourDerivedGames)
{
    // These checks go by position, so reordering the catalogue breaks them. The titles expected
    // from derived() further down follow the same order.
    const auto& all = RegionPatch::all();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0], RegionPatch::liquidCrystal());
    EXPECT_EQ(all[1], RegionPatch::radicalRed());
    EXPECT_EQ(all[2], RegionPatch::crystalAdvanceRedux());
    EXPECT_EQ(all[3], RegionPatch::inclementEmerald());
    EXPECT_EQ(RegionPatch::fireRedSHA1(), "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc");
    // The next three lines compare values held by different classes, so changing one side alone,
    // for example lowering the library's size limit, shows up here.
    EXPECT_EQ(RegionPatch::radicalRed().targetBytes, GameLibrary::maximumGameBytes);
    EXPECT_EQ(RegionPatch::liquidCrystal().patchSHA256, LiquidCrystalPatch::patchSHA256);
    EXPECT_EQ(RegionPatch::inclementEmerald().targetSHA1, GameSaveProfile::inclementEmerald().romSHA1());

    auto titles = [](const std::vector<RegionPatch>& entries) {
        std::vector<std::string> result;
        for (const RegionPatch& entry : entries)
            result.push_back(entry.title);
        return result;
    };
    EXPECT_EQ(titles(RegionPatch::derived(RegionPatch::fireRedSHA1())),
        (std::vector<std::string> { "Pokemon Liquid Crystal", "Radical Red 4.1", "Crystal Advance Redux" }));
    EXPECT_EQ(titles(RegionPatch::derived(RegionPatch::emeraldSHA1())),
        std::vector<std::string> { "Inclement Emerald (Quor edition)" });
    // A derived game is not a base in its turn: asking with its digest gives an empty list, not an
    // error.
    EXPECT_TRUE(RegionPatch::derived(RegionPatch::radicalRed().targetSHA1).empty());

    // Format names are matched with their case, and a name that does not match gives nullopt
    // instead of a default format.
    EXPECT_EQ(RegionPatch::formatNamed("ups"), Format::ups);
    EXPECT_EQ(RegionPatch::formatNamed("UPS"), std::nullopt);
    EXPECT_EQ(RegionPatch::formatText(Format::bps), "bps");
}

TEST(RegionPatch, FailureTextsNameTheGames)
{
    // The derived title is the first argument and the base title the second, although the text
    // mentions them in the opposite order.
    EXPECT_STREQ(Failure::source("Radical Red 4.1", "FireRed USA 1.0").what(),
        "Import FireRed USA 1.0 to create Radical Red 4.1. Your existing game files and saves are "
        "unchanged.");
    EXPECT_STREQ(Failure::patch("Radical Red 4.1").what(),
        "The Radical Red 4.1 patch could not be verified. Reinstall the current Quor app and retry.");
    EXPECT_STREQ(Failure::result("Radical Red 4.1").what(),
        "The patched game did not match Quor\u2019s supported Radical Red 4.1 version. No game was "
        "replaced.");
    using LC = LiquidCrystalPatch::Failure;
    // This failure type takes only a case and has the game's name fixed in its texts, whereas
    // RegionPatch::Failure is given the titles.
    EXPECT_STREQ(LC(LC::Case::source).what(),
        "Import FireRed USA 1.0 to create Liquid Crystal. Your existing game files and saves are unchanged.");
    EXPECT_STREQ(LC(LC::Case::result).what(),
        "The patched game did not match Quor\u2019s supported Liquid Crystal version. No game was replaced.");
}

// A small base game, the games derived from it by each format, and their catalogue entries.
struct Derivation {
    // Tests that need an unrelated game call gbaImage with another second argument, which gives
    // other bytes and so another digest.
    Bytes base = gbaImage(8'192, 1);
    Bytes target(std::uint8_t seed, std::size_t size) const
    {
        // Bytes added by the resize start as zero, then every 61st byte from offset 300 has the
        // seed added, wrapping at 256. The 192-byte cartridge header lies before offset 300 and
        // stays that of the base. Different small seeds therefore give different targets, and a
        // target may be longer than the base.
        Bytes image = base;
        image.resize(size, 0);
        for (std::size_t i = 300; i < size; i += 61)
            image[i] = static_cast<std::uint8_t>(image[i] + seed);
        return image;
    }
    Bytes patch(Format format, const Bytes& target) const
    {
        // The UPS and BPS builders are given both images and work from the difference. IPS leaves
        // the switch instead, and the code below stores the whole target without looking at the
        // base.
        switch (format) {
        case Format::ups:
            return patchbuilders::upsPatch(base, target);
        case Format::bps:
            return patchbuilders::bpsPatch(base, target);
        case Format::ips:
            break;
        }
        std::vector<std::pair<std::uint32_t, Bytes>> records;
        // Cuts the target into records of at most 1,024 bytes. For 12,000 bytes that makes 12
        // records, the last starting at 11,264 and holding 736 bytes; std::min keeps that one from
        // running past the end.
        for (std::size_t i = 0; i < target.size(); i += 1'024)
            records.push_back({ static_cast<std::uint32_t>(i),
                Bytes(target.begin() + static_cast<std::ptrdiff_t>(i),
                    target.begin() + static_cast<std::ptrdiff_t>(std::min(i + 1'024, target.size()))) });
        return patchbuilders::ipsPatch(records);
    }
    RegionPatch entry(
        const std::string& title, Format format, const Bytes& target, const Bytes& patchBytes) const
    {
        // The values are positional and must follow the field order of RegionPatch. Digests and
        // sizes come from the bytes passed in, so the entry fits exactly this base, patch and
        // target until a test changes a field.
        return { title, "Base Game", platform::sha1Hex(base), base.size(), platform::sha1Hex(target),
            target.size(), platform::sha256Hex(patchBytes), title + "-patch", format };
    }
};

TEST(RegionPatch, ApplyChecksBasePatchAndResult)
{
    const Derivation d;
    for (Format format : { Format::ips, Format::ups, Format::bps }) {
        // A target of 12,000 bytes makes each format lengthen the 8,192-byte base as well as
        // change bytes inside it.
        const Bytes target = d.target(3, 12'000);
        const Bytes patch = d.patch(format, target);
        const RegionPatch entry = d.entry("Derived", format, target, patch);
        EXPECT_EQ(entry.apply(d.base, patch), target);

        // One base has a single flipped bit and the other lacks its last byte. Both must be
        // refused as the wrong source even though the patch is the right one.
        Bytes otherBase = d.base;
        otherBase[5] ^= 1;
        Bytes shortBase(d.base.begin(), d.base.end() - 1);
        for (const Bytes& base : { otherBase, shortBase })
            EXPECT_EQ(
                errorOf<Failure>([&] { entry.apply(base, patch); }), Failure::source("Derived", "Base Game"));

        // The entry still holds the digest of the unaltered patch, so one changed bit is enough
        // for a patch failure.
        Bytes otherPatch = patch;
        otherPatch.back() ^= 1;
        EXPECT_EQ(errorOf<Failure>([&] { entry.apply(d.base, otherPatch); }), Failure::patch("Derived"));

        // A malformed patch whose digest is the catalogue's still fails as the patch.
        Bytes malformed(patch.begin(), patch.begin() + static_cast<std::ptrdiff_t>(patch.size() / 2));
        // Only the patch digest is changed in the copy. The base still matches, which leaves the
        // broken patch contents as the sole cause of the failure.
        RegionPatch forMalformed = entry;
        forMalformed.patchSHA256 = platform::sha256Hex(malformed);
        EXPECT_EQ(
            errorOf<Failure>([&] { forMalformed.apply(d.base, malformed); }), Failure::patch("Derived"));

        // Base and patch both match here, so the patch is applied and it is the finished image
        // that gets refused, because its digest is not the expected one.
        RegionPatch otherResult = entry;
        otherResult.targetSHA1 = platform::sha1Hex(d.base);
        EXPECT_EQ(errorOf<Failure>([&] { otherResult.apply(d.base, patch); }), Failure::result("Derived"));
        // The digest is right but the entry expects 12,001 bytes where the patch yields 12,000, so
        // the size is checked in its own right.
        RegionPatch otherSize = entry;
        otherSize.targetBytes += 1;
        EXPECT_EQ(errorOf<Failure>([&] { otherSize.apply(d.base, patch); }), Failure::result("Derived"));
    }
}

TEST(RegionPatch, OnlyTheExactLiquidCrystalEntryTakesItsDedicatedPath)
{
    // Neither call has a usable patch, as the second argument is empty. Both still report the
    // source, which shows that the base is judged first.
    const Bytes notFireRed = gbaImage(4'096, 2);
    const auto lc
        = errorOf<LiquidCrystalPatch::Failure>([&] { RegionPatch::liquidCrystal().apply(notFireRed, {}); });
    EXPECT_EQ(lc, LiquidCrystalPatch::Failure(LiquidCrystalPatch::Failure::Case::source));

    // Changing the resource name alone makes the entry differ from the built-in one. It then
    // reports through RegionPatch::Failure, with titles taken from the entry.
    RegionPatch copy = RegionPatch::liquidCrystal();
    copy.resource = "other";
    EXPECT_EQ(
        errorOf<Failure>([&] { copy.apply(notFireRed, {}); }), Failure::source(copy.title, copy.baseTitle));
}

// Gives a test three patch files on disk and a catalogue that names them, with a library that is
// still empty. Call importBase() before expecting a derivation to succeed, because the constructor
// does not import anything.
class PrepareTest : public testsupport::TemporaryFolderTest {
protected:
    PrepareTest()
    {
        // The body may use derivation and catalogue although they are declared further down, since
        // members are built before a constructor's body runs.
        fs::create_directory(patches());
        const std::pair<const char*, Format> games[] = { { "First Hack", Format::ips },
            { "Second Hack", Format::ups }, { "Third Hack", Format::bps } };
        std::uint8_t seed = 1;
        for (const auto& [title, format] : games) {
            // Seeds 1, 2 and 3 give three distinct targets. The second is 16,384 bytes, so the UPS
            // game doubles the base while the IPS and BPS games keep its size.
            const Bytes target = derivation.target(seed, seed == 2 ? 16'384 : 8'192);
            ++seed;
            const Bytes patch = derivation.patch(format, target);
            catalogue.push_back(derivation.entry(title, format, target, patch));
            // A patch is stored under its resource name with the format as extension, for example
            // "First Hack-patch.ips". patchFile() must build the same path, or tests would remove
            // or replace the wrong file.
            put(patches() / (catalogue.back().resource + "." + std::string(RegionPatch::formatText(format))),
                patch);
        }
    }
    fs::path patches() const { return folder() / "patches"; }
    fs::path root() const { return folder() / "Library"; }
    // Every call constructs a new GameLibrary on the same root, so what one call leaves for the
    // next has to be on disk.
    GameLibrary library() const { return GameLibrary(root(), { patches(), catalogue }); }
    fs::path patchFile(const RegionPatch& entry) const
    {
        return patches() / (entry.resource + "." + std::string(RegionPatch::formatText(entry.format)));
    }
    LibraryGame importBase()
    {
        // The source file lies beside the Library folder and not in it, so it never appears among
        // the names that tests list under root().
        put(folder() / "Base.gba", derivation.base);
        return library().importGame(folder() / "Base.gba");
    }

    Derivation derivation;
    std::vector<RegionPatch> catalogue;
};

TEST_F(PrepareTest, DerivesEveryGameOfABaseIntoTheLibrary)
{
    const LibraryGame base = importBase();
    // The base's digest selects the entries to derive. The loop below relies on the results coming
    // back in catalogue order.
    const std::vector<LibraryGame> prepared = library().prepareDerivedGames(base.romSHA1);
    ASSERT_EQ(prepared.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(prepared[i].title, catalogue[i].title);
        EXPECT_EQ(prepared[i].romSHA1, catalogue[i].targetSHA1);
        // Reads the stored file back and identifies it by its bytes, so a correct record over
        // wrong contents would not pass.
        EXPECT_EQ(
            GameSaveProfile::identify(contents(library().gameURL(prepared[i]))), catalogue[i].targetSHA1);
    }
    // The imported base counts as well: one base and three derived games.
    EXPECT_EQ(library().games().size(), 4u);
    // rfind with position 0 is a prefix test. It fails if a name starting with ".patch-" is left
    // in the library folder after the derivations.
    for (const std::string& name : names(root()))
        EXPECT_NE(name.rfind(".patch-", 0), 0u) << name;
    EXPECT_TRUE(library().prepareDerivedGames(catalogue[0].targetSHA1).empty());
}

TEST_F(PrepareTest, APreparedGameIsOnlyVerifiedAgain)
{
    importBase();
    const LibraryGame first = library().prepare(catalogue[1]);
    // With its patch file gone, the game cannot be derived a second time, so this call can succeed
    // only from the stored copy.
    fs::remove(patchFile(catalogue[1]));
    EXPECT_EQ(library().prepare(catalogue[1]), first);

    // The stored copy is checked against its digest again. One flipped bit at offset 4,000 is
    // reported as a damaged entry, not as the missing patch.
    Bytes altered = contents(root() / first.romSHA1 / "game.gba");
    altered[4'000] ^= 1;
    put(root() / first.romSHA1 / "game.gba", altered);
    EXPECT_EQ(libraryError([&] { library().prepare(catalogue[1]); }),
        libraryCase(LibraryError::Case::damagedEntry));
}

TEST_F(PrepareTest, AMissingPatchFailsItsGameAfterPreparingTheOthers)
{
    const LibraryGame base = importBase();
    fs::remove(patchFile(catalogue[1]));
    // The failure is thrown only after the other entries were tried. Third Hack comes after the
    // failing Second Hack in the catalogue and is still prepared, which gives the three games
    // counted below: the base, First Hack and Third Hack.
    EXPECT_EQ(errorOf<Failure>([&] { library().prepareDerivedGames(base.romSHA1); }),
        Failure::patch("Second Hack"));
    const auto games = library().games();
    EXPECT_EQ(games.size(), 3u);
    EXPECT_EQ(std::count_if(games.begin(), games.end(),
                  [&](const LibraryGame& g) { return g.romSHA1 == catalogue[1].targetSHA1; }),
        0);
}

TEST_F(PrepareTest, APatchThatCannotBeReadFailsLikeAMissingOne)
{
    importBase();
    const fs::path patch = patchFile(catalogue[1]);
    // Both replacements put something other than a regular file at the patch's path. The link
    // leads to a real patch file, the first game's, and is still reported as a patch failure.
    const std::function<void()> replacements[] = {
        [&] { fs::create_directory(patch); },
        [&] { fs::create_symlink(patchFile(catalogue[0]), patch); },
    };
    for (const auto& replace : replacements) {
        // The path has to be cleared first, as neither call replaces what is already there.
        // Removing a link leaves the file it points to alone.
        fs::remove_all(patch);
        replace();
        EXPECT_EQ(errorOf<Failure>([&] { library().prepare(catalogue[1]); }), Failure::patch("Second Hack"));
    }
    EXPECT_EQ(library().games().size(), 1u);
}

TEST_F(PrepareTest, WithoutTheBaseNothingIsPrepared)
{
    // The library is not empty here, but the game it holds has another digest than the one the
    // entry names as its base.
    put(folder() / "Other.gba", gbaImage(8'192, 9));
    library().importGame(folder() / "Other.gba");
    EXPECT_EQ(errorOf<Failure>([&] { library().prepare(catalogue[0]); }),
        Failure::source("First Hack", "Base Game"));
    EXPECT_EQ(errorOf<LiquidCrystalPatch::Failure>([&] { library().prepareLiquidCrystal(); }),
        LiquidCrystalPatch::Failure(LiquidCrystalPatch::Failure::Case::source));
    EXPECT_EQ(library().games().size(), 1u);
}

TEST_F(PrepareTest, AFailedDerivationLeavesTheLibraryAsItWas)
{
    importBase();
    // Taken after the import, so each failing row must leave exactly the base's files and no
    // half-finished folder.
    const std::vector<std::string> before = names(root());
    struct Row {
        const char* name;
        // A function rather than a value, because some rows write a patch file before they can
        // fill in the entry. Those files go to the patches folder, outside the names being
        // compared.
        std::function<RegionPatch()> entry;
        Failure failure;
    };
    const Row rows[] = {
        { "wrongResult",
            [&] {
                // The patch is intact and applies, so this row fails only when the finished image
                // is compared with the entry.
                RegionPatch wrong = catalogue[2];
                wrong.targetSHA1 = std::string(40, '0');
                return wrong;
            },
            Failure::result("Third Hack") },
        { "truncatedPatch",
            [&] {
                // A UPS patch ends with its checksums, and dropping the last byte cuts into them.
                // The entry gets the digest of the shortened file, so the digest check passes and
                // the format's own checks have to refuse it.
                Bytes patch = contents(patchFile(catalogue[1]));
                patch.resize(patch.size() - 1);
                put(patches() / "truncated.ups", patch);
                RegionPatch entry = catalogue[1];
                entry.resource = "truncated";
                entry.patchSHA256 = platform::sha256Hex(patch);
                return entry;
            },
            Failure::patch("Second Hack") },
        { "patchForAnotherBase",
            [&] {
                // This patch is well formed but made for a different base. BPS stores a checksum
                // of its source, which does not match the imported game. The failure names the
                // patch and not the source, because the library does hold the base that the entry
                // asks for.
                const Bytes otherBase = gbaImage(8'192, 7);
                Bytes patch = patchbuilders::bpsPatch(otherBase, derivation.target(9, 8'192));
                put(patches() / "foreign.bps", patch);
                RegionPatch entry = catalogue[2];
                entry.resource = "foreign";
                entry.patchSHA256 = platform::sha256Hex(patch);
                return entry;
            },
            Failure::patch("Third Hack") },
    };
    for (const Row& row : rows) {
        const RegionPatch entry = row.entry();
        EXPECT_EQ(errorOf<Failure>([&] { library().prepare(entry); }), row.failure) << row.name;
        EXPECT_EQ(names(root()), before) << row.name;
    }
}

} // namespace
