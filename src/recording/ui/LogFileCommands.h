#pragma once

#include "platform/ui/UserInteraction.h"

#include <QObject>
#include <QString>

#include <memory>

class QPrinter;

namespace vora {

class LogsTab;
class Recorder;

// The "File" menu's commands on the log table: save, load, export to a spreadsheet, print.
// The main window connects its actions New, Open, MainSave, SaveAs, Export and Print to the
// handlers of the same names. Every handler reports its errors itself.
class LogFileCommands : public QObject {
    Q_OBJECT
public:
    // Also hands the recorder to the Logs tab, so that clearing the table restarts every
    // channel at row 1.
    LogFileCommands(LogsTab& logs, Recorder& recorder, QObject* parent = nullptr);
    ~LogFileCommands() override;

    // "New " and "Save As": save the table under a name chosen in the save dialog.
    void NewClick();
    void SaveAsClick();
    // "Save ": save under the name last confirmed in the open dialog. Before any, it asks for a
    // name like "Save As" does and keeps that name once the save succeeded.
    void MainSaveClick();
    // "Open ": load a log file over the table; cells the file does not list keep their text.
    void OpenClick();
    // "Export to Excel": the whole table into an .xls or .xlsx workbook or a .csv file, as
    // the chosen file type says.
    void ExportClick();
    // "Print": the rows holding samples on the printer chosen in the print dialog.
    void PrintClick();
    // "Print preview": the same pages in the print preview.
    void PrintPreviewClick();

    // Asked before the window closes: true when it may close. With unsaved samples in the table
    // it asks "Save the log before closing?"; Save closes only when the save succeeded.
    bool confirmClose();
    bool hasUnsavedSamples() const;

    // The name "Save " writes to; empty until the open dialog was first confirmed.
    QString openFileName() const { return openFileName_; }
    // True while a log file is being loaded, saved or exported; the commands do nothing
    // meanwhile.
    bool loading() const { return busy_; }

    static FileDialogOptions openDialogOptions();
    static FileDialogOptions saveDialogOptions();
    static FileDialogOptions exportDialogOptions();

signals:
    void unsavedChanged(bool unsaved);
    // A short text for the status bar.
    void statusMessage(const QString& text);
    // The table now matches this file: it was saved to it or loaded from it.
    void fileChanged(const QString& fileName);

private:
    // True when the file was written; false when the user cancelled it.
    bool saveTo(const QString& fileName);
    bool saveWithDialog(bool keepName);
    void exportTo(const QString& fileName);
    void tellTableFull();

    LogsTab& logs_;
    Recorder& recorder_;
    QString openFileName_;
    std::unique_ptr<QPrinter> printer_; // keeps the print dialog's choices for the next print
    bool busy_ = false;
};

} // namespace vora
