#pragma once

#include "PrylServices/ServiceGameProfile.hpp"
#include "PrylServices/ferry/RegionFerryRecords.hpp"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quorhost {

// The service's quote for one character, waiting for the player's choice. Copied into the phase and into
// the actions that use it.
struct QuorRegionFerryReview {
    // The character that would travel.
    prylservices::ServiceGameProfile profile;
    prylservices::ferry::RegionFerryQuote quote;
    // The wire name of the destination the player picked at the in-game ferry counter.
    std::string destination;

    // The quote's destinations named `destination`, in the quote's order; all of them when none is.
    std::vector<prylservices::ferry::RegionFerryDestination> shownDestinations() const;
};

// The region ferry's one shared step: an operation in progress, the review of a quote, or a final notice.
// While a phase is present the ferry's sheet is shown, and a ferry is busy; only a writer that clears the
// phase closes it. Main thread only.
class QuorRegionFerryModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The region ferry model is shared.")
    // Writing it does nothing: a sheet bound to it cannot close itself.
    Q_PROPERTY(bool presented READ presented WRITE setPresented NOTIFY phaseChanged)
    // What the sheet shows of the phase: "progress", "review", "notice", or empty without a phase.
    Q_PROPERTY(QString step READ step NOTIFY phaseChanged)
    // The progress or notice text; empty otherwise.
    Q_PROPERTY(QString text READ text NOTIFY phaseChanged)
    // The review screen's texts and choices (regionFerryReviewScreen); empty unless a review is shown.
    Q_PROPERTY(QVariantMap review READ review NOTIFY phaseChanged)

public:
    // An operation is running; the text says which.
    struct Progress {
        std::string text;
    };
    // The flow has ended with a message for the player.
    struct Notice {
        std::string text;
    };
    // In this order: progress, review, notice.
    using Phase = std::variant<Progress, QuorRegionFerryReview, Notice>;

    explicit QuorRegionFerryModel(QObject* parent = nullptr);

    // The one instance the app uses, made on first use with no phase.
    static QuorRegionFerryModel& shared();

    // The title of the service region whose wire name is `wire`; a wire that names no region is shown as it
    // is.
    static QString title(const QString& wire);

    const std::optional<Phase>& phase() const { return m_phase; }
    // Always replaces the phase and announces it: phases are never compared.
    void setPhase(std::optional<Phase> phase);

    bool presented() const { return m_phase.has_value(); }
    void setPresented(bool) { }
    QString step() const;
    QString text() const;
    QVariantMap review() const;

signals:
    void phaseChanged();

private:
    std::optional<Phase> m_phase;
};

} // namespace quorhost
