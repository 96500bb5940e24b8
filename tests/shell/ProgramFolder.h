#pragma once

#include "platform/MessageBox.h"
#include "settings/AppPaths.h"
#include "settings/IniFile.h"
#include "shell/QuorvelApplication.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A main window's test: the program points at a folder of its own, and message boxes are answered OK and
// collected.
class WindowTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QStringList messages;

    void SetUp() override {
        settings::setExeDirForTesting(dir.path());
        QuorvelApplication::resetTerminate();
        platform::setMessageResponder([this](platform::MsgKind, platform::MsgButtons, const QString& text) {
            messages << text;
            return platform::MsgResult::Ok;
        });
    }
    void TearDown() override {
        platform::setMessageResponder({});
        settings::setExeDirForTesting({});
    }
};

#ifdef QUORVEL_RUNTIME_DIR
// A program folder of the test's own: the built-in catalogue, the film texture, the output folder "out"
// and no completion sound. The program must already point at it (settings::setExeDirForTesting).
inline ::testing::AssertionResult makeProgramFolder(const QString& dir) {
    const QDir home(dir);
    if (!QFile::copy(QStringLiteral(QUORVEL_RUNTIME_DIR "/format.dat"),
                     home.filePath(QStringLiteral("format.dat"))))
        return ::testing::AssertionFailure() << "no format.dat in " << QUORVEL_RUNTIME_DIR;
    home.mkpath(QStringLiteral("data"));
    home.mkpath(QStringLiteral("out"));
    if (!QFile::copy(QStringLiteral(QUORVEL_RUNTIME_DIR "/data/oldfilm.dat"),
                     home.filePath(QStringLiteral("data/oldfilm.dat"))))
        return ::testing::AssertionFailure() << "no data/oldfilm.dat in " << QUORVEL_RUNTIME_DIR;
    settings::IniFile setup(settings::setupIniPath());
    setup.writeString(QStringLiteral("Setup"), QStringLiteral("OutputDir"),
                      home.filePath(QStringLiteral("out")));
    setup.writeBool(QStringLiteral("Setup"), QStringLiteral("Sound"), false);
    return ::testing::AssertionSuccess();
}

// The same with a whole program folder.
class ProgramFolderTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(makeProgramFolder(dir.path()));
    }
};
#endif
