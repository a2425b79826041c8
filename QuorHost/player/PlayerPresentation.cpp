#include "QuorHost/player/PlayerModel.hpp"

#include <QPointer>
#include <QTimer>

namespace quorhost {

namespace {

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
    return {};
}

} // namespace

void PlayerModel::requestExtendedView(prylcore::ExtendedViewSides sides)
{
    if (sides == m_extendedViewRequest)
        return;
    m_extendedViewRequest = sides;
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

void PlayerModel::setExtendedViewPinInsets(const prylcore::ExtendedViewPinInsets& insets)
{
    m_core.companions.worldOverlay->setCanvasPinInsets(insets);
}

QCoro::Task<> PlayerModel::readScreenNow()
{
    QPointer<PlayerModel> self(this);
    co_await setMenuPresented(false);
    if (!self)
        co_return;
    if (!acceptsInput()) {
        publish(m_readingNotice, QString(heldReadingNotice), &PlayerModel::readingNoticeChanged);
        co_return;
    }
    publish(m_readingNotice, QString(), &PlayerModel::readingNoticeChanged);
    m_core.companions.readAloud->readCurrentScreen([self](ScreenReadingOutcome outcome) {
        if (self)
            self->publish(
                self->m_readingNotice, readingNoticeText(outcome), &PlayerModel::readingNoticeChanged);
    });
}

void PlayerModel::dismissReadingNotice()
{
    publish(m_readingNotice, QString(), &PlayerModel::readingNoticeChanged);
}

} // namespace quorhost
