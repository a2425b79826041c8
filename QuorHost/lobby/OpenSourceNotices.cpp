/*
 * Keeps the fixed table of notices and builds the text shown for one of them. An entry carries
 * only file names, so its texts are read from the given folder on each request. A file that fails
 * is replaced by a fallback sentence, and the others still appear.
 */
#include "QuorHost/lobby/OpenSourceNotices.hpp"

#include <QFile>
#include <QStringDecoder>

namespace quorhost {

const std::vector<OpenSourceNotice>& openSourceNotices()
{
    // Built on the first call and kept until exit, so references to its entries stay valid.
    static const std::vector<OpenSourceNotice> notices {
        { "Liquid Crystal patch", "3.3.00512 · third-party ROM hack", { "Liquid-Crystal-patch.txt" } },
        { "Radical Red patch", "4.1 · third-party ROM hack", { "Radical-Red-patch.txt" } },
        { "Crystal Advance Redux patch", "third-party ROM hack", { "Crystal-Advance-Redux-patch.txt" } },
        { "Inclement Emerald patch", "Quor edition · modified third-party ROM hack",
            { "Inclement-Emerald-patch.txt" } },
        { "mGBA", "0.10.1 · MPL 2.0", { "mGBA-MPL-2.0.txt", "mGBA-source-information.txt" } },
        { "inih", "BSD 3-Clause", { "inih-BSD-3-Clause.txt" } },
        { "OpenSSL", "3.0 · Apache 2.0", { "OpenSSL-license.txt", "OpenSSL-notices.txt" } },
        { "Qt", "6.4 · LGPL 3.0", { "Qt-LGPL-3.0.txt", "Qt-notices.txt" } },
        { "QCoro", "0.8 · MIT", { "QCoro-MIT.txt" } },
        { "QtKeychain", "0.13 · BSD 2-Clause and 3-Clause", { "QtKeychain-notices.txt" } },
        { "SDL2", "2.26 · zlib", { "SDL2-notices.txt" } },
        { "Tesseract", "5.3 · Apache 2.0", { "Tesseract-license.txt", "Tesseract-notices.txt" } },
        { "libmpg123", "1.31 · LGPL 2.1", { "libmpg123-LGPL-2.1.txt", "libmpg123-notices.txt" } },
        { "nlohmann::json", "3.11 · MIT", { "nlohmann-json-MIT.txt" } },
        { "Boost (Beast, Asio)", "1.74 · Boost Software License 1.0", { "Boost-BSL-1.0.txt" } },
    };
    return notices;
}

QString noticeContents(const OpenSourceNotice& notice, const QString& folder)
{
    static const QString separator
        = QStringLiteral("\n\n") + QString(24, QChar(0x2500)) + QStringLiteral("\n\n");
    const QString fallback = QStringLiteral("This notice could not be loaded. Please contact ") + supportEmail
        + QStringLiteral(".");
    QStringList texts;
    for (const QString& name : notice.files) {
        QFile file(folder + u'/' + name);
        // The fallback stands until opening, reading and decoding have all succeeded, so a bad
        // file never leaves a gap or partial text.
        QString text = fallback;
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            auto decoder = QStringDecoder(QStringDecoder::Utf8);
            // Naming the type QString makes the decoding run here; the decoder's error state below
            // is meaningful only afterwards. The file's error is asked too, since readAll cannot
            // itself report a failed read.
            QString decoded = decoder.decode(bytes);
            if (!decoder.hasError() && file.error() == QFileDevice::NoError)
                text = std::move(decoded);
        }
        texts.append(text);
    }
    // The separator goes only between texts: the two files of mGBA get one rule, the single file
    // of inih none.
    return texts.join(separator);
}

} // namespace quorhost
