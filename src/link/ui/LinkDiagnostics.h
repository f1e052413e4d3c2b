#pragma once

#include "link/LinkController.h"

#include <QWidget>

#include <array>

namespace vora {

class Readout;

// The hidden diagnostic fields `Edit4`..`Edit8`, showing raw words of every frame, and the
// button `Button123` that clears the first.
class LinkDiagnostics : public QWidget {
    Q_OBJECT
public:
    LinkDiagnostics(LinkController& link, QWidget* parent = nullptr);

    void Button123Click();

private:
    void showFrame(const FrameWords& words);

    std::array<Readout*, 5> edits_{}; // Edit4..Edit8
};

} // namespace vora
