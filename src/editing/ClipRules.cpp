#include "editing/ClipRules.h"

#include <QStringList>

#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace editing {

QString FormatClipTime(std::int64_t t) {
    if (t < 0)
        t = 0;
    char text[48];
    std::snprintf(text, sizeof text, "%.2" PRId64 ":%.2d:%.2d.%.3d", t / 3600000000, int(t / 60000000 % 60),
                  int(t / 1000000 % 60), int(t % 1000000 * 1000 / 1000000));
    return QString::fromLatin1(text);
}

std::int64_t ParseClipTime(const QString& text) {
    const QStringList fields = text.split(QLatin1Char(':'));
    if (fields.size() != 3)
        return -1;
    const double scale[3] = {3600e6, 60e6, 1e6};
    std::int64_t total = 0;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        // QString::toDouble reads the C form whatever the user's locale.
        const double v = fields[i].trimmed().toDouble(&ok);
        // A negative field would put the clip before the file's start.
        if (!ok || v < 0 || !std::isfinite(v))
            return -1;
        const double term = std::nearbyint(v * scale[i]);
        // Beyond a few thousand years the sum would overflow.
        if (std::fabs(term) > 9.0e15)
            return -1;
        total += std::int64_t(term);
    }
    return total;
}

std::int64_t ClipBar::step() const {
    return std::int64_t(std::nearbyint(double(duration) / TrackWidth));
}

std::int64_t ClipBar::timeAt(int x) const {
    return std::int64_t(x - TrackLeft) * step();
}

int ClipBar::markerAt(std::int64_t t) const {
    if (duration <= 0)
        return TrackLeft;
    return int(std::nearbyint(double(t) / (double(duration) / TrackWidth))) + TrackLeft;
}

} // namespace editing
