/*
 * Stands in for the user in tests: each dialog method first appends its kind and text to `shown`,
 * then takes the front of its own answer queue, and an empty queue gives the cancel-like result
 * (Cancel, false, QDialog::Rejected or nullopt). Progress views raise `progressViewsOpen` when
 * made and lower it when destroyed, so a test can see whether every view was closed. Their updates
 * are logged in order, and `cancelAfterUpdates` decides when they report a cancel. `texts` and
 * `allTexts` read the record back.
 */
#include "support/ScriptedInteraction.h"

#include <QCoreApplication>
#include <QDialog>

namespace vora {

namespace {

// The next queued answer; an empty queue answers as a cancelled dialog.
std::optional<QString> takeAnswer(std::deque<std::optional<QString>>& answers) {
    if (answers.empty())
        return std::nullopt;
    // A queued nullopt also answers as cancelled, but it uses up its slot, so later answers still
    // reach later dialogs: the queue {nullopt, "a.csv"} cancels the first dialog and gives "a.csv"
    // to the second.
    if (!answers.front().has_value()) {
        answers.pop_front();
        return std::nullopt;
    }
    // The text is copied out before pop_front destroys the front element.
    const QString text = *answers.front();
    answers.pop_front();
    return text;
}

// Answers the scripted way and counts the views open.
class ScriptedProgress final : public ProgressView {
public:
    explicit ScriptedProgress(ScriptedInteraction& ui)
        : ui_(ui) {
        ++ui_.progressViewsOpen;
    }
    ~ScriptedProgress() override { --ui_.progressViewsOpen; }
    // Returns true to go on. With `cancelAfterUpdates` = 2, updates one and two see sizes 1 and 2
    // (≤ 2, true) and the third sees 3 (false). With 0, the first update already cancels.
    bool update(qint64 done, qint64 total) override {
        ui_.progressUpdates.emplace_back(done, total);
        // Like the real dialog, the window stays responsive.
        QCoreApplication::processEvents();
        return ui_.cancelAfterUpdates < 0 ||
               static_cast<int>(ui_.progressUpdates.size()) <= ui_.cancelAfterUpdates;
    }
    // Ignored: cancellation comes only from `cancelAfterUpdates`.
    void setCancellable(bool) override {}

private:
    ScriptedInteraction& ui_;
};

} // namespace

SaveChoice ScriptedInteraction::askSave(const QString& text) {
    // The question is recorded before it is answered, so a question answered as Cancel still shows
    // in `shown`.
    shown.push_back({Kind::AskSave, text});
    if (saveAnswers.empty())
        return SaveChoice::Cancel;
    const SaveChoice answer = saveAnswers.front();
    saveAnswers.pop_front();
    return answer;
}

bool ScriptedInteraction::confirm(const QString& text) {
    shown.push_back({Kind::Confirm, text});
    if (confirmAnswers.empty())
        return false;
    const bool answer = confirmAnswers.front();
    confirmAnswers.pop_front();
    return answer;
}

std::unique_ptr<ProgressView> ScriptedInteraction::startProgress(const QString& label) {
    shown.push_back({Kind::Progress, label});
    // The view keeps a reference to this object, so it must be destroyed before the
    // ScriptedInteraction is.
    return std::make_unique<ScriptedProgress>(*this);
}

void ScriptedInteraction::previewPrint(QPrinter& printer, const std::function<void(QPrinter&)>& paint) {
    shown.push_back({Kind::Preview, QString()});
    // With no `previewAnswer` set, the paint function is never called.
    if (previewAnswer)
        previewAnswer(printer, paint);
}

std::optional<QString> ScriptedInteraction::chooseOpenFile(const FileDialogOptions& options) {
    shown.push_back({Kind::OpenFile, options.filter});
    // The options are kept in call order, beside the entry in `shown`.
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
    // The answer is moved out before pop_front and then run. It may set up the printer, and its
    // result is what the caller gets.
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
