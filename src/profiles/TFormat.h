#pragma once

#include <QString>

#include <cstdint>

// One output profile. A new record is all zero and empty.
struct TFormat {
    int32_t ID = 0;
    QString Extension;
    QString FormatTag;
    QString IconName;
    int32_t categoryid = 0;
    QString Name;
    QString Description;
    QString SizeList;
    QString FrameRateList;
    QString VideoBitrateList;
    QString AudioBitrateList;
    QString SampleRateList;
    QString ChannelsList;
    QString AudioEnclist;
    QString VideoEnclist;
    // 0 marks an audio-only profile; Width, Height and Frame_Rate hold -1 for "Keep Original" (as TTree).
    int32_t Width = 0;
    int32_t Height = 0;
    int64_t Video_Bitrate = 0;
    // A constant quality in place of the bit rate (as TTree); 0 for the bit rate. Only user profiles have
    // one.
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
    int32_t Formate = 0;
    // A user profile saved with "Normalize loudness" in its Volume box.
    bool NormalizeLoudness = false;

    bool isAudioOnly() const { return Width == 0; }
};
