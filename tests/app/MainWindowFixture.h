#pragma once

#include "app/TForm10.h"
#include "support/TestEnv.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace vora::test {

// A main window over a private store; the store can be seeded before the window is created.
class MainWindowFixture {
public:
    TestEnv env;
    std::unique_ptr<TForm10> window;

    // Writes the first-run defaults, so single values can be changed before the window restores.
    void seedDefaults();
    void set(const QString& key, const QString& name, const QString& text) {
        env.store().setText(key, name, text);
    }
    TForm10& create();

    template <typename T> T* find(const QString& name) const {
        T* w = window->findChild<T*>(name);
        if (!w)
            ADD_FAILURE() << "no control " << name.toStdString();
        return w;
    }
    QString text(const QString& name) const;
    QTimer* timer(const QString& name) const { return find<QTimer>(name); }
    // Channel N shows a reading, as a decoded frame would set it.
    void showReading(int channel, const QString& text, int position);
};

} // namespace vora::test
