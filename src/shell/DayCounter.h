#pragma once

#include <QDate>

namespace settings {
class IniFile;
}

namespace shell {

using settings::IniFile;

// The automatic update check counts the days on which the main window was shown, not calendar days.
struct DayCount {
    int count = 0;         // the counter as stored after this show
    bool checkDue = false; // the interval was reached: the counter restarted at 0
};

// Interval in days for the preferences' "Autoupdate" choice: Every Day, Every Week, else Every Month.
int updateIntervalDays(int autoupdateIndex);

// Counts `today` once in "Setup"/"Date" and "Setup"/"Date_count" and tells whether a check is due.
DayCount countShowDay(const IniFile& setup, const QDate& today, int intervalDays);

} // namespace shell
