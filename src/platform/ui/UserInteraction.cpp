/*
 * Keeps the installed interaction in a function-local static and sends core reports to the
 * matching box. ScopedInteraction installs one interaction both here and as services().reports,
 * and its destructor restores both previous values.
 */
#include "platform/ui/UserInteraction.h"

#include "platform/Services.h"

namespace vora {

namespace {
UserInteraction*& installed() {
    static UserInteraction* interaction = nullptr;
    return interaction;
}
} // namespace

void UserInteraction::report(ReportKind kind, const QString& text) {
    // Every ReportKind maps to exactly one box.
    switch (kind) {
    case ReportKind::Error:
        showErrorReport(text);
        break;
    case ReportKind::Message:
        showMessage(text);
        break;
    case ReportKind::Information:
        showInformation(text);
        break;
    }
}

UserInteraction* userInteraction() {
    return installed();
}

ScopedInteraction::ScopedInteraction(UserInteraction* interaction)
    : previous_(installed())
    , previousSink_(services().reports) {
    installed() = interaction;
    services().reports = interaction;
}

ScopedInteraction::~ScopedInteraction() {
    installed() = previous_;
    services().reports = previousSink_;
}

} // namespace vora
