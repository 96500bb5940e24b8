#pragma once

#include "media/Tracks.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

// Width and Height of "Keep Original": the source's own size, after the crop and the turn upright (even
// numbers where the encoder needs them).
inline constexpr int32_t KeepOriginalSize = -1;
// Frame_Rate of "Keep Original": the source's own rate; a variable rate keeps the source's frame times.
inline constexpr double KeepOriginalRate = -1;

// The record behind every row of the job list: job rows, feature rows ("Effect", "Clip", "Crop"), their
// detail rows and the pieces of merged jobs. A new record is all zero and empty.
struct TTree {
    QString FileName;
    QString Caption;
    int32_t JobID = 0;
    QString DurationText;
    QString SizeText;
    QString ProfileName;
    QString EstimatedSize;
    QString State;
    QString OutputBaseName;
    int64_t Duration = 0;
    int32_t ProfileIndex = 0;
    bool HasAudio = false;
    bool HasVideo = false;
    int32_t SourceWidth = 0;
    int32_t SourceHeight = 0;
    // Frames per second the source claims; 0 when unknown.
    double SourceFrameRate = 0;
    QString FormatTag;
    QString Extension;
    int32_t Width = 0;
    int32_t Height = 0;
    QString AspectRatio;
    int64_t Video_Bitrate = 0;
    // A constant quality in place of the video bit rate, on the scale of the "Quality 23 (balanced)" entries;
    // 0 while the bit rate applies.
    int32_t Quality = 0;
    double Frame_Rate = 0;
    int64_t Sample_Rate = 0;
    int64_t Audio_Bitrate = 0;
    int32_t Channels = 0;
    int32_t Interpolation = 0;
    int32_t ResizeStyle = 0;
    int32_t Zoom = 0;
    QString AudioEncoder;
    QString VideoEncoder;
    int32_t Norm = 0;
    int32_t Volume = 0;
    int32_t Formate = 0;

    bool EffectOn = false;
    bool EffectWholeFrame = false;
    double EffectScaleX = 0;
    double EffectScaleY = 0;
    int32_t EffectLeft = 0, EffectTop = 0, EffectRight = 0, EffectBottom = 0;
    int32_t EffectViewLeft = 0, EffectViewTop = 0, EffectViewRight = 0, EffectViewBottom = 0;
    int32_t Brightness = 0, Mosaic = 0, Contrast = 0, Saturation = 0, Blur = 0, Sharpen = 0, Emboss = 0,
            Noise = 0, OldFilm = 0, Red = 0, Green = 0, Blue = 0;

    bool Merged = false;
    bool ClipOn = false;
    int64_t ClipStart = 0;
    int64_t ClipEnd = 0;
    bool CropOn = false;
    int32_t CropPrevLeft = 0, CropPrevRight = 0, CropPrevTop = 0, CropPrevBottom = 0;
    int32_t CropViewLeft = 0, CropViewRight = 0, CropViewTop = 0, CropViewBottom = 0;
    double CropScaleX = 0;
    double CropScaleY = 0;
    // The kept rectangle as edge coordinates in source pixels (not margins).
    int32_t CropLeft = 0, CropRight = 0, CropTop = 0, CropBottom = 0;

    // The source's streams, chapters and whether it carries tags of its own, as probed when it was added.
    std::vector<media::TrackInfo> SourceTracks;
    std::vector<media::ChapterInfo> SourceChapters;
    bool SourceHasTags = false;
    // The user's track choice (the "Tracks" row); while off, the output gets the defaults of its container.
    bool TracksOn = false;
    // Stream indexes of the source, in output order.
    QList<int32_t> AudioTracks;
    QList<int32_t> SubtitleTracks;
    // A subtitle stream drawn into the picture; -1 for none.
    int32_t BurnSubtitle = -1;
    bool NoChapters = false;
    bool NoTags = false;
    // Bytes the output may take at most (the "Size limit" row); 0 for none.
    int64_t SizeLimit = 0;
    // The sound brought to a common loudness, the Volume box's "Normalize loudness"; Volume is then -1.
    bool NormalizeLoudness = false;

    bool operator==(const TTree&) const = default;
};
