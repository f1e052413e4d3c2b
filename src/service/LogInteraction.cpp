/*
 * Gives each question the service cannot put to anyone its cautious answer and logs the question
 * as a notice, while progress goes to a view that ignores every update.
 */
#include "service/LogInteraction.h"

namespace vora {

namespace {

class NoProgress : public ProgressView {
public:
    // Returns true for every update, whatever the counts are.
    bool update(qint64, qint64) override { return true; }
    void setCancellable(bool) override {}
};

} // namespace

SaveChoice LogInteraction::askSave(const QString& text) {
    log_.notice(text + QStringLiteral(" (cancelled: no one to ask)"));
    return SaveChoice::Cancel;
}

bool LogInteraction::confirm(const QString& text) {
    log_.notice(text + QStringLiteral(" (answered no: no one to ask)"));
    return false;
}

std::unique_ptr<ProgressView> LogInteraction::startProgress(const QString&) {
    return std::make_unique<NoProgress>();
}

} // namespace vora
