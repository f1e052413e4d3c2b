#include "support/PrivateHome.h"
#include <gtest/gtest.h>

#include <QApplication>

// Every test program runs with a real QApplication (offscreen under ctest).
int main(int argc, char** argv) {
    vora::test::PrivateHome home;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("VORA_BINARY_DIR"))
        qputenv("VORA_BINARY_DIR", VORA_BINARY_DIR_DEFAULT);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
