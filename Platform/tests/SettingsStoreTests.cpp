/*
 * Writes four similar keys through one store, then reads them back through a second store opened
 * on the same file, so the checks cover what reached the disk.
 */
#include "Platform/SettingsStore.hpp"

#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

namespace {

TEST(SettingsStoreTests, KeysWithSeparatorsStayOneKey)
{
    testsupport::TemporaryFolder folder;
    const auto path = QString::fromStdString((folder.path() / "settings.ini").string());
    {
        // Destroying this QSettings at the end of the block writes its pending changes to the
        // file.
        QSettings settings(path, QSettings::IniFormat);
        platform::SettingsStore store(settings);
        store.setData("quor.voice.preferences.v1", "a");
        store.setData("group/key", "b");
        store.setData("group\\key", "c");
        // Looks like an already escaped "group/key", and must still be kept apart from it.
        store.setData("group%2Fkey", "d");
    }
    QSettings settings(path, QSettings::IniFormat);
    platform::SettingsStore store(settings);
    EXPECT_EQ(store.data("quor.voice.preferences.v1"), QByteArray("a"));
    EXPECT_EQ(store.data("group/key"), QByteArray("b"));
    EXPECT_EQ(store.data("group\\key"), QByteArray("c"));
    EXPECT_EQ(store.data("group%2Fkey"), QByteArray("d"));
    // QSettings treats a bare slash as a group separator, so a key stored unescaped would show up
    // here as a group.
    EXPECT_TRUE(settings.childGroups().isEmpty());
    store.remove("group/key");
    EXPECT_EQ(store.data("group/key"), std::nullopt);
    EXPECT_EQ(store.data("group\\key"), QByteArray("c"));
}

} // namespace
