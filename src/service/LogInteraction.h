#pragma once

#include "platform/UserInteraction.h"
#include "service/LogSink.h"

namespace vora {

// The service's user interaction: there is nobody to ask. Messages and error reports become log
// lines; every question gets its cautious answer (no file, no printer, cancel).
class LogInteraction : public UserInteraction {
public:
    explicit LogInteraction(LogSink& log)
        : log_(log) {}

    void showMessage(const QString& text) override { log_.notice(text); }
    void showInformation(const QString& text) override { log_.warning(text); }
    void showErrorReport(const QString& text) override { log_.error(text); }
    std::optional<QString> chooseOpenFile(const FileDialogOptions&) override { return std::nullopt; }
    std::optional<QString> chooseSaveFile(const FileDialogOptions&) override { return std::nullopt; }
    bool choosePrinter(QPrinter&) override { return false; }
    int runDialog(QDialog&) override { return 0; } // rejected
    SaveChoice askSave(const QString& text) override;
    bool confirm(const QString& text) override;
    std::unique_ptr<ProgressView> startProgress(const QString& label) override;
    void previewPrint(QPrinter&, const std::function<void(QPrinter&)>&) override {}

private:
    LogSink& log_;
};

} // namespace vora
