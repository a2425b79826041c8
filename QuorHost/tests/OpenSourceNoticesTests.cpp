/*
 * Checks the list of open source notices and the text shown for them. One test walks the real list
 * against the app's resources, while the other writes its own files into a temporary folder and
 * passes that folder to noticeContents in place of the default one.
 */
#include "QuorHost/lobby/OpenSourceNotices.hpp"

#include "tests/support/TemporaryFolder.hpp"

#include <QFile>

#include <gtest/gtest.h>

namespace quorhost::testing {
namespace {

class OpenSourceNoticesTest : public testsupport::TemporaryFolderTest {
protected:
    void writeNotice(const QString& name, const QByteArray& bytes)
    {
        QFile file(QString::fromStdString((folder() / name.toStdString()).string()));
        // A failed open leaves only this helper, so the calling test goes on without the file.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QString noticesFolder() const { return QString::fromStdString(folder().string()); }
};

TEST_F(OpenSourceNoticesTest, EveryShippedNoticeIsAResourceOfTheApp)
{
    // The list may hold more than these names, since each is only looked up; the order is checked
    // below for the first six titles alone.
    const QStringList shipped { "mGBA", "Qt", "QCoro", "QtKeychain", "SDL2", "Tesseract", "libmpg123",
        "OpenSSL", "nlohmann::json", "Boost (Beast, Asio)" };
    QStringList titles;
    for (const auto& notice : openSourceNotices()) {
        titles.append(notice.title);
        for (const auto& name : notice.files)
            EXPECT_TRUE(QFile::exists(openSourceFolder + u'/' + name)) << name.toStdString();
        EXPECT_FALSE(noticeContents(notice).contains("could not be loaded")) << notice.title.toStdString();
    }
    for (const auto& title : shipped)
        EXPECT_TRUE(titles.contains(title)) << title.toStdString();
    EXPECT_EQ(titles.mid(0, 6),
        (QStringList { "Liquid Crystal patch", "Radical Red patch", "Crystal Advance Redux patch",
            "Inclement Emerald patch", "mGBA", "inih" }));
    // This edits the list itself and answers how many entries it dropped, so it follows the checks
    // that read the titles.
    EXPECT_EQ(titles.removeDuplicates(), 0);
}

TEST_F(OpenSourceNoticesTest, AMissingOrUndecodableFileIsReplacedByTheFallbackInItsPlace)
{
    writeNotice("first.txt", "First licence");
    // The bytes 0xff and 0xfe occur in no valid UTF-8 text. The length 5 counts the three letters
    // and these two.
    writeNotice("broken.txt", QByteArray("caf\xff\xfe", 5));
    const QString separator = "\n\n" + QString(24, QChar(0x2500)) + "\n\n";
    const QString fallback = "This notice could not be loaded. Please contact support@tellurim.app.";
    struct Case {
        QStringList files;
        QString contents;
    };
    for (const auto& [files, contents] : std::vector<Case> {
             { { "first.txt" }, "First licence" },
             { { "first.txt", "missing.txt" }, "First licence" + separator + fallback },
             { { "broken.txt", "first.txt" }, fallback + separator + "First licence" },
         })
        EXPECT_EQ(noticeContents({ "Entry", "detail", files }, noticesFolder()), contents)
            << files.join(',').toStdString();
}

} // namespace
} // namespace quorhost::testing
