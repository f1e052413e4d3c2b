#pragma once

#include <QString>
#include <QStringList>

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
};

// Every message box and dialog the program shows goes through this interface, so tests
// can script the answers and no test ever blocks on a modal window.
class UserInteraction {
public:
    virtual ~UserInteraction() = default;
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
};

// The real thing: Qt message boxes and dialogs, parented to the active window.
class WidgetInteraction : public UserInteraction {
public:
    void showMessage(const QString& text) override;
    void showInformation(const QString& text) override;
    void showErrorReport(const QString& text) override;
    std::optional<QString> chooseOpenFile(const FileDialogOptions& options) override;
    std::optional<QString> chooseSaveFile(const FileDialogOptions& options) override;
    bool choosePrinter(QPrinter& printer) override;
    int runDialog(QDialog& dialog) override;
};

} // namespace vora
