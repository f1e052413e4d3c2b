/*
 * Checks the About window's title and fixed size. It then joins the text of every label and every
 * group-box title, and looks in that text for the program's version, the Qt version it runs on and
 * the product description. The same text must hold none of several placeholder phrases, compared
 * without regard to case.
 */
#include "app/TFirm.h"
#include "support/TestEnv.h"

#include <QGroupBox>
#include <QLabel>
#include <gtest/gtest.h>

using namespace vora;

TEST(About, ShowsVersionsAndDescriptionWithoutPlaceholders) {
    TFirm about;
    EXPECT_EQ(about.windowTitle(), "About");
    EXPECT_EQ(about.size(), QSize(782, 425));
    QStringList texts;
    for (QLabel* label : about.findChildren<QLabel*>())
        texts << label->text();
    for (QGroupBox* box : about.findChildren<QGroupBox*>())
        texts << box->title();
    const QString all = texts.join('\n');
    EXPECT_TRUE(all.contains("version " VORA_VERSION)) << all.toStdString();
    EXPECT_TRUE(all.contains(QString("running on Qt ") + qVersion())) << all.toStdString();
    EXPECT_TRUE(all.contains("solar controller")) << all.toStdString();
    for (const char* placeholder :
         {"to be filled", "Company name", "Street and number", "Post code", "TODO", "Lorem"})
        EXPECT_FALSE(all.contains(placeholder, Qt::CaseInsensitive)) << placeholder;
}
