/*
 * Checks that each non-ASCII character in the QML files of the resource tree is supported by at
 * least one font family installed on the machine. The characters are collected first, each with
 * one file to name in a failure, then looked up in a raw font per family.
 */
#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QRawFont>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace quorhost::testing {
namespace {

// Every character beyond ASCII in the views' own files, with a file that uses it.
std::map<char32_t, QString> charactersOfTheViews()
{
    std::map<char32_t, QString> characters;
    QDirIterator files(":/Quor", { "*.qml" }, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        // Decoding to UCS-4 keeps a character above U+FFFF whole instead of as two surrogates;
        // emplace keeps the first file found.
        for (const char32_t character : QString::fromUtf8(file.readAll()).toUcs4())
            if (character > 0x7f)
                characters.emplace(character, file.fileName());
    }
    return characters;
}

// A glyph no installed font has shows as an empty box.
TEST(ViewGlyphs, EveryCharacterTheViewsShowHasAnInstalledFont)
{
    const auto characters = charactersOfTheViews();
    // With no files the loop below would pass without checking anything.
    ASSERT_GT(characters.size(), 20U) << "the views' files were not found";
    std::vector<QRawFont> fonts;
    for (const QString& family : QFontDatabase::families())
        fonts.push_back(QRawFont::fromFont(QFont(family)));
    for (const auto& [character, file] : characters) {
        const char32_t wanted = character;
        const bool drawn = std::any_of(
            fonts.begin(), fonts.end(), [&](const QRawFont& font) { return font.supportsCharacter(wanted); });
        EXPECT_TRUE(drawn) << "U+" << QString::number(character, 16).toUpper().toStdString() << " ("
                           << QString::fromUcs4(&character, 1).toStdString() << ") in " << file.toStdString();
    }
}

} // namespace
} // namespace quorhost::testing
