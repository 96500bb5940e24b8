#include "QuorvelAssets.h"
#include "shell/QuorvelApplication.h"

#include <gtest/gtest.h>

// Window tests need the application object and the pictures; discovery runs without a display too.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The preview plays against SDL's silent device: no test sounds on the machine running it.
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    QuorvelApplication app(argc, argv);
    quorvelInitAssets();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
