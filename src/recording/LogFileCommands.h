#pragma once

#include "platform/UserInteraction.h"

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
    // "Export to Excel": the whole table as text into an .xls workbook.
    void ExportClick();
    // "Print": the whole table on the printer chosen in the print dialog.
    void PrintClick();

    // The name "Save " writes to; empty until the open dialog was first confirmed.
    QString openFileName() const { return openFileName_; }
    // True while a log file is being loaded; the commands do nothing meanwhile.
    bool loading() const { return loading_; }

    static FileDialogOptions openDialogOptions();
    static FileDialogOptions saveDialogOptions();
    static FileDialogOptions exportDialogOptions();

private:
    void saveTo(const QString& fileName);

    LogsTab& logs_;
    Recorder& recorder_;
    QString openFileName_;
    std::unique_ptr<QPrinter> printer_; // keeps the print dialog's choices for the next print
    bool loading_ = false;
};

} // namespace vora
