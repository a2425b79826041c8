#include "tests/service/FakeSaveCustody.hpp"

#include "PrylRuntime/tests/SaveFixtures.hpp"

#include <gtest/gtest.h>

#include <QByteArray>

namespace {

// Two party records with bytes no other part of the save holds.
std::vector<std::uint8_t> twoRecords()
{
    std::vector<std::uint8_t> records(200);
    for (std::size_t index = 0; index < records.size(); ++index)
        records[index] = static_cast<std::uint8_t>(0x40 + index % 97);
    return records;
}

// The service reads a saved party where the cartridge's own game keeps it: FireRed's team at +0x34 of
// section 1, Emerald's at +0x234; each record is the save's, the slots past the count are empty.
TEST(FakeSaveCustody, ReadsTheSavedPartyWhereTheCartridgesGameKeepsIt)
{
    const struct {
        const char* game;
        const prylruntime::GameSaveProfile& profile;
        std::size_t countAt;
    } games[] { { "FireRed", savefixtures::fireRed, 0x34 }, { "Emerald", savefixtures::emerald, 0x234 } };
    for (const auto& game : games) {
        SCOPED_TRACE(game.game);
        const auto records = twoRecords();
        const auto bytes
            = savefixtures::gameSave(game.profile, 3, 0x01020304, 0, [&](testsupport::Gen3SaveImage& image) {
                  image.setPayload(0, 1, game.countAt, savefixtures::littleEndian(2));
                  image.setPayload(0, 1, game.countAt + 4, records);
              });
        const auto party = fakeservice::FakeSaveCustody::party(game.profile.romSHA1(),
            QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
        ASSERT_TRUE(party);
        ASSERT_EQ(party->size(), 6u);
        for (std::size_t slot = 0; slot < 2; ++slot) {
            const QByteArray record(reinterpret_cast<const char*>(records.data() + slot * 100), 100);
            EXPECT_EQ((*party)[slot], record.toBase64().toStdString()) << slot;
        }
        for (std::size_t slot = 2; slot < 6; ++slot)
            EXPECT_TRUE((*party)[slot].is_null()) << slot;
    }
}

} // namespace
