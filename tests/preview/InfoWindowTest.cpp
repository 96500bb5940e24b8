/*
 * Drives the information window through activation, its buttons and its lists, and checks both the
 * texts and whether the probe is left open. The fixture owns the probe and the current path; the
 * window borrows the first and asks for the second through a callback, so a test can change the
 * file under a living window. Each activation opens the file again and refills the fields, and
 * closing the window by any route closes the probe. Tests therefore set the file first, then show,
 * then activate.
 */
#include "preview/InfoWindow.h"
#include "MediaFixtures.h"
#include "media/Probe.h"
#include "platform/MessageBox.h"
#include "preview/InfoFields.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

// Takes the URLs the window asks the desktop to open, so no file manager starts.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Has to be a slot, because QDesktopServices calls the handler by its name. That is also why
    // the class needs the moc include at the end.
    void open(const QUrl& url) { urls << url; }
};

namespace {

// Object names are matched exactly, so the mixed case of the first letters matters.
const char* const FieldNames[] = {"Edit1", "Edit2", "Edit3",  "edit4",  "edit5",  "edit6", "edit7",
                                  "edit8", "edit9", "edit10", "edit11", "edit12", "edit13"};

class InfoWindow : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Shared with the window by reference, so it must outlive it; as a fixture member it is
    // destroyed after the windows local to a test.
    media::Probe probe;
    // Read by the window's callback at the time of the call, so assigning it affects the next
    // activation.
    QString file;
    QStringList messages;

    void SetUp() override {
        // Answers message boxes in place of a user and records their text. A real box would wait
        // for a click and stall the test.
        platform::setMessageResponder([this](platform::MsgKind, platform::MsgButtons, const QString& text) {
            messages << text;
            return platform::MsgResult::Ok;
        });
    }
    // The responder captures this fixture and must not stay installed once the fixture is gone.
    void TearDown() override { platform::setMessageResponder({}); }

    std::unique_ptr<TForm_info> window() {
        return std::make_unique<TForm_info>(probe, [this] { return file; });
    }
    // Stands in for the user switching to the window, without relying on the window system.
    // sendEvent delivers the event before it returns, so the fields can be checked right after.
    static void activate(TForm_info& w) {
        QEvent e(QEvent::WindowActivate);
        QCoreApplication::sendEvent(&w, &e);
    }
    // The file at `path`, replaced by a copy of `source`.
    static void copyOver(const std::string& source, const QString& path) {
        // Removed first because QFile::copy does not replace an existing file. A failed assertion
        // below leaves just this helper, not the calling test.
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(QString::fromStdString(source), path));
    }
};

TEST_F(InfoWindow, FillsWhenActivated) {
    file = QString::fromStdString(fixtures::videoClip());
    auto w = window();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Information"));
    for (const char* name : FieldNames) {
        const auto* edit = w->findChild<QLineEdit*>(QLatin1String(name));
        ASSERT_NE(edit, nullptr) << name;
        EXPECT_TRUE(edit->isReadOnly()) << name;
    }
    EXPECT_EQ(w->bsSkinButton1->text(), QStringLiteral("Open"));
    EXPECT_EQ(w->Button_OK->text(), QStringLiteral("OK"));
    EXPECT_EQ(w->bsSkinButton2->text(), QStringLiteral("Cancel"));

    w->show();
    activate(*w);
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->Edit1->text(), QStringLiteral("clip.mp4"));
    EXPECT_EQ(w->edit4->text(), QString::fromStdString(fixtures::dir()) + QStringLiteral("/"));
    EXPECT_TRUE(w->Edit2->text().startsWith(QStringLiteral("00:00:02."))) << w->Edit2->text().toStdString();
    EXPECT_TRUE(w->Edit3->text().endsWith(QStringLiteral(" kbps")));
    // The probe's own unit must have been replaced, not followed by a second one.
    EXPECT_FALSE(w->Edit3->text().contains(QStringLiteral("kb/s")));
    EXPECT_TRUE(w->edit5->text().endsWith(QStringLiteral(" KB")));
    EXPECT_FALSE(w->edit6->text().isEmpty());
    EXPECT_EQ(w->edit7->text(), QStringLiteral("h264"));
    EXPECT_EQ(w->edit8->text(), QStringLiteral("320 X 240 pixels"));
    EXPECT_EQ(w->edit9->text(), QStringLiteral("25 fps"));
    EXPECT_EQ(w->edit10->text(), QStringLiteral("aac"));
    EXPECT_TRUE(w->edit11->text().endsWith(QStringLiteral(" kbps")));
    EXPECT_EQ(w->edit12->text(), QStringLiteral("44100 Hz"));
    EXPECT_EQ(w->edit13->text(), QStringLiteral("2"));
    EXPECT_TRUE(probe.IsOpen());

    // OK accepts the dialog and also releases the file.
    w->Button_OK->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_FALSE(probe.IsOpen());
}

// The rows of a list, each as its cells joined by "|".
std::vector<std::string> rowsOf(const QTreeWidget* tree) {
    // Strings are used so that a failed comparison prints readable rows. Empty cells leave
    // adjacent bars: a track without language and title reads 0|video|h264|||160x120.
    std::vector<std::string> rows;
    for (int r = 0; r < tree->topLevelItemCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < tree->columnCount(); ++c)
            cells << tree->topLevelItem(r)->text(c);
        rows.push_back(cells.join(QLatin1Char('|')).toStdString());
    }
    return rows;
}

TEST_F(InfoWindow, ListsTheTracksAndDescribesTheKeptAudioTrack) {
    file = QString::fromStdString(fixtures::twoSoundsMkv());
    int kept = 2;
    // The last argument gives the stream index of the audio track to describe. It captures kept by
    // reference, so later assignments reach the window.
    TForm_info w(
        probe, [this] { return file; }, nullptr, [&] { return kept; });
    ASSERT_EQ(w.findChild<QTreeWidget*>(QStringLiteral("Track_list")), w.Track_list);
    QStringList columns;
    for (int c = 0; c < w.Track_list->columnCount(); ++c)
        columns << w.Track_list->headerItem()->text(c);
    EXPECT_EQ(columns.join(QLatin1Char('|')).toStdString(), "#|Kind|Codec|Language|Title|Details");
    ASSERT_EQ(w.Track_tabs->count(), 3);
    EXPECT_EQ(w.Track_tabs->tabText(0), QStringLiteral("Tracks"));
    EXPECT_EQ(w.Track_tabs->widget(1), w.Chapter_list);
    EXPECT_EQ(w.Track_tabs->widget(2), w.Tag_list);

    w.show();
    activate(w);
    ASSERT_TRUE(w.isVisible());
    // Stream 2 is the mp3 track, so the four audio fields describe it, while the track list below
    // still shows both sounds.
    EXPECT_EQ(w.edit10->text(), QStringLiteral("mp3"));
    EXPECT_EQ(w.edit11->text(), QStringLiteral("32 kbps"));
    EXPECT_EQ(w.edit12->text(), QStringLiteral("22050 Hz"));
    EXPECT_EQ(w.edit13->text(), QStringLiteral("1"));
    EXPECT_EQ(w.edit8->text(), QStringLiteral("160 X 120 pixels"));
    EXPECT_EQ(rowsOf(w.Track_list), std::vector<std::string>({"0|video|h264|||160x120",
                                                              "1|audio|aac|||2 channels, 48000 Hz, default",
                                                              "2|audio|mp3|||1 channel, 22050 Hz, 32 kb/s"}));

    // The job's choice is asked again at each activation.
    kept = preview::FirstAudioTrack;
    // The file is unchanged here; the new choice alone moves the audio fields from stream 2 to
    // stream 1.
    activate(w);
    EXPECT_EQ(w.edit10->text(), QStringLiteral("aac"));
    EXPECT_EQ(w.edit12->text(), QStringLiteral("48000 Hz"));
    EXPECT_EQ(w.edit13->text(), QStringLiteral("2"));

    // Another file replaces every row.
    file = QString::fromStdString(fixtures::multiTrackMkv());
    activate(w);
    EXPECT_EQ(rowsOf(w.Track_list),
              std::vector<std::string>(
                  {"0|video|h264|||320x240", "1|audio|aac|eng|English|2 channels, 48000 Hz, default",
                   "2|audio|aac|ger|Deutsch|2 channels, 48000 Hz", "3|subtitle|subrip|eng||text"}));
    EXPECT_EQ(rowsOf(w.Chapter_list), std::vector<std::string>({"1|00:00:00.000|00:00:01.500|Opening",
                                                                "2|00:00:01.500|00:00:03.000|Ending"}));
    ASSERT_GE(w.Tag_list->topLevelItemCount(), 1);
    EXPECT_EQ(rowsOf(w.Tag_list).front(), "title|Tracks Test");

    file = QString::fromStdString(fixtures::coverMp3());
    activate(w);
    // An embedded picture is listed as cover art, not as a video track.
    EXPECT_EQ(rowsOf(w.Track_list).at(1), "1|cover art|png|||64x64");
    // The two chapters of the previous file must be gone, which shows that lists are cleared even
    // when the new file has nothing to put in them.
    EXPECT_EQ(w.Chapter_list->topLevelItemCount(), 0);
    w.Button_OK->click();
    EXPECT_FALSE(probe.IsOpen());
}

TEST_F(InfoWindow, ClosesItselfWithoutAWordWhenTheFileCannotBeProbed) {
    const QString notes = dir.filePath(QStringLiteral("notes.avi"));
    QFile text(notes);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a video");
    text.close();
    // Three ways to fail: a file that exists but holds plain text, an empty path and a path to
    // nothing.
    for (const QString& path : {notes, QString(), dir.filePath(QStringLiteral("missing.mp4"))}) {
        file = path;
        // A probe left open on another file must not show through.
        ASSERT_TRUE(probe.Open(fixtures::redVideo()));
        auto w = window();
        w->show();
        activate(*w);
        EXPECT_FALSE(w->isVisible()) << path.toStdString();
        // The window closes during activation and counts as cancelled.
        EXPECT_EQ(w->result(), QDialog::Rejected);
        EXPECT_FALSE(probe.IsOpen());
        // An empty size field shows that nothing was taken from the 160 X 120 clip the probe held
        // before.
        EXPECT_TRUE(w->edit8->text().isEmpty());
    }
    // Checked after the loop, so it covers all three failures.
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
}

TEST_F(InfoWindow, RefillsFromAFreshProbeEachTimeItBecomesActive) {
    file = dir.filePath(QStringLiteral("changing.mp4"));
    copyOver(fixtures::redVideo(), file);
    auto w = window();
    w->show();
    activate(*w);
    EXPECT_EQ(w->edit8->text(), QStringLiteral("160 X 120 pixels"));
    EXPECT_EQ(w->edit10->text(), QString());
    // Kept to prove later that the size was read again from the replaced file.
    const QString smallSize = w->edit5->text();

    // Away to another program, the file changes, and back.
    copyOver(fixtures::videoClip(), file);
    // The path is the same as before, so the new values can only come from opening the file again.
    activate(*w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->edit8->text(), QStringLiteral("320 X 240 pixels"));
    EXPECT_EQ(w->edit10->text(), QStringLiteral("aac"));
    EXPECT_EQ(w->edit13->text(), QStringLiteral("2"));
    EXPECT_NE(w->edit5->text(), smallSize);

    // With the file gone, the next activation has to close a window that was already filled.
    QFile::remove(file);
    activate(*w);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(probe.IsOpen());
}

TEST_F(InfoWindow, CancelClosesTheProbe) {
    file = QString::fromStdString(fixtures::audioOnly());
    auto w = window();
    w->show();
    activate(*w);
    EXPECT_EQ(w->edit8->text(), QStringLiteral("-1 X -1 pixels"));
    EXPECT_EQ(w->edit9->text(), QStringLiteral("1 fps"));
    // Asserted so that the closed probe after the click is known to be the button's doing.
    ASSERT_TRUE(probe.IsOpen());
    w->bsSkinButton2->click();
    EXPECT_FALSE(w->isVisible());
    // Cancel differs from OK in the result alone; the probe is closed either way.
    EXPECT_EQ(w->result(), QDialog::Rejected);
    EXPECT_FALSE(probe.IsOpen());
}

TEST_F(InfoWindow, OpenShowsTheFileFolder) {
    file = QString::fromStdString(fixtures::redVideo());
    UrlCatcher catcher;
    // The handler is set for the whole process and points at a local object, so it has to be
    // removed before the test ends.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    auto w = window();
    w->show();
    activate(*w);
    w->bsSkinButton1->click();
    // Comes before the assertion, which could leave the test early with the handler still
    // installed.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(catcher.urls.size(), 1);
    // The folder is opened, with its trailing slash, not the clip itself.
    EXPECT_EQ(catcher.urls.front(),
              QUrl::fromLocalFile(QString::fromStdString(fixtures::dir()) + QStringLiteral("/")));
}

TEST_F(InfoWindow, ModalRunEndsAtOnceOnAnUnreadableFile) {
    file = dir.filePath(QStringLiteral("missing.mp4"));
    auto w = window();
    // Only a guard against a hang, should the window never close itself.
    bool guardFired = false;
    // Tied to the window, so the timer cannot fire into it after it is destroyed.
    QTimer::singleShot(10000, w.get(), [&] {
        guardFired = true;
        w->reject();
    });
    // No activation is sent by hand here: the window has to get it from being shown by exec() and
    // then end the modal loop itself.
    EXPECT_EQ(w->exec(), QDialog::Rejected);
    // The guard also rejects the dialog, so the result alone would not tell a hang from a proper
    // close.
    EXPECT_FALSE(guardFired);
    EXPECT_FALSE(probe.IsOpen());
}

} // namespace

#include "InfoWindowTest.moc"
