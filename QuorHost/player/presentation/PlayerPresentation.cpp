/*
 * Keeps the player's switches and shell tone in step with the settings store, and passes
 * extended-view, painter and reading requests on to the session and companions. The constructor
 * loads stored values without emitting signals or calling a companion. Setters write the store
 * first and signal only a real change; the reading and following switches are then passed on. Work
 * that finishes later, in a coroutine or callback, checks that this object still exists or that
 * its request is still current before it acts.
 */
#include "QuorHost/player/presentation/PlayerPresentation.hpp"

#include "PrylFeatures/world/ExtendedViewObjectPainter.hpp"

#include <QPointer>
#include <QTimer>

#include <random>

namespace quorhost {

namespace {

// A stored setting that counts only when it holds a Bool (settings files keep it as "true" or "false").
std::optional<bool> storedBool(QSettings& settings, const QString& key)
{
    const QVariant value = settings.value(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QString) {
        if (value.toString() == QLatin1String("true"))
            return true;
        if (value.toString() == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

// Text that parses as a whole number counts too, so a stored "12" gives 12; a missing key or other
// text gives nothing.
std::optional<long long> storedInteger(QSettings& settings, const QString& key)
{
    bool isNumber = false;
    const long long number = settings.value(key).toLongLong(&isNumber);
    return isNumber ? std::optional(number) : std::nullopt;
}

std::optional<std::string> storedText(QSettings& settings, const QString& key)
{
    const QVariant value = settings.value(key);
    // A missing key gives nothing, while a key stored with empty text still gives an empty string.
    if (!value.isValid())
        return std::nullopt;
    return value.toByteArray().toStdString();
}

// How long the extended-view requests must be still before the last one is applied.
constexpr std::chrono::milliseconds extendedViewSettling(200);

constexpr const char* heldReadingNotice = "Nothing was read: the game is not playing right now.";

// What the player is told when "Read Screen Now" gave nothing to hear.
QString readingNoticeText(ScreenReadingOutcome outcome)
{
    switch (outcome) {
    case ScreenReadingOutcome::spoken:
        return {};
    case ScreenReadingOutcome::nothingToRead:
        return QStringLiteral("Nothing to read on this screen.");
    case ScreenReadingOutcome::noAudioDevice:
        return QStringLiteral("No audio device is available, so nothing can be read aloud.");
    }
    // Reached only by a value the switch does not name; empty text shows no notice.
    return {};
}

} // namespace

PlayerPresentation::PlayerPresentation(
    const PlayerCore& core, std::shared_ptr<QSettings> settings, Surroundings surroundings)
    : m_core(core)
    , m_settings(std::move(settings))
    , m_surroundings(std::move(surroundings))
{
    // A missing or unusable entry leaves reading aloud off, but following and the extended view
    // on.
    m_readAloudEnabled = storedBool(*m_settings, QStringLiteral("readAloudEnabled")).value_or(false);
    m_followPokemonEnabled = storedBool(*m_settings, QStringLiteral("followPokemonEnabled")).value_or(true);
    m_extendedViewEnabled = storedBool(*m_settings, QStringLiteral("extendedViewEnabled")).value_or(true);
    m_shellTone = HandheldShellTone::restored(storedText(*m_settings, QStringLiteral("portraitShellPalette")),
        storedInteger(*m_settings, QStringLiteral("portraitShellTone")));
}

PlayerPresentation::~PlayerPresentation() = default;

void PlayerPresentation::setReadAloudEnabled(bool enabled)
{
    m_settings->setValue(QStringLiteral("readAloudEnabled"), enabled);
    // The exchange stores the new value before the signal goes out, so a listener that calls the
    // getter already sees it.
    if (std::exchange(m_readAloudEnabled, enabled) != enabled)
        emit readAloudEnabledChanged();
    m_core.companions.readAloud->setEnabled(enabled);
    // Switching reading on while the game is held leaves it stopped until play resumes.
    if (!m_surroundings.acceptsInput())
        m_core.companions.readAloud->stop();
}

void PlayerPresentation::setFollowPokemonEnabled(bool enabled)
{
    // While the game draws its own follower, nothing is stored, signalled or passed on, so the
    // player's earlier choice survives.
    if (m_surroundings.usesNativePokemonFollower())
        return;
    m_settings->setValue(QStringLiteral("followPokemonEnabled"), enabled);
    if (std::exchange(m_followPokemonEnabled, enabled) != enabled)
        emit followPokemonEnabledChanged();
    m_surroundings.followPokemonChanged();
}

void PlayerPresentation::setExtendedViewEnabled(bool enabled)
{
    m_settings->setValue(QStringLiteral("extendedViewEnabled"), enabled);
    if (std::exchange(m_extendedViewEnabled, enabled) != enabled)
        emit extendedViewEnabledChanged();
}

QColor PlayerPresentation::shellColor() const
{
    return QColor::fromHsvF(static_cast<float>(m_shellTone.hue), static_cast<float>(m_shellTone.saturation),
        static_cast<float>(m_shellTone.brightness));
}

void PlayerPresentation::advanceShellTone()
{
    // Seeded once, on the first call, and then shared by every later one.
    static std::mt19937_64 generator { std::random_device {}() };
    m_shellTone = HandheldShellTone::random(m_shellTone, generator);
    m_settings->setValue(
        QStringLiteral("portraitShellPalette"), QByteArray::fromStdString(m_shellTone.json()));
    emit shellToneChanged();
}

void PlayerPresentation::installExtendedViewPainter(const prylcore::CartridgeImage& rom)
{
    // The token changes before anything else, so a preparation still running for an earlier
    // cartridge no longer matches and its painter is dropped. The old painter is removed even when
    // no new one will be prepared.
    const auto token = QUuid::createUuid();
    m_extendedViewPainterToken = token;
    m_core.session->setExtendedViewBandPainter(nullptr);
    if (qEnvironmentVariable("TELLURIM_EXTENDED_VIEW_OBJECTS") == QStringLiteral("1"))
        prepareExtendedViewPainter(rom, token);
}

// The image is taken by value because the caller's reference may be gone once the coroutine
// suspends.
QCoro::Task<> PlayerPresentation::prepareExtendedViewPainter(prylcore::CartridgeImage rom, QUuid token)
{
    QPointer<PlayerPresentation> self(this);
    auto painter = co_await prylfeatures::ExtendedViewObjectPainter::prepare(std::move(rom));
    // The pointer must be tested first: reading the token through a destroyed object would be
    // invalid.
    if (self && m_extendedViewPainterToken == token)
        m_core.session->setExtendedViewBandPainter(std::move(painter));
}

void PlayerPresentation::requestExtendedView(prylcore::ExtendedViewSides sides)
{
    // Repeating the current request neither restarts the wait nor applies it sooner.
    if (sides == m_extendedViewRequest)
        return;
    m_extendedViewRequest = sides;
    // Destroying the timer cancels the request still waiting. With A asked at 0 ms and B at 150
    // ms, A is never applied and B follows at about 350 ms. Off relies on this too, or older
    // margins could return after it.
    m_extendedViewApply.reset();
    if (sides.isOff()) {
        m_core.session->setExtendedView(sides);
        return;
    }
    // A layout pass asks for several sizes in a row; only the last is worth rebuilding the picture for.
    m_extendedViewApply = std::make_unique<QTimer>();
    m_extendedViewApply->setSingleShot(true);
    QObject::connect(m_extendedViewApply.get(), &QTimer::timeout, this, [this, sides] {
        if (m_extendedViewRequest == sides)
            m_core.session->setExtendedView(sides);
    });
    m_extendedViewApply->start(extendedViewSettling);
}

void PlayerPresentation::setExtendedViewPinInsets(const prylcore::ExtendedViewPinInsets& insets)
{
    m_core.companions.worldOverlay->setCanvasPinInsets(insets);
}

QCoro::Task<> PlayerPresentation::readScreenNow()
{
    QPointer<PlayerPresentation> self(this);
    co_await m_surroundings.closeMenu();
    // The object may be destroyed while the menu closes, so no member is touched before this
    // check.
    if (!self)
        co_return;
    if (!m_surroundings.acceptsInput()) {
        setReadingNotice(QString(heldReadingNotice));
        co_return;
    }
    // Clearing first makes a repeated outcome signal again; otherwise the second identical notice
    // would count as unchanged.
    setReadingNotice({});
    // The callback holds the guarded pointer, not a bare one, because the outcome may arrive after
    // this object is gone.
    m_core.companions.readAloud->readCurrentScreen([self](ScreenReadingOutcome outcome) {
        if (self)
            self->setReadingNotice(readingNoticeText(outcome));
    });
}

void PlayerPresentation::dismissReadingNotice()
{
    setReadingNotice({});
}

void PlayerPresentation::setReadingNotice(const QString& notice)
{
    if (notice == m_readingNotice)
        return;
    m_readingNotice = notice;
    emit readingNoticeChanged();
}

} // namespace quorhost
