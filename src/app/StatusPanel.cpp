/*
 * Shows the status fields as labels placed by hand in one row. Each field's place only ever
 * widens, so a changed text moves the other fields only when it needs more room. refresh builds a
 * StatusSnapshot from the link controller, the frame-rate meter, the link activity, the channel
 * model and the unsaved count. It turns the snapshot into texts through a StatusTextMaker and sets
 * only the labels whose text changed. It also shows or hides the loss field and turns the
 * frame-age text red while the link is silent. It runs from a 500 ms timer, on configuration
 * changes and on link state changes, and every handler runs inside guarded.
 */
#include "app/StatusPanel.h"

#include "app/StatusTexts.h"
#include "channels/ChannelCount.h"
#include "channels/ChannelModel.h"
#include "link/ClientSocket.h"
#include "link/LinkController.h"
#include "platform/Clock.h"
#include "platform/ErrorReport.h"
#include "platform/Services.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace vora {

namespace {
// Gap in pixels after each visible field; sizeHint counts it only between visible fields, not
// after the last one.
constexpr int kFieldSpacing = 12;
} // namespace

StatusPanel::StatusPanel(LinkController& link, const ChannelModel& model, QStatusBar* bar)
    : QWidget(bar)
    , link_(link)
    , model_(model)
    , bar_(bar)
    , refreshTimer_(new QTimer(this)) {
    setObjectName(QStringLiteral("StatusPanel"));
    connection_ = addField("StatusConnection");
    loss_ = addField("StatusLoss");
    loss_->hide(); // shown while there is a loss to tell
    frameRate_ = addField("StatusFrameRate");
    frameAge_ = addField("StatusFrameAge");
    recording_ = addField("StatusRecording");
    unsavedLabel_ = addField("StatusUnsaved");

    // The alarm palette is the label's own palette with red text, so switching back restores the
    // label's starting look exactly.
    normalPalette_ = frameAge_->palette();
    alarmPalette_ = normalPalette_;
    alarmPalette_.setColor(QPalette::WindowText, Qt::red);

    // Feeds the activity a first transition from Disconnected to the controller's current state,
    // so it starts in step with a link that may already be past Disconnected.
    activity_.stateChanged(LinkController::State::Disconnected, link_.state(), services().clock->now());
    connect(&link_, &LinkController::stateChanged, this,
            [this](LinkController::State s) { onStateChanged(static_cast<int>(s)); });
    connect(&link_, &LinkController::connectionDropped, this,
            [this] { guarded([&] { activity_.dropped(services().clock->now()); }); });
    connect(&link_, &LinkController::frameReceived, this, &StatusPanel::onFrame);
    connect(&model_, &ChannelModel::configChanged, this, &StatusPanel::refresh);

    refreshTimer_->setObjectName(QStringLiteral("StatusTimer"));
    // The timer moves the texts that change with time alone, such as the frame age, the reconnect
    // wait and the alarm colour, when no frame or state change arrives.
    refreshTimer_->setInterval(500);
    connect(refreshTimer_, &QTimer::timeout, this, &StatusPanel::refresh);
    refreshTimer_->start();

    // Stretch 1 gives the panel the bar's spare width. Indicators added to the bar later sit to
    // its right.
    if (bar_)
        bar_->addPermanentWidget(this, 1);
    // The first refresh fills every label now, rather than 500 ms later on the first tick.
    refresh();
}

// Makes a named label and registers it as the next field. Fields appear left to right in the order
// they are added.
QLabel* StatusPanel::addField(const char* name) {
    auto* label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(name));
    // A narrow window clips the texts rather than growing to fit them all.
    label->setMinimumWidth(label->fontMetrics().averageCharWidth() * 4);
    addWidget(label);
    return label;
}

// Keeps fields_, places_ and measured_ the same length, one entry per field by index. The new
// place starts at 0, so widenPlaces sets it to the field's first measured width.
void StatusPanel::addWidget(QWidget* field) {
    field->setParent(this);
    fields_.push_back(field);
    places_.push_back(0);
    measured_.emplace_back();
    widenPlaces();
    updateGeometry();
    arrange();
}

bool StatusPanel::widenPlaces() {
    bool wider = false;
    for (std::size_t i = 0; i < fields_.size(); ++i)
        wider = widenPlace(i) || wider;
    return wider;
}

bool StatusPanel::widenPlace(std::size_t i) {
    // A label whose text and font keep the shape its place was last measured for is skipped. Any
    // widget that is not a label is measured every time.
    if (const auto* label = qobject_cast<const QLabel*>(fields_[i]);
        label && !measured_[i].needsMeasuring(label->text(), label->font()))
        return false;
    // Takes the larger of the size hint and the minimum width, so a label is never placed narrower
    // than its four average characters.
    const int wanted = std::max(fields_[i]->sizeHint().width(), fields_[i]->minimumWidth());
    // Places only grow. A shorter text keeps the wider place, so a rate going from 10.0 to 9.5
    // frames/s moves nothing.
    if (wanted <= places_[i])
        return false;
    places_[i] = wanted;
    return true;
}

// Sets the visible fields left to right at their places, each at the panel's full height. Hidden
// fields take no room, so showing the loss field shifts the fields after it.
void StatusPanel::arrange() {
    int x = 0;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (fields_[i]->isHidden())
            continue;
        fields_[i]->setGeometry(x, 0, places_[i], height());
        x += places_[i] + kFieldSpacing;
    }
}

QSize StatusPanel::sizeHint() const {
    int width = 0;
    int height = 0;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (fields_[i]->isHidden())
            continue;
        // Two visible fields with places 120 and 80 give a width of 120 + 12 + 80 = 212.
        width += (width > 0 ? kFieldSpacing : 0) + places_[i];
        height = std::max(height, fields_[i]->sizeHint().height());
    }
    return {width, height};
}

QSize StatusPanel::minimumSizeHint() const {
    // A narrow window clips the fields on the right.
    return {0, sizeHint().height()};
}

// Fields take the panel's height, so every resize places them again.
void StatusPanel::resizeEvent(QResizeEvent* event) {
    arrange();
    QWidget::resizeEvent(event);
}

void StatusPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::FontChange && event->type() != QEvent::StyleChange)
        return;
    // Every text is measured again in the new font.
    for (MeasuredShape& shape : measured_)
        shape.forget();
    // updateGeometry runs only when a place grew, so the status bar lays out again only then.
    // arrange always runs to refit the fields.
    if (widenPlaces())
        updateGeometry();
    arrange();
}

void StatusPanel::addPermanentIndicator(QWidget* indicator) {
    // A null indicator is ignored. Without a status bar, the indicator becomes the panel's own
    // next field instead.
    if (!indicator)
        return;
    if (bar_)
        bar_->addPermanentWidget(indicator);
    else
        addWidget(indicator);
}

void StatusPanel::setUnsavedSamples(qint64 count) {
    // A negative count shows as 0, and an unchanged count skips the refresh.
    const qint64 unsaved = count < 0 ? 0 : count;
    if (unsaved == unsaved_)
        return;
    unsaved_ = unsaved;
    refresh();
}

void StatusPanel::onStateChanged(int state) {
    guarded([&] {
        const auto to = static_cast<LinkController::State>(state);
        // Any state other than Connected clears the frame rate, so a reconnect does not start from
        // the old rate.
        if (to != LinkController::State::Connected)
            rate_.clear();
        // The activity is given its own last state as the state it leaves.
        activity_.stateChanged(activity_.state(), to, services().clock->now());
        refresh();
    });
}

void StatusPanel::onFrame() {
    guarded([&] {
        // The rate uses the clock's steady milliseconds, while the activity uses wall-clock time.
        rate_.addFrame(services().clock->steadyMs());
        activity_.frame(services().clock->now());
    });
}

void StatusPanel::refresh() {
    guarded([&] {
        const QDateTime now = services().clock->now();
        StatusSnapshot s;
        s.state = link_.state();
        s.host = link_.socket().host();
        s.port = link_.socket().port();
        s.framesPerSecond = rate_.rate(services().clock->steadyMs());
        s.frameAgeMs = activity_.frameAgeMs(now);
        s.lostAt = activity_.lostAt();
        s.nextAttempt = link_.reconnectRemaining();
        // Counts the enabled channels among 1 to kChannelCount.
        for (int n = 1; n <= kChannelCount; ++n)
            s.channelsRecording += model_.record(n).enabled ? 1 : 0;
        s.unsavedSamples = unsaved_;

        // The reference points into the member texts_, so it stays valid for the rest of this
        // call.
        const StatusTexts& t = texts_.textsFor(s, services().regional);
        // Only the texts that changed are set; only a field that grew moves the others.
        bool wider = false;
        for (auto [label, text] : {std::pair{connection_, &t.connection}, std::pair{loss_, &t.loss},
                                   std::pair{frameRate_, &t.frameRate}, std::pair{frameAge_, &t.frameAge},
                                   std::pair{recording_, &t.recording}, std::pair{unsavedLabel_, &t.unsaved}})
            if (label->text() != *text) {
                label->setText(*text);
                // Finds the label's index in fields_ by pointer. Each label named in the list
                // above was registered through addField.
                const auto field = std::find(fields_.begin(), fields_.end(), label) - fields_.begin();
                wider = widenPlace(static_cast<std::size_t>(field)) || wider;
            }
        const bool lossShown = !t.loss.isEmpty();
        // The visibility flips when the text and the label disagree. E.g. a new loss text with the
        // label still hidden gives true == true.
        const bool shownChanged = lossShown == loss_->isHidden();
        if (shownChanged)
            loss_->setVisible(lossShown);
        if (wider)
            updateGeometry();
        if (wider || shownChanged)
            arrange();

        const bool alarm = activity_.silent(now);
        // The palette is swapped only when the alarm flips, not on every refresh.
        if (alarm != alarm_) {
            alarm_ = alarm;
            frameAge_->setPalette(alarm ? alarmPalette_ : normalPalette_);
        }
    });
}

} // namespace vora
