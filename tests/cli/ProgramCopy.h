#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// A copy of the real quorvel-cli with the catalogue it was built with, in a folder of the test's choosing,
// and a way to run a program there with a given environment.
namespace programcopy {

struct Result {
    int exitCode = -1;
    QString out;
    QString err;
};

inline bool make(const QString& folder) {
    return QDir().mkpath(folder) &&
           QFile::copy(QStringLiteral(QUORVEL_CLI_BIN), folder + QStringLiteral("/quorvel-cli")) &&
           QFile::copy(QStringLiteral(QUORVEL_FORMAT_DAT), folder + QStringLiteral("/format.dat"));
}

inline Result run(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                  const QString& workingDir) {
    QProcess p;
    p.setWorkingDirectory(workingDir);
    p.setProcessEnvironment(env);
    p.start(program, args);
    Result r;
    if (!p.waitForStarted(10000)) {
        ADD_FAILURE() << "could not start " << program.toStdString();
        return r;
    }
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished(5000);
        ADD_FAILURE() << program.toStdString() << " did not finish: " << args.join(' ').toStdString();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace programcopy
