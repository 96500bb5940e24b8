#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace media {
class Probe;
}

namespace preview {
struct InfoFields;
struct InfoLists;
} // namespace preview

// "Information": the properties of the previewed file, read afresh from the shared probe each time the
// window becomes active, and below them every track, chapter and tag of the file. A file the probe cannot
// open closes the window without a word; closing the window closes the probe.
class TForm_info : public QDialog {
    Q_OBJECT
public:
    // `firstKeptAudio`, asked at each activation, names the stream index of the first audio track the job
    // keeps, which the Audio fields describe; without it, or when it gives preview::FirstAudioTrack, they
    // describe the file's first audio track (see preview::infoFields).
    TForm_info(media::Probe& probe, std::function<QString()> previewedFile, QWidget* parent = nullptr,
               std::function<int()> firstKeptAudio = {});

    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *edit4 = nullptr, *edit5 = nullptr,
              *edit6 = nullptr, *edit7 = nullptr, *edit8 = nullptr, *edit9 = nullptr, *edit10 = nullptr,
              *edit11 = nullptr, *edit12 = nullptr, *edit13 = nullptr;
    QPushButton *bsSkinButton1 = nullptr, *Button_OK = nullptr, *bsSkinButton2 = nullptr;
    // Tabs "Tracks", "Chapters" and "Tags" over the three lists.
    QTabWidget* Track_tabs = nullptr;
    QTreeWidget *Track_list = nullptr, *Chapter_list = nullptr, *Tag_list = nullptr;

    // Probes the previewed file and fills the fields, or closes the window when it cannot be probed.
    void FormActivate();
    // "Open": the folder shown in edit4.
    void bsSkinButton1Click();
    // Every way the window closes.
    void done(int result) override;

protected:
    bool event(QEvent* e) override;

private:
    void showFields(const preview::InfoFields& fields);
    void showLists(const preview::InfoLists& lists);

    media::Probe& probe_;
    std::function<QString()> previewedFile_;
    std::function<int()> firstKeptAudio_;
    bool filling_ = false;
};
