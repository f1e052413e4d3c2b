/*
 * Implements the user-interaction interface with modal Qt widgets parented to the active window.
 * File dialogs open in the last folder used, read from and written to the per-user store through
 * lastFileFolder and rememberFileFolder, and a chosen file updates that folder. Long work gets a
 * WidgetProgress: a wait cursor from the start, then a progress dialog after half a second, driven
 * by the caller's update() calls and ended by destroying the view. The message boxes differ in
 * icon, buttons, caption and which button is the default.
 */
#include "platform/ui/WidgetInteraction.h"

#include "platform/HiveStore.h"
#include "platform/Services.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>

namespace vora {

namespace {

QWidget* dialogParent() {
    return QApplication::activeWindow();
}

// Below this the wait cursor shows; above it the progress dialog.
constexpr int kProgressDelayMs = 500;

// The progress dialog, shown after kProgressDelayMs, with the wait cursor until then.
class WidgetProgress final : public ProgressView {
public:
    explicit WidgetProgress(const QString& label)
        : dialog_(label, QStringLiteral("Cancel"), 0, 1000, dialogParent()) {
        dialog_.setWindowTitle(QApplication::applicationDisplayName());
        dialog_.setWindowModality(Qt::WindowModal);
        // setMinimumDuration asks Qt for the same delay, and update() also shows the dialog itself
        // once the delay has passed.
        dialog_.setMinimumDuration(kProgressDelayMs);
        // With auto close and auto reset off, the dialog stays up until the view is destroyed,
        // even when a value reaches the maximum.
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
        // Each view sets exactly one override cursor, and the destructor restores it, so nested
        // views unwind correctly.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        started_.start();
    }
    ~WidgetProgress() override {
        QApplication::restoreOverrideCursor();
        dialog_.close();
    }
    bool update(qint64 done, qint64 total) override {
        // For example, done 250 of total 1000 gives 250; done beyond total is clamped to total;
        // total zero or negative gives 0.
        const int value = total > 0 ? static_cast<int>(std::min<qint64>(done, total) * 1000 / total) : 0;
        // Events are processed a few times a second at most, so the work is not slowed down.
        if (lastEvents_.isValid() && lastEvents_.elapsed() < 30)
            return !dialog_.wasCanceled();
        lastEvents_.start();
        if (started_.elapsed() >= kProgressDelayMs && !dialog_.isVisible())
            dialog_.show();
        // Capped at 999, so the bar stays one step below its maximum of 1000 while work is still
        // running.
        dialog_.setValue(std::min(value, 999));
        // Without this, paint and Cancel clicks would not be handled while the caller's loop runs.
        QCoreApplication::processEvents();
        return !dialog_.wasCanceled();
    }
    void setCancellable(bool cancellable) override {
        // Takes the first push button among the dialog's children, which is expected to be its
        // Cancel button.
        if (QPushButton* button = dialog_.findChild<QPushButton*>())
            button->setEnabled(cancellable);
    }

private:
    QProgressDialog dialog_;
    QElapsedTimer started_;
    QElapsedTimer lastEvents_;
};

std::optional<QString> runFileDialog(const FileDialogOptions& options, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(dialogParent());
    const QString folder = lastFileFolder();
    // A stored folder that no longer exists is ignored and the dialog's default folder is kept.
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        dialog.setDirectory(folder);
    dialog.setAcceptMode(mode);
    // The main filter comes first, so the dialog starts with it selected and with
    // options.defaultSuffix.
    QStringList filters{options.filter};
    for (const auto& type : options.moreTypes)
        filters << type.first;
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(options.defaultSuffix);
    // The chosen type decides the extension a bare name receives.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog, &options](const QString& filter) {
                         // The main suffix is restored first, so selecting the main filter again
                         // undoes an extra type's suffix.
                         dialog.setDefaultSuffix(options.defaultSuffix);
                         for (const auto& type : options.moreTypes)
                             if (type.first == filter)
                                 dialog.setDefaultSuffix(type.second);
                     });
    dialog.setFileMode(options.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.confirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // The folder is stored only on acceptance; a cancelled dialog leaves the stored folder
    // unchanged.
    rememberFileFolder(dialog.selectedFiles().front());
    return dialog.selectedFiles().front();
}

} // namespace

QString lastFileFolder() {
    HiveStore* store = services().store;
    if (!store)
        return {};
    const auto value = store->value(kFileFolderKey, kFileFolderValue);
    // A missing value or one that is not text gives an empty string, which runFileDialog treats as
    // no stored folder.
    return value && value->isText() ? value->textUpToNul() : QString();
}

void rememberFileFolder(const QString& chosenFile) {
    HiveStore* store = services().store;
    const QString folder = QFileInfo(chosenFile).absolutePath();
    // The store is written only when the folder differs from the stored one, which saves a write
    // when the same folder is chosen repeatedly.
    if (store && folder != lastFileFolder())
        store->setText(kFileFolderKey, kFileFolderValue, folder);
}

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

SaveChoice WidgetInteraction::askSave(const QString& text) {
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), text,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, dialogParent());
    // Save is the default for Enter; Escape or closing the window reaches the default case and
    // becomes Cancel.
    box.setDefaultButton(QMessageBox::Save);
    switch (box.exec()) {
    case QMessageBox::Save:
        return SaveChoice::Save;
    case QMessageBox::Discard:
        return SaveChoice::Discard;
    default:
        return SaveChoice::Cancel;
    }
}

bool WidgetInteraction::confirm(const QString& text) {
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), text,
                    QMessageBox::Yes | QMessageBox::No, dialogParent());
    // No is the default, so pressing Enter does not confirm.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

std::unique_ptr<ProgressView> WidgetInteraction::startProgress(const QString& label) {
    return std::make_unique<WidgetProgress>(label);
}

void WidgetInteraction::previewPrint(QPrinter& printer, const std::function<void(QPrinter&)>& paint) {
    QPrintPreviewDialog dialog(&printer, dialogParent());
    // paint is captured by reference; it stays valid because exec() blocks here until the preview
    // closes.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&paint](QPrinter* target) { paint(*target); });
    dialog.exec();
}

} // namespace vora
