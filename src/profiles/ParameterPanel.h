#pragma once

#include "profiles/PanelValues.h"

#include <QWidget>

#include <array>
#include <vector>

class QComboBox;

namespace profiles {

class Catalogue;

// The output parameter panel: the video and audio boxes of the selected job. Filling it is quiet; a choice
// made in a box is reported by changed(), and the window writes it into the jobs with write().
class ParameterPanel : public QWidget {
    Q_OBJECT
public:
    explicit ParameterPanel(QWidget* parent = nullptr);

    QComboBox* panelBox(PanelBox box) const;
    // In the order of PanelBox.
    std::array<QComboBox*, PanelBoxCount> boxes() const;
    // The job's values among its profile's choices.
    void FillPanel(TFormat& profile, TTree& job);
    // No job: the boxes that follow a job are emptied.
    void clearPanel();
    // A change of `box` written into `jobs`: with one row selected (`oneRow`) its value and then every other
    // box; with several, the changed box alone, into each job whose profile offers it. Returns the jobs
    // that changed.
    std::vector<TTree*> write(QObject* box, const std::vector<TTree*>& jobs, bool oneRow,
                              const Catalogue& catalogue) const;

    QComboBox *Video_size = nullptr, *Video_Encoder = nullptr, *AspectRatio = nullptr, *Norm = nullptr,
              *Video_FrameRate = nullptr, *video_quality = nullptr, *Audio_Volume = nullptr,
              *Audio_Encoder = nullptr, *Channels = nullptr, *Audio_SampleRate = nullptr,
              *audio_quality = nullptr;

signals:
    // The user (or the profile settings window) chose a value in `box`.
    void changed(QObject* box);

private:
    bool filling_ = false;
};

} // namespace profiles
