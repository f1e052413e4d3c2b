/*
 * Declares the concrete UserInteraction with eleven overrides: plain, informational and error
 * messages, open and save file choice, printer choice, running a dialog, save and confirm
 * questions, a progress view and a print preview.
 */
#pragma once

#include "platform/ui/UserInteraction.h"

namespace vora {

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
    SaveChoice askSave(const QString& text) override;
    bool confirm(const QString& text) override;
    // The caller owns the returned progress view through the unique_ptr.
    std::unique_ptr<ProgressView> startProgress(const QString& label) override;
    void previewPrint(QPrinter& printer, const std::function<void(QPrinter&)>& paint) override;
};

} // namespace vora
