#pragma once

#include "platform/ErrorReport.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QDialog;
class QPrinter;

namespace vora {

// What a file dialog offers and checks.
struct FileDialogOptions {
    QString filter;                // e.g. "Log files (*.log)"
    QString defaultSuffix;         // appended to a name typed without extension
    bool fileMustExist = false;    // only an existing file may be chosen
    bool confirmOverwrite = false; // ask before replacing an existing file
    // Further file types offered after `filter`: filter and the suffix a name typed without
    // extension receives while that type is chosen.
    std::vector<std::pair<QString, QString>> moreTypes;
};

// The answer to "Save the log before closing?".
enum class SaveChoice { Save, Discard, Cancel };

// A progress dialog for long work. It appears only once the work has lasted half a second;
// until then the wait cursor shows. The work calls update() regularly; that keeps the window
// responsive and returns false once the user pressed Cancel.
class ProgressView {
public:
    virtual ~ProgressView() = default;
    virtual bool update(qint64 done, qint64 total) = 0;
    // From here on the work can no longer be cancelled (for instance while it is applied).
    virtual void setCancellable(bool cancellable) = 0;
};

// The folder file dialogs open in: the one last used, stored per user in the settings store.
inline const QString kFileFolderKey = QStringLiteral("Tavrel\\Files");
inline const QString kFileFolderValue = QStringLiteral("LastFolder");
QString lastFileFolder();
// Keeps the folder of a chosen file for the next dialog.
void rememberFileFolder(const QString& chosenFile);

// Every message box and dialog the program shows goes through this interface, so tests
// can script the answers and no test ever blocks on a modal window. It is also the desktop's
// sink for the core's reports: each one is shown in its box.
class UserInteraction : public ReportSink {
public:
    void report(ReportKind kind, const QString& text) final;
    // A plain message box with an OK button.
    virtual void showMessage(const QString& text) = 0;
    // A message box of the information type with an OK button.
    virtual void showInformation(const QString& text) = 0;
    // The default error report: error icon, the program's title as caption.
    virtual void showErrorReport(const QString& text) = 0;
    virtual std::optional<QString> chooseOpenFile(const FileDialogOptions& options) = 0;
    virtual std::optional<QString> chooseSaveFile(const FileDialogOptions& options) = 0;
    // The system print dialog; true when the user confirmed it.
    virtual bool choosePrinter(QPrinter& printer) = 0;
    // Runs a modal dialog of our own; returns QDialog's result code.
    virtual int runDialog(QDialog& dialog) = 0;
    // A question with Save, Discard and Cancel buttons.
    virtual SaveChoice askSave(const QString& text) = 0;
    // A question with Yes and No buttons; true for Yes.
    virtual bool confirm(const QString& text) = 0;
    // Starts showing the progress of long work titled `label`; it ends when the view is gone.
    virtual std::unique_ptr<ProgressView> startProgress(const QString& label) = 0;
    // The print preview; `paint` draws the pages on the printer it is given.
    virtual void previewPrint(QPrinter& printer, const std::function<void(QPrinter&)>& paint) = 0;
};

// The user interaction installed for the UI code; nullptr while none is.
UserInteraction* userInteraction();

// Installs a user interaction for the lifetime of this object, both for the UI code and as the
// sink of the core's reports, and restores the previous ones.
class ScopedInteraction {
public:
    explicit ScopedInteraction(UserInteraction* interaction);
    ~ScopedInteraction();
    ScopedInteraction(const ScopedInteraction&) = delete;
    ScopedInteraction& operator=(const ScopedInteraction&) = delete;

private:
    UserInteraction* previous_;
    ReportSink* previousSink_;
};

} // namespace vora
