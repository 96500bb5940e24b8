#include "ShotSession.h"

#include "jobs/FolderScan.h"
#include "platform/MessageBox.h"
#include "settings/AppPaths.h"
#include "settings/IniFile.h"
#include "shell/MainWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace helpshots {

namespace {

// The sample files: synthetic scenes, so the pictures show something pleasant and no footage is needed.
struct Scene {
    const char* file;
    int seconds;
    const char* size;
    // geq expressions for red, green and blue.
    const char* r;
    const char* g;
    const char* b;
    // Padding around the scene (black borders), or empty.
    const char* pad;
    int toneHz;
};

// A sunset over the sea: sky gradient, a sinking sun and its reflection on moving waves.
#define SUN "hypot(X-W*(0.62+0.004*T),Y-H*0.5)"
#define SEA "(0.5+0.5*sin(Y*0.45+T*3+X*0.012))"
#define GLINT "lt(abs(X-W*(0.62+0.004*T)),8+(Y-H*0.62)*0.35)*gt(" SEA ",0.6)"
// A city at dusk: towers of random heights with lit windows that change every two seconds.
#define TOWER "gt(Y,H*(0.95-0.55*abs(sin(floor(X/46)*12.9898))))"
#define WALL "lt(mod(X,46),40)"
#define LIT                                                                                                  \
    WALL "*gt(mod(X,9),3)*gt(mod(Y,14),6)*gt(sin(floor(X/9)*78.233+floor(Y/14)*37.719+floor(T/2)),0.2)"
// A meadow: two rows of hills under a sky with the sun.
#define NEAR "gt(Y,H*(0.72+0.06*sin(X/70+1)))"
#define FAR "gt(Y,H*(0.55+0.08*sin(X/110+T*0.1)))"
#define SUN2 "lt(hypot(X-W*0.2,Y-H*0.2),H*0.08)"

const Scene Scenes[] = {
    {"sunset.mp4", 6, "640x360",
     "if(lt(" SUN ",H*0.09),255,if(lt(Y,H*0.62),20+230*Y/(H*0.62),if(" GLINT ",240,20+50*" SEA ")))",
     "if(lt(" SUN ",H*0.09),215,if(lt(Y,H*0.62),40+110*Y/(H*0.62),if(" GLINT ",160,50+70*" SEA ")))",
     "if(lt(" SUN ",H*0.09),120,if(lt(Y,H*0.62),110-30*Y/(H*0.62),if(" GLINT ",90,100+70*" SEA ")))", "",
     330},
    // Letterboxed, so the crop window's Auto has borders to find.
    {"city-dusk.mp4", 6, "640x272", "if(" TOWER ",if(" LIT ",250,if(" WALL ",70,45)),60+150*Y/H)",
     "if(" TOWER ",if(" LIT ",205,if(" WALL ",72,45)),50+60*Y/H)",
     "if(" TOWER ",if(" LIT ",110,if(" WALL ",96,62)),120+10*Y/H)", "640:360:0:44:black", 220},
    {"meadow.mkv", 6, "640x360",
     "if(" NEAR ",60+30*sin(X/13+Y/7),if(" FAR ",95,if(" SUN2 ",255,120+100*Y/H)))",
     "if(" NEAR ",140+25*sin(X/13+Y/7),if(" FAR ",165,if(" SUN2 ",240,180+60*Y/H)))",
     "if(" NEAR ",50,if(" FAR ",80,if(" SUN2 ",170,235+15*Y/H)))", "", 440},
};

#undef SUN
#undef SEA
#undef GLINT
#undef TOWER
#undef WALL
#undef LIT
#undef NEAR
#undef FAR
#undef SUN2

void copyInto(const QString& from, const QString& to) {
    QFile::remove(to);
    require(QFile::copy(from, to), QStringLiteral("cannot copy %1 to %2").arg(from, to));
}

} // namespace

void require(bool condition, const QString& reason) {
    if (!condition)
        throw ShotError(reason);
}

bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

void settle(int ms) {
    waitFor([] { return false; }, ms);
}

ShotSession::ShotSession(SessionOptions options) : options_(std::move(options)) {}

ShotSession::~ShotSession() {
    window_.reset();
    platform::setMessageResponder({});
    settings::setExeDirForTesting({});
}

void ShotSession::prepare() {
    QDir home(options_.programDir);
    require(home.mkpath(QStringLiteral(".")), QStringLiteral("cannot make %1").arg(options_.programDir));
    // What an earlier run left would show in the pictures: counters, recent profiles, converted files.
    for (const char* file : {"Setup.ini", "User.ini"})
        QFile::remove(home.filePath(QLatin1String(file)));
    for (const char* folder : {"Output", "Snapshot", "Merge"}) {
        QDir(home.filePath(QLatin1String(folder))).removeRecursively();
        require(home.mkpath(QLatin1String(folder)), QStringLiteral("cannot make %1").arg(folder));
    }
    require(home.mkpath(QStringLiteral("data")), QStringLiteral("cannot make the data folder"));
    copyInto(options_.runtimeDir + QStringLiteral("/format.dat"),
             home.filePath(QStringLiteral("format.dat")));
    copyInto(options_.runtimeDir + QStringLiteral("/data/oldfilm.dat"),
             home.filePath(QStringLiteral("data/oldfilm.dat")));

    settings::setExeDirForTesting(home.absolutePath());
    const settings::IniFile setup(settings::setupIniPath());
    setup.writeString(QStringLiteral("Setup"), QStringLiteral("OutputDir"),
                      home.filePath(QStringLiteral("Output")));
    // No chime after every picture of a run.
    setup.writeBool(QStringLiteral("Setup"), QStringLiteral("Sound"), false);
    // A window that asks would stop the shots: every question is answered OK, and said on standard error.
    platform::setMessageResponder([](platform::MsgKind, platform::MsgButtons, const QString& text) {
        std::fprintf(stderr, "quorvel-helpshots: the program said: %s\n", qPrintable(text.simplified()));
        return platform::MsgResult::Ok;
    });
    makeMedia();
}

void ShotSession::makeMedia() {
    QDir media(options_.mediaDir);
    require(media.mkpath(QStringLiteral(".")), QStringLiteral("cannot make %1").arg(options_.mediaDir));
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    for (const Scene& s : Scenes) {
        const QString target = media.filePath(QLatin1String(s.file));
        if (QFile::exists(target))
            continue;
        require(!ffmpeg.isEmpty(),
                QStringLiteral("the sample files are made with ffmpeg, which is not installed"));
        QString video = QStringLiteral("color=c=black:s=%1:r=25:d=%2,format=rgb24,geq=r='%3':g='%4':b='%5'")
                            .arg(QLatin1String(s.size))
                            .arg(s.seconds)
                            .arg(QLatin1String(s.r), QLatin1String(s.g), QLatin1String(s.b));
        if (*s.pad)
            video += QStringLiteral(",pad=") + QLatin1String(s.pad);
        const QString audio =
            QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2").arg(s.toneHz).arg(s.seconds);
        // Written under another name first, so an interrupted run leaves no half file to be taken as made.
        const QString partial = media.filePath(QStringLiteral("partial-") + QLatin1String(s.file));
        QStringList args = QStringLiteral("-nostdin -v error -y -f lavfi -i").split(QLatin1Char(' '));
        args << video << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i") << audio;
        args << QStringLiteral("-af volume=0.3 -ac 2 -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 25 "
                               "-c:a aac -b:a 128k -shortest")
                    .split(QLatin1Char(' '));
        args << partial;
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(ffmpeg, args);
        require(p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0,
                QStringLiteral("ffmpeg could not make %1").arg(target));
        require(QFile::rename(partial, target), QStringLiteral("cannot rename %1").arg(partial));
    }
}

QStringList ShotSession::mediaFiles() const {
    return jobs::folderMediaFiles(options_.mediaDir);
}

TForm1& ShotSession::window() {
    if (!window_) {
        window_ = std::make_unique<TForm1>();
        require(window_->created(), QStringLiteral("the main window could not start"));
    }
    return *window_;
}

void ShotSession::waitShown(std::initializer_list<QWidget*> windows) const {
    const bool shown = waitFor([&] {
        for (QWidget* w : windows)
            if (!w->isVisible() || !w->windowHandle() || !w->windowHandle()->isExposed())
                return false;
        return true;
    });
    require(shown, QStringLiteral("a window did not come up"));
    settle();
}

QImage ShotSession::grabWindows(std::initializer_list<QWidget*> windows) const {
    waitShown(windows);
    // Each window paints itself into the picture where it stands on the screen, in the order given (menus
    // last, over the window they belong to). The desktop's frames are left out: where they are is the
    // window manager's business and not known to the program in time.
    QRect area;
    for (QWidget* w : windows)
        area = area.united(w->geometry());
    QImage canvas(area.size(), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    for (QWidget* w : windows)
        p.drawPixmap(w->geometry().topLeft() - area.topLeft(), w->grab());
    return canvas;
}

QImage ShotSession::grabWidget(QWidget* widget) const {
    waitShown({widget->window()});
    return widget->grab().toImage();
}

void ShotSession::save(const QString& name, const QImage& picture) {
    require(!picture.isNull(), QStringLiteral("%1: nothing to save").arg(name));
    QImage out = picture.convertToFormat(QImage::Format_RGB32);
    if (options_.scale != 1.0)
        out = out.scaled(out.size() * options_.scale, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    require(QDir().mkpath(options_.outDir), QStringLiteral("cannot make %1").arg(options_.outDir));
    const QString path = QDir(options_.outDir).filePath(name);
    // Quality 0: the smallest file PNG's lossless compression gives.
    require(out.save(path, "PNG", 0), QStringLiteral("cannot write %1").arg(path));
}

void ShotSession::modal(const std::function<QDialog*()>& dialog, const std::function<void()>& open,
                        const std::function<bool()>& ready, const std::function<void()>& inside) {
    QString failure;
    bool ran = false;
    QElapsedTimer clock;
    clock.start();
    // Looks from the window's own event loop and never waits there: a wait could sit on top of a handler
    // of the window that runs events itself, and that handler would not finish until the wait ends. A timer
    // of this call, so it never fires after it.
    QTimer poll;
    poll.setSingleShot(true);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QDialog* shown = dialog();
        if (!shown || !shown->isVisible() || !ready()) {
            if (clock.elapsed() < 15000) {
                poll.start(20);
                return;
            }
            failure = QStringLiteral("the window did not get ready");
        } else {
            try {
                inside();
            } catch (const std::exception& e) {
                failure = QString::fromStdString(e.what());
            }
        }
        ran = true;
        // A window other than the one looked for would otherwise keep `open` from returning.
        QDialog* close = shown ? shown : qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (close && close->isVisible())
            QMetaObject::invokeMethod(close, &QDialog::reject, Qt::QueuedConnection);
    });
    poll.start(0);
    open();
    require(ran, QStringLiteral("the window did not open"));
    require(failure.isEmpty(), failure);
}

} // namespace helpshots
