/*
 * Moves the preferences between Setup.ini and a tsave value. Reading starts from the defaults,
 * which fill in for missing keys, and checks the numbered choices against their lists, so callers
 * get valid indexes even from a hand-edited file. Writing stores the values as they are given,
 * without that check.
 */
#include "prefs/Preferences.h"

#include "settings/AppPaths.h"
#include "settings/IniFile.h"

#include <algorithm>

namespace prefs {

namespace {

// `last` is itself allowed: with last 5, a 5 stays, while 6 and -1 give `otherwise`.
int inRange(int value, int last, int otherwise) {
    return value >= 0 && value <= last ? value : otherwise;
}

} // namespace

// Only the two paths have to be worked out at run time; the other defaults are the member
// initialisers of tsave.
tsave defaultPreferences() {
    tsave d;
    d.snapshotFolder = settings::defaultSnapshotFolder();
    d.soundFile = settings::exeDir() + QStringLiteral("Complete.wav");
    return d;
}

tsave readPreferences(const settings::IniFile& setup) {
    const tsave d = defaultPreferences();
    // afterDone is not read below and keeps its initial 0.
    tsave v;
    v.threadMode = inRange(setup.readInteger(Section, ThreadModeKey, d.threadMode), 5, d.threadMode);
    v.simultaneous = inRange(setup.readInteger(Section, SimultaneousKey, d.simultaneous), 4, d.simultaneous);
    v.snapshotFolder = setup.readString(Section, SnapshotKey, d.snapshotFolder);
    v.snapshotFormat =
        inRange(setup.readInteger(Section, SnapshotFormatKey, d.snapshotFormat), 5, d.snapshotFormat);
    v.soundFile = setup.readString(Section, SoundFileKey, d.soundFile);
    v.sound = setup.readBool(Section, SoundKey, d.sound);
    v.clipAccuracy = setup.readBool(Section, ClipModeKey, d.clipAccuracy);
    v.autoUpdate = setup.readBool(Section, UpdateKey, d.autoUpdate);
    // The two fallbacks differ on purpose: a missing key gives the default 1, every week, but a
    // stored 7 gives 2, every month.
    v.updateFrequency = inRange(setup.readInteger(Section, AutoupdateKey, d.updateFrequency), 2, 2);
    return v;
}

void writePreferences(const settings::IniFile& setup, const tsave& v) {
    // Holds the writes back until flush, so the nine keys reach the file together. A new key
    // belongs between the two calls.
    setup.hold();
    setup.writeInteger(Section, ThreadModeKey, v.threadMode);
    setup.writeInteger(Section, SimultaneousKey, v.simultaneous);
    setup.writeString(Section, SnapshotKey, v.snapshotFolder);
    setup.writeInteger(Section, SnapshotFormatKey, v.snapshotFormat);
    setup.writeString(Section, SoundFileKey, v.soundFile);
    setup.writeBool(Section, SoundKey, v.sound);
    setup.writeBool(Section, ClipModeKey, v.clipAccuracy);
    setup.writeBool(Section, UpdateKey, v.autoUpdate);
    setup.writeInteger(Section, AutoupdateKey, v.updateFrequency);
    setup.flush();
}

// The counter has a key of its own that writePreferences does not touch, so saving the preferences
// cannot set it back.
int readSnapshotCount(const settings::IniFile& setup) {
    return std::max(0, setup.readInteger(Section, SnapshotCountKey, 0));
}

} // namespace prefs
