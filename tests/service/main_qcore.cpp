// SPDX-License-Identifier: MIT
// GoogleTest's main with a QCoreApplication, for tests whose code needs a main thread
// event loop (the worker's completion call).
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
