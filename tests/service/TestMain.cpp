// GoogleTest entry with a Qt core application, which QProcess (the service helper) wants.
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <sodium.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (sodium_init() < 0)
        return 1;
    return RUN_ALL_TESTS();
}
