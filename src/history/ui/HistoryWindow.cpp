#include "history/ui/HistoryWindow.h"

#include "history/HistoryExport.h"
#include "history/HistoryImport.h"
#include "history/HistoryReader.h"
#include "history/HistoryRecorder.h"
#include "history/ui/HistoryChart.h"
#include "platform/Clock.h"
#include "platform/ErrorReport.h"
#include "platform/Services.h"
#include "platform/VoraError.h"
#include "platform/ui/UserInteraction.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace vora {

namespace {

// Channel names over a period: the names it had, in order, without repeats.
QString joined(const std::vector<ChannelLabel>& labels, QString ChannelLabel::*field) {
    QStringList parts;
    for (const ChannelLabel& l : labels)
        if (!(l.*field).isEmpty() && !parts.contains(l.*field))
            parts << l.*field;
    return parts.join(QStringLiteral(" / "));
}

} // namespace

HistoryWindow::HistoryWindow(HistoryRecorder& recorder, QWidget* parent, const QTimeZone& zone)
    : QWidget(parent, Qt::Window)
    , recorder_(recorder)
    , zone_(zone)
    , reader_(std::make_unique<HistoryReader>(recorder.path())) {
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(QStringLiteral("History"));
    setWindowModality(Qt::NonModal);
    buildControls();
    connect(&recorder_, &HistoryRecorder::problem, this, &HistoryWindow::showNotice);
    connect(&recorder_, &HistoryRecorder::fileSetAside, this, &HistoryWindow::showNotice);
    connect(&recorder_, &HistoryRecorder::recovered, this, [this] { notice_->clear(); });
    connect(&recorder_, &HistoryRecorder::imported, this, [this] { reloadTimer_->start(); });
    if (!recorder_.setAsideText().isEmpty())
        showNotice(recorder_.setAsideText());
    if (!recorder_.problemText().isEmpty())
        showNotice(recorder_.problemText());
    resize(1000, 620);
    showPeriod(Day, services().clock->now().toTimeZone(zone_).date());
}

HistoryWindow::~HistoryWindow() = default;

void HistoryWindow::buildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* picker = new QHBoxLayout;
    kind_ = new QComboBox(this);
    kind_->setObjectName(QStringLiteral("HistoryPeriod"));
    kind_->addItems({QStringLiteral("Day"), QStringLiteral("Week"), QStringLiteral("Month"),
                     QStringLiteral("Year"), QStringLiteral("Range")});
    date_ = new QDateEdit(this);
    date_->setObjectName(QStringLiteral("HistoryDate"));
    date_->setCalendarPopup(true);
    date_->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    last_ = new QDateEdit(this);
    last_->setObjectName(QStringLiteral("HistoryLastDate"));
    last_->setCalendarPopup(true);
    last_->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    auto* back = new QPushButton(QStringLiteral("◀"), this);
    back->setObjectName(QStringLiteral("HistoryBack"));
    auto* forward = new QPushButton(QStringLiteral("▶"), this);
    forward->setObjectName(QStringLiteral("HistoryForward"));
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
    layout->addLayout(picker);

    auto* ticks = new QHBoxLayout;
    for (int ch = 1; ch <= kChannelCount; ++ch) {
        auto* box = new QCheckBox(QStringLiteral("Channel %1").arg(ch), this);
        box->setObjectName(QStringLiteral("HistoryChannel%1").arg(ch));
        box->setChecked(true);
        ticks_[ch - 1] = box;
        ticks->addWidget(box);
        connect(box, &QCheckBox::toggled, this, [this] { reloadTimer_->start(); });
    }
    ticks->addStretch(1);
    layout->addLayout(ticks);

    chart_ = new HistoryChart(this);
    chart_->setTimeZone(zone_);
    layout->addWidget(chart_, 1);
    readout_ = new QLabel(this);
    readout_->setObjectName(QStringLiteral("HistoryReadout"));
    layout->addWidget(readout_);

    auto* footer = new QHBoxLayout;
    retention_ = new QSpinBox(this);
    retention_->setObjectName(QStringLiteral("HistoryRetention"));
    retention_->setRange(0, 36500);
    retention_->setSpecialValueText(QStringLiteral("everything"));
    retention_->setSuffix(QStringLiteral(" days"));
    retention_->setValue(recorder_.retentionDays());
    footer->addWidget(new QLabel(QStringLiteral("Keep:"), this));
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
    reloadTimer_->setInterval(80);
    connect(reloadTimer_, &QTimer::timeout, this, [this] { guarded([this] { reload(); }); });
    connect(kind_, &QComboBox::currentIndexChanged, this, &HistoryWindow::periodControlsChanged);
    connect(date_, &QDateEdit::dateChanged, this, &HistoryWindow::periodControlsChanged);
    connect(last_, &QDateEdit::dateChanged, this, &HistoryWindow::periodControlsChanged);
    auto step = [this](int direction) {
        const QDate d = date_->date();
        switch (kind_->currentIndex()) {
        case Week:
            date_->setDate(d.addDays(7 * direction));
            break;
        case Month:
            date_->setDate(d.addMonths(direction));
            break;
        case Year:
            date_->setDate(d.addYears(direction));
            break;
        case Range: {
            const qint64 days = date_->date().daysTo(last_->date()) + 1;
            last_->setDate(last_->date().addDays(days * direction));
            date_->setDate(d.addDays(days * direction));
            break;
        }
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
    connect(chart_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            [this] { reloadTimer_->start(); });
    connect(chart_, &HistoryChart::readout, readout_, &QLabel::setText);
}

void HistoryWindow::showPeriod(Period kind, const QDate& date, const QDate& last) {
    const QSignalBlocker a(kind_), b(date_), c(last_);
    kind_->setCurrentIndex(kind);
    date_->setDate(date);
    last_->setDate(last.isValid() ? last : date);
    periodControlsChanged();
    // The chart shows the new period at once, not after the coalescing timer.
    reloadTimer_->stop();
    guarded([this] { reload(); });
}

void HistoryWindow::periodControlsChanged() {
    const int kind = kind_->currentIndex();
    last_->setVisible(kind == Range);
    if (kind == Range)
        period_ = periodBetween(date_->date(), last_->date(), zone_);
    else
        period_ = periodOf(static_cast<PeriodKind>(kind), date_->date(), zone_);
    chart_->setHomeRange(period_);
    {
        const QSignalBlocker block(chart_->xAxis);
        chart_->xAxis->setRange(static_cast<double>(period_.from), static_cast<double>(period_.to));
    }
    reloadTimer_->start();
}

void HistoryWindow::reload() {
    const HistoryPeriod visible = chart_->visiblePeriod();
    level_ = levelFor(visible.length());
    const qint64 step = levelStep(level_);
    const int columns = std::max(100, chart_->axisRect()->width());
    std::vector<ChannelPlot> plots;
    try {
        // Hours of all channels come in one pass over the table.
        std::array<std::vector<SummaryPoint>, kHistoryChannels> hours;
        if (level_ == HistoryLevel::Hours)
            hours = reader_->hoursOfAll(visible.from, visible.to);
        for (int ch = 1; ch <= kChannelCount; ++ch) {
            const std::vector<ChannelLabel> labels = reader_->labels(ch, period_.from, period_.to);
            const QString names = joined(labels, &ChannelLabel::name);
            ticks_[ch - 1]->setText(names.isEmpty() ? QStringLiteral("Channel %1").arg(ch) : names);
            if (!ticks_[ch - 1]->isChecked())
                continue;
            std::vector<SummaryPoint> points;
            switch (level_) {
            case HistoryLevel::Samples:
                points = asSummaries(reader_->samples(ch, visible.from, visible.to));
                break;
            case HistoryLevel::Minutes:
                points = reader_->minutes(ch, visible.from, visible.to);
                break;
            case HistoryLevel::Hours:
                points = std::move(hours[ch - 1]);
                break;
            }
            if (points.empty())
                continue;
            ChannelPlot plot;
            plot.channel = ch;
            plot.name = names.isEmpty() ? QStringLiteral("Channel %1").arg(ch) : names;
            plot.unit = joined(labels, &ChannelLabel::unitName);
            // Samples come every second while the link is up; a longer pause is a gap.
            plot.series = chartSeries(points, visible, columns, std::max<qint64>(5, 2 * step));
            plots.push_back(std::move(plot));
        }
    } catch (const HistoryDbError& e) {
        // The writer may not have created the file yet; the next reload tries again.
        showNotice(e.message());
    }
    chart_->showPlots(std::move(plots), visible);
    updateSize();
}

void HistoryWindow::updateSize() {
    size_->setText(QStringLiteral("History file: %1 MB").arg(reader_->sizeOnDisk() / 1e6, 0, 'f', 1));
}

void HistoryWindow::showNotice(const QString& text) {
    notice_->setText(text);
}

void HistoryWindow::exportClick() {
    guarded([this] {
        FileDialogOptions options;
        options.filter = QStringLiteral("CSV files (*.csv);;Excel workbooks (*.xlsx)");
        options.defaultSuffix = QStringLiteral("csv");
        options.confirmOverwrite = true;
        const std::optional<QString> file = userInteraction()->chooseSaveFile(options);
        if (!file)
            return;
        // The channels drawn: ticked and holding samples in the period.
        std::vector<int> channels;
        for (const ChannelPlot& p : chart_->plots())
            channels.push_back(p.channel);
        const HistoryPeriod shown = chart_->visiblePeriod();
        const HistoryTable table = historyTable(*reader_, channels, shown, levelFor(shown.length()));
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
        QFile f(*file);
        if (!f.open(QIODevice::ReadOnly))
            throw VoraError(QStringLiteral("Cannot open file %1: %2").arg(*file, f.errorString()));
        const LogImport got = readLogImport(f.readAll(), *file, services().regional, zone_);
        for (int ch = 1; ch <= kChannelCount; ++ch)
            if (!got.samples[ch - 1].empty())
                recorder_.importSamples(ch, got.samples[ch - 1],
                                        ChannelLabel{ch, 0, got.names[ch - 1], 0, {}});
        QString text = QStringLiteral("%1 samples of %2 rows were read from %3 into the history.")
                           .arg(got.sampleCount())
                           .arg(got.rowsWithValues)
                           .arg(*file);
        if (got.undatedRows > 0)
            text += QStringLiteral(" %1 rows could not be dated and were left out.").arg(got.undatedRows);
        if (got.unreadableValues > 0)
            text += QStringLiteral(" %1 cells were not numbers and were left out.").arg(got.unreadableValues);
        userInteraction()->showInformation(text);
    });
}

} // namespace vora
