/*
 * Carries out the log table's file commands: save, open, export, print and print preview, each
 * handler running its work inside guarded. saveTo, exportTo and the open path set busy_ for the
 * length of their work and clear it through a scope guard on every exit. Each handler returns at
 * once while busy_ is set, and confirmClose refuses to close. Every operation reads the table
 * through a LogGridTable over the grid and reports to a progress window from userInteraction. It
 * checks table.alive() afterwards before marking the model saved or repainting. openFileName_
 * carries the name that Open or the first Save chose over to later Saves.
 */
#include "recording/ui/LogFileCommands.h"

#include "platform/Clock.h"
#include "platform/ErrorReport.h"
#include "platform/Services.h"
#include "platform/VoraError.h"
#include "recording/CsvWriter.h"
#include "recording/LogFile.h"
#include "recording/LogFileReader.h"
#include "recording/LogGridTable.h"
#include "recording/XlsWriter.h"
#include "recording/XlsxWriter.h"
#include "recording/ui/LogGrid.h"
#include "recording/ui/LogPrinter.h"
#include "recording/ui/LogsTab.h"

#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QScopeGuard>

namespace vora {

namespace {

// %1 is filled with kLogTableMaxRows in tellTableFull.
const QString kTableFullText = QStringLiteral(
    "The log table is full (%1 rows). New samples are no longer written to it: save the log and "
    "clear it to go on recording.");

} // namespace

LogFileCommands::LogFileCommands(LogsTab& logs, Recorder& recorder, QObject* parent)
    : QObject(parent)
    , logs_(logs)
    , recorder_(recorder) {
    // With the recorder known, the tab's Clear button can restart the recorder's row counters.
    logs_.setRecorder(&recorder_);
    LogTableModel& model = logs_.grid().cells();
    connect(&model, &LogTableModel::unsavedChanged, this, &LogFileCommands::unsavedChanged);
    // Told after the recording tick that hit the limit has finished.
    connect(&model, &LogTableModel::rowLimitReached, this, &LogFileCommands::tellTableFull,
            Qt::QueuedConnection);
}

LogFileCommands::~LogFileCommands() = default;

FileDialogOptions LogFileCommands::openDialogOptions() {
    return {QStringLiteral("Log files (*.log)"), QStringLiteral("log"), false, false, {}};
}

FileDialogOptions LogFileCommands::saveDialogOptions() {
    // A new file may be named; replacing an existing one asks first.
    return {QStringLiteral("Log files (*.log)"), QStringLiteral("log"), false, true, {}};
}

FileDialogOptions LogFileCommands::exportDialogOptions() {
    // Each type says what it keeps: the .xls every cell as text, the others real dates and numbers.
    return {QStringLiteral("Excel files(.xls), every cell as text (*.xls)"),
            QStringLiteral("xls"),
            false,
            false,
            {{QStringLiteral("Excel workbook, dates and numbers (*.xlsx)"), QStringLiteral("xlsx")},
             {QStringLiteral("CSV, dates and numbers (*.csv)"), QStringLiteral("csv")}}};
}

bool LogFileCommands::hasUnsavedSamples() const {
    return logs_.grid().cells().hasUnsavedSamples();
}

void LogFileCommands::tellTableFull() {
    const QString text = kTableFullText.arg(kLogTableMaxRows);
    emit statusMessage(text);
    guarded([&] { userInteraction()->showMessage(text); });
}

// busy_ is cleared by the guard on every way out: a cancelled save returning false, a thrown error
// or success. The progress lambda passes progress->update's result on to saveLogFile.
bool LogFileCommands::saveTo(const QString& fileName) {
    busy_ = true;
    const auto done = qScopeGuard([this] { busy_ = false; });
    const LogGridTable table(logs_.grid());
    const auto progress = userInteraction()->startProgress(QStringLiteral("Saving the log..."));
    if (!saveLogFile(table, fileName, [&](qint64 n, qint64 total) { return progress->update(n, total); }))
        return false;
    // The model is marked saved only while table.alive() still holds; the status message and
    // fileChanged follow either way.
    if (table.alive())
        logs_.grid().cells().markSaved();
    emit statusMessage(QStringLiteral("Saved to ") + QDir::toNativeSeparators(fileName));
    emit fileChanged(fileName);
    return true;
}

bool LogFileCommands::saveWithDialog(bool keepName) {
    const auto name = userInteraction()->chooseSaveFile(saveDialogOptions());
    // A closed dialog or a failed save returns false and leaves openFileName_ as it was.
    if (!name || !saveTo(*name))
        return false;
    // Only Save passes keepName true. Save As writes under the new name, but a later Save still
    // writes to the earlier name.
    if (keepName)
        openFileName_ = *name;
    return true;
}

void LogFileCommands::NewClick() {
    // Same as "Save As": the table is not cleared.
    SaveAsClick();
}

void LogFileCommands::SaveAsClick() {
    guarded([&] {
        if (!busy_)
            saveWithDialog(false);
    });
}

void LogFileCommands::MainSaveClick() {
    guarded([&] {
        if (busy_)
            return;
        if (!openFileName_.isEmpty())
            saveTo(openFileName_);
        else
            saveWithDialog(true);
    });
}

bool LogFileCommands::confirmClose() {
    // While busy the window may not close (false); with nothing unsaved it may close (true)
    // without asking.
    if (busy_ || !hasUnsavedSamples())
        return !busy_;
    switch (userInteraction()->askSave(QStringLiteral("Save the log before closing?"))) {
    case SaveChoice::Discard:
        return true;
    case SaveChoice::Cancel:
        return false;
    case SaveChoice::Save:
        break;
    }
    bool saved = false;
    // The name is the remembered one, or one asked for and then kept. saved turns true only when
    // that save returned true, so Cancel in the dialog keeps the window open.
    guarded([&] { saved = openFileName_.isEmpty() ? saveWithDialog(true) : saveTo(openFileName_); });
    return saved;
}

void LogFileCommands::OpenClick() {
    guarded([&] {
        if (busy_)
            return;
        const auto name = userInteraction()->chooseOpenFile(openDialogOptions());
        if (!name)
            return;
        // The name is kept before the existence check, so Save writes to it later even when this
        // open fails with "File does not exist."
        openFileName_ = *name;
        if (!QFileInfo(*name).isFile())
            throw VoraError(QStringLiteral("File does not exist."));
        // busy_ is set only after the dialog and the check, so it is never set while the open
        // dialog is up.
        busy_ = true;
        const auto done = qScopeGuard([this] { busy_ = false; });
        LogGridTable table(logs_.grid());
        const auto progress = userInteraction()->startProgress(QStringLiteral("Loading the log..."));
        // Timers and the socket keep running while a long file is read and applied; the table
        // changes only once the whole file was read and checked (the first half of the progress),
        // and then it is applied whole: from there on Cancel is no longer offered.
        const bool loaded = loadLogFile(*name, table, [&](qint64 n, qint64 total) {
            const bool cancelled = !progress->update(n, total);
            // With total 1000, at n = 300 (600 < 1000) Cancel still stops the load. At n = 500
            // (1000 is not below 1000), Cancel is withdrawn and only a table that is no longer
            // alive stops it.
            if (n * 2 < total)
                return !cancelled && table.alive();
            progress->setCancellable(false);
            return table.alive();
        });
        // Repaints and announces the file only when the load finished and the table is still
        // alive.
        if (loaded && table.alive()) {
            logs_.grid().viewport()->update();
            emit fileChanged(*name);
        }
    });
}

void LogFileCommands::exportTo(const QString& fileName) {
    busy_ = true;
    const auto done = qScopeGuard([this] { busy_ = false; });
    const LogGridTable table(logs_.grid());
    const auto progress = userInteraction()->startProgress(QStringLiteral("Exporting the log..."));
    const WorkProgress report = [&](qint64 n, qint64 total) { return progress->update(n, total); };
    // The lowercased suffix picks the format: "Log.XLSX" goes to exportXlsx, and any other suffix
    // but csv, or none, is written as .xls.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    int sheets = 1;
    if (suffix == QLatin1StringView("xlsx")) {
        if (!exportXlsx(table, fileName, services().regional, report))
            return;
    } else if (suffix == QLatin1StringView("csv")) {
        if (!exportCsv(table, fileName, services().regional, report))
            return;
    } else {
        // exportXls returns the number of worksheets written; 0 ends the export without marking
        // the table saved.
        sheets = exportXls(table, fileName, report);
        if (sheets == 0)
            return;
    }
    if (table.alive())
        logs_.grid().cells().markSaved();
    // With sheets = 3 the message names sheets 0 and 2 from xlsSheetName and gives kXlsMaxRows as
    // the per-sheet limit.
    if (sheets > 1)
        userInteraction()->showInformation(
            QStringLiteral("The log was written on %1 worksheets (\"%2\" to \"%3\"): an .xls worksheet holds "
                           "at most %4 rows.")
                .arg(sheets)
                .arg(xlsSheetName(0, sheets), xlsSheetName(sheets - 1, sheets))
                .arg(kXlsMaxRows));
}

void LogFileCommands::ExportClick() {
    guarded([&] {
        if (busy_)
            return;
        const auto name = userInteraction()->chooseSaveFile(exportDialogOptions());
        if (name)
            exportTo(*name);
    });
}

void LogFileCommands::PrintClick() {
    guarded([&] {
        if (busy_)
            return;
        // The printer is made once and kept, so the next print dialog opens with the last choices.
        if (!printer_)
            printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (!userInteraction()->choosePrinter(*printer_))
            return;
        // The progress window stays open until the lambda returns, after print has drawn every
        // page.
        const auto progress = userInteraction()->startProgress(QStringLiteral("Printing the log..."));
        const LogGridTable table(logs_.grid());
        // The page-header date comes from the services clock, not straight from the system.
        LogPrinter(table).print(*printer_, services().clock->now().date());
    });
}

void LogFileCommands::PrintPreviewClick() {
    guarded([&] {
        if (busy_)
            return;
        if (!printer_)
            printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        const LogGridTable table(logs_.grid());
        const QDate date = services().clock->now().date();
        userInteraction()->previewPrint(
            *printer_, [&](QPrinter& printer) { guarded([&] { LogPrinter(table).print(printer, date); }); });
    });
}

} // namespace vora
