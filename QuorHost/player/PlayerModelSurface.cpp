// The model's public surface over the features it composes: each call is handed to the feature that owns
// the state.
#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/player/admin/PlayerAdminTools.hpp"
#include "QuorHost/player/assembly/PlayerAssembly.hpp"
#include "QuorHost/player/character/PlayerCharacterSettings.hpp"
#include "QuorHost/player/chat/PlayerChat.hpp"
#include "QuorHost/player/controlled/PlayerControlledGameplay.hpp"
#include "QuorHost/player/ferry/PlayerFerry.hpp"
#include "QuorHost/player/follower/PlayerFollowerArt.hpp"
#include "QuorHost/player/follower/PlayerFollowerTalk.hpp"
#include "QuorHost/player/input/PlayerInput.hpp"
#include "QuorHost/player/library/PlayerLibrary.hpp"
#include "QuorHost/player/nuzlocke/PlayerNuzlockeRun.hpp"
#include "QuorHost/player/playback/PlayerPlayback.hpp"
#include "QuorHost/player/presentation/PlayerPresentation.hpp"
#include "QuorHost/player/renewal/PlayerRenewal.hpp"

#include "PrylFeatures/trade/GameAdminSession.hpp"
#include "QuorHost/player/follower/FollowerPresentation.hpp"
#include "QuorHost/player/meeting/PlayerMeetings.hpp"
#include "QuorHost/player/menu/PlayerGameMenu.hpp"
#include "QuorHost/player/opening/PlayerOpening.hpp"
#include "QuorHost/player/save/PlayerSaves.hpp"

namespace quorhost {

// The notice is read through m_core.companions.ferry, while the ferry calls further down go
// through m_ferry. A change to how the ferry is held has to keep both routes working. The optional
// is flattened by value_or, so the caller gets a plain QString and never sees that the notice was
// absent.
QString PlayerModel::regionTravelNotice() const
{
    return QString::fromStdString(m_core.companions.ferry->regionTravelNotice().value_or(""));
}
bool PlayerModel::chatExpanded() const
{
    // The feature pointer is used without a null test, here and in the forwards that follow. The
    // features must therefore exist before anything calls this surface, and must stay alive until
    // the last call has returned.
    return m_chat->expanded();
}
int PlayerModel::chatUnread() const
{
    return m_chat->unread();
}
QString PlayerModel::chatNotice() const
{
    return m_chat->notice();
}
QString PlayerModel::serverBanner() const
{
    // An absent banner becomes a default QString. A caller cannot tell "no banner" from a banner
    // with no text, so isEmpty() is the test that covers both.
    return m_chat->serverBanner().value_or(QString());
}
bool PlayerModel::serverMaintenance() const
{
    // The maintenance flag has no accessor of its own on this path: it is one field of the chat
    // snapshot, read afresh at each call and not cached in the model.
    return m_chat->snapshot().maintenance;
}
bool PlayerModel::chatAvailable() const
{
    return m_chat->available();
}
QString PlayerModel::chatChannelName() const
{
    return m_chat->channelName();
}
bool PlayerModel::chatHasLocalLines() const
{
    return m_chat->hasLocalLines();
}
void PlayerModel::setChatExpanded(bool expanded)
{
    m_chat->setExpanded(expanded);
}

// The optional keeps two cases apart: nullopt means there is no submitted value, while an engaged
// optional may still hold a key set with nothing pressed. Test has_value() before reading the
// keys, or the two cases merge.
std::optional<prylcore::GBAKeys> PlayerModel::submittedKeys() const
{
    return m_input->submittedKeys();
}
std::uint64_t PlayerModel::keySubmissionCount() const
{
    return m_input->submissionCount();
}
bool PlayerModel::keySubmissionInFlight() const
{
    return m_input->submissionInFlight();
}
// Setting the touch keys and sending are separate calls to the input feature. This one passes the
// keys to setTouchKeys() and does not itself call sendKeys().
void PlayerModel::setTouchKeys(prylcore::GBAKeys keys)
{
    m_input->setTouchKeys(keys);
}
void PlayerModel::sendKeys()
{
    m_input->send();
}

bool PlayerModel::followerArtAvailable() const
{
    return m_followerArt->available();
}
QString PlayerModel::followerArtStatus() const
{
    return m_followerArt->status();
}
// This is a plain function returning the feature's own task, with no co_await and no coroutine
// frame of its own. Its by-value parameter ends when the function returns, possibly before the
// task finishes, so the path is moved onward. A feature method that merely kept a reference to it
// would be left dangling.
QCoro::Task<> PlayerModel::importFollowerArt(std::filesystem::path file)
{
    return m_followerArt->importSoulSilver(std::move(file));
}
// Returning the shared_ptr by reference leaves the use count alone. A caller that needs the book
// beyond the current step, for example across a co_await, should copy the pointer so that it holds
// its own share.
const std::shared_ptr<const FollowerSpriteBook>& PlayerModel::followerArt() const
{
    return m_followerArt->artwork();
}

// The reference gives a view of the feature's message, not a snapshot. Copy the optional before
// suspending if the code after the co_await must see the same message.
const std::optional<prylfeatures::FollowerTalkMessage>& PlayerModel::followerTalkMessage() const
{
    return m_followerTalk->message();
}
bool PlayerModel::followerTalking() const
{
    return m_followerTalk->talking();
}
QString PlayerModel::followerTalkName() const
{
    return m_followerTalk->name();
}
QStringList PlayerModel::followerTalkLines() const
{
    return m_followerTalk->lines();
}
QCoro::Task<> PlayerModel::closeFollowerTalk()
{
    return m_followerTalk->close();
}

bool PlayerModel::libraryBusy() const
{
    return m_library->busy();
}
QString PlayerModel::libraryMessage() const
{
    return m_library->message();
}
void PlayerModel::setLibraryMessage(const QString& message)
{
    m_library->setMessage(message);
}
// Whether the message counts as an error is asked separately from its text. Text set through
// setLibraryError() goes to the feature's setError() and text set through setLibraryMessage() goes
// to setMessage(), so choosing the wrong setter still compiles but takes the other path.
bool PlayerModel::libraryMessageIsError() const
{
    return m_library->messageIsError();
}
void PlayerModel::setLibraryError(const QString& message)
{
    m_library->setError(message);
}
QString PlayerModel::selectedGameID() const
{
    return m_library->selectedGameID();
}
GameListModel* PlayerModel::gameList()
{
    return m_library->games();
}
QCoro::Task<> PlayerModel::refreshLibrary()
{
    return m_library->refresh();
}
// Unlike the void importFile() below, this form gives the caller a task to await, and the imported
// LibraryGame arrives as its result.
QCoro::Task<prylruntime::LibraryGame> PlayerModel::importGame(std::filesystem::path file)
{
    return m_library->importGame(std::move(file));
}
QCoro::Task<> PlayerModel::playLibraryGame(prylruntime::LibraryGame game)
{
    return m_library->play(std::move(game));
}
// The argument type picks the overload, both here and in the library's play(). A LoadedGame must
// therefore stay a LoadedGame up to this call: passing a LibraryGame selects the overload above
// instead.
QCoro::Task<> PlayerModel::playLibraryGame(prylruntime::LoadedGame loaded)
{
    return m_library->play(std::move(loaded));
}
QCoro::Task<> PlayerModel::playGameFile(std::filesystem::path file)
{
    return m_library->playFile(std::move(file));
}
QCoro::Task<> PlayerModel::renameGame(prylruntime::LibraryGame game, std::string title)
{
    return m_library->rename(std::move(game), std::move(title));
}
QCoro::Task<> PlayerModel::removeGame(prylruntime::LibraryGame game)
{
    return m_library->remove(std::move(game));
}
// The row is passed on without a range check, and the void return leaves nothing to await. Code
// that must know when the work has ended needs one of the forms returning a task, such as
// playLibraryGame().
void PlayerModel::playGameAt(int row)
{
    m_library->playAt(row);
}
void PlayerModel::importFile(const QUrl& file)
{
    m_library->importFile(file.toLocalFile().toStdString());
}
void PlayerModel::renameGameAt(int row, const QString& title)
{
    // The title crosses from Qt's UTF-16 to a UTF-8 std::string, so its size() counts bytes and
    // not characters: "é" is one QChar in composed form but two bytes here.
    m_library->renameAt(row, title.toStdString());
}
void PlayerModel::removeGameAt(int row)
{
    m_library->removeAt(row);
}

prylservices::PresenceStatus PlayerModel::ferryPresenceStatus() const
{
    return m_ferry->presenceStatus();
}
const std::optional<prylservices::ServicePresenceContext>& PlayerModel::ferryPresenceContext() const
{
    return m_ferry->presenceContext();
}
std::uint64_t PlayerModel::ferryPresenceRevision() const
{
    return m_ferry->presenceRevision();
}
// The callback is moved in and outlives this call, so whatever it captures must stay valid for as
// long as the ferry may ask it. Capturing a local by reference would dangle once the caller
// returns.
void PlayerModel::setRegionFerryClerk(std::function<bool()> clerk)
{
    m_ferry->setRegionFerryClerk(std::move(clerk));
}
bool PlayerModel::regionFerryOffered() const
{
    return m_ferry->regionFerryOffered();
}
void PlayerModel::configureFerryAccount(std::shared_ptr<QuorFerryAccountAccess> access)
{
    m_ferry->configureAccount(std::move(access));
}
const std::shared_ptr<QuorFerryAccountAccess>& PlayerModel::ferryAccount() const
{
    return m_ferry->account();
}
QCoro::Task<std::shared_ptr<prylservices::ferry::ServiceFerryDeparture>> PlayerModel::prepareFerryQA(
    prylferry::FerryRegion destination)
{
    return m_ferry->prepareQA(destination);
}
// keepSourceHeld is passed on as given. A held source is queried with hasHeldFerrySource() and
// given up with discardHeldFerrySource(), which returns a task, so code that depends on the
// release has to await it.
QCoro::Task<prylservices::ferry::ServiceFerryPreparedSource> PlayerModel::prepareFerrySource(
    bool keepSourceHeld)
{
    return m_ferry->prepareSource(keepSourceHeld);
}
QCoro::Task<> PlayerModel::discardHeldFerrySource()
{
    return m_ferry->discardHeldSource();
}
bool PlayerModel::hasHeldFerrySource() const
{
    return m_ferry->holdsSource();
}
bool PlayerModel::ferrySourcePreparing() const
{
    return m_ferry->sourcePreparing();
}
std::optional<prylfeatures::FerryDestinationRequest> PlayerModel::ferryTicketRequest() const
{
    return m_ferry->ticketRequest();
}
bool PlayerModel::ferryTicketPickingDestination() const
{
    return m_ferry->pickingDestination();
}
void PlayerModel::chooseFerryTransport()
{
    m_ferry->chooseTransport();
}
QCoro::Task<> PlayerModel::closeFerryTicket()
{
    return m_ferry->closeTicket();
}
QCoro::Task<bool> PlayerModel::takeRegionFerry(std::string destination)
{
    return m_ferry->takeRegionFerry(std::move(destination));
}
QCoro::Task<> PlayerModel::chooseFerryDestination(std::string wire)
{
    return m_ferry->chooseDestination(std::move(wire));
}
// const covers the model's pointer, not the feature behind it, so this call may still change ferry
// state or run a callback. Do not read the qualifier as a promise that nothing happens.
void PlayerModel::refuseFerry(const std::string& text) const
{
    m_ferry->refuse(text);
}
void PlayerModel::setFerryRoutes(std::function<void(std::string wire)> regionFerry,
    std::function<void(prylferry::FerryRegion)> durableFerry, std::function<void(std::string text)> refused)
{
    // The order of the arguments matters because the compiler cannot fully check it. regionFerry
    // and refused have the same type, a function taking a std::string, so swapping them would
    // build and send a destination's wire text to the refusal handler. durableFerry takes a
    // FerryRegion and stands apart.
    m_ferry->setRoutes(std::move(regionFerry), std::move(durableFerry), std::move(refused));
}

bool PlayerModel::nuzlockeSaveNeeded() const
{
    return m_nuzlocke->saveNeeded();
}
bool PlayerModel::nuzlockeRecoveryRunning() const
{
    return m_nuzlocke->recoveryRunning();
}
const std::shared_ptr<QuorNuzlockeOwner>& PlayerModel::nuzlockeOwner() const
{
    return m_nuzlocke->owner();
}
QCoro::Task<> PlayerModel::bindNuzlockeRunBeforeStart(std::shared_ptr<prylruntime::EmulatorSession> session)
{
    // Moving the shared_ptr hands over this parameter's share without touching the use count. A
    // caller that passed a copy keeps its own share of the session, so the two lifetimes stay
    // independent.
    return m_nuzlocke->bindBeforeStart(std::move(session));
}
QCoro::Task<> PlayerModel::finishReplacementNuzlockeRun(std::shared_ptr<QuorNuzlockeOwner> owner)
{
    return m_nuzlocke->finishReplacementRun(std::move(owner));
}
const std::optional<prylfeatures::NuzlockeServerSnapshot>& PlayerModel::areaTrackerSnapshot() const
{
    return m_nuzlocke->areaTrackerSnapshot();
}
QString PlayerModel::areaTrackerMessage() const
{
    return m_nuzlocke->areaTrackerMessage();
}
bool PlayerModel::areaTrackerLoading() const
{
    return m_nuzlocke->areaTrackerLoading();
}
// The refresh yields no value through its task. Results are read afterwards from
// areaTrackerSnapshot() and areaTrackerMessage(), with areaTrackerLoading() giving the loading
// state.
QCoro::Task<> PlayerModel::refreshAreaTracker()
{
    return m_nuzlocke->refreshAreaTracker();
}

bool PlayerModel::readAloudEnabled() const
{
    return m_presentation->readAloudEnabled();
}
void PlayerModel::setReadAloudEnabled(bool enabled)
{
    m_presentation->setReadAloudEnabled(enabled);
}
bool PlayerModel::followPokemonEnabled() const
{
    return m_presentation->followPokemonEnabled();
}
void PlayerModel::setFollowPokemonEnabled(bool enabled)
{
    m_presentation->setFollowPokemonEnabled(enabled);
}
bool PlayerModel::extendedViewEnabled() const
{
    return m_presentation->extendedViewEnabled();
}
void PlayerModel::setExtendedViewEnabled(bool enabled)
{
    m_presentation->setExtendedViewEnabled(enabled);
}
const HandheldShellTone& PlayerModel::shellTone() const
{
    return m_presentation->shellTone();
}
QColor PlayerModel::shellColor() const
{
    return m_presentation->shellColor();
}
void PlayerModel::requestExtendedView(prylcore::ExtendedViewSides sides)
{
    m_presentation->requestExtendedView(sides);
}
// Requested sides and pin insets are passed to the feature by separate calls, and this getter
// answers for the request alone. It returns a reference, so copy the sides before comparing them
// with a later request.
const prylcore::ExtendedViewSides& PlayerModel::extendedViewRequest() const
{
    return m_presentation->extendedViewRequest();
}
void PlayerModel::setExtendedViewPinInsets(const prylcore::ExtendedViewPinInsets& insets)
{
    m_presentation->setExtendedViewPinInsets(insets);
}
QCoro::Task<> PlayerModel::readScreenNow()
{
    return m_presentation->readScreenNow();
}
QString PlayerModel::readingNotice() const
{
    return m_presentation->readingNotice();
}
void PlayerModel::dismissReadingNotice()
{
    m_presentation->dismissReadingNotice();
}

// The operator's private tools.
std::shared_ptr<AdminNativeScope> PlayerModel::openAdminNativeScope(std::stop_token cancellation)
{
    // std::stop_token is a handle on a shared stop state. Moving it keeps the link to the caller's
    // std::stop_source, so a stop requested after this call can still be seen by whoever holds the
    // token.
    return m_admin->openAdminNativeScope(std::move(cancellation));
}
void PlayerModel::closeAdminNativeScope(const std::shared_ptr<AdminNativeScope>& scope)
{
    m_admin->closeAdminNativeScope(scope);
}
// The void return carries no verdict, so a caller has no flag to test. The scope is passed by
// reference and no ownership is taken, so the caller must keep it alive during the check.
void PlayerModel::requireAdminNative(const AdminNativeScope& scope) const
{
    m_admin->requireAdminNative(scope);
}
// Cartridge, scope and reservation are all moved on together, so none of them is tied to this
// wrapper's lifetime once it returns. A caller that still needs the scope afterwards, for
// closeAdminNativeScope(), has to keep its own shared_ptr.
QCoro::Task<AdminIdleGame> PlayerModel::adminIdle(
    OwnedCartridge cartridge, std::shared_ptr<AdminNativeScope> scope, prylruntime::Reservation reservation)
{
    return m_admin->adminIdle(std::move(cartridge), std::move(scope), std::move(reservation));
}
QCoro::Task<> PlayerModel::finishAdminSave(
    OwnedCartridge cartridge, std::shared_ptr<AdminNativeScope> scope, prylruntime::Reservation reservation)
{
    return m_admin->finishAdminSave(std::move(cartridge), std::move(scope), std::move(reservation));
}
bool PlayerModel::adminRecoveryPending() const
{
    return m_admin->recoveryPending();
}
const std::optional<std::string>& PlayerModel::adminRecoveryDigest() const
{
    return m_admin->recoveryDigest();
}
QCoro::Task<QString> PlayerModel::retryAdminSave()
{
    return m_admin->retryAdminSave();
}
QCoro::Task<QString> PlayerModel::applyAdminCodes(
    prylruntime::CheatCodeFormat format, std::string text, AdminAuthorize authorize)
{
    return m_admin->applyAdminCodes(format, std::move(text), std::move(authorize));
}
// item and quantity are both plain int, so exchanging them compiles: (13, 5) asks for five of item
// 13, while (5, 13) asks for thirteen of item 5. Neither value is checked for range here.
QCoro::Task<QString> PlayerModel::applyAdminItem(int item, int quantity, AdminAuthorize authorize)
{
    return m_admin->applyAdminItem(item, quantity, std::move(authorize));
}
// gift is optional, and nullopt passes through as "no gift". species and level are neighbouring
// ints whose order must match the feature's call exactly, since the compiler would accept them
// swapped.
QCoro::Task<> PlayerModel::armAdminEncounter(int species, int level, bool shiny,
    std::optional<prylservices::ServiceEncounterGift> gift, AdminAuthorize authorize,
    std::stop_token cancellation)
{
    return m_admin->armAdminEncounter(
        species, level, shiny, std::move(gift), std::move(authorize), std::move(cancellation));
}
void PlayerModel::cancelAdminEncounter()
{
    m_admin->cancelAdminEncounter();
}
bool PlayerModel::canAcceptEncounterGift() const
{
    return m_admin->canAcceptEncounterGift();
}
// The bool comes through the task, not from the call itself. Starting the task without awaiting it
// loses the answer on whether the gift was received.
QCoro::Task<bool> PlayerModel::receiveEncounterGift(
    prylservices::ServiceEncounterGift gift, AdminAuthorize authorize, std::stop_token cancellation)
{
    return m_admin->receiveEncounterGift(std::move(gift), std::move(authorize), std::move(cancellation));
}
QCoro::Task<std::optional<prylfeatures::GameAdminSession>> PlayerModel::adminCatalog()
{
    return m_admin->adminCatalog();
}
QString PlayerModel::adminEncounterStatus() const
{
    return m_admin->encounterStatus();
}
bool PlayerModel::adminEncounterArmed() const
{
    return m_admin->encounterArmed();
}
bool PlayerModel::adminEncounterIsGift() const
{
    return m_admin->encounterIsGift();
}
// Despite its name, this receipt is answered by m_admin and not by m_nuzlocke. The same holds for
// nuzlockeCatchAuthorization(), so a change to either belongs with the admin tools.
const std::optional<NuzlockeEncounterReceipt>& PlayerModel::nuzlockeEncounterReceipt() const
{
    return m_admin->nuzlockeEncounterReceipt();
}
QCoro::Task<> PlayerModel::armAdminBattle(
    prylruntime::BattleAdminKind kind, bool resuming, AdminAuthorize authorize, std::stop_token cancellation)
{
    return m_admin->armAdminBattle(kind, resuming, std::move(authorize), std::move(cancellation));
}
// Cancellation here is addressed by kind, so the caller must pass the same kind it gave
// armAdminBattle(). The two lease calls below take no kind and differ in scope: one names the
// privileged leases, the other all of them.
void PlayerModel::cancelAdminBattle(prylruntime::BattleAdminKind kind)
{
    m_admin->cancelAdminBattle(kind);
}
void PlayerModel::cancelPrivilegedAdminLeases()
{
    m_admin->cancelPrivilegedAdminLeases();
}
void PlayerModel::cancelAllAdminLeases()
{
    m_admin->cancelAllAdminLeases();
}
QCoro::Task<> PlayerModel::resumeAdminXPIfReady(AdminAuthorize authorize, std::stop_token cancellation)
{
    return m_admin->resumeAdminXPIfReady(std::move(authorize), std::move(cancellation));
}
QString PlayerModel::adminCatchStatus() const
{
    return m_admin->catchStatus();
}
bool PlayerModel::adminXPEnabled() const
{
    return m_admin->xpEnabled();
}
quint64 PlayerModel::adminXPApplications() const
{
    return m_admin->xpApplications();
}
const CatchAuthorization& PlayerModel::nuzlockeCatchAuthorization() const
{
    return m_admin->nuzlockeCatchAuthorization();
}
void PlayerModel::setRadicalRedAdmin(bool on)
{
    m_admin->setRadicalRedAdmin(on);
}

const std::optional<PrylInteractionTarget>& PlayerModel::prylInteraction() const
{
    return m_meetings->interaction();
}
PrylInteractionPage PlayerModel::prylInteractionPage() const
{
    return m_meetings->page();
}
bool PlayerModel::prylInteractionReady() const
{
    return m_meetings->ready();
}
const std::optional<QString>& PlayerModel::prylInteractionNotice() const
{
    return m_meetings->notice();
}
bool PlayerModel::prylInteractionOpen() const
{
    return m_meetings->menuOpen();
}
QString PlayerModel::prylInteractionName() const
{
    return m_meetings->name();
}
QStringList PlayerModel::prylInteractionInfo() const
{
    return m_meetings->info();
}
bool PlayerModel::prylInteractionAllowsTrade() const
{
    return m_meetings->allowsTrade();
}
void PlayerModel::notePrylMenuChoice()
{
    m_meetings->menuChosen();
}
// This takes an option's id, while announcePrylOption() takes its label. Both are QString, so
// handing one to the other compiles but names the option in the wrong form.
void PlayerModel::choosePrylOption(const QString& id)
{
    m_meetings->choose(id);
}
QCoro::Task<> PlayerModel::closePrylInteraction()
{
    return m_meetings->close();
}
void PlayerModel::announcePrylOption(const QString& label)
{
    m_meetings->announce(label);
}
void PlayerModel::setBattleChallengeHandler(std::function<void(std::string peerID)> handler)
{
    m_meetings->setBattleChallengeHandler(std::move(handler));
}
// The source is itself asynchronous: each call yields a task of strings. If it is a lambda
// coroutine with captures, those live in the stored function and not in the coroutine frame, so
// replacing or destroying the function while a task is suspended would leave that task with
// dangling captures.
void PlayerModel::setAccountCharacterSource(std::function<QCoro::Task<std::vector<std::string>>()> source)
{
    m_meetings->setAccountCharacterSource(std::move(source));
}
// peerID comes first and the name second, the same order as in presentIncomingTrade(). Both are
// std::string, so a swap would build and use the display name as the peer's identity.
QCoro::Task<> PlayerModel::presentIncomingSocial(std::string peerID, std::string name)
{
    return m_meetings->presentIncomingSocial(std::move(peerID), std::move(name));
}
QCoro::Task<> PlayerModel::presentIncomingTrade(std::string peerID, std::string name)
{
    return m_meetings->presentIncomingTrade(std::move(peerID), std::move(name));
}
QString PlayerModel::leftTradeRequestLine() const
{
    return m_meetings->leftTradeRequestLine();
}
void PlayerModel::answerLeftTradeRequest()
{
    m_meetings->answerLeftTradeRequest();
}
QString PlayerModel::tradeWordLine() const
{
    return m_meetings->tradeWordLine();
}
void PlayerModel::dismissTradeWord()
{
    m_meetings->dismissTradeWord();
}
bool PlayerModel::tradeWordInSight() const
{
    return m_meetings->tradeWordInSight();
}
void PlayerModel::setTradeWordInSight(bool inSight)
{
    m_meetings->setTradeWordInSight(inSight);
}
ScreenFrames* PlayerModel::screenFrames()
{
    // The feature returns a reference and its address is taken here, so the result is not null. It
    // carries no ownership: the caller must not delete it.
    return &m_meetings->screenFrames();
}
QCoro::Task<> PlayerModel::finishTradePresentation(bool exchanged)
{
    return m_meetings->finishTradePresentation(exchanged);
}
// The last two arguments are both bool, with incoming before presented. A call such as (session,
// peer, true, false) means incoming and not presented, and reversing them would go unnoticed by
// the compiler.
bool PlayerModel::canPrepareTrade(const prylsavecoordinator::ReconciledSaveSession& session,
    const std::string& peer, bool incoming, bool presented) const
{
    return m_meetings->canPrepareTrade(session, peer, incoming, presented);
}
QCoro::Task<> PlayerModel::presentTradePreparation(prylsavecoordinator::TradePreparationClaim claim)
{
    return m_meetings->presentTradePreparation(std::move(claim));
}
const std::optional<QuorEvolutionMovePrompt>& PlayerModel::evolutionMovePrompt() const
{
    return m_meetings->evolutionMovePrompt();
}
const std::optional<QString>& PlayerModel::evolutionResultMessage() const
{
    return m_meetings->evolutionResultMessage();
}
void PlayerModel::setEvolutionResultMessage(std::optional<QString> message)
{
    m_meetings->setEvolutionResultMessage(std::move(message));
}
QCoro::Task<std::optional<int>> PlayerModel::requestEvolutionMove(QuorEvolutionMovePrompt prompt)
{
    return m_meetings->requestEvolutionMove(std::move(prompt));
}
// The answer carries the prompt's id, so it names one prompt and not simply whichever is open.
// slot is optional because 0 is a value: std::optional<int>(0) is engaged and nullopt is not, so
// test has_value() and never the number itself.
void PlayerModel::chooseEvolutionMove(const QUuid& promptID, std::optional<int> slot)
{
    m_meetings->chooseEvolutionMove(promptID, slot);
}
void PlayerModel::cancelEvolutionMove()
{
    m_meetings->cancelEvolutionMove();
}
bool PlayerModel::tradeMonitorRunning() const
{
    return m_meetings->tradeMonitorRunning();
}
bool PlayerModel::tradeMonitorEligible() const
{
    return m_meetings->tradeMonitorEligible();
}
QCoro::Task<> PlayerModel::pollTradingIfEligible()
{
    return m_meetings->pollTradingIfEligible();
}
const std::set<std::string, std::less<>>& PlayerModel::battleGames()
{
    // The set is reached through the class and not through m_meetings, so it needs no feature
    // instance. std::less<> also makes lookups transparent: find() accepts a string literal or
    // std::string_view without building a std::string.
    return PlayerMeetings::battleGames();
}
bool PlayerModel::battlePresented() const
{
    return m_meetings->battlePresented();
}
QCoro::Task<bool> PlayerModel::prepareBattle()
{
    return m_meetings->prepareBattle();
}
QCoro::Task<> PlayerModel::finishBattle()
{
    return m_meetings->finishBattle();
}
QCoro::Task<QUrl> PlayerModel::battleROMURL(std::string sha)
{
    return m_meetings->battleROMURL(std::move(sha));
}

// The joined character's settings in the running game.

// Renewal and parking.
QCoro::Task<> PlayerModel::pauseForProfileRenewal()
{
    // Pausing and applyProfileRenewal() are separate tasks, and this surface does not chain them.
    // A caller that needs the pause complete before the new profile is applied must await this one
    // first.
    return m_renewal->pauseForProfileRenewal();
}
QCoro::Task<> PlayerModel::applyProfileRenewal(
    prylservices::ServiceProfileJoin join, prylservices::ServiceProfile server)
{
    return m_renewal->applyProfileRenewal(std::move(join), std::move(server));
}
QCoro::Task<> PlayerModel::parkForProfileSwitch()
{
    return m_renewal->parkForProfileSwitch();
}
// Parking returns a task but releasing is a plain void call, so there is nothing to await here.
// Let the task from parkForProfileSwitch() finish before relying on a release to follow it.
void PlayerModel::releaseParkedGame()
{
    m_renewal->releaseParkedGame();
}
QCoro::Task<> PlayerModel::retireAfterServerReset(std::string profileID, bool takenAway)
{
    return m_renewal->retireAfterServerReset(std::move(profileID), takenAway);
}

// The online save hub's controlled gameplay.
prylsavecoordinator::ControlledGameplayPorts PlayerModel::makeControlledGameplayPorts()
{
    return m_controlledGameplay->makePorts();
}
std::function<prylsavecoordinator::ControlledGameplayPorts()> PlayerModel::controlledGameplayPortsPort(
    QPointer<PlayerModel> model)
{
    // The model is looked up once, when the port is made. A QPointer reads as null after its
    // object is destroyed, so the test avoids dereferencing a dead model and passes nullptr
    // instead. What goes on from here is a raw feature pointer, not the QPointer.
    return PlayerControlledGameplay::portsPort(model ? model->m_controlledGameplay.get() : nullptr);
}
// Calling this releases nothing: it builds a function. The release begins when that function is
// invoked, and its task must then be awaited to know that it has ended.
std::function<QCoro::Task<>()> PlayerModel::releaseControlledHostPort(QPointer<PlayerModel> model)
{
    return PlayerControlledGameplay::releaseHostPort(model ? model->m_controlledGameplay.get() : nullptr);
}
QCoro::Task<bool> PlayerModel::continueAdmittedGame(prylsavecoordinator::ReconciledSaveSession session)
{
    return m_controlledGameplay->continueAdmittedGame(std::move(session));
}
QCoro::Task<> PlayerModel::saveLiquidCrystalRelocation(prylsavecoordinator::ReconciledSaveSession session,
    std::shared_ptr<prylruntime::GameSaveObservation> observation)
{
    // The observation's shared_ptr is moved along with the session, so whoever receives it shares
    // ownership and the observation need not be kept alive by this wrapper's caller.
    return m_controlledGameplay->saveLiquidCrystalRelocation(std::move(session), std::move(observation));
}
bool PlayerModel::geographySaveInProgress() const
{
    return m_controlledGameplay->geographySaveInProgress();
}
// This and initializeManagedProfile() take the same selection type, so the compiler cannot tell a
// fresh profile from a managed one. The choice rests entirely on which method the caller picks.
QCoro::Task<> PlayerModel::initializeFreshProfile(prylsavecoordinator::SaveReconciliationSelection selection)
{
    return m_controlledGameplay->initializeFreshProfile(std::move(selection));
}
QCoro::Task<> PlayerModel::initializeManagedProfile(
    prylsavecoordinator::SaveReconciliationSelection selection)
{
    return m_controlledGameplay->initializeManagedProfile(std::move(selection));
}
const std::set<std::string, std::less<>>& PlayerModel::managedIntroGames()
{
    return PlayerControlledGameplay::managedIntroGames();
}

// The player's saves.
bool PlayerModel::autosaving() const
{
    return m_saves->autosaving();
}
bool PlayerModel::backgroundSaveRunning() const
{
    return m_saves->backgroundSaveRunning();
}
bool PlayerModel::backgroundExecutionHeld() const
{
    return m_saves->backgroundExecutionHeld();
}
const std::optional<QString>& PlayerModel::saveExitNotice() const
{
    return m_saves->saveExitNotice();
}
QString PlayerModel::saveExitNoticeText() const
{
    // Flattens the optional that saveExitNotice() exposes. Use that one when absence matters,
    // because here nullopt and an engaged but empty notice both read as empty text.
    return m_saves->saveExitNotice().value_or(QString());
}

// The game menu's rows beyond the game.
const std::vector<CrossRegionTradePeer>& PlayerModel::crossRegionTradePeers() const
{
    return m_menu->crossRegionTradePeers();
}
// The same peers in QVariantList form, which QML can read without knowing CrossRegionTradePeer.
// C++ code gets typed elements, with no unpacking of variants, from crossRegionTradePeers().
QVariantList PlayerModel::crossRegionTradePeerList() const
{
    return m_menu->crossRegionTradePeerList();
}
QVariantList PlayerModel::ferryDestinations() const
{
    // The destination list comes from the menu feature, although choosing one goes through
    // chooseFerryDestination() to m_ferry. A change to what a row carries has to keep the two in
    // agreement.
    return m_menu->ferryDestinations();
}
QCoro::Task<> PlayerModel::resumeFromMenu()
{
    return m_menu->resumeFromMenu();
}
QCoro::Task<> PlayerModel::startCrossRegionTrade(CrossRegionTradePeer peer)
{
    return m_menu->startCrossRegionTrade(std::move(peer));
}

// Opening a game, and the switch between it and the library.
QCoro::Task<bool> PlayerModel::open(std::filesystem::path file)
{
    return m_opening->open(std::move(file));
}
// This overload starts from a cartridge image already in memory, so the title must be supplied by
// the caller. As with the path form, the bool arrives through the task and is lost if the task is
// dropped.
QCoro::Task<bool> PlayerModel::open(prylcore::CartridgeImage image, QString title)
{
    return m_opening->open(std::move(image), std::move(title));
}
QCoro::Task<> PlayerModel::returnToGame()
{
    return m_opening->returnToGame();
}
QCoro::Task<> PlayerModel::returnToLibrary()
{
    return m_opening->returnToLibrary();
}

// The sound output's loss.
void PlayerModel::audioOutputBecameUnavailable()
{
    m_assembly->audioOutputBecameUnavailable();
}

// The loaded game draws its Pokémon follower itself.
bool PlayerModel::usesNativePokemonFollower() const
{
    // The answer is worked out from the current ROM id at each call and not stored, so it follows
    // a change of cartridge without any reset. Caching it in the model would need a refresh
    // whenever the owned ROM changes.
    return drawsNativePokemonFollower(m_core.ownedROMID());
}

// Playback, the window's activity, the per-frame work and the frame clock.
bool PlayerModel::acceptsInput() const
{
    return m_playback->acceptsInput();
}
QCoro::Task<> PlayerModel::setPlaying(bool playing)
{
    return m_playback->setPlaying(playing);
}
QCoro::Task<> PlayerModel::reconcilePlayback()
{
    return m_playback->reconcilePlayback();
}
QCoro::Task<> PlayerModel::setSceneActive(bool active)
{
    return m_playback->setSceneActive(active);
}
QCoro::Task<> PlayerModel::setMenuPresented(bool presented)
{
    return m_playback->setMenuPresented(presented);
}
QCoro::Task<> PlayerModel::setImporterPresented(bool presented)
{
    return m_playback->setImporterPresented(presented);
}
QCoro::Task<> PlayerModel::prepareToQuit()
{
    return m_playback->prepareToQuit();
}
// This is synchronous and yields no task, unlike prepareToQuit(). advanceLifecycle is passed on
// unchanged, so each caller decides whether the lifecycle moves forward with the close.
void PlayerModel::closeSaveAdmission(bool advanceLifecycle)
{
    m_playback->closeSaveAdmission(advanceLifecycle);
}
void PlayerModel::tick()
{
    m_playback->tick();
}
const std::optional<prylcore::FrameSnapshot>& PlayerModel::frame() const
{
    return m_playback->frame();
}
void PlayerModel::setFrame(std::optional<prylcore::FrameSnapshot> frame)
{
    // Moving the optional avoids copying a whole snapshot on its way to the feature. nullopt is a
    // legal argument and means there is no frame, so readers of frame() must test it before use.
    m_playback->setFrame(std::move(frame));
}
void PlayerModel::watchForUnresponsiveGame()
{
    m_playback->watchForUnresponsiveGame();
}
// The pointer is to const and non-owning: callers may observe the display link but not drive it
// through this route, and must not delete it.
const PlayerDisplayLink* PlayerModel::displayLink() const
{
    return m_playback->displayLink();
}
bool PlayerModel::fallbackClockRunning() const
{
    return m_playback->fallbackClockRunning();
}

} // namespace quorhost
