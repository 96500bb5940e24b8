/*
 * Checks the counter that decides when an update check is due. countShowDay keeps its state in the
 * Date and Date_count keys of the settings file: a day other than the stored one raises the count,
 * and reaching the interval reports a check and sets the stored count back to 0. The dates are
 * passed in, so nothing here depends on the clock.
 */
#include "shell/DayCounter.h"
#include "settings/IniFile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Choices 0 and 1 have their own lengths, while 2 and -1 both give 30 days.
TEST(DayCounter, IntervalChoices) {
    EXPECT_EQ(shell::updateIntervalDays(0), 1);
    EXPECT_EQ(shell::updateIntervalDays(1), 7);
    EXPECT_EQ(shell::updateIntervalDays(2), 30);
    EXPECT_EQ(shell::updateIntervalDays(-1), 30);
}

TEST(DayCounter, CountsDistinctDaysAndFiresOnTheSeventh) {
    QTemporaryDir dir;
    const settings::IniFile setup(dir.filePath(QStringLiteral("Setup.ini")));
    const QDate first(2026, 12, 1);

    // No "Date" yet: it reads as 2010-02-02, so the first show always counts.
    shell::DayCount d = shell::countShowDay(setup, first, 7);
    EXPECT_EQ(d.count, 1);
    EXPECT_FALSE(d.checkDue);
    EXPECT_EQ(setup.readString(QStringLiteral("Setup"), QStringLiteral("Date"), QString()),
              QStringLiteral("2026-12-01"));

    // Shown again the same day: no change.
    d = shell::countShowDay(setup, first, 7);
    EXPECT_EQ(d.count, 1);
    EXPECT_EQ(setup.readInteger(QStringLiteral("Setup"), QStringLiteral("Date_count"), -1), 1);

    // Days on which the window is shown count, not calendar days: skip some days in between.
    const QDate shows[] = {QDate(2026, 12, 3), QDate(2026, 12, 4), QDate(2026, 12, 9), QDate(2026, 12, 10),
                           QDate(2026, 12, 20)};
    // The first show left the count at 1, so these five bring it to 6, one short of the interval.
    for (const QDate& day : shows) {
        d = shell::countShowDay(setup, day, 7);
        EXPECT_FALSE(d.checkDue) << day.toString().toStdString();
    }
    EXPECT_EQ(d.count, 6);
    d = shell::countShowDay(setup, QDate(2026, 12, 21), 7);
    EXPECT_TRUE(d.checkDue);
    EXPECT_EQ(setup.readInteger(QStringLiteral("Setup"), QStringLiteral("Date_count"), -1), 0);
    // Counting starts afresh from the stored 0.
    d = shell::countShowDay(setup, QDate(2026, 12, 22), 7);
    EXPECT_EQ(d.count, 1);
    EXPECT_FALSE(d.checkDue);
}

TEST(DayCounter, AnyOtherStoredTextIsANewDayAndEveryDayIntervalFiresAtOnce) {
    QTemporaryDir dir;
    const settings::IniFile setup(dir.filePath(QStringLiteral("Setup.ini")));
    setup.writeString(QStringLiteral("Setup"), QStringLiteral("Date"), QStringLiteral("garbage"));
    setup.writeString(QStringLiteral("Setup"), QStringLiteral("Date_count"), QStringLiteral("x"));
    // One new day meets an interval of 1: the check is due and the unreadable count ends as 0.
    const shell::DayCount d = shell::countShowDay(setup, QDate(2026, 12, 15), 1);
    EXPECT_TRUE(d.checkDue);
    EXPECT_EQ(setup.readString(QStringLiteral("Setup"), QStringLiteral("Date"), QString()),
              QStringLiteral("2026-12-15"));
    EXPECT_EQ(setup.readInteger(QStringLiteral("Setup"), QStringLiteral("Date_count"), -1), 0);
}

} // namespace
