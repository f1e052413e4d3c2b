/*
 * Runs the "File" menu's commands on the log table. Each handler runs its body inside `guarded`
 * and returns at once while `loading_` is set. Otherwise it builds a `LogGridTable` over the Logs
 * tab's grid and passes it to the save, load, export or print code. `openFileName_` is shared:
 * Open and a first Save set it, and later Saves write to it. `printer_` is created on the first
 * print and kept for the next one.
 */
#include "recording/LogFileCommands.h"

#include "platform/Clock.h"
#include "platform/ErrorReport.h"
#include "platform/Services.h"
#include "platform/VoraError.h"
#include "recording/LogFile.h"
#include "recording/LogGridTable.h"
#include "recording/LogPrinter.h"
#include "recording/LogsTab.h"
#include "recording/XlsWriter.h"
#include "widgets/LogGrid.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPrinter>
#include <QScopeGuard>

namespace vora {

namespace {

// The hourglass for as long as it lives.
class WaitCursor {
public:
    // The override cursor is set here and restored in the destructor, so the cursor comes back
    // even when the export or print throws out of the lambda. Copying is deleted so that each set
    // has exactly one restore.
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

LogFileCommands::LogFileCommands(LogsTab& logs, Recorder& recorder, QObject* parent)
    : QObject(parent)
    , logs_(logs)
    , recorder_(recorder) {
    // Hands the recorder to the Logs tab here, so the tab has it before any command runs.
    logs_.setRecorder(&recorder_);
}

LogFileCommands::~LogFileCommands() = default;

FileDialogOptions LogFileCommands::openDialogOptions() {
    return {QStringLiteral("Log files (*.log)"), QStringLiteral("log"), false, false};
}

FileDialogOptions LogFileCommands::saveDialogOptions() {
    // A new file may be named; replacing an existing one asks first.
    return {QStringLiteral("Log files (*.log)"), QStringLiteral("log"), false, true};
}

FileDialogOptions LogFileCommands::exportDialogOptions() {
    return {QStringLiteral("Excel files(.xls) (*.xls)"), QStringLiteral("xls"), false, false};
}

void LogFileCommands::saveTo(const QString& fileName) {
    // The table reads the grid through a weak pointer, so `saveLogFile` sees an empty 1 x 1 table
    // if the grid is destroyed.
    const LogGridTable table(logs_.grid());
    saveLogFile(table, fileName);
}

void LogFileCommands::NewClick() {
    // Same as "Save As": the table is not cleared.
    SaveAsClick();
}

void LogFileCommands::SaveAsClick() {
    guarded([&] {
        // OpenClick's progress callback runs `processEvents`, so menu actions can fire in the
        // middle of a load; returning here keeps them from touching the table then.
        if (loading_)
            return;
        // An empty optional means no name was chosen, and nothing is written.
        const auto name = services().ui->chooseSaveFile(saveDialogOptions());
        if (!name)
            return;
        saveTo(*name);
    });
}

void LogFileCommands::MainSaveClick() {
    guarded([&] {
        if (loading_)
            return;
        if (!openFileName_.isEmpty()) {
            saveTo(openFileName_);
            return;
        }
        const auto name = services().ui->chooseSaveFile(saveDialogOptions());
        if (!name)
            return;
        saveTo(*name);
        // The name is kept only after `saveTo` returned. If the save throws, the name stays empty
        // and the next Save asks again.
        openFileName_ = *name;
    });
}

void LogFileCommands::OpenClick() {
    guarded([&] {
        if (loading_)
            return;
        const auto name = services().ui->chooseOpenFile(openDialogOptions());
        if (!name)
            return;
        // The name is kept before the existence check, so Save targets it even when this open then
        // fails.
        openFileName_ = *name;
        if (!QFileInfo(*name).isFile())
            throw VoraError(QStringLiteral("File does not exist."));
        // The scope guard clears `loading_` on every way out, including a `VoraError` thrown by
        // `loadLogFile`.
        loading_ = true;
        const auto done = qScopeGuard([this] { loading_ = false; });
        LogGridTable table(logs_.grid());
        // Timers and the socket keep running while a long file loads.
        loadLogFile(*name, table, [&table] {
            QCoreApplication::processEvents();
            return table.alive();
        });
        // Repaints only when the grid survived the events run during the load.
        if (table.alive())
            logs_.grid().viewport()->update();
    });
}

void LogFileCommands::ExportClick() {
    guarded([&] {
        if (loading_)
            return;
        const auto name = services().ui->chooseSaveFile(exportDialogOptions());
        if (!name)
            return;
        const WaitCursor wait;
        const LogGridTable table(logs_.grid());
        exportXls(table, *name);
    });
}

void LogFileCommands::PrintClick() {
    guarded([&] {
        if (loading_)
            return;
        if (!printer_)
            printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (!services().ui->choosePrinter(*printer_))
            return;
        const WaitCursor wait;
        const LogGridTable table(logs_.grid());
        // The date printed comes from the services clock, not from the system time directly.
        LogPrinter(table).print(*printer_, services().clock->now().date());
    });
}

} // namespace vora
