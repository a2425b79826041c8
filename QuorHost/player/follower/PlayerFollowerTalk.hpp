#pragma once

#include "QuorHost/player/PlayerCore.hpp"
#include "QuorHost/player/follower/FollowerTalkReader.hpp"

#include "PrylCore/FrameSnapshot.hpp"
#include "PrylCore/GBAKeys.hpp"
#include "PrylFeatures/world/FollowerTalkLines.hpp"
#include "PrylRuntime/session/SessionOperation.hpp"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace quorhost {

// Talking to the own follower: the loaded cartridge's follower talk, and the message it said when the player
// faced the follower and pressed A, shown over the game held under an input reservation. A QObject only so
// that a step resuming after it is gone can tell.
class PlayerFollowerTalk : public QObject {
public:
    // What the follower's talk needs of the rest of the model.
    struct Surroundings {
        // The game takes the player's keys and the chat panel is shut.
        std::function<bool()> takesKeys;
        // The latest frame the game published.
        std::function<const std::optional<prylcore::FrameSnapshot>&()> frame;
        // The message took the press: every key is let go, none is left submitted, the game is paused and
        // the meeting detector stopped.
        std::function<void()> holdGame;
        // Neither an audio interruption, the importer nor the menu has taken the game.
        std::function<bool()> gameInFront;
        // Plays on as the player's wish and the window allow.
        std::function<QCoro::Task<>()> reconcilePlayback;
        // The message shown changed.
        std::function<void()> changed;
    };

    // `preparation` prepares each opened cartridge's follower talk; empty: the games' own.
    PlayerFollowerTalk(
        const PlayerCore& core, FollowerTalkPreparation preparation, Surroundings surroundings);

    // What the own follower said when the player faced it and pressed A; while it shows, the game stands
    // still under an input reservation and takes no keys.
    const std::optional<prylfeatures::FollowerTalkMessage>& message() const { return m_message; }
    bool talking() const { return m_message.has_value(); }
    QString name() const;
    QStringList lines() const;

    // Prepares the follower talk of the cartridge loaded under `token`; kept only while that load stays.
    QCoro::Task<> prepare(prylcore::CartridgeImage rom, QUuid token);
    // Offered a newly pressed A that the harbour did not take; true: the follower's message took it.
    QCoro::Task<bool> interceptA();
    // Closes the follower's message and plays on.
    QCoro::Task<> close();
    // A or B newly pressed while the follower's message shows closes it; true when it did.
    bool dismiss(prylcore::GBAKeys newlyPressed);
    // Whether a shown message stays through a reconciliation of playback.
    bool keeps() const;
    // Drops the message and its reservation without touching playback.
    void retire();
    // The cartridge is gone: its message and its follower talk with it.
    void unload();

private:
    QCoro::Task<> releaseUnusedReservation(prylruntime::Reservation reservation, std::uint64_t lifecycle);

    const PlayerCore& m_core;
    FollowerTalkPreparation m_preparation;
    Surroundings m_surroundings;
    std::shared_ptr<const FollowerTalkReader> m_reader;
    std::optional<prylfeatures::FollowerTalkMessage> m_message;
    prylruntime::Reservation m_reservation;
};

} // namespace quorhost
