/*
 * Shows raw frame words in five hidden read-outs. Every frameReceived from the LinkController
 * rewrites all five, and Button123 empties the first one until the next frame arrives.
 */
#include "link/ui/LinkDiagnostics.h"

#include "platform/ErrorReport.h"
#include "widgets/Readout.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace vora {

namespace {
// Words shown by Edit4..Edit8.
constexpr std::array<int, 5> kDiagnosticWords = {0, 5, 6, 7, 8};
} // namespace

LinkDiagnostics::LinkDiagnostics(LinkController& link, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("Diagnostics"));
    auto* row = new QHBoxLayout(this);
    for (std::size_t i = 0; i < edits_.size(); ++i) {
        edits_[i] = new Readout(QString(), this);
        // The names Edit4 to Edit8 are the array index plus 4.
        edits_[i]->setObjectName(QStringLiteral("Edit%1").arg(4 + i));
        edits_[i]->setVisible(false);
        row->addWidget(edits_[i]);
    }
    auto* button123 = new QPushButton(QStringLiteral("Button123"), this);
    button123->setObjectName(QStringLiteral("Button123"));
    button123->setVisible(false);
    row->addWidget(button123);
    connect(button123, &QPushButton::clicked, this, &LinkDiagnostics::Button123Click);
    connect(&link, &LinkController::frameReceived, this, &LinkDiagnostics::showFrame);
    setVisible(false);
}

void LinkDiagnostics::showFrame(const FrameWords& words) {
    // Field i shows word kDiagnosticWords[i] as an unsigned decimal: Edit4 shows word 0, and Edit5
    // to Edit8 show words 5 to 8.
    for (std::size_t i = 0; i < edits_.size(); ++i)
        edits_[i]->setText(QString::number(words[kDiagnosticWords[i]]));
}

void LinkDiagnostics::Button123Click() {
    guarded([&] { edits_[0]->clear(); });
}

} // namespace vora
