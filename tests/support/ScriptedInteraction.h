#pragma once

#include "platform/UserInteraction.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace vora {

// Records what was shown and answers from queues; unanswered dialogs count as cancelled.
class ScriptedInteraction : public UserInteraction {
public:
    enum class Kind { Message, Information, ErrorReport, OpenFile, SaveFile, Print, Dialog };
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
};

} // namespace vora
