#include "recording/ui/GraphsTab.h"

#include "platform/Clock.h"
#include "platform/ErrorReport.h"
#include "platform/Services.h"
#include "recording/TimeOfDay.h"
#include "widgets/ChannelChart.h"

#include <QCursor>
#include <QGridLayout>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

namespace vora {

QWidget* buildGraphsTab(Channels& channels, QWidget* parent) {
    auto* tab = new QWidget(parent);
    auto* grid = new QGridLayout(tab);
    grid->setContentsMargins(4, 4, 4, 4);
    for (Channel& ch : channels) {
        auto* cell = new QWidget(tab);
        auto* column = new QVBoxLayout(cell);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        ch.chart = new ChannelChart(cell);
        ch.chart->setObjectName(QStringLiteral("Chart%1").arg(ch.number));
        // Chart1 zooms with the wheel only; the others also by dragging a rectangle.
        ch.chart->setZoom(ch.number == 1 ? ChannelChart::Zoom::Wheel : ChannelChart::Zoom::WheelAndRectangle);
        // Before its first point a chart's view ends at the time of day.
        ch.chart->setTimeOfDaySource([] { return minutesOfDay(services().clock->now().time()); });
        column->addWidget(ch.chart, 1);
        ch.zoom = new QScrollBar(Qt::Horizontal, cell);
        ch.zoom->setObjectName(QStringLiteral("ZoomChart%1").arg(ch.number));
        ch.zoom->setRange(60, 1440);
        ch.zoom->setValue(60);
        ch.zoom->setPageStep(0);
        ch.zoom->setToolTip(QStringLiteral("Zoom chart"));
        column->addWidget(ch.zoom);
        ChannelChart* chart = ch.chart;
        // ZoomChartNChange: the chart follows the newest point over as many minutes as the
        // scrollbar stands at.
        QObject::connect(ch.zoom, &QScrollBar::valueChanged, chart,
                         [chart](int position) { guarded([&] { chart->setSpan(position); }); });
        // While the thumb is dragged, a hint shows how many minutes the chart will span.
        QScrollBar* zoom = ch.zoom;
        QObject::connect(zoom, &QScrollBar::sliderMoved, zoom, [zoom](int position) {
            QToolTip::showText(QCursor::pos(), QString::number(position), zoom);
        });
        grid->addWidget(cell, (ch.number - 1) / 3, (ch.number - 1) % 3);
    }
    return tab;
}

} // namespace vora
