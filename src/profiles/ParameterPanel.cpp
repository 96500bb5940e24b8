/*
 * Builds the two groups of combo boxes and carries values between them and the jobs. A fill takes
 * its content from panelForJob() and sets the boxes while filling_ is true, which keeps changed()
 * silent. A text change outside a fill emits changed() with its box, and write() reads the boxes
 * back, handing their texts to applyPanelTexts() for one row or to applyBoxToJob() for several.
 * The object names tie the two directions together, since write() finds the PanelBox by name.
 */
#include "profiles/ParameterPanel.h"

#include "profiles/Catalogue.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScopedValueRollback>

namespace profiles {

namespace {

QComboBox* combo(const char* name, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setMinimumWidth(150);
    // The size hint ignores the items, so refilling the box for another job does not change the
    // panel's width.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return c;
}

} // namespace

ParameterPanel::ParameterPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ParameterPanel"));
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);

    auto* video = new QGroupBox(QStringLiteral("Video"), this);
    auto* vg = new QGridLayout(video);
    auto* audio = new QGroupBox(QStringLiteral("Audio"), this);
    auto* ag = new QGridLayout(audio);

    // Each logical column takes two grid columns: col 0 puts its label in 0 and its box in 1, col
    // 1 uses 2 and 3. The label is returned so that it can be hidden together with its box.
    auto place = [](QGridLayout* g, int row, int col, const QString& label, QComboBox* box) {
        auto* l = new QLabel(label);
        l->setBuddy(box);
        g->addWidget(l, row, col * 2, Qt::AlignRight);
        g->addWidget(box, row, col * 2 + 1);
        return l;
    };
    Video_size = combo("Video_size", video);
    Video_Encoder = combo("Video_Encoder", video);
    AspectRatio = combo("AspectRatio", video);
    AspectRatio->addItems(aspectItems());
    Norm = combo("Norm", video);
    Video_FrameRate = combo("Video_FrameRate", video);
    video_quality = combo("video_quality", video);
    place(vg, 0, 0, QStringLiteral("Resolution:"), Video_size);
    place(vg, 0, 1, QStringLiteral("Encoder:"), Video_Encoder);
    place(vg, 1, 0, QStringLiteral("Aspect Ratio:"), AspectRatio);
    place(vg, 1, 1, QStringLiteral("Frame Rate:"), Video_FrameRate);
    place(vg, 2, 0, QStringLiteral("Video Bit Rate:"), video_quality);
    QLabel* normLabel = place(vg, 2, 1, QStringLiteral("Norm:"), Norm);
    // Hidden but still created: boxes() and write() run over all eleven and use each pointer
    // without a null test.
    normLabel->setVisible(false);
    Norm->setVisible(false);

    Audio_Volume = combo("Audio_Volume", audio);
    Audio_Volume->addItems(volumeItems());
    // Wide enough for its longest choice, "Keep original volume", in whatever font and style: the layout
    // then keeps the width the box asks for rather than a fixed minimum.
    Audio_Volume->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Lifts the 150 set by combo(), which would otherwise stay as a floor.
    Audio_Volume->setMinimumWidth(0);
    Audio_Encoder = combo("Audio_Encoder", audio);
    Channels = combo("Channels", audio);
    Audio_SampleRate = combo("Audio_SampleRate", audio);
    audio_quality = combo("audio_quality", audio);
    place(ag, 0, 0, QStringLiteral("Volume:"), Audio_Volume);
    place(ag, 0, 1, QStringLiteral("Encoder:"), Audio_Encoder);
    place(ag, 1, 0, QStringLiteral("Channels:"), Channels);
    place(ag, 1, 1, QStringLiteral("Sample Rate:"), Audio_SampleRate);
    place(ag, 2, 0, QStringLiteral("Bit Rate:"), audio_quality);

    for (QComboBox* box : boxes())
        connect(box, &QComboBox::currentTextChanged, this, [this, box] {
            // currentTextChanged fires for changes made by code as well as by the user, so only
            // this flag tells a fill from a choice.
            if (!filling_)
                emit changed(box);
        });

    h->addWidget(video, 3);
    h->addWidget(audio, 2);
}

std::array<QComboBox*, PanelBoxCount> ParameterPanel::boxes() const {
    std::array<QComboBox*, PanelBoxCount> all{};
    // Relies on the PanelBox values running from 0 to PanelBoxCount - 1 without gaps.
    for (int i = 0; i < PanelBoxCount; ++i)
        all[static_cast<size_t>(i)] = panelBox(static_cast<PanelBox>(i));
    return all;
}

QComboBox* ParameterPanel::panelBox(PanelBox box) const {
    switch (box) {
    case PanelBox::Video_size:
        return Video_size;
    case PanelBox::Video_Encoder:
        return Video_Encoder;
    case PanelBox::AspectRatio:
        return AspectRatio;
    case PanelBox::Norm:
        return Norm;
    case PanelBox::Video_FrameRate:
        return Video_FrameRate;
    case PanelBox::video_quality:
        return video_quality;
    case PanelBox::Audio_Volume:
        return Audio_Volume;
    case PanelBox::Audio_Encoder:
        return Audio_Encoder;
    case PanelBox::Channels:
        return Channels;
    case PanelBox::Audio_SampleRate:
        return Audio_SampleRate;
    case PanelBox::audio_quality:
        return audio_quality;
    }
    // Reached only by a value outside the enum. A new enumerator needs a case above, as the
    // callers do not test for null.
    return nullptr;
}

void ParameterPanel::clearPanel() {
    // Puts the previous value back on leaving the scope. Without it a box losing its text would be
    // reported as a choice.
    const QScopedValueRollback<bool> quiet(filling_, true);
    for (PanelBox box : boxesEmptiedWithoutJob())
        panelBox(box)->clear();
}

void ParameterPanel::FillPanel(TFormat& profile, TTree& job) {
    const QScopedValueRollback<bool> quiet(filling_, true);
    const PanelContent content = panelForJob(profile, job);
    for (int i = 0; i < PanelBoxCount; ++i) {
        const auto box = static_cast<PanelBox>(i);
        if (!content[box])
            continue;
        QComboBox* c = panelBox(box);
        // The fixed lists stay; only their choice follows the job.
        if (box != PanelBox::AspectRatio && box != PanelBox::Audio_Volume) {
            c->clear();
            c->addItems(content[box]->items);
        }
        // Set after the list, because filling an empty box selects its first item by itself. An
        // index of -1 leaves the box showing nothing.
        c->setCurrentIndex(content[box]->current);
    }
}

std::vector<TTree*> ParameterPanel::write(QObject* box, const std::vector<TTree*>& jobs, bool oneRow,
                                          const Catalogue& catalogue) const {
    std::vector<TTree*> changed;
    // Returns before `box` is used, so only a call with jobs needs a valid one.
    if (jobs.empty())
        return changed;
    // Without a match among the eleven names, a single row still takes all the boxes, while
    // several rows take nothing.
    const std::optional<PanelBox> which = panelBoxNamed(box->objectName());
    if (oneRow) {
        PanelTexts texts;
        for (int i = 0; i < PanelBoxCount; ++i) {
            const auto b = static_cast<PanelBox>(i);
            texts[b] = panelBox(b)->currentText();
        }
        // Only the first job is written here, even if the list holds more.
        applyPanelTexts(*jobs.front(), which, texts);
        changed.push_back(jobs.front());
    } else if (which) {
        // The panel shows one job's values at most: each selected job takes the changed box alone.
        const QString text = panelBox(*which)->currentText();
        for (TTree* job : jobs) {
            // An index the catalogue does not hold gives a null profile, so at() is reached only
            // with a valid one.
            const TFormat* profile =
                catalogue.isValidIndex(job->ProfileIndex) ? &catalogue.at(job->ProfileIndex) : nullptr;
            if (applyBoxToJob(*job, profile, *which, text))
                changed.push_back(job);
        }
    }
    return changed;
}

} // namespace profiles
