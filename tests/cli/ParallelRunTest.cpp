// The README's recipe for large batches, on one machine: GNU parallel runs quorvel-cli two at a time over a
// few files, and every output is checked with ffprobe.

#include "MediaFixtures.h"
#include "ProgramCopy.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(ParallelRun, TwoAtATimeConvertEveryFile) {
    const QString parallel = QStandardPaths::findExecutable(QStringLiteral("parallel"));
    if (parallel.isEmpty())
        GTEST_SKIP() << "GNU parallel is not installed (scripts/setup.sh installs it)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = dir.filePath(QStringLiteral("Quorvel"));
    ASSERT_TRUE(programcopy::make(program));
    const QString out = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));

    // As the README writes it: parallel hands the command to a shell, so the profile's name is quoted for it.
    QStringList args = {QStringLiteral("-j"),
                        QStringLiteral("2"),
                        QStringLiteral("--halt"),
                        QStringLiteral("now,fail=1"),
                        program + QStringLiteral("/quorvel-cli"),
                        QStringLiteral("convert"),
                        QStringLiteral("-p"),
                        QStringLiteral("'MP4 H.264 Video'"),
                        QStringLiteral("--size"),
                        QStringLiteral("96x64"),
                        QStringLiteral("-o"),
                        out,
                        QStringLiteral("{}"),
                        QStringLiteral(":::")};
    QStringList names;
    for (int i = 1; i <= 4; ++i) {
        const std::string name = "batch " + std::to_string(i);
        args << QString::fromStdString(fixtures::make(
            name + ".mkv", "-f lavfi -i testsrc2=size=64x48:rate=10:duration=" + std::to_string(i) +
                               " -f lavfi -i sine=frequency=440:duration=" + std::to_string(i) +
                               " -c:v mpeg4 -c:a mp2 -shortest"));
        names << QString::fromStdString(name);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // parallel asks once for a citation on a terminal; --will-cite is not in every version.
    env.insert(QStringLiteral("PARALLEL_HOME"), dir.filePath(QStringLiteral("parallel-home")));
    QDir().mkpath(dir.filePath(QStringLiteral("parallel-home")));
    QFile cited(dir.filePath(QStringLiteral("parallel-home/will-cite")));
    ASSERT_TRUE(cited.open(QIODevice::WriteOnly));
    cited.close();

    const programcopy::Result r = programcopy::run(parallel, args, env, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    for (int i = 0; i < names.size(); ++i) {
        const QString output = out + QLatin1Char('/') + names[i] + QStringLiteral("_(new).mp4");
        SCOPED_TRACE(output.toStdString());
        const fixtures::ProbeFacts f = fixtures::ffprobe(output.toStdString());
        ASSERT_TRUE(f.ok) << r.err.toStdString();
        EXPECT_EQ(f.stream("video", "codec_name"), "h264");
        EXPECT_EQ(f.stream("video", "width"), "96");
        EXPECT_EQ(f.stream("audio", "codec_name"), "aac");
        EXPECT_NEAR(f.duration(), i + 1.0, 0.25);
    }
}

} // namespace
