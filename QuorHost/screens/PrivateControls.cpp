/*
 * Joins the menu button's hold, the window's activity, the operator console and the unlock. The
 * screen state leads to the player, whose sceneActive value drives the unlock and the console
 * through sceneChanged(). openPrivateControls() tests the conditions and starts openAndUnlock(),
 * which presents the menu and then runs the unlock with the operator check. Setting a console
 * installs that check; clearing it removes the check, and the hold then returns false.
 */
#include "PrivateControls.hpp"

#include "QuorHost/player/PlayerModel.hpp"

namespace quorhost {

namespace {

// The console's access reloaded from the service: true when the account then has the admin role.
QCoro::Task<bool> operatorAccess(QPointer<QuorAdminController> console)
{
    if (!console)
        co_return false;
    co_await console->loadAccess();
    // The console may have been deleted during the reload, which counts as no access.
    co_return console && console->isAdmin();
}

} // namespace

PrivateControls::PrivateControls(QObject* parent)
    : PrivateControls(platform::PamOwnerSettings {}, parent)
{
}

PrivateControls::PrivateControls(platform::PamOwnerSettings settings, QObject* parent)
    : PrivateControls(
        [this, settings] {
            // Runs only when the factory is called: this was captured before the members existed,
            // and m_passwordPrompt is constructed ahead of the unlock that receives the factory.
            return std::make_shared<platform::PamOwnerAuthentication>(
                settings, m_passwordPrompt.conversation());
        },
        parent)
{
}

PrivateControls::PrivateControls(QuorAdminUnlock::AuthenticatorFactory makeContext, QObject* parent)
    : QObject(parent)
    , m_unlock(std::move(makeContext))
{
    // A question of an attempt that ended (locked, failed, the app left the foreground) is withdrawn.
    connect(&m_unlock, &QuorAdminUnlock::stateChanged, this, [this] {
        if (!m_unlock.isAuthenticating())
            m_passwordPrompt.cancel();
    });
}

void PrivateControls::setScreenState(PlayerScreenState* screenState)
{
    if (m_screenState == screenState)
        return;
    if (m_screenState)
        disconnect(m_screenState, nullptr, this, nullptr);
    m_screenState = screenState;
    if (m_screenState)
        connect(m_screenState, &PlayerScreenState::playerChanged, this, &PrivateControls::followPlayer);
    followPlayer();
    emit screenStateChanged();
}

void PrivateControls::followPlayer()
{
    disconnect(m_sceneConnection);
    PlayerModel* player = m_screenState ? m_screenState->player() : nullptr;
    if (!player)
        return;
    m_sceneConnection
        = connect(player, &PlayerModel::sceneActiveChanged, this, &PrivateControls::sceneChanged);
    // The signal reports only later changes, so the present value is applied here.
    sceneChanged(player->sceneActive());
}

void PrivateControls::setOperatorCheck(OperatorCheck check)
{
    m_operatorCheck = std::move(check);
}

void PrivateControls::setConsole(QuorAdminController* console)
{
    if (m_console == console)
        return;
    if (m_console)
        m_console->setActive(false);
    m_console = console;
    if (console)
        setOperatorCheck(
            [console = QPointer<QuorAdminController>(console)] { return operatorAccess(console); });
    else
        setOperatorCheck(nullptr);
    if (console) {
        console->setActive(m_sceneActive);
        if (m_sceneActive)
            console->loadAccess();
    }
    emit consoleChanged();
}

bool PrivateControls::openPrivateControls()
{
    if (!m_operatorCheck || !m_sceneActive || !m_screenState || !m_screenState->player())
        return false;
    if (m_screenState->player()->menuPresented() || !m_screenState->menuInputAllowed())
        return false;
    // Not awaited: true means the opening has started, not that the unlock succeeded.
    openAndUnlock();
    return true;
}

QCoro::Task<> PrivateControls::openAndUnlock()
{
    const QPointer<PrivateControls> self(this);
    const QPointer<PlayerModel> player = m_screenState->player();
    co_await player->setMenuPresented(true);
    // While the menu was opening, the screen or player may have gone, the menu closed again or the
    // scene ended; self is tested first because m_sceneActive belongs to this object.
    if (!self || !player || !player->menuPresented() || !m_sceneActive)
        co_return;
    const OperatorCheck check = m_operatorCheck;
    co_await m_unlock.unlock([check, player]() -> QCoro::Task<bool> {
        const bool admin = co_await check();
        co_return admin&& player && player->menuPresented();
    });
}

void PrivateControls::sceneChanged(bool active)
{
    // Our own prompt is part of the window, so the scene is never merely inactive: not active is away.
    const bool changed = m_sceneActive != active;
    m_sceneActive = active;
    m_unlock.sceneChanged(active, !active);
    if (changed)
        emit sceneActiveChanged();
    // Also reached when the value is unchanged, as when a new player is set, so an active scene
    // then loads the access again.
    if (m_console) {
        m_console->setActive(active);
        if (active)
            m_console->loadAccess();
    }
}

} // namespace quorhost
