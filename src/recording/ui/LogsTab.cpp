/*
 * Builds the Logs tab: the LogGrid over the shared table model above a LogText of kLogTextLines
 * lines in a vertical splitter, with a button below that clears the table. Clearing empties the
 * rows below the header and sends the grid back to following from the top. Once a recorder has
 * been set, it also restarts the recorder's row counters.
 */
#include "recording/ui/LogsTab.h"

#include "platform/ErrorReport.h"
#include "platform/Services.h"
#include "platform/ui/UserInteraction.h"
#include "recording/Recorder.h"
#include "recording/ui/LogGrid.h"
#include "widgets/LogText.h"

#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace vora {

LogsTab::LogsTab(LogTableModel& table, QWidget* parent)
    : QWidget(parent)
    , table_(table) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* split = new QSplitter(Qt::Vertical, this);
    grid_ = new LogGrid(table_, split);
    grid_->setObjectName(QStringLiteral("LogGrid"));
    log_ = new LogText(kLogTextLines, split);
    log_->setObjectName(QStringLiteral("Log"));
    split->addWidget(grid_);
    split->addWidget(log_);
    // Stretch factors 4 and 1 give the grid four fifths of any extra height.
    split->setStretchFactor(0, 4);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);
    auto* clear = new QPushButton(QStringLiteral("Clear log file"), this);
    clear->setObjectName(QStringLiteral("VrShadowButton2"));
    layout->addWidget(clear);
    connect(clear, &QPushButton::clicked, this, &LogsTab::VrShadowButton2Click);
}

void LogsTab::VrShadowButton2Click() {
    guarded([&] {
        // Asks only when unsaved samples exist; declining leaves the table, the grid and the
        // counters untouched.
        if (table_.hasUnsavedSamples() && !userInteraction()->confirm(QStringLiteral(
                                              "The log table holds samples that were not saved. Clear it?")))
            return;
        table_.clearBelowHeader();
        grid_->restartFollowing();
        // recorder_ stays null until setRecorder is called, and then no counters are restarted.
        if (recorder_)
            recorder_->resetRowCounters();
    });
}

} // namespace vora
