#pragma once

#include "platform/ui/UserInteraction.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vora {

// Records what was shown and answers from queues; unanswered dialogs count as cancelled.
class ScriptedInteraction : public UserInteraction {
public:
    enum class Kind {
        Message,
        Information,
        ErrorReport,
        OpenFile,
        SaveFile,
        Print,
        Dialog,
        AskSave,
        Confirm,
        Progress,
        Preview
    };
    struct Shown {
        Kind kind;
        QString text;
    };

    void showMessage(const QString& text) override { shown.push_back({Kind::Message, text}); }
    void showInformation(const QString& text) override { shown.push_back({Kind::Information, text}); }
    void showErrorReport(const QString& text) override { shown.push_back({Kind::ErrorReport, text}); }
    std::optional<QString> chooseOpenFile(const FileDialogOptions& options) override;
    std::optional<QString> chooseSaveFile(const FileDialogOptions& options) override;
    bool choosePrinter(QPrinter& printer) override;
    int runDialog(QDialog& dialog) override;
    SaveChoice askSave(const QString& text) override;
    bool confirm(const QString& text) override;
    std::unique_ptr<ProgressView> startProgress(const QString& label) override;
    void previewPrint(QPrinter& printer, const std::function<void(QPrinter&)>& paint) override;

    // Texts shown of one kind, in order.
    QStringList texts(Kind kind) const;
    QStringList allTexts() const;
    void clear() { shown.clear(); }

    std::vector<Shown> shown;
    std::deque<std::optional<QString>> openFileAnswers;
    std::deque<std::optional<QString>> saveFileAnswers;
    std::deque<std::function<bool(QPrinter&)>> printAnswers;
    // Each answer may change the dialog's controls and returns its result code.
    std::deque<std::function<int(QDialog&)>> dialogAnswers;
    std::vector<FileDialogOptions> fileDialogOptions;
    // Unanswered questions count as Cancel and No.
    std::deque<SaveChoice> saveAnswers;
    std::deque<bool> confirmAnswers;
    // Every update of a progress view in order; `cancelAfterUpdates` updates return true, the
    // later ones false (as if Cancel was pressed); negative: never cancelled.
    std::vector<std::pair<qint64, qint64>> progressUpdates;
    int cancelAfterUpdates = -1;
    int progressViewsOpen = 0;
    // Run for each preview, with the printer the preview was given and its paint function.
    std::function<void(QPrinter&, const std::function<void(QPrinter&)>&)> previewAnswer;
};

} // namespace vora
