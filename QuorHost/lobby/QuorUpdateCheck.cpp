/*
 * Decides whether a newer build of the app should be offered to the player. A refresh awaits the
 * supplied fetch function, and the parsed manifest is compared with the installed build number and
 * the last dismissed one, which is kept in the settings. QuorReleaseNotice::fetch turns the HTTP
 * client's event callbacks into one future through a shared transfer record, then hands the
 * complete body to parse, which accepts or refuses it as a whole. Failures travel as exceptions up
 * to refresh, which drops them and leaves the current notice alone.
 */
#include "QuorHost/lobby/QuorUpdateCheck.hpp"

#include "Platform/JsonInteger.hpp"
#include "Platform/JsonReading.hpp"

#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QTimer>

#include <qcoro/qcorofuture.h>

#include <nlohmann/json.hpp>

#include <charconv>
#include <limits>

namespace quorhost {

namespace {

const char* updateErrorText(QuorUpdateError::Case errorCase)
{
    switch (errorCase) {
    case QuorUpdateError::Case::badServerResponse:
        return "The release manifest was refused.";
    case QuorUpdateError::Case::dataLengthExceedsMaximum:
        return "The release manifest is larger than 16,384 bytes.";
    }
    // Reached only by a value outside the enumerators, so the function returns a text for any
    // input.
    return "The release manifest was refused.";
}

// Being noreturn lets callers dereference an optional or iterator right after the check that calls
// this.
[[noreturn]] void refuseManifest()
{
    throw QuorUpdateError(QuorUpdateError::Case::badServerResponse);
}

// A text of at most `limit` UTF-16 units without control characters (tab, line feed and carriage return
// allowed when multiline), and not blank when it is a single line.
bool validManifestText(const QString& text, qsizetype limit, bool multiline)
{
    // Counts UTF-16 units, so a character outside the basic plane, such as an emoji, uses two of
    // the limit.
    if (text.size() > limit)
        return false;
    if (!multiline && text.trimmed().isEmpty())
        return false;
    for (QChar character : text) {
        const char16_t code = character.unicode();
        const bool control = code <= 0x1F || code == 0x7F;
        // "A", tab, "B" is refused as a single line but passes as multiline text.
        if (control && !(multiline && (code == u'\t' || code == u'\n' || code == u'\r')))
            return false;
    }
    return true;
}

QString manifestString(const nlohmann::json& value)
{
    // Checked first so that a wrong type, null included, ends as a refused manifest and not as the
    // JSON library's own type error.
    if (!value.is_string())
        refuseManifest();
    return QString::fromStdString(value.get<std::string>());
}

} // namespace

QuorUpdateError::QuorUpdateError(Case errorCase)
    : std::runtime_error(updateErrorText(errorCase))
    , m_case(errorCase)
{
}

QUrl QuorReleaseNotice::downloadPage()
{
    return QUrl(QStringLiteral("https://tellurim.app/download/"));
}

QUrl QuorReleaseNotice::manifestURL(const std::string& origin)
{
    QUrl url(QString::fromStdString(origin));
    // Replaces whatever path the origin carries, so an origin ending in "/app" still yields the
    // manifest path alone.
    url.setPath(QString::fromLatin1(manifestPath));
    return url;
}

QuorReleaseNotice QuorReleaseNotice::parse(const QByteArray& body)
{
    // parse is public and can be called without fetch, so it applies the size limit itself.
    if (body.isEmpty() || static_cast<std::size_t>(body.size()) > maximumBytes)
        refuseManifest();
    const auto json = platform::parseJsonOrThrow(body);
    if (!json.is_object())
        refuseManifest();

    QuorReleaseNotice notice;
    const auto code = json.find("versionCode");
    // A missing key and a value that does not read as a 32-bit integer both end as nullopt.
    // Accepted codes run from 1 to 2,147,483,647, which keeps them below the value
    // installedBuildNumber returns for unreadable text.
    const auto versionCode = code == json.end() ? std::nullopt : platform::jsonInteger<std::int32_t>(*code);
    if (!versionCode || *versionCode < 1)
        refuseManifest();
    notice.versionCode = *versionCode;

    const auto name = json.find("versionName");
    if (name == json.end())
        refuseManifest();
    notice.versionName = manifestString(*name);
    if (!validManifestText(notice.versionName, 120, false))
        refuseManifest();

    const auto page = json.find("pageUrl");
    // The page is compared as exact text and never stored: a manifest naming any other address is
    // refused, and the notice always uses downloadPage().
    if (page == json.end() || manifestString(*page) != downloadPage().toString(QUrl::FullyEncoded))
        refuseManifest();

    // The notes are optional. Without the key they stay empty, but a key that is present must hold
    // a valid string.
    if (const auto notes = json.find("releaseNotes"); notes != json.end()) {
        notice.releaseNotes = manifestString(*notes);
        if (!validManifestText(notice.releaseNotes, 2000, true))
            refuseManifest();
    }
    return notice;
}

QCoro::Task<QuorReleaseNotice> QuorReleaseNotice::fetch(
    std::shared_ptr<prylnetwork::SpeechHTTPClient> http, QUrl url, prylnetwork::SpeechTLSPolicy tls)
{
    using prylnetwork::HTTPEvent;
    // Shared by the HTTP callback, the deadline and this coroutine. The promise may finish only
    // once, so whichever side sets settled first decides the outcome and later events are ignored.
    struct Transfer {
        QPromise<QByteArray> promise;
        QByteArray body;
        std::optional<qint64> announced;
        bool settled = false;

        void fail(QuorUpdateError::Case errorCase)
        {
            if (settled)
                return;
            settled = true;
            promise.setException(std::make_exception_ptr(QuorUpdateError(errorCase)));
            promise.finish();
        }
    };
    auto transfer = std::make_shared<Transfer>();
    auto future = transfer->promise.future();
    transfer->promise.start();

    prylnetwork::HTTPRequest request;
    request.url = url;
    request.headers = { { "Accept", "application/json" }, { "Accept-Encoding", "identity" },
        { "Cache-Control", "no-store" } };
    request.timeout = std::chrono::seconds(4);
    auto cancellation = http->start(std::move(request), std::move(tls), [transfer](const HTTPEvent& event) {
        if (transfer->settled)
            return;
        if (const auto* response = std::get_if<HTTPEvent::Response>(&event.value)) {
            const auto& head = response->head;
            const auto type = head["content-type"];
            // Parameters after the first semicolon are dropped: "Application/JSON; charset=utf-8"
            // compares as "application/json". A missing header gives an empty text, which is
            // refused below.
            const QString mime
                = type ? QString::fromStdString(*type).section(u';', 0, 0).trimmed().toLower() : QString();
            const auto encoding = head["content-encoding"];
            const auto length = head["content-length"];
            std::optional<qint64> announced;
            if (length) {
                qint64 value = -1;
                auto [end, error] = std::from_chars(length->data(), length->data() + length->size(), value);
                // The header must be a whole decimal number from 1 to 16,384. "12x" fails because
                // parsing stops before its end, and "16385" is refused before any body is
                // received.
                if (error != std::errc() || end != length->data() + length->size() || value < 1
                    || value > static_cast<qint64>(maximumBytes))
                    return transfer->fail(QuorUpdateError::Case::badServerResponse);
                announced = value;
            }
            if (head.status() != 200 || mime != QStringLiteral("application/json")
                || (encoding && QString::fromStdString(*encoding).toLower() != QStringLiteral("identity")))
                return transfer->fail(QuorUpdateError::Case::badServerResponse);
            transfer->announced = announced;
        } else if (const auto* chunk = std::get_if<HTTPEvent::Data>(&event.value)) {
            // Tested before appending, so the buffer never grows past the limit even when no
            // length was announced.
            if (transfer->body.size() + static_cast<qsizetype>(chunk->bytes.size())
                > static_cast<qsizetype>(maximumBytes))
                return transfer->fail(QuorUpdateError::Case::dataLengthExceedsMaximum);
            transfer->body.append(reinterpret_cast<const char*>(chunk->bytes.data()),
                static_cast<qsizetype>(chunk->bytes.size()));
        } else {
            const auto& completed = std::get<HTTPEvent::Completed>(event.value);
            // A body shorter or longer than the announced length counts as a failed transfer;
            // without an announcement any length within the limit passes.
            if (completed.failure || (transfer->announced && *transfer->announced != transfer->body.size()))
                return transfer->fail(QuorUpdateError::Case::badServerResponse);
            transfer->settled = true;
            transfer->promise.addResult(transfer->body);
            transfer->promise.finish();
        }
    });
    // The whole fetch gives up after 8 seconds.
    QTimer deadline;
    deadline.setSingleShot(true);
    // Capturing cancellation by reference works because both live in this coroutine's frame, and
    // the timer, declared later, is destroyed first.
    QObject::connect(&deadline, &QTimer::timeout, [transfer, &cancellation] {
        cancellation.cancel();
        transfer->fail(QuorUpdateError::Case::badServerResponse);
    });
    deadline.start(std::chrono::seconds(8));
    QByteArray body;
    try {
        body = co_await future;
    } catch (...) {
        // A refused or abandoned transfer ends here, whatever it is still receiving.
        cancellation.cancel();
        throw;
    }
    co_return parse(body);
}

std::int64_t installedBuildNumber(const QString& text)
{
    constexpr auto unreadable = std::numeric_limits<std::int64_t>::max();
    std::string digits = text.toStdString();
    // std::from_chars accepts a minus sign but no plus sign, so a leading plus is removed first.
    if (digits.starts_with('+'))
        digits.erase(0, 1);
    const bool negative = digits.starts_with('-');
    if (digits.empty() || (negative && digits.size() == 1))
        return unreadable;
    for (std::size_t index = negative ? 1 : 0; index < digits.size(); ++index)
        if (digits[index] < '0' || digits[index] > '9')
            return unreadable;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Digits alone can still overflow: "9223372036854775808" is one above the 64-bit maximum and
    // reads as unreadable.
    if (error != std::errc() || end != digits.data() + digits.size())
        return unreadable;
    return value;
}

QuorUpdateCheck::QuorUpdateCheck(std::int64_t installedVersion, std::shared_ptr<QSettings> defaults,
    std::function<double()> now, Fetch fetch, QObject* parent)
    : QObject(parent)
    , m_installedVersion(installedVersion)
    , m_defaults(std::move(defaults))
    , m_now(std::move(now))
    , m_fetch(std::move(fetch))
{
}

QCoro::Task<> QuorUpdateCheck::refresh()
{
    const double t = m_now();
    if (m_inFlight)
        co_return;
    // With a last attempt at 1000, a call at 1500 returns and one at 1900 goes ahead. A negative
    // difference means the clock was set back, and the refresh then runs instead of waiting for
    // the clock to catch up.
    if (m_lastAttempt && t - *m_lastAttempt >= 0 && t - *m_lastAttempt < refreshInterval)
        co_return;
    // Recorded before the fetch, so a failed attempt also starts the waiting period.
    m_lastAttempt = t;
    m_inFlight = true;
    // The object may be destroyed while the fetch is suspended. The weak pointer is a local of the
    // coroutine and tells so afterwards, before any member is touched.
    std::weak_ptr<bool> alive = m_alive;
    std::optional<QuorReleaseNotice> fetched;
    try {
        fetched = co_await m_fetch();
    } catch (const std::exception&) {
        // Every failure is silent: the previous notice stays.
    }
    if (alive.expired())
        co_return;
    m_inFlight = false;
    if (!fetched)
        co_return;
    const auto dismissed = m_defaults->value(QString::fromLatin1(dismissedKey), 0).toLongLong();
    // With build 40 installed, a published 42 is offered unless 42 was dismissed; a later 43 is
    // offered again. A successful fetch that offers nothing clears an earlier notice.
    if (m_installedVersion < fetched->versionCode && dismissed != fetched->versionCode)
        setNotice(std::move(fetched));
    else
        setNotice(std::nullopt);
}

void QuorUpdateCheck::dismiss()
{
    if (!m_notice)
        return;
    // Must come before the notice is cleared, since the build number is read from it.
    m_defaults->setValue(QString::fromLatin1(dismissedKey), static_cast<qlonglong>(m_notice->versionCode));
    setNotice(std::nullopt);
}

void QuorUpdateCheck::setNotice(std::optional<QuorReleaseNotice> notice)
{
    // Stored before the signal, so handlers that read the properties see the new state.
    m_notice = std::move(notice);
    emit noticeChanged();
}

} // namespace quorhost
