/*
 * Checks when one track choice can serve two sources, and which texts describe a choice in the
 * job's rows. Both tests build their jobs in memory from hand-made track lists, so no media file
 * is opened. The layout test compares a reference source with variants of it, while the text test
 * changes one choice and compares the complete list of rows.
 */
#include "tracks/TrackRows.h"

#include "jobs/TTree.h"

#include <gtest/gtest.h>

namespace {

using media::TrackInfo;
using media::TrackKind;

// The index is given by hand and need not match the position in the list, so a case can leave a
// gap. The last argument tells text subtitles from picture subtitles.
TrackInfo track(int index, TrackKind kind, const char* codec, bool text = false) {
    TrackInfo t;
    t.Index = index;
    t.Kind = kind;
    t.Codec = codec;
    t.TextSubtitle = text;
    return t;
}

TTree source(std::vector<TrackInfo> tracks) {
    TTree j;
    j.SourceTracks = std::move(tracks);
    return j;
}

TEST(TrackLayout, OneChoiceSuitsSourcesWithAudioAndSubtitlesAtTheSamePlaces) {
    const TTree episode =
        source({track(0, TrackKind::Video, "h264"), track(1, TrackKind::Audio, "aac"),
                track(2, TrackKind::Audio, "aac"), track(3, TrackKind::Subtitle, "subrip", true)});
    // Each variant changes little against the episode. Codecs, the video and a cover picture may
    // differ; the places of audio and subtitles and the text or picture kind of a subtitle may
    // not. With audio 2 left out, the subtitle keeps index 3, so only the missing track makes the
    // difference.
    const struct {
        const char* what;
        TTree other;
        bool same;
    } cases[] = {
        {"the same streams", episode, true},
        {"other codecs and another picture",
         source({track(0, TrackKind::Video, "hevc"), track(1, TrackKind::Audio, "ac3"),
                 track(2, TrackKind::Audio, "mp3"), track(3, TrackKind::Subtitle, "ass", true)}),
         true},
        {"a cover picture besides",
         source({track(0, TrackKind::Video, "h264"), track(1, TrackKind::Audio, "aac"),
                 track(2, TrackKind::Audio, "aac"), track(3, TrackKind::Subtitle, "subrip", true),
                 track(4, TrackKind::CoverArt, "png")}),
         true},
        {"one audio track fewer",
         source({track(0, TrackKind::Video, "h264"), track(1, TrackKind::Audio, "aac"),
                 track(3, TrackKind::Subtitle, "subrip", true)}),
         false},
        {"the streams in another order",
         source({track(0, TrackKind::Video, "h264"), track(1, TrackKind::Audio, "aac"),
                 track(2, TrackKind::Subtitle, "subrip", true), track(3, TrackKind::Audio, "aac")}),
         false},
        {"picture subtitles for text",
         source({track(0, TrackKind::Video, "h264"), track(1, TrackKind::Audio, "aac"),
                 track(2, TrackKind::Audio, "aac"), track(3, TrackKind::Subtitle, "dvd_subtitle")}),
         false},
        {"nothing known of the source", source({}), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tracks::sameTrackLayout(episode, c.other), c.same) << c.what;
        // The answer must not depend on which source comes first.
        EXPECT_EQ(tracks::sameTrackLayout(c.other, episode), c.same) << c.what;
    }
}

TEST(TrackLayout, RowTextsNameEachKeptTrack) {
    TTree job = source({track(0, TrackKind::Video, "h264"), track(1, TrackKind::Audio, "aac"),
                        track(2, TrackKind::Audio, "ac3"), track(3, TrackKind::Subtitle, "subrip", true),
                        track(4, TrackKind::Subtitle, "dvd_subtitle")});
    job.SourceTracks[1].Language = "eng";
    job.SourceTracks[1].Title = "Director's comments";
    job.SourceTracks[4].Language = "fre";
    job.SourceChapters = {{0, 1'000'000, "One"}};
    jobs::TrackChoice choice;
    // Audio is deliberately out of source order: the rows must follow the choice, 2 before 1, and
    // not sort it.
    choice.audio = {2, 1};
    choice.subtitles = {4};
    choice.burn = 3;
    choice.chapters = false;
    choice.tags = false;
    EXPECT_EQ(tracks::choiceRowTexts(job, choice),
              (QStringList{"Audio 2: ac3", "Audio 1: aac, eng, Director's comments",
                           "Subtitle 4: dvd_subtitle, fre", "Burn in 3: subrip", "No chapters", "No tags"}));
    // Only the missing audio is worth a row now. No subtitles, a burn of -1 and kept chapters and
    // tags add none.
    choice.audio.clear();
    choice.subtitles.clear();
    choice.burn = -1;
    choice.chapters = choice.tags = true;
    EXPECT_EQ(tracks::choiceRowTexts(job, choice), QStringList{"No audio"});
}

} // namespace
