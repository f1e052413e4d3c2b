/*
 * Implements the fixture's helpers. seedDefaults writes the first-run defaults and then clears the
 * messages they raised. create builds the window. showReading feeds one channel's reading through
 * the model, as a decoded frame would. text reads what a control shows, whatever kind of control
 * it is.
 */
#include "MainWindowFixture.h"

#include "channels/ChannelModel.h"
#include "settings/Catalogue.h"
#include "widgets/Readout.h"

#include <gtest/gtest.h>

namespace vora::test {

void MainWindowFixture::seedDefaults() {
    runFirstRunInitialisation();
    // Cleared so that messages raised during initialisation are not counted by the tests.
    env.ui.clear();
}

TForm10& MainWindowFixture::create() {
    window = std::make_unique<TForm10>();
    return *window;
}

void MainWindowFixture::showReading(int channel, const QString& text, int position) {
    ChannelFrame frame;
    // Channels are numbered from 1, while samples and present are indexed from 0, so channel 1
    // uses index 0.
    ChannelSample& s = frame.samples[channel - 1];
    // Base and value line are copied from the model's own record, so the frame changes only the
    // text and the position.
    s.base = window->model().record(channel).base;
    s.text = text;
    s.position = position;
    s.valueLine = window->model().record(channel).valueLine;
    frame.present.set(channel - 1);
    window->model().applyFrame(frame);
}

QString MainWindowFixture::text(const QString& name) const {
    QWidget* w = find<QWidget>(name);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* r = qobject_cast<Readout*>(w))
        return r->text();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText();
    // An unhandled kind of control gives an empty string; a missing control has already been
    // reported by find.
    return {};
}

} // namespace vora::test
