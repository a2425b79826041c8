#pragma once

#include "QuorHost/display/GameDisplay.hpp"
#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/services/AppServiceEnvironment.hpp"

#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

namespace quorhost::testing {

// The player's display alone in a shown window on the test platform, filling it, with every frame the
// window finished counted.
struct ShownDisplay {
    QTemporaryDir folder;
    std::shared_ptr<QSettings> settings
        = std::make_shared<QSettings>(folder.filePath("settings.ini"), QSettings::IniFormat);
    PlayerModel player { PlayerEnvironment { folder.path().toStdString(), settings, {}, {},
        [settings = settings] { return appServiceEnvironment(*settings); } } };
    QQuickWindow window;
    GameDisplay display { window.contentItem() };
    std::atomic<int> framesSwapped = 0;

    explicit ShownDisplay(QSize size)
    {
        window.resize(size);
        display.setSize(QSizeF(size));
        display.setPlayer(&player);
        QObject::connect(
            &window, &QQuickWindow::frameSwapped, &window, [this] { ++framesSwapped; }, Qt::DirectConnection);
        window.show();
    }
};

} // namespace quorhost::testing
