#pragma once

#include <QWidget>

namespace vora {

// The About window: the logo, a tagline, the program's and Qt's versions and a short description.
class TFirm : public QWidget {
    Q_OBJECT
public:
    explicit TFirm(QWidget* parent = nullptr);

    static constexpr int kClientWidth = 782;
    static constexpr int kClientHeight = 425;
};

} // namespace vora
