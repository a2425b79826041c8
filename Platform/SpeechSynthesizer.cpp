#include "Platform/SpeechSynthesizer.hpp"

#include <QLocale>
#include <QTextToSpeech>
#include <QVoice>

#include <algorithm>
#include <utility>

namespace platform {

namespace {

// English voices first, then American English, female voices and the system's own locale, the
// engine's order kept among equals.
std::optional<QVoice> preferredVoice(const QList<QVoice>& voices)
{
    QList<QVoice> english;
    std::copy_if(voices.begin(), voices.end(), std::back_inserter(english),
        [](const QVoice& voice) { return voice.locale().language() == QLocale::English; });
    const auto rank = [system = QLocale::system()](const QVoice& voice) {
        return std::tuple(voice.locale().territory() != QLocale::UnitedStates,
            voice.gender() != QVoice::Female, voice.locale() != system);
    };
    std::stable_sort(english.begin(), english.end(),
        [&](const QVoice& left, const QVoice& right) { return rank(left) < rank(right); });
    if (english.isEmpty())
        return std::nullopt;
    return english.front();
}

// The engine lists the voices of its current locale only.
void useEnglish(QTextToSpeech& engine)
{
    if (engine.locale().language() == QLocale::English)
        return;
    const auto locales = engine.availableLocales();
    const auto american
        = std::find(locales.begin(), locales.end(), QLocale(QLocale::English, QLocale::UnitedStates));
    const auto english = std::find_if(locales.begin(), locales.end(),
        [](const QLocale& locale) { return locale.language() == QLocale::English; });
    if (american != locales.end())
        engine.setLocale(*american);
    else if (english != locales.end())
        engine.setLocale(*english);
}

// Qt 6.4 has no utterance ids: an utterance has ended when the engine is Ready again after it was
// seen Speaking. The engine is made for the first utterance: a game that is never read aloud does not
// connect to the speech service (nor, where none runs, try to).
class SystemSpeechSynthesizer final : public SpeechSynthesizer {
public:
    void speak(const std::string& text, float rate, std::function<void()> finished) override
    {
        stop();
        if (!m_engine)
            makeEngine();
        m_engine->setRate(std::clamp((static_cast<double>(rate) - 0.5) * 2.0, -1.0, 1.0));
        m_finished = std::move(finished);
        m_sawSpeaking = false;
        m_engine->say(QString::fromStdString(text));
    }

    void stop() override
    {
        m_finished = nullptr;
        if (m_engine)
            m_engine->stop();
    }

private:
    void makeEngine()
    {
        m_engine = std::make_unique<QTextToSpeech>(QStringLiteral("speechd"));
        if (m_engine->state() == QTextToSpeech::Error)
            m_engine = std::make_unique<QTextToSpeech>(QStringLiteral("flite"));
        useEnglish(*m_engine);
        if (const auto voice = preferredVoice(m_engine->availableVoices()))
            m_engine->setVoice(*voice);
        QObject::connect(m_engine.get(), &QTextToSpeech::stateChanged, m_engine.get(),
            [this](QTextToSpeech::State state) { stateChanged(state); });
    }

    void stateChanged(QTextToSpeech::State state)
    {
        if (state == QTextToSpeech::Speaking)
            m_sawSpeaking = true;
        const bool ended = (state == QTextToSpeech::Ready && m_sawSpeaking) || state == QTextToSpeech::Error;
        if (ended && m_finished)
            std::exchange(m_finished, nullptr)();
    }

    std::function<void()> m_finished;
    bool m_sawSpeaking = false;
    // Last, so that it is gone before what its state changes touch.
    std::unique_ptr<QTextToSpeech> m_engine;
};

} // namespace

std::unique_ptr<SpeechSynthesizer> makeSystemSpeechSynthesizer()
{
    return std::make_unique<SystemSpeechSynthesizer>();
}

} // namespace platform
