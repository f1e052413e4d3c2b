#include "platform/UserInteraction.h"

#include "platform/Services.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

namespace vora {

namespace {

QWidget* dialogParent() {
    return QApplication::activeWindow();
}

std::optional<QString> runFileDialog(const FileDialogOptions& options, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(dialogParent());
    dialog.setAcceptMode(mode);
    dialog.setNameFilter(options.filter);
    dialog.setDefaultSuffix(options.defaultSuffix);
    dialog.setFileMode(options.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.confirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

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

void WidgetInteraction::showMessage(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                    dialogParent());
    box.exec();
}

void WidgetInteraction::showInformation(const QString& text) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Information"), text, QMessageBox::Ok,
                    dialogParent());
    box.exec();
}

void WidgetInteraction::showErrorReport(const QString& text) {
    QMessageBox box(QMessageBox::Critical, programTitle(), text, QMessageBox::Ok, dialogParent());
    box.exec();
}

std::optional<QString> WidgetInteraction::chooseOpenFile(const FileDialogOptions& options) {
    return runFileDialog(options, QFileDialog::AcceptOpen);
}

std::optional<QString> WidgetInteraction::chooseSaveFile(const FileDialogOptions& options) {
    return runFileDialog(options, QFileDialog::AcceptSave);
}

bool WidgetInteraction::choosePrinter(QPrinter& printer) {
    QPrintDialog dialog(&printer, dialogParent());
    return dialog.exec() == QDialog::Accepted;
}

int WidgetInteraction::runDialog(QDialog& dialog) {
    return dialog.exec();
}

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
