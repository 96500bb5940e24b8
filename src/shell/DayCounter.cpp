/*
 * Keeps a count of show days in the settings file and restarts it when the interval is reached.
 */
#include "shell/DayCounter.h"

#include "settings/IniFile.h"

namespace shell {

int updateIntervalDays(int autoupdateIndex) {
    switch (autoupdateIndex) {
    case 0:
        return 1;
    case 1:
        return 7;
    default:
        return 30;
    }
}

DayCount countShowDay(const IniFile& setup, const QDate& today, int intervalDays) {
    const QString section = QStringLiteral("Setup");
    const QString stored = setup.readString(section, QStringLiteral("Date"), QStringLiteral("2010-02-02"));
    DayCount result;
    result.count = setup.readInteger(section, QStringLiteral("Date_count"), 0);
    const QString todayText = today.toString(QStringLiteral("yyyy-MM-dd"));
    // Dates compare as text, and any other date counts, even an earlier one.
    if (stored != todayText) {
        ++result.count;
        setup.writeInteger(section, QStringLiteral("Date_count"), result.count);
        setup.writeString(section, QStringLiteral("Date"), todayText);
    }
    // With 6 stored and an interval of 7, a new day gives 7: a check is due and 0 is stored. A
    // repeated day is tested too, which catches a shortened interval.
    if (result.count >= intervalDays) {
        setup.writeInteger(section, QStringLiteral("Date_count"), 0);
        result.count = 0;
        result.checkDue = true;
    }
    return result;
}

} // namespace shell
