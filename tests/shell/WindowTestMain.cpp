#include "QuorvelAssets.h"
#include "shell/QuorvelApplication.h"

#include <gtest/gtest.h>

// Window tests need the application object and the pictures; discovery runs without a display too.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QuorvelApplication app(argc, argv);
    quorvelInitAssets();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
