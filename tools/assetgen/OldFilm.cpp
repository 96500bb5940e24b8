/*
 * Paints synthetic film frames in memory and encodes them with FFmpeg into a video file. encode
 * sets up the container, encoder and output file, then for each frame has FilmPainter fill a
 * buffer of brightness values, copies it into the frame's luma plane, adds constant chroma and
 * passes the resulting packets to the muxer. FilmPainter carries its random engine, exposure and
 * scratches from one frame to the next, so frames must be painted in order. FFmpeg failures travel
 * as FfmpegError through owning pointers that release everything, and writeOldFilm turns them into
 * the returned text.
 */
#include "OldFilm.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

namespace assetgen {

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFps = 25;
constexpr int kFrames = 3 * kFps;

// A type of its own lets writeOldFilm catch just these failures; other exceptions, such as
// std::bad_alloc, pass through to its caller.
struct FfmpegError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// FFmpeg reports errors as negative numbers; zero and positive results count as success.
void check(int result, const char* what) {
    if (result >= 0)
        return;
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(result, text, sizeof text);
    throw FfmpegError(std::string(what) + ": " + text);
}

// Freeing the context doesn't close its file, so pb is closed first. After encode's own
// avio_closep pb is null and the close is skipped.
struct OutputDeleter {
    void operator()(AVFormatContext* ctx) const {
        if (ctx && ctx->pb)
            avio_closep(&ctx->pb);
        avformat_free_context(ctx);
    }
};
struct CodecDeleter {
    void operator()(AVCodecContext* ctx) const { avcodec_free_context(&ctx); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// mt19937 is specified bit for bit, the standard distributions are not: derive our own so every library
// produces the same clip.
class Random {
public:
    explicit Random(std::uint32_t seed) : engine_(seed) {}
    // Dividing a 32-bit draw by 2^32 gives a value from 0 up to but not including 1, so below(n)
    // stays under n.
    double uniform() { return engine_() / 4294967296.0; }
    double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    int below(int n) { return static_cast<int>(uniform() * n); }
    // Box-Muller transform: two uniform draws make one normal value with mean 0 and deviation 1.
    // The lower bound on u keeps log away from zero.
    double gaussian() {
        const double u = std::max(uniform(), 1e-12);
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2 * std::numbers::pi * uniform());
    }

private:
    std::mt19937 engine_;
};

// x moves by drift pixels per frame, wobble is the sideways bend in pixels, and life counts the
// frames left.
struct Scratch {
    double x;
    double drift;
    double wobble;
    int life;
    bool bright;
};

// Draws the luma of one frame: flickering exposure, vignette, grain, scratches and dust.
class FilmPainter {
public:
    // Grid cells are 4 pixels wide, and the two spare columns and rows leave room for the right
    // and lower neighbours: x = 319 reads columns 79 and 80 of 82.
    FilmPainter() : random_(0x51A7E5u), coarse_((kWidth / 4 + 2) * (kHeight / 4 + 2)) {
        for (int i = 0; i < 3; ++i)
            scratches_.push_back(newScratch());
    }

    void paint(std::vector<double>& luma) {
        // Exposure wanders frame to frame, with an occasional bright flash.
        exposure_ = 0.55 * exposure_ + 0.45 * random_.uniform(-14, 12);
        double level = 196 + exposure_;
        if (random_.uniform() < 0.04)
            level += 18;

        const int cw = kWidth / 4 + 2;
        for (double& c : coarse_)
            c = random_.gaussian() * 5.5;

        for (int y = 0; y < kHeight; ++y) {
            const double ny = (y - kHeight / 2.0) / (kHeight / 2.0);
            for (int x = 0; x < kWidth; ++x) {
                const double nx = (x - kWidth / 2.0) / (kWidth / 2.0);
                // Brightness is full at the centre, 0.78 at the middle of the left edge and 0.56
                // in the top left corner.
                const double vignette = 1.0 - 0.22 * (nx * nx + ny * ny);
                // Coarse grain is bilinear noise on a quarter grid; fine grain is per pixel.
                const double gx = x / 4.0;
                const double gy = y / 4.0;
                const int ix = static_cast<int>(gx);
                const int iy = static_cast<int>(gy);
                const double fx = gx - ix;
                const double fy = gy - iy;
                const double c00 = coarse_[iy * cw + ix];
                const double c10 = coarse_[iy * cw + ix + 1];
                const double c01 = coarse_[(iy + 1) * cw + ix];
                const double c11 = coarse_[(iy + 1) * cw + ix + 1];
                // Blends the four surrounding grid values: at x = 6, gx is 1.5, so columns 1 and 2
                // count equally.
                const double coarse =
                    (c00 * (1 - fx) + c10 * fx) * (1 - fy) + (c01 * (1 - fx) + c11 * fx) * fy;
                // Assignment wipes the previous frame, so this pass must precede the scratches and
                // dust, which add to it. Values may leave the 8-bit range here; encode clamps
                // them.
                luma[y * kWidth + x] = level * vignette + coarse + random_.gaussian() * 7.0;
            }
        }

        for (Scratch& s : scratches_) {
            const double strength = s.bright ? 38 : -70;
            for (int y = 0; y < kHeight; ++y) {
                // Scratches break up here and there, and bend a little along their length.
                if (random_.uniform() < 0.06)
                    continue;
                const double x = s.x + s.wobble * std::sin(y * 0.018 + s.x);
                const int xi = static_cast<int>(std::floor(x));
                // The fraction shares the line between two columns, so slow drift looks smooth: x
                // = 10.25 puts 75% of the strength in column 10 and 25% in column 11. Each column
                // is bounds-checked separately.
                const double f = x - xi;
                if (xi >= 0 && xi < kWidth)
                    luma[y * kWidth + xi] += strength * (1 - f);
                if (xi + 1 >= 0 && xi + 1 < kWidth)
                    luma[y * kWidth + xi + 1] += strength * f;
            }
            s.x += s.drift;
            // Replacing a scratch that has expired or reached the edge keeps the number on screen
            // at three.
            if (--s.life <= 0 || s.x < 2 || s.x > kWidth - 3)
                s = newScratch();
        }

        const int specks = random_.below(7);
        for (int i = 0; i < specks; ++i)
            dust(luma, random_.uniform(0, kWidth), random_.uniform(0, kHeight), random_.uniform(0.7, 2.6),
                 random_.uniform() < 0.8 ? -120 : 60);
        if (random_.uniform() < 0.15)
            hair(luma);
    }

private:
    Scratch newScratch() {
        // Braced initialisers are evaluated left to right, so these draws come from the engine in
        // a fixed order.
        return {random_.uniform(10, kWidth - 10), random_.uniform(-0.6, 0.6), random_.uniform(0, 1.2),
                10 + random_.below(60), random_.uniform() < 0.35};
    }

    void dust(std::vector<double>& luma, double cx, double cy, double radius, double strength) {
        const int r = static_cast<int>(std::ceil(radius + 1));
        for (int y = static_cast<int>(cy) - r; y <= static_cast<int>(cy) + r; ++y) {
            for (int x = static_cast<int>(cx) - r; x <= static_cast<int>(cx) + r; ++x) {
                if (x < 0 || y < 0 || x >= kWidth || y >= kHeight)
                    continue;
                const double d = std::hypot(x - cx, y - cy);
                // Gives a soft edge one pixel wide: for radius 2, cover is 1 up to distance 1.5,
                // 0.5 at distance 2 and 0 from 2.5.
                const double cover = std::clamp(radius + 0.5 - d, 0.0, 1.0);
                luma[y * kWidth + x] += strength * cover;
            }
        }
    }

    void hair(std::vector<double>& luma) {
        double x = random_.uniform(0, kWidth);
        double y = random_.uniform(0, kHeight);
        double angle = random_.uniform(0, 2 * std::numbers::pi);
        const int length = 20 + random_.below(40);
        // Walks in one-pixel steps, turning at most 0.25 radians each time. Overlapping dabs
        // darken one another, and dust ignores pixels outside the frame, so the path may wander
        // off it.
        for (int i = 0; i < length; ++i) {
            dust(luma, x, y, 0.5, -90);
            angle += random_.uniform(-0.25, 0.25);
            x += std::cos(angle);
            y += std::sin(angle);
        }
    }

    Random random_;
    std::vector<double> coarse_;
    std::vector<Scratch> scratches_;
    double exposure_ = 0;
};

void drainPackets(AVCodecContext* encoder, AVFormatContext* output, AVStream* stream, AVPacket* packet) {
    for (;;) {
        const int result = avcodec_receive_packet(encoder, packet);
        // EAGAIN means the encoder wants another frame; EOF follows the last packet after a flush.
        // Both end the loop normally.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return;
        check(result, "avcodec_receive_packet");
        // Timestamps arrive in encoder ticks of 1/25 s, but the muxer expects the stream's time
        // base, which avformat_write_header may have changed.
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // The muxer takes over the packet's data and leaves the packet blank, so the same one
        // serves the next round.
        check(av_interleaved_write_frame(output, packet), "av_interleaved_write_frame");
    }
}

void encode(const std::string& path) {
    AVFormatContext* rawOutput = nullptr;
    // The extension is .dat, so the container has to be named.
    check(avformat_alloc_output_context2(&rawOutput, nullptr, "avi", path.c_str()),
          "avformat_alloc_output_context2");
    std::unique_ptr<AVFormatContext, OutputDeleter> output(rawOutput);
    // Keeps library version strings out of the file, which would otherwise vary between FFmpeg
    // builds.
    output->flags |= AVFMT_FLAG_BITEXACT;

    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec)
        throw FfmpegError("the MPEG-4 encoder is not available");
    // The stream belongs to the output context and is freed with it, hence the plain pointer.
    AVStream* stream = avformat_new_stream(output.get(), nullptr);
    if (!stream)
        throw FfmpegError("avformat_new_stream failed");
    std::unique_ptr<AVCodecContext, CodecDeleter> encoder(avcodec_alloc_context3(codec));
    if (!encoder)
        throw FfmpegError("avcodec_alloc_context3 failed");
    encoder->width = kWidth;
    encoder->height = kHeight;
    encoder->time_base = AVRational{1, kFps};
    encoder->framerate = AVRational{kFps, 1};
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->gop_size = kFps;
    encoder->max_b_frames = 0;
    encoder->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_BITEXACT;
    // Quality is given in lambda units, so the macro converts a quantiser of 6; the QSCALE flag
    // above makes it constant.
    encoder->global_quality = FF_QP2LAMBDA * 6;
    // One thread keeps the bitstream identical from run to run.
    encoder->thread_count = 1;
    // Some containers want codec headers stored once, globally; the encoder must know before it is
    // opened.
    if (output->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(encoder.get(), codec, nullptr), "avcodec_open2");
    check(avcodec_parameters_from_context(stream->codecpar, encoder.get()),
          "avcodec_parameters_from_context");
    stream->time_base = encoder->time_base;

    check(avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE), "avio_open");
    check(avformat_write_header(output.get(), nullptr), "avformat_write_header");

    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    if (!frame || !packet)
        throw FfmpegError("out of memory");
    // av_frame_get_buffer sizes its allocation from the format and dimensions, so they are set
    // first.
    frame->format = encoder->pix_fmt;
    frame->width = kWidth;
    frame->height = kHeight;
    check(av_frame_get_buffer(frame.get(), 0), "av_frame_get_buffer");

    FilmPainter painter;
    std::vector<double> luma(static_cast<std::size_t>(kWidth) * kHeight);
    for (int n = 0; n < kFrames; ++n) {
        // The encoder may still hold a reference to the last picture; this gives the frame a
        // private buffer if so.
        check(av_frame_make_writable(frame.get()), "av_frame_make_writable");
        painter.paint(luma);
        for (int y = 0; y < kHeight; ++y) {
            // Rows can be padded for alignment, so they are stepped by linesize rather than
            // kWidth.
            std::uint8_t* row = frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
            // 16 to 235 is the limited luma range of ordinary video; clamping also stops bright or
            // dark sums from wrapping in 8 bits.
            for (int x = 0; x < kWidth; ++x)
                row[x] = static_cast<std::uint8_t>(std::clamp(std::lround(luma[y * kWidth + x]), 16L, 235L));
        }
        // A warm sepia cast: a little less blue, a little more red.
        for (int y = 0; y < kHeight / 2; ++y) {
            // 4:2:0 chroma planes have half the width and height. Neutral is 128, so 119 lowers
            // blue and 135 raises red.
            std::fill_n(frame->data[1] + static_cast<std::ptrdiff_t>(y) * frame->linesize[1], kWidth / 2,
                        119);
            std::fill_n(frame->data[2] + static_cast<std::ptrdiff_t>(y) * frame->linesize[2], kWidth / 2,
                        135);
        }
        // The time base is 1/25 s, so the frame number is the timestamp: frame 50 shows at 2 s.
        frame->pts = n;
        // A fixed quantiser is read from each frame, not from the encoder.
        frame->quality = encoder->global_quality;
        check(avcodec_send_frame(encoder.get(), frame.get()), "avcodec_send_frame");
        drainPackets(encoder.get(), output.get(), stream, packet.get());
    }
    // A null frame starts draining; the packets still held must be written before the trailer.
    check(avcodec_send_frame(encoder.get(), nullptr), "avcodec_send_frame (flush)");
    drainPackets(encoder.get(), output.get(), stream, packet.get());
    check(av_write_trailer(output.get()), "av_write_trailer");
    // Closing explicitly lets a late write error be reported, which the deleter would discard.
    check(avio_closep(&output->pb), "avio_closep");
}

} // namespace

std::string writeOldFilm(const std::string& path) {
    // By the time the handler runs, unwinding has already freed encode's FFmpeg objects and closed
    // the output.
    try {
        encode(path);
    } catch (const FfmpegError& e) {
        return e.what();
    }
    return {};
}

} // namespace assetgen
