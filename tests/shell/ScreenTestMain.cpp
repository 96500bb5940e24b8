#include "QuorvelAssets.h"
#include "shell/QuorvelApplication.h"

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Window tests on a screen of a given size and scale: QUORVEL_TEST_SCREEN="WIDTHxHEIGHT@SCALE", in device
// pixels, 1280x800@1.5 when not set. The offscreen platform takes the screen from a configuration file, and
// the scale must be known before the application object exists.
int main(int argc, char** argv) {
    const QString wanted = qEnvironmentVariableIsEmpty("QUORVEL_TEST_SCREEN")
                               ? QStringLiteral("1280x800@1.5")
                               : qEnvironmentVariable("QUORVEL_TEST_SCREEN");
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^(\\d+)x(\\d+)@([0-9.]+)$")).match(wanted);
    if (!m.hasMatch()) {
        std::fprintf(stderr, "QUORVEL_TEST_SCREEN must look like 1280x800@1.5, not %s\n", qPrintable(wanted));
        return 2;
    }
    QTemporaryDir dir;
    QFile config(dir.filePath(QStringLiteral("screen.json")));
    if (!config.open(QIODevice::WriteOnly))
        return 2;
    config.write(
        QStringLiteral(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": %1, "height": %2}]})")
            .arg(m.captured(1), m.captured(2))
            .toUtf8());
    config.close();
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + config.fileName().toLocal8Bit());
    qputenv("QT_SCALE_FACTOR", m.captured(3).toLatin1());
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    QuorvelApplication app(argc, argv);
    quorvelInitAssets();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
