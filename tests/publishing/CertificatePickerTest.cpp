/*
 * Checks that each of the three certificate fields of MqttSettingsDialog has a Browse button
 * opening a file dialog with a PEM filter and a single extra "All files" entry. The chosen path
 * must land in the matching line edit. The file dialog is answered by a path queued in
 * env.ui.openFileAnswers, and the options it was opened with are recorded in
 * env.ui.fileDialogOptions.
 */
#include "publishing/ui/MqttSettingsDialog.h"
#include "support/TestEnv.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace vora {
namespace {

// The certificate and key pickers offer each file type as an entry of its own.
TEST(MqttDialog, CertificatePickersOfferEachFileTypeAsItsOwnEntry) {
    test::TestEnv env;
    MqttSettingsDialog d(MqttSettings{}, {}, "127.1.2.3");
    for (const char* field : {"MqttCaFile", "MqttClientCertificate", "MqttClientKey"}) {
        // One answer is queued per field, to be taken by the click below.
        env.ui.openFileAnswers.push_back(QStringLiteral("/tmp/chosen.pem"));
        // Each button's object name is its field's name followed by "Browse".
        auto* browse = d.findChild<QPushButton*>(QString::fromLatin1(field) + QStringLiteral("Browse"));
        ASSERT_TRUE(browse) << field;
        browse->click();
        ASSERT_FALSE(env.ui.fileDialogOptions.empty()) << field;
        const FileDialogOptions& o = env.ui.fileDialogOptions.back();
        EXPECT_EQ(o.filter, QStringLiteral("PEM files (*.pem *.crt *.key)")) << field;
        // Exactly one extra type beyond the main filter, so PEM files and all files are offered as
        // separate entries.
        ASSERT_EQ(o.moreTypes.size(), 1u) << field;
        EXPECT_EQ(o.moreTypes[0].first, QStringLiteral("All files (*)")) << field;
        // The answered path is written into the line edit named after the field.
        EXPECT_EQ(d.findChild<QLineEdit*>(QString::fromLatin1(field))->text(),
                  QStringLiteral("/tmp/chosen.pem"));
    }
}

} // namespace
} // namespace vora
