#include "support/ScriptedInteraction.h"

#include <QDialog>

namespace vora {

namespace {

// The next queued answer; an empty queue answers as a cancelled dialog.
std::optional<QString> takeAnswer(std::deque<std::optional<QString>>& answers) {
    if (answers.empty())
        return std::nullopt;
    if (!answers.front().has_value()) {
        answers.pop_front();
        return std::nullopt;
    }
    const QString text = *answers.front();
    answers.pop_front();
    return text;
}

} // namespace

std::optional<QString> ScriptedInteraction::chooseOpenFile(const FileDialogOptions& options) {
    shown.push_back({Kind::OpenFile, options.filter});
    fileDialogOptions.push_back(options);
    return takeAnswer(openFileAnswers);
}

std::optional<QString> ScriptedInteraction::chooseSaveFile(const FileDialogOptions& options) {
    shown.push_back({Kind::SaveFile, options.filter});
    fileDialogOptions.push_back(options);
    return takeAnswer(saveFileAnswers);
}

bool ScriptedInteraction::choosePrinter(QPrinter& printer) {
    shown.push_back({Kind::Print, QString()});
    if (printAnswers.empty())
        return false;
    auto answer = std::move(printAnswers.front());
    printAnswers.pop_front();
    return answer(printer);
}

int ScriptedInteraction::runDialog(QDialog& dialog) {
    shown.push_back({Kind::Dialog, dialog.windowTitle()});
    if (dialogAnswers.empty())
        return QDialog::Rejected;
    auto answer = std::move(dialogAnswers.front());
    dialogAnswers.pop_front();
    return answer(dialog);
}

QStringList ScriptedInteraction::texts(Kind kind) const {
    QStringList result;
    for (const auto& s : shown)
        if (s.kind == kind)
            result << s.text;
    return result;
}

QStringList ScriptedInteraction::allTexts() const {
    QStringList result;
    for (const auto& s : shown)
        result << s.text;
    return result;
}

} // namespace vora
