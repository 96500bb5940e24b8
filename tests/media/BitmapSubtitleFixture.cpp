/*
 * Builds a test video with a bitmap subtitle track and renders reference frames from it. The
 * subtitle is encoded through the FFmpeg libraries into a small Matroska file of its own, which
 * the command line then joins, without re-encoding, to a generated picture and sound. Intermediate
 * files stay in the fixture folder and are reused when present. Failures in the library calls are
 * thrown as std::runtime_error naming the step.
 */
#include "BitmapSubtitleFixture.h"

#include "media/FFmpegPtr.h"

extern "C" {
#include <libavutil/error.h>
}

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace fixtures {

namespace {

// Must match the 352x288 picture made in dvdSubtitleSource(). The block fits inside it: it ends at
// 96 + 160 = 256 across and 200 + 48 = 248 down.
constexpr int PictureWidth = 352, PictureHeight = 288;

// FFmpeg reports errors as negative numbers. Zero and positive results pass, so a byte count can
// be checked too.
void check(int ret, const char* what) {
    if (ret < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(ret, text, sizeof text);
        throw std::runtime_error(std::string("dvd subtitle fixture: ") + what + ": " + text);
    }
}

// A Matroska file holding only the subtitle track: one DVD subtitle, a white block shown from 1.0 s to 2.0 s.
void writeSubtitleTrack(const std::string& path) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVD_SUBTITLE);
    if (!codec)
        throw std::runtime_error("dvd subtitle fixture: no dvdsub encoder");
    media::CodecContextPtr enc(avcodec_alloc_context3(codec));
    enc->width = PictureWidth;
    enc->height = PictureHeight;
    enc->time_base = {1, 1000};
    check(avcodec_open2(enc.get(), codec, nullptr), "opening the encoder");

    // Index 0 clear, index 1 opaque white; the DVD palette keeps four entries.
    std::uint32_t palette[4] = {0x00000000, 0xFFFFFFFF, 0xFF000000, 0xFF808080};
    // One byte per pixel, each holding palette index 1. Rows have no padding, so the line size
    // equals the width.
    std::vector<std::uint8_t> pixels(std::size_t(SubtitleBlock::Width) * SubtitleBlock::Height, 1);
    AVSubtitleRect rect{};
    rect.type = SUBTITLE_BITMAP;
    rect.x = SubtitleBlock::Left;
    rect.y = SubtitleBlock::Top;
    rect.w = SubtitleBlock::Width;
    rect.h = SubtitleBlock::Height;
    rect.nb_colors = 4;
    // The rectangle only points at the local vector and palette. The subtitle must therefore not
    // go to avsubtitle_free(), which would try to free them.
    rect.data[0] = pixels.data();
    rect.linesize[0] = SubtitleBlock::Width;
    rect.data[1] = reinterpret_cast<std::uint8_t*>(palette);
    rect.linesize[1] = sizeof palette;
    AVSubtitleRect* rects[] = {&rect};
    AVSubtitle sub{};
    sub.format = 0; // pictures
    sub.start_display_time = 0;
    // Display times are milliseconds counted from pts, and pts is in microseconds: 1000000 plus
    // 1000 ms ends the subtitle at 2.0 s.
    sub.end_display_time = 1000;
    sub.num_rects = 1;
    sub.rects = rects;
    sub.pts = 1 * AV_TIME_BASE;
    std::vector<std::uint8_t> encoded(64 * 1024);
    const int size = avcodec_encode_subtitle(enc.get(), encoded.data(), int(encoded.size()), &sub);
    check(size, "encoding the subtitle");

    AVFormatContext* raw = nullptr;
    check(avformat_alloc_output_context2(&raw, nullptr, "matroska", path.c_str()), "making the output");
    media::OutputContextPtr out(raw);
    AVStream* st = avformat_new_stream(out.get(), nullptr);
    if (!st)
        throw std::runtime_error("dvd subtitle fixture: no stream");
    check(avcodec_parameters_from_context(st->codecpar, enc.get()), "describing the stream");
    st->time_base = enc->time_base;
    av_dict_set(&st->metadata, "language", "eng", 0);
    check(avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE), "opening the file");
    check(avformat_write_header(out.get(), nullptr), "writing the header");

    media::PacketPtr pkt(av_packet_alloc());
    check(av_new_packet(pkt.get(), size), "allocating the packet");
    std::copy(encoded.begin(), encoded.begin() + size, pkt->data);
    pkt->stream_index = st->index;
    // Writing the header may change the stream's time base, so the times are converted only now.
    // If it is still 1/1000, 1000000 microseconds become 1000.
    pkt->pts = pkt->dts = av_rescale_q(sub.pts, AV_TIME_BASE_Q, st->time_base);
    pkt->duration = av_rescale_q(sub.end_display_time, {1, 1000}, st->time_base);
    pkt->flags |= AV_PKT_FLAG_KEY;
    check(av_interleaved_write_frame(out.get(), pkt.get()), "writing the subtitle");
    check(av_write_trailer(out.get()), "finishing the file");
}

} // namespace

std::string dvdSubtitleSource() {
    const std::string pictureAndSound =
        make("dvd-av.mkv", "-f lavfi -i color=c=0x181818:size=352x288:rate=25:duration=3 "
                           "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=3 -ac 2 "
                           "-c:v mpeg2video -q:v 8 -g 12 -pix_fmt yuv420p -c:a mp2 -b:a 96k");
    const fs::path subtitles = fs::path(dir()) / "dvd-sub.mkv";
    if (!fs::exists(subtitles)) {
        // Under a private name first, as make() does: parallel test programs must not see half a file.
        const fs::path partial = fs::path(dir()) / ("tmp-" + std::to_string(getpid()) + "-dvd-sub.mkv");
        writeSubtitleTrack(partial.string());
        // Both names are in the same folder, so the rename swaps in the finished file in one step,
        // even if another program got there first.
        fs::rename(partial, subtitles);
    }
    // The order of the -map options makes the picture stream 0, the sound stream 1 and the
    // subtitle stream 2.
    return make("dvd-subtitle.mkv", "-i " + quote(pictureAndSound) + " -i " + quote(subtitles.string()) +
                                        " -map 0 -map 1 -c copy");
}

Picture overlaidFrame(const std::string& path, int milliseconds) {
    // Written without the locale's decimal mark; the time is decoded up to from the start, because the
    // subtitle's packet comes before it.
    char from[32];
    // The padding to three digits matters: 1040 ms must become 1.040, not 1.40. The time must not
    // be negative.
    std::snprintf(from, sizeof from, "%d.%03d", milliseconds / 1000, milliseconds % 1000);
    return commandLinePicture("-i " + quote(path) + " -filter_complex '[0:v][0:s]overlay,trim=start=" + from +
                              "' -an");
}

} // namespace fixtures
