#include "support/PrivateHome.h"
#include <gtest/gtest.h>

#include <QCoreApplication>

// The core tests run without any display: a plain QCoreApplication, as a headless program has.
int main(int argc, char** argv) {
    vora::test::PrivateHome home;
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
