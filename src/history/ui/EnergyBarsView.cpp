/*
 * Shows one energy counter's bars for a day, month or year and keeps them in step with the
 * controls. Any change of counter, span or date calls reload(), which stores the request in asked_
 * and hands it to the loader. The loader answers through energyLoaded into showView(), which draws
 * only the answer that matches asked_ and keeps a copy in shown_. A ten-second timer reloads only
 * while the shown period holds the clock's now. Export writes shown_ as a table in the bars' zone,
 * and a recount runs in the recorder while a progress view polls it until it finishes.
 */
#include "history/ui/EnergyBarsView.h"

#include "history/ui/DayPicker.h"
#include "history/ui/ExportFileChoice.h"

#include "history/HistoryExport.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryViewLoader.h"
#include "platform/Clock.h"
#include "platform/ErrorReport.h"
#include "platform/Services.h"
#include "platform/VoraError.h"
#include "platform/ui/UserInteraction.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <qcustomplot.h>

namespace vora {

namespace {

// Other kinds pass through as stored: an Energy amount of 2500 shows as 2.5, a charge amount of
// 2500 stays 2500.
double shown(EnergyCounterId id, double amount) {
    // Energy is kept in Wh and shown in kWh.
    return id.kind == EnergyCounterId::Kind::Energy ? amount / 1000.0 : amount;
}

QString amountText(EnergyCounterId id, double amount) {
    // Three decimals, then the counter's unit: an Energy amount of 1500 gives "1.500" followed by
    // whatever energyCounterUnit returns.
    return QStringLiteral("%1 %2").arg(shown(id, amount), 0, 'f', 3).arg(energyCounterUnit(id));
}

} // namespace

EnergyBarsView::EnergyBarsView(HistoryRecorder& recorder, HistoryViewLoader& loader, const QTimeZone& zone,
                               bool local, QWidget* parent)
    : QWidget(parent)
    , recorder_(recorder)
    , loader_(loader)
    , zone_(zone)
    , local_(local) {
    setObjectName(QStringLiteral("HistoryEnergy"));
    buildControls();
    connect(&loader_, &HistoryViewLoader::energyLoaded, this, &EnergyBarsView::showView);
    refreshTimer_ = new QTimer(this);
    refreshTimer_->setObjectName(QStringLiteral("EnergyRefresh"));
    // The timer runs for the page's whole life; refresh() decides whether a reload is needed, so a
    // hidden page or a past period costs only that check.
    refreshTimer_->setInterval(10000);
    connect(refreshTimer_, &QTimer::timeout, this, &EnergyBarsView::refresh);
    refreshTimer_->start();
}

EnergyBarsView::~EnergyBarsView() = default;

void EnergyBarsView::buildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    counter_ = new QComboBox(this);
    counter_->setObjectName(QStringLiteral("EnergyCounter"));
    counter_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    span_ = new QComboBox(this);
    span_->setObjectName(QStringLiteral("EnergySpan"));
    // The item order must match EnergySpan's values, because currentIndex() is cast to EnergySpan
    // in step() and currentRequest(), and showBars() sets the index from it.
    span_->addItems({QStringLiteral("Day"), QStringLiteral("Month"), QStringLiteral("Year")});
    date_ = makeDayEdit(QStringLiteral("EnergyDate"), this);
    const auto [back, forward] = makeStepButtons(QStringLiteral("Energy"), this);
    auto* exportButton = new QPushButton(QStringLiteral("Export…"), this);
    exportButton->setObjectName(QStringLiteral("EnergyExport"));
    recount_ = new QPushButton(QStringLiteral("Recount energy from history…"), this);
    recount_->setObjectName(QStringLiteral("EnergyRecount"));
    // Through a service the button stays in sight, disabled, saying why.
    recount_->setVisible(!local_);
    // Locally the button stays hidden until setDefinitions() supplies definitions.
    if (!local_) {
        recount_->setEnabled(false);
        recount_->setToolTip(
            QStringLiteral("The VORA service owns this history: recount energy on the machine "
                           "that runs it."));
    }
    row->addWidget(new QLabel(QStringLiteral("Counter:"), this));
    row->addWidget(counter_);
    row->addWidget(span_);
    row->addWidget(back);
    row->addWidget(date_);
    row->addWidget(forward);
    row->addStretch(1);
    row->addWidget(exportButton);
    row->addWidget(recount_);
    layout->addLayout(row);

    chart_ = new QCustomPlot(this);
    chart_->setObjectName(QStringLiteral("EnergyChart"));
    chart_->setMinimumSize(360, 220);
    in_ = new QCPBars(chart_->xAxis, chart_->yAxis);
    in_->setName(QStringLiteral("in"));
    in_->setBrush(QColor(0xf2, 0xb1, 0x34));
    in_->setPen(Qt::NoPen);
    out_ = new QCPBars(chart_->xAxis, chart_->yAxis);
    out_->setName(QStringLiteral("out"));
    out_->setBrush(QColor(0x1f, 0x77, 0xb4));
    out_->setPen(Qt::NoPen);
    layout->addWidget(chart_, 1);
    totals_ = new QLabel(this);
    totals_->setObjectName(QStringLiteral("EnergyTotals"));
    layout->addWidget(totals_);
    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("EnergyNotice"));
    notice_->setWordWrap(true);
    notice_->setStyleSheet(QStringLiteral("color: #b00000"));
    layout->addWidget(notice_);

    // Moves the date by one unit of the chosen span. Setting the date emits dateChanged, which
    // reloads, so the buttons need no reload of their own. QDate keeps month steps valid:
    // 31.01.2024 plus one month gives 29.02.2024.
    auto step = [this](int direction) {
        switch (static_cast<EnergySpan>(span_->currentIndex())) {
        case EnergySpan::Day:
            date_->setDate(date_->date().addDays(direction));
            break;
        case EnergySpan::Month:
            date_->setDate(date_->date().addMonths(direction));
            break;
        case EnergySpan::Year:
            date_->setDate(date_->date().addYears(direction));
            break;
        }
    };
    connect(back, &QPushButton::clicked, this, [step] { step(-1); });
    connect(forward, &QPushButton::clicked, this, [step] { step(1); });
    // updateCounters() blocks this signal while it refills the list, so refilling alone does not
    // reload.
    connect(counter_, &QComboBox::currentIndexChanged, this, [this] { reload(); });
    connect(span_, &QComboBox::currentIndexChanged, this, [this] { reload(); });
    connect(date_, &QDateEdit::dateChanged, this, [this] { reload(); });
    connect(exportButton, &QPushButton::clicked, this, &EnergyBarsView::exportClick);
    connect(recount_, &QPushButton::clicked, this, &EnergyBarsView::recountClick);
}

void EnergyBarsView::setDefinitions(std::function<EnergyCountingSetup()> current) {
    definitions_ = std::move(current);
    // Through a service the button stays visible, disabled, either way. Refilling the list renames
    // the counters with the new definitions and keeps the chosen counter when it is still listed.
    recount_->setVisible(!local_ || definitions_ != nullptr);
    updateCounters(counters_);
}

QString EnergyBarsView::counterName(EnergyCounterId id) const {
    if (id.kind == EnergyCounterId::Kind::Charge)
        return QStringLiteral("Channel %1 charge").arg(id.number);
    // definitions_ is called for each name, so refilling the chooser calls it once per counter.
    return definitions_ ? powerDisplayName(definitions_().settings, id.number)
                        : QStringLiteral("Power%1").arg(id.number);
}

void EnergyBarsView::showBars(EnergySpan span, const QDate& date) {
    // Both signals are blocked while the controls are set, so the two changes lead to one reload
    // instead of one each.
    const QSignalBlocker a(span_), b(date_);
    span_->setCurrentIndex(static_cast<int>(span));
    date_->setDate(date);
    reload();
}

EnergyBarsRequest EnergyBarsView::currentRequest() const {
    EnergyBarsRequest r;
    r.span = static_cast<EnergySpan>(span_->currentIndex());
    r.date = date_->date();
    const int i = counter_->currentIndex();
    // An empty list, or an index outside it, falls back to Energy counter 1, so a request is
    // complete even before the loader has reported any counters.
    if (i >= 0 && i < static_cast<int>(counters_.size()))
        r.counter = counters_[static_cast<std::size_t>(i)];
    else
        r.counter = {EnergyCounterId::Kind::Energy, 1};
    return r;
}

void EnergyBarsView::reload() {
    // asked_ is replaced on every call; showView() drops any answer whose request differs, so only
    // the last of several quick changes is drawn.
    asked_ = std::make_unique<EnergyBarsRequest>(currentRequest());
    loader_.requestEnergy(*asked_, zone_);
}

void EnergyBarsView::refresh() {
    // Nothing is reloaded while hidden or before any bars have arrived. now must be at or after
    // the first entry of starts and before the last, so a period that is wholly past or still to
    // come is left alone.
    if (!isVisible() || !shown_ || shown_->starts.empty())
        return;
    const qint64 now = services().clock->now().toMSecsSinceEpoch();
    if (now >= shown_->starts.front() && now < shown_->starts.back())
        reload();
}

bool EnergyBarsView::isCurrent() const {
    // True once the bars shown answer the latest request.
    return asked_ && shown_ && shown_->request == *asked_;
}

void EnergyBarsView::updateCounters(const std::vector<EnergyCounterId>& counters) {
    const EnergyBarsRequest keep = currentRequest();
    // The blocker keeps clear() and the refill from firing currentIndexChanged, which would
    // reload. The counter chosen before is selected again when still listed, otherwise the first.
    const QSignalBlocker block(counter_);
    counters_ = counters;
    counter_->clear();
    for (const EnergyCounterId& id : counters_)
        counter_->addItem(QStringLiteral("%1 (%2)").arg(counterName(id), energyCounterUnit(id)));
    const auto found = std::find(counters_.begin(), counters_.end(), keep.counter);
    counter_->setCurrentIndex(found == counters_.end() ? 0 : static_cast<int>(found - counters_.begin()));
}

void EnergyBarsView::showView(const std::shared_ptr<const EnergyView>& view) {
    // The loader reports the counters it found with every view, and a change refills the chooser
    // before anything is drawn.
    if (view->counters != counters_) {
        updateCounters(view->counters);
        // The counter asked for may have moved in the list: ask again with the one chosen now.
        if (!(currentRequest() == view->bars.request)) {
            reload();
            return;
        }
    }
    // Bars overtaken by a newer request are not drawn.
    if (!asked_ || !(view->bars.request == *asked_))
        return;
    // The bars are copied, so export and refresh keep working from them after the loader's view is
    // released.
    shown_ = std::make_unique<EnergyBars>(view->bars);
    // An empty error clears the notice.
    notice_->setText(view->bars.error);
    const EnergyBars& b = *shown_;
    const EnergyCounterId id = b.request.counter;
    QVector<double> keys, ins, outs;
    QSharedPointer<QCPAxisTickerText> ticker(new QCPAxisTickerText);
    for (std::size_t i = 0; i < b.size(); ++i) {
        // Keys are the bar indices 0 to n-1; the ticker puts the loader's labels on them.
        keys.push_back(static_cast<double>(i));
        ins.push_back(shown(id, b.in[i]));
        // Out amounts are negated so they hang below the axis from the same keys as the in bars.
        outs.push_back(-shown(id, b.out[i]));
        // Every bar is labelled on a day or year; every other day of a month.
        if (b.request.span != EnergySpan::Month || i % 2 == 0)
            ticker->addTick(static_cast<double>(i), b.labels[i]);
    }
    in_->setData(keys, ins, true);
    out_->setData(keys, outs, true);
    // The out bars are hidden when nothing flowed out in the period.
    out_->setVisible(b.total.out > 0);
    chart_->xAxis->setTicker(ticker);
    chart_->xAxis->grid()->setZeroLinePen(Qt::NoPen); // key 0 is the first bar, not an origin
    // The axis reaches a little past the first and last index: with 24 bars it runs from -0.6 to
    // 23.6.
    chart_->xAxis->setRange(-0.6, static_cast<double>(b.size()) - 0.4);
    chart_->yAxis->setLabel(energyCounterUnit(id));
    chart_->yAxis->rescale();
    QCPRange y = chart_->yAxis->range();
    // Zero is always in range and the top gets 10% room. In bars up to 10 give 0 to 11; only out
    // bars from -5 to -1 give -5 to 0; all zero gives 0 to 0.001, so the range is never empty.
    y.lower = std::min(0.0, y.lower);
    y.upper = std::max(y.upper * 1.1, y.lower == 0 ? 1e-3 : 0.0);
    chart_->yAxis->setRange(y);
    chart_->replot(QCustomPlot::rpQueuedReplot);
    QString text =
        QStringLiteral("Total: %1 · previous %2: %3")
            .arg(amountText(id, b.total.in), energySpanName(b.request.span), amountText(id, b.previous.in));
    // The out part of the text appears only when this period or the previous one had out flow.
    if (b.total.out > 0 || b.previous.out > 0)
        text += QStringLiteral(" · out: %1 · previous %2: %3")
                    .arg(amountText(id, b.total.out), energySpanName(b.request.span),
                         amountText(id, b.previous.out));
    // Bars a service cut into its own local days say whose days they are.
    if (barsZone().id() != zone_.id())
        text += QStringLiteral(" · local times of %1").arg(QString::fromUtf8(barsZone().id()));
    totals_->setText(text);
    // Emitted after every answer that is drawn.
    emit barsShown();
}

void EnergyBarsView::exportClick() {
    guarded([this] {
        // Exporting before any bars arrive, or with none, reports an error to the user.
        if (!shown_ || shown_->size() == 0)
            throw VoraError(QStringLiteral("There are no energy bars to export."));
        const std::optional<QString> file = chooseHistoryExportFile();
        if (!file)
            return;
        const HistoryTable table = energyBarsTable(*shown_, counterName(shown_->request.counter));
        // Times as local to the bars (a service's own zone through a service).
        const QTimeZone zone = barsZone();
        // Any name not ending in .xlsx, in any case, is written as CSV.
        if (file->endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
            writeHistoryXlsx(table, *file, zone);
        else
            writeHistoryCsv(table, *file, zone);
    });
}

QTimeZone EnergyBarsView::barsZone() const {
    // The bars' zone counts only when bars are shown and their zone is valid; otherwise the view's
    // own zone is used.
    return shown_ && shown_->zone.isValid() ? shown_->zone : zone_;
}

std::optional<HistoryPeriod> EnergyBarsView::askRecountRange() {
    // The days of the shown period unless the user picks others.
    const std::vector<qint64> edges = energyBarEdges(currentRequest().span, date_->date(), zone_);
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("EnergyRecountDialog"));
    dialog.setWindowTitle(QStringLiteral("Recount energy from history"));
    auto* form = new QFormLayout(&dialog);
    // edges.back() is the instant after the period, so To is the day before it: a shown March
    // gives From 1 March and To 31 March.
    auto* first = new QDateEdit(QDateTime::fromMSecsSinceEpoch(edges.front(), zone_).date(), &dialog);
    first->setObjectName(QStringLiteral("EnergyRecountFrom"));
    auto* last =
        new QDateEdit(QDateTime::fromMSecsSinceEpoch(edges.back(), zone_).date().addDays(-1), &dialog);
    last->setObjectName(QStringLiteral("EnergyRecountTo"));
    // The same calendar popup and format as makeDayEdit(), set by hand because these edits are
    // built with their dates.
    for (QDateEdit* e : {first, last}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    auto* words =
        new QLabel(QStringLiteral("The stored samples of these days are counted again with the present "
                                  "power and charge definitions; the energy kept for them is replaced."),
                   &dialog);
    words->setWordWrap(true);
    form->addRow(words);
    form->addRow(QStringLiteral("From:"), first);
    form->addRow(QStringLiteral("To:"), last);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    // Anything but OK, including closing the dialog, returns nothing.
    if (userInteraction()->runDialog(dialog) != QDialog::Accepted)
        return std::nullopt;
    return periodBetween(first->date(), last->date(), zone_);
}

void EnergyBarsView::recountClick() {
    guarded([this] {
        // Does nothing through a service or without definitions, even if a click arrives.
        if (!local_ || !definitions_)
            return;
        const std::optional<HistoryPeriod> range = askRecountRange();
        if (!range)
            return;
        // The definitions are read once, so the recount and its summary use the same settings.
        const EnergyCountingSetup d = definitions_();
        // The range's seconds are given to the recorder as UTC date-times; zone_ is passed
        // alongside them.
        const std::shared_ptr<EnergyRecountTask> task = recorder_.recountEnergyFromHistory(
            QDateTime::fromSecsSinceEpoch(range->from, Qt::UTC),
            QDateTime::fromSecsSinceEpoch(range->to, Qt::UTC), d.settings, d.units, zone_);
        {
            // Counted on the history's writer thread; the progress view keeps the window responsive.
            const auto progress = userInteraction()->startProgress(QStringLiteral("Recounting energy..."));
            // Polls every 20 ms. Total is raised to at least 1 before the task knows its size.
            // Cancelling only sets the flag, and the loop keeps waiting until the task finishes,
            // so get() below returns at once.
            while (task->result.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
                if (!progress->update(task->done.load(), std::max<qint64>(1, task->total.load())))
                    task->cancel = true;
        }
        const EnergyRecount result = task->result.get();
        // Reloads before reporting, so the bars show the recount's outcome even when it ended in
        // an error.
        reload();
        if (!result.error.isEmpty())
            throw VoraError(result.summary(d.settings));
        userInteraction()->showInformation(result.summary(d.settings));
    });
}

} // namespace vora
