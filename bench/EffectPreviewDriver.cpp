// Plays a source in the effect window (offscreen) with several sets of effects on the whole frame and prints,
// for each, the wall-clock and processor milliseconds of one preview tick: two frames decoded, the effects
// applied to a copy of the shown one, both views painted.
// Usage: quorvel-effect-preview SOURCE TICKS

#include "editing/EffectWindow.h"
#include "media/Probe.h"
#include "settings/AppPaths.h"
#include "shell/QuorvelApplication.h"

#include "QuorvelAssets.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace {

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

struct Case {
    const char* name;
    editing::EffectValues values;
};

editing::EffectValues all() {
    editing::EffectValues v;
    v.Brightness = 30;
    v.Contrast = 40;
    v.Saturation = 60;
    v.Mosaic = 4;
    v.Blur = 10;
    v.Sharpen = 10;
    v.Emboss = 10;
    v.Noise = 60;
    v.OldFilm = 30;
    v.Red = 20;
    v.Green = -20;
    v.Blue = 10;
    return v;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::atoi(argv[2]) <= 0) {
        std::fprintf(stderr, "usage: %s SOURCE TICKS\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QuorvelApplication app(argc, argv);
    quorvelInitAssets();
    const QString source = QString::fromLocal8Bit(argv[1]);
    const int ticks = std::atoi(argv[2]);

    const Case cases[] = {
        {"no effect", {}},
        {"brightness 100", {.Brightness = 100}},
        {"saturation 200", {.Saturation = 200}},
        {"blur 10", {.Blur = 10}},
        {"sharpen 10", {.Sharpen = 10}},
        {"noise 100", {.Noise = 100}},
        {"old film 30", {.OldFilm = 30}},
        {"all twelve", all()},
    };
    media::Probe oldFilm;
    TForm_effect w(oldFilm);
    for (const Case& c : cases) {
        if (!oldFilm.Open((settings::exeDir() + QStringLiteral("data/oldfilm.dat")).toStdString())) {
            std::fprintf(stderr, "no data/oldfilm.dat beside the driver\n");
            return 1;
        }
        w.SourceFile = source;
        w.Effect = {};
        w.Effect.values = c.values;
        w.show();
        w.openSource();
        if (!w.opened()) {
            std::fprintf(stderr, "cannot play %s\n", argv[1]);
            return 1;
        }
        // The ticks are driven here, back to back, rather than by the 50 ms timer.
        w.PREVIEW_CHECK->setChecked(false);
        w.PREVIEW_CHECKClick();
        QCoreApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        const double cpu = cpuSeconds();
        for (int i = 0; i < ticks; ++i) {
            w.Timer1Timer();
            QCoreApplication::processEvents();
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double perTick = wall * 1000 / ticks;
        std::printf("%-16s %6.2f ms a tick (processor %6.2f ms), %3.0f %% of the 50 ms tick\n", c.name,
                    perTick, (cpuSeconds() - cpu) * 1000 / ticks, perTick / 50 * 100);
        w.reject();
    }
    return 0;
}
