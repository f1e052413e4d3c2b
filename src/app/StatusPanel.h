#pragma once

#include "app/FrameRateMeter.h"
#include "app/LinkActivity.h"
#include "app/StatusTexts.h"
#include "widgets/TextShape.h"

#include <QWidget>

#include <vector>

class QLabel;
class QStatusBar;
class QTimer;

namespace vora {

class ChannelModel;
class LinkController;

// The status bar's content, seen on every tab: the connection state and address, frames per
// second, the age of the last frame (red while connected and silent for over five seconds), a
// connection lost without the user's click with the wait before the next attempt, the channels
// recording and the unsaved samples. It reads the link controller's state and signals and the
// channel model; times come from the clock service, the frame rate from its steady reading.
class StatusPanel : public QWidget {
    Q_OBJECT
public:
    // Places itself in `bar`, left of any indicator added later.
    StatusPanel(LinkController& link, const ChannelModel& model, QStatusBar* bar);

    // A further indicator at the right end of the status bar (e.g. the publisher's state).
    void addPermanentIndicator(QWidget* indicator);

    qint64 unsavedSamples() const { return unsaved_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool frameAgeAlarm() const { return alarm_; }
    QTimer* refreshTimer() const { return refreshTimer_; }

public slots:
    // The number of samples taken but not yet saved to a file.
    void setUnsavedSamples(qint64 count);
    // Re-reads everything and repaints the texts; the refresh timer calls it twice a second.
    void refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QLabel* addField(const char* name);
    void addWidget(QWidget* field);
    // Widens the places of fields whose text grew; true when any did.
    bool widenPlaces();
    // The same for one field, measured only when its text took a new shape (MeasuredShape).
    bool widenPlace(std::size_t field);
    void arrange();
    void onStateChanged(int state);
    void onFrame();

    LinkController& link_;
    const ChannelModel& model_;
    QStatusBar* bar_;
    // The fields are placed by hand, each in a place as wide as its widest text so far: in a
    // layout every text change would reach the status bar, which then repaints whole.
    std::vector<QWidget*> fields_;
    std::vector<int> places_;
    std::vector<MeasuredShape> measured_; // per field, what its place was measured for
    QLabel* connection_;
    QLabel* loss_;
    QLabel* frameRate_;
    QLabel* frameAge_;
    QLabel* recording_;
    QLabel* unsavedLabel_;
    QTimer* refreshTimer_;
    QPalette normalPalette_;
    QPalette alarmPalette_;
    FrameRateMeter rate_;
    LinkActivity activity_;
    qint64 unsaved_ = 0;
    bool alarm_ = false;
    StatusTextMaker texts_;
};

} // namespace vora
