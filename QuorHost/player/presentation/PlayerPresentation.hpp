#pragma once

#include "QuorHost/player/PlayerCore.hpp"
#include "QuorHost/player/presentation/HandheldShellTone.hpp"

#include "PrylCore/ExtendedViewGeometry.hpp"
#include "PrylCore/ExtendedViewSides.hpp"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>

class QTimer;

namespace quorhost {

// How the game is shown around its picture: the player's switches (reading aloud, following Pokémon, the
// extended view), the handheld's shell tone, the extended view's margins and painter, and the notice of a
// screen reading that gave nothing to hear. The switches and the tone are kept in the settings.
class PlayerPresentation : public QObject {
    Q_OBJECT

public:
    // What the presentation needs of the rest of the model.
    struct Surroundings {
        // The game takes the player's input now.
        std::function<bool()> acceptsInput;
        // The running game draws its own following Pokémon, which keeps the switch as it is.
        std::function<bool()> usesNativePokemonFollower;
        // The follow switch changed.
        std::function<void()> followPokemonChanged;
        // Closes the game menu and resumes play.
        std::function<QCoro::Task<>()> closeMenu;
    };

    PlayerPresentation(
        const PlayerCore& core, std::shared_ptr<QSettings> settings, Surroundings surroundings);
    ~PlayerPresentation() override;

    bool readAloudEnabled() const { return m_readAloudEnabled; }
    void setReadAloudEnabled(bool enabled);
    bool followPokemonEnabled() const { return m_followPokemonEnabled; }
    void setFollowPokemonEnabled(bool enabled);
    bool extendedViewEnabled() const { return m_extendedViewEnabled; }
    void setExtendedViewEnabled(bool enabled);

    const HandheldShellTone& shellTone() const { return m_shellTone; }
    QColor shellColor() const;
    // Each opened game gets a new tone.
    void advanceShellTone();

    // The game stage's wanted extended-view margins: off applies at once, anything else once the requests
    // have been still for 0.2 seconds.
    void requestExtendedView(prylcore::ExtendedViewSides sides);
    const prylcore::ExtendedViewSides& extendedViewRequest() const { return m_extendedViewRequest; }
    void setExtendedViewPinInsets(const prylcore::ExtendedViewPinInsets& insets);
    // Paints the game's objects into the extended view's side bands when the process environment asks for
    // it; the painter is prepared from the cartridge image off the main thread.
    void installExtendedViewPainter(const prylcore::CartridgeImage& rom);

    // Closes the menu, resumes play and reads the screen aloud when the game takes input again.
    QCoro::Task<> readScreenNow();
    // What became of the last "Read Screen Now" when nothing could be heard; empty otherwise.
    const QString& readingNotice() const { return m_readingNotice; }
    void dismissReadingNotice();

signals:
    void readAloudEnabledChanged();
    void followPokemonEnabledChanged();
    void extendedViewEnabledChanged();
    void shellToneChanged();
    void readingNoticeChanged();

private:
    QCoro::Task<> prepareExtendedViewPainter(prylcore::CartridgeImage rom, QUuid token);
    void setReadingNotice(const QString& notice);

    const PlayerCore& m_core;
    std::shared_ptr<QSettings> m_settings;
    Surroundings m_surroundings;
    bool m_readAloudEnabled = false;
    bool m_followPokemonEnabled = true;
    bool m_extendedViewEnabled = true;
    HandheldShellTone m_shellTone = HandheldShellTone::fallback();
    QString m_readingNotice;
    prylcore::ExtendedViewSides m_extendedViewRequest;
    std::unique_ptr<QTimer> m_extendedViewApply;
    // Every installation of the extended view's painter makes earlier preparations stale.
    QUuid m_extendedViewPainterToken = QUuid::createUuid();
};

} // namespace quorhost
