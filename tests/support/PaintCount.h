#pragma once

#include <QEvent>
#include <QObject>

namespace vora::test {

// Counts the paint events of the widgets it is installed on.
struct PaintCount : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        count += e->type() == QEvent::Paint;
        return false;
    }
};

} // namespace vora::test
