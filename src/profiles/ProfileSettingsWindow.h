#pragma once

#include "profiles/UserProfiles.h"

#include <QDialog>

#include <QStringList>

#include <array>
#include <functional>
#include <vector>

class QComboBox;
class QPushButton;

namespace profiles {
class Catalogue;
}

// "Profile settings": the output parameters of the selected job in a window of their own. Every box
// drives its twin in the main window's panel, so a choice made here reaches the job as it would there.
class TForm_seting : public QDialog {
    Q_OBJECT
public:
    // What the window needs of the main window.
    struct Host {
        const profiles::Catalogue* catalogue = nullptr;
        // The main window's boxes, in the order of boxes() below.
        std::array<QComboBox*, 11> panel{};
        // The job of the first selected row, or nullptr.
        std::function<TTree*()> job;
        // Every selected job once; a change of a box reaches each of them.
        std::function<std::vector<TTree*>()> jobs;
        // Shows the job in the main panel without writing the panel back into it.
        std::function<void()> showJob;
        // The selected jobs' values changed behind the panel's back.
        std::function<void()> jobChanged;
        std::function<void()> saveAs;
    };

    explicit TForm_seting(Host host, QWidget* parent = nullptr);

    QComboBox *Video_size1 = nullptr, *Video_Encoder = nullptr, *AspectRatio = nullptr, *Norm = nullptr,
              *video_quality1 = nullptr, *Video_FrameRate = nullptr, *Channels = nullptr,
              *Audio_Encoder = nullptr, *Audio_Volume = nullptr, *audio_quality1 = nullptr,
              *Audio_SampleRate = nullptr;
    QPushButton *bsSkinButton3 = nullptr, *bsSkinButton1 = nullptr, *Button_OK = nullptr,
                *bsSkinButton2 = nullptr;

    // In the order of Host::panel: Video_size1, Video_Encoder, AspectRatio, Norm, Video_FrameRate,
    // video_quality1, Audio_Volume, Audio_Encoder, Channels, Audio_SampleRate, audio_quality1.
    std::array<QComboBox*, 11> boxes() const;

    void FormActivate();
    void bsSkinButton1Click(); // Default
    void bsSkinButton2Click(); // Cancel
    void Button_OKClick();
    void bsSkinButton3Click(); // Save as

    // Cancel, Escape and closing the window all undo the visit.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void boxChange(int box);
    // Shows the job in the main panel and copies every main box into its twin here.
    void showJob(TTree& job);
    void mirrorPanel();
    void undoVisit();

    // What a visit may change, taken when the window opens.
    struct KeptJob {
        TTree* job = nullptr;
        profiles::OutputValues values;
        QString estimatedSize, state;
    };
    struct ShownBox {
        QStringList items;
        int current = -1;
    };

    Host host_;
    std::vector<KeptJob> kept_;
    std::array<ShownBox, 11> shown_{};
};
