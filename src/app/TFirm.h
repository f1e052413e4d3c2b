#pragma once

#include <QWidget>

namespace vora {

// The About window: the maker's logo, a tagline and two panels of contact details.
class TFirm : public QWidget {
    Q_OBJECT
public:
    explicit TFirm(QWidget* parent = nullptr);

    static constexpr int kClientWidth = 782;
    static constexpr int kClientHeight = 425;
};

} // namespace vora
