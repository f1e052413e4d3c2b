/*
 * Builds the history window and keeps its chart, event table and tick boxes in step with the
 * period controls. Every change of period, tick box or chart range restarts a single-shot timer;
 * `reload` then records the request in `asked_` and passes it to the loader. The loader's `loaded`
 * signal comes back to `showView`, which draws only a view whose request equals `asked_` and then
 * records that request as `shown_`. An import is read by a job with a progress view; `importRead`
 * hands each channel's samples to the recorder and keeps a `PendingImport`, which `importWritten`
 * fills from the recorder's `imported` signals until every channel has answered. The remote
 * constructor runs the same `buildControls` and then hides the local file's controls by their
 * object names.
 */
#include "history/ui/HistoryWindow.h"

#include "history/ui/DayPicker.h"
#include "history/ui/ExportFileChoice.h"

#include "channels/ChannelCount.h"
#include "history/HistoryExport.h"
#include "history/HistoryImport.h"
#include "history/HistoryReader.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryViewLoader.h"
#include "history/ui/EnergyBarsView.h"
#include "history/ui/HistoryChart.h"
#include "platform/Clock.h"
#include "platform/ErrorReport.h"
#include "platform/Services.h"
#include "platform/VoraError.h"
#include "platform/ui/UserInteraction.h"
#include "widgets/ElidingLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <set>

namespace vora {

// An import under way: the channels whose samples the writer has still to announce and the
// report to show once it has.
struct HistoryWindow::PendingImport {
    // Channel numbers (1-based) whose `imported` signal is still awaited; each is erased as its
    // signal arrives, and the report is shown once the set is empty.
    std::set<int> channels;
    // Sum of the `added` counts from the `imported` signals received so far.
    int added = 0;
    // Number of samples the log offered; `offered - added` is the "already there" count in the
    // report.
    int offered = 0;
    QString file;
    // Sentences about skipped rows and cells, each starting with a space, appended to whichever
    // final message is shown.
    QString leftOut;
};

// `loader_` is built in the initializer list, before `buildControls` runs, because
// `EnergyBarsView` is given a reference to it there.
HistoryWindow::HistoryWindow(HistoryRecorder& recorder, QWidget* parent, const QTimeZone& zone)
    : QWidget(parent, Qt::Window)
    , recorder_(recorder)
    , zone_(zone)
    , reader_(std::make_unique<HistoryReader>(recorder.path()))
    , loader_(new HistoryViewLoader(
          recorder.path(), [] { return services().clock->now().toSecsSinceEpoch(); }, this)) {
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(QStringLiteral("History"));
    setWindowModality(Qt::NonModal);
    buildControls();
    connect(&recorder_, &HistoryRecorder::problem, this, &HistoryWindow::showNotice);
    connect(&recorder_, &HistoryRecorder::fileSetAside, this, &HistoryWindow::showNotice);
    // A recovery clears whatever notice is shown, whether it came from the recorder or from a view
    // error.
    connect(&recorder_, &HistoryRecorder::recovered, this, [this] { notice_->clear(); });
    connect(&recorder_, &HistoryRecorder::imported, this, &HistoryWindow::importWritten);
    connect(loader_, &HistoryViewLoader::loaded, this, &HistoryWindow::showView);
    // Texts the recorder already held before this window existed are shown at once; when both are
    // present, the problem text replaces the set-aside text.
    if (!recorder_.setAsideText().isEmpty())
        showNotice(recorder_.setAsideText());
    if (!recorder_.problemText().isEmpty())
        showNotice(recorder_.problemText());
    resize(1000, 620);
    // The date is taken after converting to the window's zone, so just after midnight local time
    // the day shown is the local day.
    showPeriod(Day, services().clock->now().toTimeZone(zone_).date());
}

// No recorder signals are connected here, so local-file notices and imports never reach a remote
// window.
HistoryWindow::HistoryWindow(HistoryRecorder& recorder, HistoryViewLoader::SourceMaker source,
                             const QString& where, QWidget* parent, const QTimeZone& zone)
    : QWidget(parent, Qt::Window)
    , recorder_(recorder)
    , zone_(zone)
    , reader_(std::make_unique<HistoryReader>(recorder.path()))
    , loader_(new HistoryViewLoader(
          std::move(source), [] { return services().clock->now().toSecsSinceEpoch(); }, this))
    , remote_(true) {
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(QStringLiteral("History of the VORA service at %1").arg(where));
    setWindowModality(Qt::NonModal);
    buildControls();
    // Relies on the object names set in `buildControls`; each of the three must exist there.
    for (const char* name : {"HistoryImport", "HistoryExport", "HistoryRetention"})
        findChild<QWidget*>(QLatin1String(name))->hide();
    // The "Keep:" label has no object name, so it is found as the label whose buddy is the
    // retention box.
    for (QLabel* label : findChildren<QLabel*>())
        if (label->buddy() == retention_)
            label->hide();
    // This text stays put, because `updateSize` returns early for a remote window.
    size_->setText(QStringLiteral("VORA service at %1").arg(where));
    connect(loader_, &HistoryViewLoader::loaded, this, &HistoryWindow::showView);
    resize(1000, 620);
    showPeriod(Day, services().clock->now().toTimeZone(zone_).date());
}

HistoryWindow::~HistoryWindow() = default;

// Uses `remote_` (passed as `!remote_` to the energy view), so it must be called after that member
// is initialized.
void HistoryWindow::buildControls() {
    auto* layout = new QVBoxLayout(this);
    // The period picker serves the samples and events pages; the Energy page has its own.
    picker_ = new QWidget(this);
    picker_->setObjectName(QStringLiteral("HistoryPicker"));
    auto* picker = new QHBoxLayout(picker_);
    picker->setContentsMargins(0, 0, 0, 0);
    kind_ = new QComboBox(this);
    kind_->setObjectName(QStringLiteral("HistoryPeriod"));
    kind_->addItems({QStringLiteral("Day"), QStringLiteral("Week"), QStringLiteral("Month"),
                     QStringLiteral("Year"), QStringLiteral("Range")});
    date_ = makeDayEdit(QStringLiteral("HistoryDate"), this);
    last_ = makeDayEdit(QStringLiteral("HistoryLastDate"), this);
    const auto [back, forward] = makeStepButtons(QStringLiteral("History"), this);
    picker->addWidget(new QLabel(QStringLiteral("Period:"), this));
    picker->addWidget(kind_);
    picker->addWidget(back);
    picker->addWidget(date_);
    picker->addWidget(last_);
    picker->addWidget(forward);
    picker->addStretch(1);
    auto* importButton = new QPushButton(QStringLiteral("Import log file…"), this);
    importButton->setObjectName(QStringLiteral("HistoryImport"));
    auto* exportButton = new QPushButton(QStringLiteral("Export…"), this);
    exportButton->setObjectName(QStringLiteral("HistoryExport"));
    picker->addWidget(importButton);
    picker->addWidget(exportButton);
    layout->addWidget(picker_);

    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("HistoryPages"));
    auto* samplesPage = new QWidget(pages_);
    auto* samples = new QVBoxLayout(samplesPage);
    samples->setContentsMargins(0, 0, 0, 0);

    auto* ticks = new QHBoxLayout;
    for (int ch = 1; ch <= kChannelCount; ++ch) {
        auto* box = new QCheckBox(QStringLiteral("Channel %1").arg(ch), this);
        box->setObjectName(QStringLiteral("HistoryChannel%1").arg(ch));
        box->setChecked(true);
        ticks_[ch - 1] = box;
        ticks->addWidget(box);
        // A toggle only restarts the timer, so ticking several boxes quickly produces a single
        // request.
        connect(box, &QCheckBox::toggled, this, [this] { reloadTimer_->start(); });
    }
    ticks->addStretch(1);
    samples->addLayout(ticks);

    chart_ = new HistoryChart(samplesPage);
    chart_->setTimeZone(zone_);
    samples->addWidget(chart_, 1);
    // Elided to the window's width: a long read-out never widens the window.
    readout_ = new ElidingLabel(QString(), samplesPage);
    readout_->setObjectName(QStringLiteral("HistoryReadout"));
    // With the width policy Ignored, the label never asks for more width than the layout gives it.
    readout_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    samples->addWidget(readout_);
    pages_->addTab(samplesPage, QStringLiteral("Samples"));

    energy_ = new EnergyBarsView(recorder_, *loader_, zone_, !remote_, pages_);
    pages_->addTab(energy_, QStringLiteral("Energy"));

    events_ = new QTableWidget(0, 6, pages_);
    events_->setObjectName(QStringLiteral("HistoryEvents"));
    events_->setHorizontalHeaderLabels({QStringLiteral("Time"), QStringLiteral("Channel"),
                                        QStringLiteral("Kind"), QStringLiteral("Value"),
                                        QStringLiteral("Threshold"), QStringLiteral("Source")});
    events_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    events_->setSelectionBehavior(QAbstractItemView::SelectRows);
    events_->verticalHeader()->setVisible(false);
    events_->horizontalHeader()->setStretchLastSection(true);
    pages_->addTab(events_, QStringLiteral("Events"));
    layout->addWidget(pages_, 1);
    // The first visit to the Energy page shows day bars for the picker's date; on later visits the
    // page keeps whatever it already shows.
    connect(pages_, &QTabWidget::currentChanged, this, [this](int page) {
        picker_->setVisible(page != EnergyPage);
        if (page == EnergyPage && !energy_->shownBars())
            energy_->showBars(EnergySpan::Day, date_->date());
    });

    auto* footer = new QHBoxLayout;
    retention_ = new QSpinBox(this);
    retention_->setObjectName(QStringLiteral("HistoryRetention"));
    // A value of 0 is displayed as "everything" through the special value text.
    retention_->setRange(0, 36500);
    retention_->setSpecialValueText(QStringLiteral("everything"));
    retention_->setSuffix(QStringLiteral(" days"));
    retention_->setValue(recorder_.retentionDays());
    auto* keep = new QLabel(QStringLiteral("Keep:"), this);
    keep->setBuddy(retention_);
    footer->addWidget(keep);
    footer->addWidget(retention_);
    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("HistoryNotice"));
    notice_->setWordWrap(true);
    notice_->setStyleSheet(QStringLiteral("color: #b00000"));
    footer->addWidget(notice_, 1);
    size_ = new QLabel(this);
    size_->setObjectName(QStringLiteral("HistorySize"));
    footer->addWidget(size_);
    layout->addLayout(footer);

    reloadTimer_ = new QTimer(this);
    reloadTimer_->setSingleShot(true);
    // Each `start()` restarts the 80 ms countdown, so a burst of changes ends in one reload 80 ms
    // after the last change.
    reloadTimer_->setInterval(80);
    connect(reloadTimer_, &QTimer::timeout, this, [this] { guarded([this] { reload(); }); });
    connect(kind_, &QComboBox::currentIndexChanged, this, &HistoryWindow::periodControlsChanged);
    connect(date_, &QDateEdit::dateChanged, this, &HistoryWindow::periodControlsChanged);
    connect(last_, &QDateEdit::dateChanged, this, &HistoryWindow::periodControlsChanged);
    // Each `setDate` fires `dateChanged`, which only restarts the timer, so the in-between period
    // of a two-date step is never loaded.
    auto step = [this](int direction) {
        const QDate d = date_->date();
        switch (kind_->currentIndex()) {
        case Week:
            date_->setDate(d.addDays(7 * direction));
            break;
        case Month:
            // `addMonths` clamps the day to the end of the month: 31 Jan plus one month gives 28
            // or 29 Feb.
            date_->setDate(d.addMonths(direction));
            break;
        case Year:
            date_->setDate(d.addYears(direction));
            break;
        case Range: {
            // The range moves by its own length, for example 10–12 Mar gives days = 3, so back
            // yields 7–9 Mar and forward yields 13–15 Mar.
            const qint64 days = date_->date().daysTo(last_->date()) + 1;
            last_->setDate(last_->date().addDays(days * direction));
            date_->setDate(d.addDays(days * direction));
            break;
        }
        // Covers Day, where the step is one day.
        default:
            date_->setDate(d.addDays(direction));
        }
    };
    connect(back, &QPushButton::clicked, this, [step] { step(-1); });
    connect(forward, &QPushButton::clicked, this, [step] { step(1); });
    connect(importButton, &QPushButton::clicked, this, &HistoryWindow::importClick);
    connect(exportButton, &QPushButton::clicked, this, &HistoryWindow::exportClick);
    connect(retention_, &QSpinBox::valueChanged, this,
            [this](int days) { recorder_.setRetentionDays(days); });
    // Drags, wheel turns and keys on the chart all land here; `periodControlsChanged` blocks this
    // signal while it sets the range itself.
    connect(chart_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            [this] { reloadTimer_->start(); });
    connect(chart_, &HistoryChart::readout, readout_, &ElidingLabel::setText);
}

void HistoryWindow::showPeriod(Period kind, const QDate& date, const QDate& last) {
    // The blockers stop each setter from calling `periodControlsChanged` on its own; it is called
    // once, explicitly, after all three values are set.
    const QSignalBlocker a(kind_), b(date_), c(last_);
    kind_->setCurrentIndex(kind);
    date_->setDate(date);
    // When `last` is invalid, the range is the single day `date`.
    last_->setDate(last.isValid() ? last : date);
    periodControlsChanged();
    // The new period is asked for at once, not after the coalescing timer.
    reloadTimer_->stop();
    guarded([this] { reload(); });
}

void HistoryWindow::periodControlsChanged() {
    // The combo's item order matches `Period`, and the index is cast to `PeriodKind` for the
    // non-Range cases.
    const int kind = kind_->currentIndex();
    last_->setVisible(kind == Range);
    if (kind == Range)
        period_ = periodBetween(date_->date(), last_->date(), zone_);
    else
        period_ = periodOf(static_cast<PeriodKind>(kind), date_->date(), zone_);
    // Kept for the chart's Home key.
    chart_->setHomeRange(period_);
    {
        const QSignalBlocker block(chart_->xAxis);
        // A new period resets the zoom to the whole period.
        chart_->xAxis->setRange(static_cast<double>(period_.from), static_cast<double>(period_.to));
    }
    reloadTimer_->start();
}

void HistoryWindow::reload() {
    HistoryViewRequest request;
    request.period = period_;
    // The visible part can be narrower than `period_` once the user has zoomed or panned.
    request.visible = chart_->visiblePeriod();
    for (int ch = 0; ch < kHistoryChannels; ++ch)
        request.channels[ch] = ticks_[ch]->isChecked();
    // At least 100 columns are asked for, even when the axis rect is narrower, for example before
    // the window is laid out.
    request.columns = std::max(100, chart_->axisRect()->width());
    // Replacing `asked_` before the request makes `showView` drop any older view that is still in
    // flight.
    asked_ = std::make_unique<HistoryViewRequest>(request);
    loader_->request(request);
    updateSize();
}

bool HistoryWindow::viewIsCurrent() const {
    // False while a reload is pending, before the first request or first drawn view, and whenever
    // the drawn request differs from the last one asked for.
    return !reloadTimer_->isActive() && asked_ && shown_ && *asked_ == *shown_;
}

void HistoryWindow::showView(const std::shared_ptr<const HistoryView>& view) {
    // A view overtaken by a newer request is not drawn; the newer one follows.
    if (!asked_ || !(view->request == *asked_))
        return;
    for (int ch = 1; ch <= kHistoryChannels; ++ch)
        setTickText(ch, view->names[ch - 1].isEmpty() ? QStringLiteral("Channel %1").arg(ch)
                                                      : view->names[ch - 1]);
    // A view with an error is still drawn; a view without an error leaves the current notice
    // untouched.
    if (!view->error.isEmpty())
        showNotice(view->error);
    level_ = view->level;
    shown_ = std::make_unique<HistoryViewRequest>(view->request);
    chart_->showPlots(view->plots, view->request.visible);
    chart_->showMarkers(view->events);
    showEvents(view->events);
    // With `moreEvents` set, the tab shows how many events are listed, for example "Events (the
    // first 500)".
    pages_->setTabText(EventsPage, view->moreEvents
                                       ? QStringLiteral("Events (the first %1)").arg(view->events.size())
                                       : QStringLiteral("Events"));
    emit viewShown();
}

void HistoryWindow::updateSize() {
    if (remote_)
        return;
    // The size is in decimal megabytes with one decimal place: 12 345 678 bytes are shown as
    // "12.3".
    size_->setText(QStringLiteral("History file: %1 MB").arg(reader_->sizeOnDisk() / 1e6, 0, 'f', 1));
}

void HistoryWindow::showNotice(const QString& text) {
    notice_->setText(text);
}

void HistoryWindow::exportClick() {
    guarded([this] {
        const std::optional<QString> file = chooseHistoryExportFile();
        if (!file)
            return;
        // The channels drawn: ticked and holding samples in the period.
        std::vector<int> channels;
        for (const ChannelPlot& p : chart_->plots())
            channels.push_back(p.channel);
        const HistoryPeriod shown = chart_->visiblePeriod();
        // The level is worked out again from the visible length; `level_` of the drawn view is not
        // used.
        const HistoryTable table = historyTable(*reader_, channels, shown, levelFor(shown.length()));
        // Only a `.xlsx` ending, in any case, gives a workbook; every other name is written as
        // CSV.
        if (file->endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
            writeHistoryXlsx(table, *file, zone_);
        else
            writeHistoryCsv(table, *file, zone_);
    });
}

void HistoryWindow::importClick() {
    guarded([this] {
        FileDialogOptions options;
        options.filter = QStringLiteral("Log files (*.log)");
        options.defaultSuffix = QStringLiteral("log");
        options.fileMustExist = true;
        const std::optional<QString> file = userInteraction()->chooseOpenFile(options);
        if (!file)
            return;
        std::optional<LogImport> got;
        {
            // Read on a thread of its own; here the progress view keeps the window responsive.
            LogImportJob job(*file, services().regional, zone_);
            const auto progress =
                userInteraction()->startProgress(QStringLiteral("Importing the log file..."));
            // Polls every 20 ms; once `update` returns false, the job is cancelled, and the loop
            // still waits until the job finishes.
            while (!job.waitFor(std::chrono::milliseconds(20))) {
                const auto [done, total] = job.progress();
                if (!progress->update(done, total))
                    job.cancel();
            }
            got = job.take();
        }
        // When `take` yields nothing, no report is shown.
        if (got)
            importRead(*file, std::move(*got));
    });
}

void HistoryWindow::importRead(const QString& file, LogImport got) {
    QString leftOut;
    if (got.undatedRows > 0)
        leftOut += QStringLiteral(" %1 rows could not be dated and were left out.").arg(got.undatedRows);
    if (got.unreadableValues > 0)
        leftOut += QStringLiteral(" %1 cells were not numbers and were left out.").arg(got.unreadableValues);
    if (got.outOfRangeValues > 0)
        leftOut += QStringLiteral(" %1 cells held numbers out of range (not finite, or beyond ±3.4e38) and "
                                  "were left out.")
                       .arg(got.outOfRangeValues);
    auto pending = std::make_unique<PendingImport>();
    pending->file = file;
    pending->offered = got.sampleCount();
    pending->leftOut = leftOut;
    // Only channels that have samples are handed to the recorder and added to the awaited set.
    for (int ch = 1; ch <= kHistoryChannels; ++ch)
        if (!got.samples[ch - 1].empty()) {
            pending->channels.insert(ch);
            recorder_.importSamples(ch, std::move(got.samples[ch - 1]),
                                    ChannelLabel{ch, 0, got.names[ch - 1], 0, {}});
        }
    // Nothing went to the recorder, so no `imported` signal will come; the report is shown at once
    // and nothing is kept pending.
    if (pending->channels.empty()) {
        userInteraction()->showInformation(QStringLiteral("No samples of %1 rows were read from %2.%3")
                                               .arg(got.rowsWithValues)
                                               .arg(file, leftOut));
        return;
    }
    // Reported once the writer has written them and knows how many were new.
    import_ = std::move(pending);
}

void HistoryWindow::importWritten(int channel, int added) {
    // Runs for every `imported` signal, including ones not caused by this window's import, and
    // always triggers a reload.
    loader_->forget();
    reloadTimer_->start();
    // `erase` returns 0 for a channel that is not awaited, so that signal only reloads the view.
    if (!import_ || import_->channels.erase(channel) == 0)
        return;
    import_->added += added;
    if (!import_->channels.empty())
        return;
    const std::unique_ptr<PendingImport> done = std::move(import_);
    QString text;
    // Example: 1000 offered and 0 added gives the "already in the history" message; 400 added
    // gives "400 … (1000 read, 600 already there)".
    if (done->added == 0)
        text = QStringLiteral("All %1 samples read from %2 were already in the history; none were added.")
                   .arg(done->offered)
                   .arg(done->file);
    else
        text = QStringLiteral("%1 samples were added to the history from %2 (%3 read, %4 already there).")
                   .arg(done->added)
                   .arg(done->file)
                   .arg(done->offered)
                   .arg(done->offered - done->added);
    userInteraction()->showInformation(text + done->leftOut);
}

void HistoryWindow::showPage(Page page) {
    pages_->setCurrentIndex(page);
}

void HistoryWindow::setEnergyDefinitions(std::function<EnergyCountingSetup()> current) {
    energy_->setDefinitions(std::move(current));
}

void HistoryWindow::showEvents(const std::vector<HistoryEvent>& events) {
    // Rows left over from a longer previous list are dropped, and every cell of the rows kept is
    // replaced by a new item.
    events_->setRowCount(static_cast<int>(events.size()));
    const QChar point = services().regional.decimalSeparator;
    // Six significant digits, with the regional separator swapped in: 3.14159265 becomes "3,14159"
    // when the separator is a comma.
    auto number = [point](double v) { return QString::number(v, 'g', 6).replace(u'.', point); };
    for (int row = 0; row < static_cast<int>(events.size()); ++row) {
        const HistoryEvent& e = events[static_cast<std::size_t>(row)];
        const bool alarm =
            e.type == HistoryEvent::Type::AlarmRise || e.type == HistoryEvent::Type::AlarmClear;
        QString channel, value, threshold, source;
        if (alarm) {
            // Channel 0 is shown as a dash.
            channel = e.channel == 0 ? QStringLiteral("–") : QString::number(e.channel);
            value = number(e.value);
            threshold = number(e.threshold);
        } else if (e.type == HistoryEvent::Type::RelayCommand) {
            source = e.text;
        } else {
            // Every other event type shows its value as a number of seconds.
            value = QStringLiteral("%1 s").arg(number(e.value));
        }
        // Times are shown in the window's zone, not the zone the event was stored in.
        const QStringList cells{e.time.toTimeZone(zone_).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
                                channel,
                                historyEventKindText(e),
                                value,
                                threshold,
                                source};
        for (int c = 0; c < cells.size(); ++c)
            events_->setItem(row, c, new QTableWidgetItem(cells[c]));
    }
    events_->resizeColumnsToContents();
}

void HistoryWindow::setTickText(int channel, const QString& names) {
    // Nine boxes share the screen's width: a long name is elided and shown whole as the tooltip.
    QCheckBox* box = ticks_[channel - 1];
    // Without a screen, a width of 1366 is assumed.
    const int screenWidth = screen() ? screen()->availableGeometry().width() : 1366;
    // Example: a width of 1920 gives (1920 − 60) / 9 − 30 = 176 px per box, and never less than
    // 100 px.
    const int room = std::max(100, (screenWidth - 60) / kHistoryChannels - 30);
    const QString shown = box->fontMetrics().elidedText(names, Qt::ElideRight, room);
    box->setText(shown);
    // The tooltip is emptied when the whole name fits.
    box->setToolTip(shown == names ? QString() : names);
}

void HistoryWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Runs on every show, so a window moved to a smaller screen is shrunk the next time it
    // appears.
    fitToScreen();
}

void HistoryWindow::fitToScreen() {
    // Never wider or taller than the screen's free area.
    if (const QScreen* s = screen()) {
        const QRect free = s->availableGeometry();
        // Only a dimension that exceeds the free area is reduced; the other keeps its size.
        setMaximumSize(free.size());
        if (width() > free.width() || height() > free.height())
            resize(std::min(width(), free.width()), std::min(height(), free.height()));
    }
}

} // namespace vora
