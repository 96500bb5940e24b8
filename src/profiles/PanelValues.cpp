/*
 * Translates between a job's values and the texts in the panel's boxes. panelForJob goes from job
 * to panel: it splits the profile's lists and finds the item that matches each job value.
 * applyPanelTexts and applyBoxToJob go the other way through writeBox, then call settle, which
 * sets the state and recomputes the estimated size. The two directions share the item texts of
 * ListRule, so a change in wording affects both.
 */
#include "profiles/PanelValues.h"

#include "jobs/JobRecords.h"
#include "profiles/ListRule.h"

#include <cmath>

namespace profiles {

namespace {

// Indexed by the numeric value of PanelBox in both directions, so the names must stay in the order
// of the enumerators.
constexpr std::array<const char*, PanelBoxCount> boxNames = {
    "Video_size",      "Video_Encoder",    "AspectRatio",  "Norm",
    "Video_FrameRate", "video_quality",    "Audio_Volume", "Audio_Encoder",
    "Channels",        "Audio_SampleRate", "audio_quality"};

// The leading run of digits and points, or nothing.
QString leadingNumber(const QString& text) {
    // "29.97 fps" gives "29.97". Text such as "1.2.3" passes through whole and is refused by the
    // number conversion that follows.
    qsizetype n = 0;
    while (n < text.size() && (text[n].isDigit() || text[n] == QLatin1Char('.')))
        ++n;
    return text.left(n);
}

QString beforeFirstBlank(const QString& text) {
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    return blank < 0 ? text : text.left(blank);
}

BoxContent listed(const QString& list, const QString& wanted) {
    BoxContent c;
    c.items = splitList(list);
    // Stays -1 when the list does not offer the wanted text, which leaves the box without a
    // selection.
    c.current = findItem(c.items, wanted);
    return c;
}

// An empty encoder list or choice stands for the container's own encoder.
BoxContent encoderBox(QString& choices, QString& chosen) {
    // Both parameters are references: "Default" is written back into the profile and the job, not
    // just shown.
    if (choices.isEmpty())
        choices = QStringLiteral("Default");
    if (chosen.isEmpty())
        chosen = QStringLiteral("Default");
    return listed(choices, chosen);
}

bool isVideoBox(PanelBox box) {
    switch (box) {
    case PanelBox::Video_size:
    case PanelBox::Video_Encoder:
    case PanelBox::AspectRatio:
    case PanelBox::Norm:
    case PanelBox::Video_FrameRate:
    case PanelBox::video_quality:
        return true;
    default:
        return false;
    }
}

// The items a job's profile offers in a box; nullopt for the hidden norm box, which offers none.
std::optional<QStringList> offered(const TFormat& p, PanelBox box) {
    // Reads an empty encoder list as "Default", as encoderBox does, but leaves the profile
    // unchanged.
    auto encoders = [](const QString& list) {
        return list.isEmpty() ? QStringList{QStringLiteral("Default")} : splitList(list);
    };
    switch (box) {
    case PanelBox::Video_size:
        return splitList(p.SizeList);
    case PanelBox::Video_Encoder:
        return encoders(p.VideoEnclist);
    case PanelBox::AspectRatio:
        return aspectItems();
    case PanelBox::Norm:
        return std::nullopt;
    case PanelBox::Video_FrameRate:
        return splitList(p.FrameRateList);
    case PanelBox::video_quality:
        return splitList(p.VideoBitrateList);
    case PanelBox::Audio_Volume:
        return volumeItems();
    case PanelBox::Audio_Encoder:
        return encoders(p.AudioEnclist);
    case PanelBox::Channels:
        return splitList(p.ChannelsList);
    case PanelBox::Audio_SampleRate:
        return splitList(p.SampleRateList);
    case PanelBox::audio_quality:
        return splitList(p.AudioBitrateList);
    }
    return std::nullopt;
}

// One box's text into its job field; text that is no number keeps the old value.
void writeBox(TTree& job, PanelBox box, const QString& text) {
    bool ok = false;
    switch (box) {
    case PanelBox::Video_size:
        // The source's size as the conversion finds it, after the crop and the turn upright.
        if (text.contains(keepOriginalItem())) {
            job.Width = KeepOriginalSize;
            job.Height = KeepOriginalSize;
        }
        // Each side is converted by itself: "720*x" sets the width to 720 and keeps the old
        // height.
        if (const qsizetype star = text.indexOf(QLatin1Char('*')); star >= 0) {
            const int w = text.left(star).trimmed().toInt(&ok);
            if (ok)
                job.Width = w;
            const int h = text.mid(star + 1).trimmed().toInt(&ok);
            if (ok)
                job.Height = h;
        }
        break;
    case PanelBox::video_quality:
        // A quality choice leaves Video_Bitrate as it was; a bit-rate choice sets Quality to 0,
        // because panelForJob shows the quality whenever it is above 0.
        if (const int quality = qualityOfItem(text); quality > 0) {
            job.Quality = quality;
        } else if (!text.isEmpty()) {
            const qint64 kbps = beforeFirstBlank(text).toLongLong(&ok);
            // "1500 kbps" gives 1500000. When the text is no number, the old rate is kept in whole
            // kilobits, so 1500999 becomes 1500000.
            job.Video_Bitrate = (ok ? kbps : job.Video_Bitrate / 1000) * 1000;
            job.Quality = 0;
        }
        break;
    case PanelBox::audio_quality:
        if (!text.isEmpty()) {
            double kbps = beforeFirstBlank(text).toDouble(&ok);
            if (!ok)
                kbps = static_cast<double>(job.Audio_Bitrate) / 1000.0;
            // Halves go to the even neighbour.
            job.Audio_Bitrate = static_cast<qint64>(std::nearbyint(kbps * 1000.0));
        }
        break;
    case PanelBox::Video_Encoder:
        job.VideoEncoder = text;
        break;
    case PanelBox::Video_FrameRate:
        if (text.contains(keepOriginalItem()))
            job.Frame_Rate = KeepOriginalRate;
        else if (const double fps = leadingNumber(text).toDouble(&ok); ok)
            job.Frame_Rate = fps;
        break;
    case PanelBox::AspectRatio:
        job.AspectRatio = text;
        break;
    case PanelBox::Norm:
        if (const int norm = text.trimmed().toInt(&ok); ok)
            job.Norm = norm;
        break;
    case PanelBox::Audio_Encoder:
        job.AudioEncoder = text;
        break;
    case PanelBox::Audio_SampleRate:
        if (const qint64 hz = leadingNumber(text).toLongLong(&ok); ok)
            job.Sample_Rate = hz;
        break;
    case PanelBox::Channels:
        // Takes just the first digit, since the items carry words: "2 Channels Stereo" gives 2.
        if (!text.isEmpty() && text[0].isDigit())
            job.Channels = text[0].digitValue();
        break;
    case PanelBox::Audio_Volume: {
        job.NormalizeLoudness = text == normalizeLoudnessItem();
        const int volume = text.trimmed().toInt(&ok);
        // The two worded items are no numbers and give -1, which panelForJob shows as the original
        // volume unless NormalizeLoudness is set.
        job.Volume = ok ? volume : -1;
        break;
    }
    }
}

// Must run after the fields are written, because the estimate is computed from the job. The state
// becomes "Ready" whatever it was before.
void settle(TTree& job) {
    job.State = QStringLiteral("Ready");
    job.EstimatedSize = jobs::estimatedSizeOf(job);
}

} // namespace

QString panelBoxName(PanelBox box) {
    return QLatin1String(boxNames[static_cast<size_t>(box)]);
}

// Matches letter case exactly; an unknown name gives nullopt.
std::optional<PanelBox> panelBoxNamed(const QString& name) {
    for (size_t i = 0; i < boxNames.size(); ++i)
        if (name == QLatin1String(boxNames[i]))
            return static_cast<PanelBox>(i);
    return std::nullopt;
}

QStringList aspectItems() {
    return {QStringLiteral("Auto"), QStringLiteral("4:3"), QStringLiteral("16:9"), QStringLiteral("37:20"),
            QStringLiteral("47:20")};
}

QString normalizeLoudnessItem() {
    return QStringLiteral("Normalize loudness");
}

// "Keep original volume" has to stay first: panelForJob selects position 0 for a negative volume.
QStringList volumeItems() {
    return {QStringLiteral("Keep original volume"),
            normalizeLoudnessItem(),
            QStringLiteral("255"),
            QStringLiteral("225"),
            QStringLiteral("200"),
            QStringLiteral("180"),
            QStringLiteral("150"),
            QStringLiteral("100"),
            QStringLiteral("50"),
            QStringLiteral("0")};
}

// Fills the boxes from the job's values. Neither argument is const, because encoderBox may replace
// empty encoder texts in them.
PanelContent panelForJob(TFormat& profile, TTree& job) {
    PanelContent c;
    // A profile with width 0 gets empty video boxes; applyBoxToJob refuses changes to them by the
    // same test.
    if (profile.Width != 0) {
        BoxContent size = listed(profile.SizeList, sizeItem(job.Width, job.Height));
        // A size the profile does not offer shows its last one; the job keeps its own until changed.
        if (size.current < 0 && !size.items.isEmpty())
            size.current = static_cast<int>(size.items.size()) - 1;
        c[PanelBox::Video_size] = size;
        c[PanelBox::video_quality] =
            listed(profile.VideoBitrateList,
                   job.Quality > 0 ? qualityItem(job.Quality) : videoBitrateItem(job.Video_Bitrate));
        c[PanelBox::Video_FrameRate] = listed(profile.FrameRateList, frameRateItem(job.Frame_Rate));
        c[PanelBox::Video_Encoder] = encoderBox(profile.VideoEnclist, job.VideoEncoder);
    } else {
        for (PanelBox b : {PanelBox::Video_size, PanelBox::video_quality, PanelBox::Video_FrameRate,
                           PanelBox::Video_Encoder})
            c[b] = BoxContent{};
    }
    c[PanelBox::audio_quality] = listed(profile.AudioBitrateList, audioBitrateItem(job.Audio_Bitrate));
    c[PanelBox::Audio_SampleRate] = listed(profile.SampleRateList, sampleRateItem(job.Sample_Rate));
    c[PanelBox::Channels] = listed(profile.ChannelsList, channelsItem(job.Channels));
    c[PanelBox::Audio_Encoder] = encoderBox(profile.AudioEnclist, job.AudioEncoder);
    // The aspect and volume boxes show the job's own choice too: a change of any box copies them back into
    // the job, so showing another job's choice would hand it to this one.
    BoxContent aspect{aspectItems(), -1};
    aspect.current =
        findItem(aspect.items, job.AspectRatio.isEmpty() ? QStringLiteral("Auto") : job.AspectRatio);
    c[PanelBox::AspectRatio] = aspect;
    BoxContent volume{volumeItems(), -1};
    // Loudness wins over the number. A volume of 100 selects position 7, while 90 is not in the
    // list and selects nothing.
    volume.current = job.NormalizeLoudness ? findItem(volume.items, normalizeLoudnessItem())
                     : job.Volume < 0      ? 0
                                           : findItem(volume.items, QString::number(job.Volume));
    c[PanelBox::Audio_Volume] = volume;
    return c;
}

// The aspect and volume boxes are left out; their items are fixed and do not depend on a profile.
std::vector<PanelBox> boxesEmptiedWithoutJob() {
    return {PanelBox::Video_size,    PanelBox::video_quality, PanelBox::Video_FrameRate,
            PanelBox::Video_Encoder, PanelBox::audio_quality, PanelBox::Audio_SampleRate,
            PanelBox::Channels,      PanelBox::Audio_Encoder};
}

void applyPanelTexts(TTree& job, std::optional<PanelBox> sender, const PanelTexts& t) {
    // These three are written just when the user changed them. The size box may show the profile's
    // last size instead of the job's own, and the video rate is shown rounded, so copying them on
    // another box's change would alter the job. An empty sender matches none of them.
    if (sender == PanelBox::Video_size || sender == PanelBox::video_quality ||
        sender == PanelBox::audio_quality)
        writeBox(job, *sender, t[*sender]);
    // These are copied on each call. Empty text leaves the numeric fields alone, except that the
    // volume becomes -1, while encoder and aspect take the text as it is.
    for (PanelBox b :
         {PanelBox::Video_Encoder, PanelBox::Video_FrameRate, PanelBox::AspectRatio, PanelBox::Norm,
          PanelBox::Audio_Encoder, PanelBox::Audio_SampleRate, PanelBox::Channels, PanelBox::Audio_Volume})
        writeBox(job, b, t[b]);
    settle(job);
}

// Changes a single field and returns true, or returns false with the job untouched, its state
// included.
bool applyBoxToJob(TTree& job, const TFormat* profile, PanelBox box, const QString& text) {
    if (!profile || (isVideoBox(box) && profile->Width == 0))
        return false;
    // An emptied box chose nothing.
    if (text.isEmpty())
        return false;
    // The norm box offers no list, so its text goes to writeBox without this check.
    if (const std::optional<QStringList> items = offered(*profile, box); items && findItem(*items, text) < 0)
        return false;
    writeBox(job, box, text);
    settle(job);
    return true;
}

} // namespace profiles
