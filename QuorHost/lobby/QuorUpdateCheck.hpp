#pragma once

#include "PrylNetwork/SpeechHTTPClient.hpp"

#include <QObject>
#include <QSettings>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace quorhost {

// Why a release manifest was refused; never shown to the player.
class QuorUpdateError : public std::runtime_error {
public:
    enum class Case { badServerResponse, dataLengthExceedsMaximum };
    explicit QuorUpdateError(Case errorCase);
    Case errorCase() const { return m_case; }

private:
    Case m_case;
};

// A newer published build of the app, as its release manifest names it.
struct QuorReleaseNotice {
    std::int64_t versionCode = 0;
    QString versionName;
    QString releaseNotes;

    static constexpr std::size_t maximumBytes = 16'384;
    // The manifest lives at this path on the service's host.
    static constexpr const char* manifestPath = "/downloads/ios-latest.json";
    // The one page a notice may send the player to.
    static QUrl downloadPage();
    static QUrl manifestURL(const std::string& origin);

    // Validates a manifest body strictly; throws QuorUpdateError (or the JSON reader's error).
    static QuorReleaseNotice parse(const QByteArray& body);
    // Fetches and validates the manifest: no redirects, 16,384 bytes at most, gives up after 8 seconds.
    static QCoro::Task<QuorReleaseNotice> fetch(
        std::shared_ptr<prylnetwork::SpeechHTTPClient> http, QUrl url, prylnetwork::SpeechTLSPolicy tls);

    bool operator==(const QuorReleaseNotice&) const = default;
};

// The build number of a version text: an optional sign and ASCII digits only; anything else reads as the
// largest number, so that no manifest counts as newer.
std::int64_t installedBuildNumber(const QString& text);

// Publishes at most one notice of a newer build, refreshing at most every 900 seconds; a dismissed build is
// not offered again. Main thread only.
class QuorUpdateCheck : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The lobby creates the update check.")
    Q_PROPERTY(bool hasNotice READ hasNotice NOTIFY noticeChanged)
    Q_PROPERTY(QString versionName READ versionName NOTIFY noticeChanged)
    Q_PROPERTY(QUrl downloadPage READ downloadPage CONSTANT)

public:
    static constexpr double refreshInterval = 900;
    static constexpr const char* dismissedKey = "quor.dismissedIOSUpdateBuild";

    using Fetch = std::function<QCoro::Task<QuorReleaseNotice>()>;

    QuorUpdateCheck(std::int64_t installedVersion, std::shared_ptr<QSettings> defaults,
        std::function<double()> now, Fetch fetch, QObject* parent = nullptr);

    const std::optional<QuorReleaseNotice>& notice() const { return m_notice; }
    bool hasNotice() const { return m_notice.has_value(); }
    QString versionName() const { return m_notice ? m_notice->versionName : QString(); }
    QUrl downloadPage() const { return QuorReleaseNotice::downloadPage(); }

    QCoro::Task<> refresh();
    Q_INVOKABLE void startRefresh() { refresh(); }
    Q_INVOKABLE void dismiss();

signals:
    void noticeChanged();

private:
    void setNotice(std::optional<QuorReleaseNotice> notice);

    std::int64_t m_installedVersion;
    std::shared_ptr<QSettings> m_defaults;
    std::function<double()> m_now;
    Fetch m_fetch;
    std::optional<QuorReleaseNotice> m_notice;
    std::optional<double> m_lastAttempt;
    bool m_inFlight = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quorhost
