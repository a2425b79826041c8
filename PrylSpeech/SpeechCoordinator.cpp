/*
 * Runs speech as a state machine around drive(), which starts the next queued line whenever
 * nothing is playing and no foreground fetch is under way. Fetches live in one slot per role and
 * end in finishFetch(), which hands the result to the handler for that role; finished output
 * returns through outputFinished(). Fetches and playback take ids from one counter, and a callback
 * whose id no longer matches is dropped. Two failure counters decide whether lines go to the
 * remote voice, and a timed probe brings it back.
 */
#include "PrylSpeech/SpeechCoordinator.hpp"

#include "PrylSpeech/SpeechTextPolicy.hpp"
#include "PrylSpeech/TextCharacters.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace prylspeech {

namespace {

constexpr double recentSpeechSeconds = 12.0;
constexpr std::size_t maximumInputCharacters = 1000;
constexpr double watchdogInterval = 0.2;
constexpr double initialProbeDelay = 20.0;
constexpr double maximumProbeDelay = 300.0;
constexpr double probeDelayAfterNetworkReturn = 5.0;
constexpr double busyProbeDelay = 20.0;
constexpr float probeRate = 0.5f;
const std::string probeText = "OK.";

// Equal apart from the volume boost; both absent counts as equal.
bool sameVoiceIgnoringBoost(const std::optional<prylservices::RemoteSpeechVoice>& left,
    const std::optional<prylservices::RemoteSpeechVoice>& right)
{
    if (!left || !right)
        return left.has_value() == right.has_value();
    auto boosted = *right;
    boosted.volumeBoost = left->volumeBoost;
    return *left == boosted;
}

std::optional<double> volumeBoost(const prylservices::SpeechSettings& settings)
{
    if (!settings.remote)
        return std::nullopt;
    return settings.remote->volumeBoost;
}

const SpeechFailure* failureOf(const SpeechResult& result)
{
    return std::get_if<SpeechFailure>(&result);
}

bool isCancelled(const SpeechResult& result)
{
    const auto* failure = failureOf(result);
    return failure && failure->failureCase() == SpeechFailure::Case::cancelled;
}

} // namespace

// The callback holds a weak pointer to the cell that stores this coordinator's address. Once the
// destructor resets that cell, lock() fails and the call is skipped. The wrapped call receives the
// coordinator as its first argument, followed by the callback's own arguments.
template <class Call> auto SpeechCoordinator::weakly(Call call)
{
    return [self = std::weak_ptr<SpeechCoordinator*>(m_self), call = std::move(call)](auto&&... arguments) {
        if (const auto coordinator = self.lock())
            call(**coordinator, std::forward<decltype(arguments)>(arguments)...);
    };
}

SpeechCoordinator::SpeechCoordinator(prylservices::SpeechSettings settings,
    std::shared_ptr<AuthenticatedSpeechTransport> transport, std::shared_ptr<SpeechOutput> output,
    std::shared_ptr<GameAudioDucking> audio, std::shared_ptr<prylnetwork::SpeechScheduler> clock,
    std::function<void(const std::string&)> didReadText, InlinePronunciation pronounce)
    : m_settings(std::move(settings))
    , m_transport(std::move(transport))
    , m_output(std::move(output))
    , m_audio(std::move(audio))
    , m_clock(std::move(clock))
    , m_didReadText(std::move(didReadText))
    , m_pronounce(std::move(pronounce))
    , m_networkReturnedAt(-std::numeric_limits<double>::infinity())
    , m_self(std::make_shared<SpeechCoordinator*>(this))
{
}

// Fetches and timers in flight end with the coordinator; its callbacks are already dead by then.
SpeechCoordinator::~SpeechCoordinator()
{
    m_self.reset();
    for (auto role : { FetchRole::foreground, FetchRole::prefetch, FetchRole::probe })
        cancelFetch(role);
    if (m_probeTimer)
        m_probeTimer->cancel();
}

void SpeechCoordinator::speak(
    const std::vector<std::string>& texts, bool interrupt, std::optional<std::string> voice)
{
    if (m_closed)
        return;
    // Split before anything is stopped, so that an interrupting call without a sentence leaves the
    // current speech alone. The result also decides whether there is anything to say when the
    // platform voice will speak the whole texts.
    std::vector<std::string> sentences;
    for (const auto& text : texts) {
        auto split = SpeechTextPolicy::sentences(text);
        sentences.insert(sentences.end(), split.begin(), split.end());
    }
    if (sentences.empty())
        return;
    if (interrupt)
        stopSpeaking();

    const double now = m_clock->now();
    std::erase_if(
        m_recentSpeech, [now](const SpokenText& spoken) { return now - spoken.at > recentSpeechSeconds; });
    for (const auto& text : texts) {
        m_recentSpeech.push_back(SpokenText { textcharacters::lettersAndDigitsLowercased(text), now });
        if (m_didReadText)
            m_didReadText(text);
    }

    // Without a remote voice the platform voice speaks each text whole.
    const bool remote = m_settings.remote.has_value();
    // Lines queued without a remote voice are marked local for good: they stay with the platform
    // voice even if a remote one is set before their turn.
    for (const auto& text : remote ? sentences : texts)
        m_queue.push_back(Line { text, voice, !remote });
    drive();
}

bool SpeechCoordinator::isCurrentlySpeaking() const
{
    // A prefetch needs no test of its own, because its line stays in the queue until drive() takes
    // it. A probe is not heard and does not count.
    return m_playing || m_fetches[static_cast<std::size_t>(FetchRole::foreground)] || !m_queue.empty();
}

// The key holds only voice and text, so a line for voice "a" saying "Hi." becomes "a|Hi.". Rate
// and the other voice settings are left out because updateSettings() empties the cache when they
// change. beginFetch() builds the same key by hand, and the two must stay alike.
std::string SpeechCoordinator::cacheKey(const Line& line) const
{
    return voiceFor(line).voice + "|" + line.text;
}

// Needs a remote voice in the settings, which is dereferenced unchecked; callers test for it
// first.
prylservices::RemoteSpeechVoice SpeechCoordinator::voiceFor(const Line& line) const
{
    auto voice = *m_settings.remote;
    if (line.voice)
        voice.voice = *line.voice;
    return voice;
}

// Takes at most one line per call. It is called again whenever a fetch, an utterance or a settings
// change may have cleared the way, so calling it too often does no harm.
void SpeechCoordinator::drive()
{
    if (m_closed || m_playing || fetch(FetchRole::foreground) || m_queue.empty()) {
        restoreGameAudioIfIdle();
        return;
    }
    // A copy, because pop_front() destroys the queued line before its text is used.
    const Line line = m_queue.front();
    if (line.localOnly || !m_settings.remote) {
        m_queue.pop_front();
        speakUsingApple(line.text);
        return;
    }
    const std::string key = cacheKey(line);
    // Points into the cache; play() takes its clip by value, so the entry stays there for a repeat
    // of the line.
    const auto* cached = m_cache.find(key);
    // The prefetch under way is most likely this very line.
    if (fetch(FetchRole::prefetch) && !cached)
        return;
    m_queue.pop_front();
    if (cached) {
        play(*cached);
        return;
    }
    // A line whose prefetch failed is not fetched again.
    if (m_hasNetwork && m_serverFailureStreak <= 1 && m_failedPrefetches.erase(key) == 0) {
        beginFetch(FetchRole::foreground, line.text, voiceFor(line), 0);
        return;
    }
    // Reached when the network is gone, when two or more failures are counted, or when this line's
    // prefetch failed. In the last case the erase has just forgotten the key, so the same text may
    // be fetched the next time it is queued.
    speakUsingApple(line.text);
    scheduleProbeIfNeeded(std::nullopt);
}

void SpeechCoordinator::play(std::vector<std::uint8_t> clip)
{
    const auto id = ++m_identity;
    // Set before the output is touched, as the completion may run inside play(). The id test after
    // the call then notices that this clip has already ended or been replaced, and leaves the
    // newer state alone.
    m_playing = Playing { id, OutputKind::clip };
    m_output->stop();
    const bool started
        = m_output->play(std::move(clip), weakly([id](SpeechCoordinator& self) { self.outputFinished(id); }));
    if (!m_playing || m_playing->id != id)
        return;
    // The refused clip is skipped: its line has already left the queue, so drive() goes on with
    // the next one.
    if (!started) {
        m_playing.reset();
        drive();
        restoreGameAudioIfIdle();
        return;
    }
    setGameDucked(false);
    prefetchNextIfNeeded();
}

void SpeechCoordinator::speakUsingApple(const std::string& text)
{
    // With local speech forbidden no line can be said here, so the rest of the queue goes too. The
    // queue and the prefetch are cleared first, because restoreGameAudioIfIdle() raises the volume
    // only when both are gone. The handler is called last, with the state settled.
    if (!m_settings.allowsLocalSpeech) {
        m_queue.clear();
        cancelFetch(FetchRole::prefetch);
        restoreGameAudioIfIdle();
        if (onSpeechUnavailable)
            onSpeechUnavailable();
        return;
    }
    const auto id = ++m_identity;
    m_playing = Playing { id, OutputKind::apple };
    m_output->stop();
    setGameDucked(true);
    m_output->speak(
        text, m_settings.rate, weakly([id](SpeechCoordinator& self) { self.outputFinished(id); }));
}

void SpeechCoordinator::outputFinished(std::uint64_t id)
{
    if (!m_playing || m_playing->id != id)
        return;
    // Must be cleared before drive(), which starts nothing while something is playing.
    m_playing.reset();
    drive();
    restoreGameAudioIfIdle();
}

// The platform voice is quieter than the boosted remote voice, so the game goes further down under it.
void SpeechCoordinator::setGameDucked(bool underQuieterVoice)
{
    if (!m_audio->isGameRunning())
        return;
    // With a game volume of 0.8, a ducked volume of 0.3 and a boost of 2, the game drops to 0.3
    // under a clip and to 0.15 under the platform voice. A boost below 1 counts as 1, and the
    // outer minimum keeps ducking from making a quieter game louder.
    float factor = 1.0f;
    if (underQuieterVoice && m_settings.remote)
        factor = std::max(static_cast<float>(m_settings.remote->volumeBoost), 1.0f);
    m_audio->setGameVolume(std::min(m_settings.gameVolume, m_settings.duckedGameVolume / factor));
}

void SpeechCoordinator::restoreGameAudioIfIdle()
{
    // Queued lines and fetches keep the game lowered, so that its sound does not jump up between
    // two sentences.
    if (!m_playing && !fetch(FetchRole::foreground) && !fetch(FetchRole::prefetch) && m_queue.empty())
        m_audio->setGameVolume(m_settings.gameVolume);
}

void SpeechCoordinator::prefetchNextIfNeeded()
{
    if (m_closed || !m_hasNetwork || m_serverFailureStreak > 1)
        return;
    if (fetch(FetchRole::prefetch) || fetch(FetchRole::foreground) || !m_settings.remote)
        return;
    if (m_queue.empty() || m_queue.front().localOnly)
        return;
    // The line is only looked at, not removed; drive() takes it once the clip is in the cache.
    const Line& line = m_queue.front();
    const std::string key = cacheKey(line);
    if (m_cache.contains(key) || m_failedPrefetches.contains(key))
        return;
    beginFetch(FetchRole::prefetch, line.text, voiceFor(line), m_output->remainingClipTime());
}

// Overwrites the slot for its role, so callers make sure that it is empty. The slot is filled
// before the transport starts, because progress and completion may arrive inside start() and are
// matched against the id stored there.
void SpeechCoordinator::beginFetch(FetchRole role, const std::string& text,
    const prylservices::RemoteSpeechVoice& remote, double notNeededFor)
{
    const bool isProbe = role == FetchRole::probe;
    auto request = SpeechRequest::make(
        text, remote, isProbe ? probeRate : m_settings.rate, notNeededFor, isProbe, m_pronounce);
    const auto id = ++m_identity;
    // Counts the input as the request will send it, not the line as queued. 1,000 characters still
    // go out; 1,001 fail here without reaching the transport.
    const std::size_t inputCharacters = textcharacters::count(request.body.input);
    fetch(role) = Fetch { id, request, remote.voice + "|" + text, m_renderRevision,
        SpeechProgress { .started = m_clock->now() }, {}, {} };
    if (inputCharacters > maximumInputCharacters) {
        finishFetch(role, id, SpeechFailure::inputTooLong(inputCharacters));
        return;
    }
    auto token = m_transport->start(std::move(request),
        weakly([role, id](SpeechCoordinator& self, const SpeechProgressEvent& event) {
            self.receiveProgress(role, id, event);
        }),
        weakly([role, id](SpeechCoordinator& self, SpeechResult result) {
            self.finishFetch(role, id, std::move(result));
        }));
    auto& current = fetch(role);
    // The fetch may have ended inside start(), and its handler may even have begun another in the
    // same slot. The token then belongs to nobody and must not be stored with the newer fetch.
    if (!current || current->id != id) {
        token.cancel();
        return;
    }
    current->cancellation = std::move(token);
    armWatchdog(role, id);
}

void SpeechCoordinator::receiveProgress(FetchRole role, std::uint64_t id, const SpeechProgressEvent& event)
{
    auto& current = fetch(role);
    if (current && current->id == id)
        current->progress.receive(event, m_clock->now());
}

// A single timer that sets itself again every 0.2 seconds until the fetch ends or its progress
// reports a timeout, so a timeout is noticed up to one interval late. The slot must be occupied
// when this is called.
void SpeechCoordinator::armWatchdog(FetchRole role, std::uint64_t id)
{
    fetch(role)->watchdog = m_clock->schedule(watchdogInterval, weakly([role, id](SpeechCoordinator& self) {
        const auto& current = self.fetch(role);
        if (!current || current->id != id)
            return;
        if (auto failure
            = current->progress.timeout(self.m_clock->now(), current->request.firstAudioDeadline))
            self.finishFetch(role, id, std::move(*failure));
        else
            self.armWatchdog(role, id);
    }));
}

void SpeechCoordinator::finishFetch(FetchRole role, std::uint64_t id, SpeechResult result)
{
    auto& current = fetch(role);
    if (m_closed || !current || current->id != id)
        return;
    // The slot is emptied before the result is handled, since the handlers may begin a new fetch
    // for the same role. Both tokens are cancelled because either the transport or the watchdog
    // may have brought the end.
    Fetch job = std::move(*current);
    current.reset();
    job.watchdog.cancel();
    job.cancellation.cancel();
    // Checked ahead of the role handlers, so that a reply which is not audio is neither cached nor
    // played and counts as a failure.
    if (const auto* clip = std::get_if<SpeechClip>(&result);
        clip && !SpeechTextPolicy::looksLikeAudio(clip->data, clip->contentType))
        result = SpeechFailure(SpeechFailure::Case::notAudio);

    switch (role) {
    case FetchRole::foreground:
        finishForeground(std::move(job), std::move(result));
        break;
    case FetchRole::prefetch:
        finishPrefetch(std::move(job), std::move(result));
        break;
    case FetchRole::probe:
        finishProbe(job, result);
        break;
    }
}

void SpeechCoordinator::finishForeground(Fetch job, SpeechResult result)
{
    if (auto* clip = std::get_if<SpeechClip>(&result)) {
        resetHealthIfCurrentService(job);
        // The cache copies the clip, which leaves the original free to be moved into play().
        storeClip(job, clip->data, true);
        play(std::move(clip->data));
    } else if (isCancelled(result)) {
        drive();
        restoreGameAudioIfIdle();
    } else {
        // The line has already left the queue, so the platform voice says it now from the
        // request's original text.
        noteFailed(*failureOf(result), job);
        speakUsingApple(job.request.originalText);
    }
}

void SpeechCoordinator::finishPrefetch(Fetch job, SpeechResult result)
{
    if (const auto* clip = std::get_if<SpeechClip>(&result)) {
        storeClip(job, clip->data, false);
        resetHealthIfCurrentService(job);
    } else if (!isCancelled(result)) {
        // Makes drive() give this line to the platform voice instead of trying the remote voice a
        // second time.
        m_failedPrefetches.insert(job.key);
        noteFailed(*failureOf(result), job);
    }
    drive();
}

void SpeechCoordinator::finishProbe(const Fetch& job, const SpeechResult& result)
{
    if (std::holds_alternative<SpeechClip>(result)) {
        // One more counted failure goes back to the platform voice.
        m_serverFailureStreak = 1;
        m_busyStreak = 0;
        m_probeDelay = initialProbeDelay;
        return;
    }
    if (isCancelled(result))
        return;
    if (failureOf(result)->failureCase() == SpeechFailure::Case::relayUnavailable)
        m_transport->relayBecameUnavailable();
    const double now = m_clock->now();
    double delay = 0;
    // Shortly after the network returns, probes repeat every 5 seconds, and a service that merely
    // looks busy is asked again after 20. Neither touches the growing delay, which otherwise
    // doubles from 20 to 40, 80 and 160 and then stops at 300.
    if (now - m_networkReturnedAt < 30.0) {
        delay = probeDelayAfterNetworkReturn;
    } else if (job.progress.looksBusyRatherThanBroken(now)) {
        delay = busyProbeDelay;
    } else {
        m_probeDelay = std::min(m_probeDelay * 2, maximumProbeDelay);
        delay = m_probeDelay;
    }
    scheduleProbeIfNeeded(delay);
}

void SpeechCoordinator::resetHealthIfCurrentService(const Fetch& job)
{
    // A reply from a service that has since been replaced says nothing about the current one.
    if (!m_settings.remote || job.request.serviceID != m_settings.remote->serviceID)
        return;
    m_serverFailureStreak = 0;
    m_busyStreak = 0;
    m_probeDelay = initialProbeDelay;
}

void SpeechCoordinator::storeClip(const Fetch& job, const std::vector<std::uint8_t>& clip, bool limitSize)
{
    // The settings changed while this clip was fetched. Its key does not show the old rate or
    // voice, so storing it would bring the stale sound back later.
    if (job.revision != m_renderRevision)
        return;
    m_cache.store(job.key, clip, limitSize);
}

// Decides which failures count against the remote voice. Long input, a busy relay and cancellation
// do not; an unavailable relay is reported to the transport instead. Of the timeouts that look
// like a busy service, the first two since the last reset are forgiven. The third raises the
// failure streak to 1 and the fourth to 2, where drive() stops using the remote voice.
void SpeechCoordinator::noteFailed(const SpeechFailure& failure, const Fetch& job)
{
    if (!m_settings.remote || job.request.serviceID != m_settings.remote->serviceID)
        return;
    using Case = SpeechFailure::Case;
    switch (failure.failureCase()) {
    case Case::inputTooLong:
    case Case::relayBusy:
    case Case::cancelled:
        return;
    case Case::relayUnavailable:
        m_transport->relayBecameUnavailable();
        return;
    case Case::tooSlow:
    case Case::stalled:
        if (job.progress.looksBusyRatherThanBroken(m_clock->now()) && ++m_busyStreak < 3)
            return;
        break;
    default:
        break;
    }
    countServerFailure();
}

void SpeechCoordinator::countServerFailure()
{
    ++m_serverFailureStreak;
    scheduleProbeIfNeeded(std::nullopt);
}

void SpeechCoordinator::scheduleProbeIfNeeded(std::optional<double> after)
{
    // At most one timer or probe exists at a time, and below two counted failures the remote voice
    // is still in use, so lines themselves test it.
    if (m_closed || m_probeTimer || fetch(FetchRole::probe) || !m_settings.remote || !m_hasNetwork
        || m_serverFailureStreak < 2)
        return;
    const auto number = ++m_probeTimerIdentity;
    m_probeTimer = m_clock->schedule(after.value_or(m_probeDelay),
        weakly([number](SpeechCoordinator& self) { self.probeTimerFired(number); }));
}

void SpeechCoordinator::probeTimerFired(std::uint64_t number)
{
    // cancelProbe() raises the number, so a timer that fires after being cancelled is ignored. The
    // conditions are tested again below because a successful fetch may have cleared the streak
    // while the timer ran.
    if (number != m_probeTimerIdentity)
        return;
    m_probeTimer.reset();
    if (!m_closed && m_hasNetwork && m_serverFailureStreak > 1 && m_settings.remote)
        beginFetch(FetchRole::probe, probeText, *m_settings.remote, 0);
}

std::optional<SpeechCoordinator::Fetch> SpeechCoordinator::cancelFetch(FetchRole role)
{
    auto& current = fetch(role);
    if (!current)
        return std::nullopt;
    auto job = std::move(current);
    // A moved-from optional still counts as filled, hence the reset. It comes before the
    // cancellations, so a completion they trigger finds no fetch and is dropped.
    current.reset();
    job->watchdog.cancel();
    job->cancellation.cancel();
    return job;
}

void SpeechCoordinator::cancelProbe()
{
    ++m_probeTimerIdentity;
    if (m_probeTimer)
        m_probeTimer->cancel();
    m_probeTimer.reset();
    cancelFetch(FetchRole::probe);
}

void SpeechCoordinator::stopSpeaking()
{
    // A fetch given up on still tells how the remote voice is doing.
    if (const auto& foreground = fetch(FetchRole::foreground)) {
        // Judged before the cancellation below empties the slot. A connection that looks dead
        // counts at once; a late reply on a good connection only adds to the busy streak, and
        // counts from a streak of five.
        const double now = m_clock->now();
        if (foreground->progress.connectionLooksDead(now)) {
            countServerFailure();
        } else if (foreground->progress.overdueOnGoodConnection(foreground->request.originalText, now)
            && ++m_busyStreak >= 5) {
            countServerFailure();
        }
    }
    cancelFetch(FetchRole::foreground);
    cancelFetch(FetchRole::prefetch);
    m_failedPrefetches.clear();
    m_queue.clear();
    // Cleared before the output stops, so that a completion run by stop() is taken as stale and
    // does not start another line.
    m_playing.reset();
    m_output->stop();
    m_audio->setGameVolume(m_settings.gameVolume);
}

void SpeechCoordinator::resetForCartridge()
{
    stopSpeaking();
    // stopSpeaking() keeps the recent texts, so they have to be dropped separately here.
    m_recentSpeech.clear();
}

void SpeechCoordinator::shutdown()
{
    stopSpeaking();
    // Must follow stopSpeaking(), which can schedule a probe by counting a failure.
    cancelProbe();
    m_recentSpeech.clear();
    m_closed = true;
}

void SpeechCoordinator::setNetworkAvailable(bool available)
{
    if (available == m_hasNetwork || m_closed)
        return;
    m_hasNetwork = available;
    if (available) {
        m_probeDelay = initialProbeDelay;
        m_networkReturnedAt = m_clock->now();
        // The streak stays at two or more after an outage, so lines keep to the platform voice
        // until this probe succeeds.
        scheduleProbeIfNeeded(probeDelayAfterNetworkReturn);
        return;
    }
    // Two is the lowest streak at which drive() avoids the remote voice; a higher one is kept.
    m_serverFailureStreak = std::max(m_serverFailureStreak, 2);
    cancelProbe();
    cancelFetch(FetchRole::prefetch);
    // The line being fetched has left the queue and would be lost, so the platform voice says it.
    if (const auto foreground = cancelFetch(FetchRole::foreground); foreground && !m_playing)
        speakUsingApple(foreground->request.originalText);
    drive();
    restoreGameAudioIfIdle();
}

void SpeechCoordinator::readAloudWasEnabled()
{
    scheduleProbeIfNeeded(0.0);
}

void SpeechCoordinator::updateSettings(prylservices::SpeechSettings settings)
{
    const auto old = std::exchange(m_settings, std::move(settings));

    if (old.allowsLocalSpeech && !m_settings.allowsLocalSpeech) {
        // If the platform voice is speaking now, everything stops, queue included. Otherwise only
        // the lines tied to it are removed, and a clip or remote lines go on.
        if (m_playing && m_playing->kind == OutputKind::apple)
            stopSpeaking();
        else
            std::erase_if(m_queue, [](const Line& line) { return line.localOnly; });
    }
    // Clips made at another rate or by another voice are stale.
    if (old.rate != m_settings.rate || old.remote != m_settings.remote) {
        // A foreground fetch is left running: its clip is still played, but the new revision keeps
        // it out of the cache.
        ++m_renderRevision;
        m_cache.clear();
        m_failedPrefetches.clear();
        cancelFetch(FetchRole::prefetch);
    }
    if (!sameVoiceIgnoringBoost(old.remote, m_settings.remote)) {
        cancelProbe();
        m_busyStreak = 0;
        m_probeDelay = initialProbeDelay;
        // Offline, the streak must stay at two or more, or the new voice would be tried without a
        // network.
        if (m_hasNetwork)
            m_serverFailureStreak = 0;
    }
    // Without a remote voice the waiting sentences are dropped, but a clip already playing runs to
    // its end. In the other cases the emptied cache may need a new prefetch, or an idle
    // coordinator a new start.
    if (old.remote && !m_settings.remote) {
        cancelProbe();
        cancelFetch(FetchRole::foreground);
        cancelFetch(FetchRole::prefetch);
        m_queue.clear();
        restoreGameAudioIfIdle();
    } else if (m_playing && m_playing->kind == OutputKind::clip) {
        prefetchNextIfNeeded();
    } else {
        drive();
    }
    // Comes last, so that the volume fits whatever the steps above left playing.
    if (old.gameVolume != m_settings.gameVolume || old.duckedGameVolume != m_settings.duckedGameVolume
        || volumeBoost(old) != volumeBoost(m_settings)) {
        if (!m_playing)
            m_audio->setGameVolume(m_settings.gameVolume);
        else
            setGameDucked(m_playing->kind == OutputKind::apple);
    }
}

} // namespace prylspeech
