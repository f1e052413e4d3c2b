/*
 * Implements the user-interaction interface with blocking Qt dialogs. Every box and dialog is
 * modal, parented to the active window, and run with exec(), so each call returns only once the
 * user has answered. Both file choosers share runFileDialog, which turns FileDialogOptions into
 * QFileDialog settings and returns nothing when the dialog is cancelled. Message boxes differ only
 * in icon and caption.
 */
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
    // Null when no window of the program is active; the dialog then opens as a top-level window.
    return QApplication::activeWindow();
}

std::optional<QString> runFileDialog(const FileDialogOptions& options, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(dialogParent());
    dialog.setAcceptMode(mode);
    dialog.setNameFilter(options.filter);
    dialog.setDefaultSuffix(options.defaultSuffix);
    // ExistingFile lets Accept through only for a file that exists; AnyFile also allows new names.
    dialog.setFileMode(options.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // The Qt option is the negation: it turns off the overwrite question, so it is set when
    // confirmOverwrite is false.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.confirmOverwrite);
    // Being accepted does not guarantee a selection, so an empty list is treated as a cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

} // namespace

void WidgetInteraction::showMessage(const QString& text) {
    // The caption is the application's display name, whereas the error report uses programTitle().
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

} // namespace vora
