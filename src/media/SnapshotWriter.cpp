#include "media/SnapshotWriter.h"

#include "media/FilterGraph.h"

#include "media/FFmpegPtr.h"
#include "media/MediaError.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace media {

namespace {

// Encoder options, freed on every path.
struct Options {
    AVDictionary* dict = nullptr;
    Options() = default;
    Options(const Options&) = delete;
    Options& operator=(const Options&) = delete;
    ~Options() { av_dict_free(&dict); }
    void set(const char* key, const char* value) {
        check(av_dict_set(&dict, key, value, 0), "Could not set an encoder option");
    }
};

FramePtr allocFrame(int width, int height, AVPixelFormat format) {
    FramePtr f = makeFrame();
    f->width = width;
    f->height = height;
    f->format = format;
    check(av_frame_get_buffer(f.get(), 0), "Could not allocate a picture");
    return f;
}

// The picture as an RGB24 frame; RgbImage rows may be padded, a frame's rows have their own stride.
FramePtr rgbFrame(const RgbImage& picture) {
    FramePtr f = allocFrame(picture.Width, picture.Height, AV_PIX_FMT_RGB24);
    for (int y = 0; y < picture.Height; ++y)
        std::memcpy(f->data[0] + std::ptrdiff_t(y) * f->linesize[0], picture.pixel(0, y),
                    std::size_t(picture.Width) * 3);
    return f;
}

// Full range: JPEG's YUV covers 0 to 255, and a limited-range picture would lose contrast.
FramePtr convertFrame(const AVFrame& rgb, AVPixelFormat format, bool fullRange) {
    FramePtr out = allocFrame(rgb.width, rgb.height, format);
    SwsPtr sws(sws_getContext(rgb.width, rgb.height, AV_PIX_FMT_RGB24, rgb.width, rgb.height, format,
                              SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr,
                              nullptr));
    if (!sws)
        throw MediaError("Could not set up the picture conversion");
    if (fullRange) {
        const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
        sws_setColorspaceDetails(sws.get(), coefficients, 1, coefficients, 1, 0, 1 << 16, 1 << 16);
        out->color_range = AVCOL_RANGE_JPEG;
    }
    sws_scale(sws.get(), rgb.data, rgb.linesize, 0, rgb.height, out->data, out->linesize);
    return out;
}

// GIF holds at most 256 colours: a palette made from the picture itself, with dithering, keeps gradients
// and skin tones where a fixed palette would band.
FramePtr palettedFrame(const AVFrame& rgb) {
    FilterGraphPtr graph;
    AVFilterContext* src = nullptr;
    AVFilterContext* sink = nullptr;
    const std::string args = "video_size=" + std::to_string(rgb.width) + "x" + std::to_string(rgb.height) +
                             ":pix_fmt=" + std::to_string(int(AV_PIX_FMT_RGB24)) +
                             ":time_base=1/25:pixel_aspect=1/1";
    // No colour is kept back for transparency: a snapshot is opaque.
    buildGraph(graph, src, sink, "buffer", args, "buffersink",
               "split[a][b];[a]palettegen=reserve_transparent=0[p];[b][p]paletteuse");

    FramePtr copy = makeFrame();
    check(av_frame_ref(copy.get(), &rgb), "Could not pass the picture on");
    copy->pts = 0;
    check(av_buffersrc_add_frame(src, copy.get()), "Could not filter the picture");
    // The palette is made when the input ends.
    check(av_buffersrc_add_frame(src, nullptr), "Could not filter the picture");
    FramePtr result = makeFrame();
    check(av_buffersink_get_frame(sink, result.get()), "Could not make the palette");
    return result;
}

const char* encoderName(SnapshotFormat format) {
    switch (format) {
    case SnapshotFormat::Jpeg:
        return "mjpeg";
    case SnapshotFormat::Bmp:
        return "bmp";
    case SnapshotFormat::Tga:
        return "targa";
    case SnapshotFormat::Tiff:
        return "tiff";
    case SnapshotFormat::Gif:
        return "gif";
    case SnapshotFormat::Png:
        return "png";
    }
    return nullptr;
}

FramePtr sameFrame(const AVFrame& rgb) {
    FramePtr f = makeFrame();
    check(av_frame_ref(f.get(), &rgb), "Could not pass the picture on");
    return f;
}

// The frame the format's encoder takes, and the settings that make its kind of file.
FramePtr prepare(SnapshotFormat format, const AVFrame& rgb, AVCodecContext& enc, Options& options) {
    switch (format) {
    case SnapshotFormat::Jpeg: {
        FramePtr f = convertFrame(rgb, AV_PIX_FMT_YUV444P, true);
        enc.color_range = AVCOL_RANGE_JPEG;
        // A fixed quantiser of 1 and no chroma subsampling: the best quality JPEG has.
        enc.flags |= AV_CODEC_FLAG_QSCALE;
        enc.global_quality = FF_QP2LAMBDA;
        enc.qmin = enc.qmax = 1;
        f->quality = enc.global_quality;
        return f;
    }
    case SnapshotFormat::Bmp:
    case SnapshotFormat::Tga:
        return convertFrame(rgb, AV_PIX_FMT_BGR24, false);
    case SnapshotFormat::Tiff:
        options.set("compression_algo", "lzw");
        return sameFrame(rgb);
    case SnapshotFormat::Gif:
        // One whole file with its header and trailer, not a frame of an animation.
        options.set("gifimage", "1");
        return palettedFrame(rgb);
    case SnapshotFormat::Png:
        enc.compression_level = 9;
        options.set("pred", "paeth");
        return sameFrame(rgb);
    }
    throw MediaError("Unknown picture format");
}

// A still picture is one frame in and, after the flush, its file's bytes out.
std::vector<std::uint8_t> encodeOne(AVCodecContext& enc, AVFrame& frame) {
    frame.pts = 0;
    check(avcodec_send_frame(&enc, &frame), "Could not encode the picture");
    check(avcodec_send_frame(&enc, nullptr), "Could not encode the picture");
    std::vector<std::uint8_t> bytes;
    PacketPtr packet = makePacket();
    for (;;) {
        const int ret = avcodec_receive_packet(&enc, packet.get());
        if (ret == AVERROR_EOF)
            return bytes;
        check(ret, "Could not encode the picture");
        bytes.insert(bytes.end(), packet->data, packet->data + packet->size);
        av_packet_unref(packet.get());
    }
}

std::vector<std::uint8_t> encode(const RgbImage& picture, SnapshotFormat format) {
    const char* name = encoderName(format);
    if (!name)
        throw MediaError("Unknown picture format");
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec)
        throw MediaError(std::string("The ") + name + " encoder is missing");
    CodecContextPtr enc(avcodec_alloc_context3(codec));
    if (!enc)
        throw std::bad_alloc();
    Options options;
    const FramePtr frame = prepare(format, *rgbFrame(picture), *enc, options);
    enc->width = frame->width;
    enc->height = frame->height;
    enc->pix_fmt = AVPixelFormat(frame->format);
    enc->time_base = {1, 25};
    enc->sample_aspect_ratio = {1, 1};
    enc->thread_count = 1;
    if (const int ret = avcodec_open2(enc.get(), codec, &options.dict); ret < 0)
        throw MediaError(std::string("Could not open the ") + name + " encoder", ret);
    // An option the encoder did not take would silently give another kind of file.
    if (const AVDictionaryEntry* left = av_dict_get(options.dict, "", nullptr, AV_DICT_IGNORE_SUFFIX))
        throw MediaError(std::string("The ") + name + " encoder has no option " + left->key);
    std::vector<std::uint8_t> bytes = encodeOne(*enc, *frame);
    if (bytes.empty())
        throw MediaError(std::string("The ") + name + " encoder gave no picture");
    return bytes;
}

std::string systemError(const std::string& what, int code) {
    return what + ": " + std::strerror(code);
}

// A short hidden name, whatever the picture's own; O_EXCL, so a name another writer holds is never shared.
// Mode 0666 lets the umask decide, as for any new file.
int openTemporary(const std::filesystem::path& folder, std::string& name) {
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = (folder / (".snapshot-" + std::to_string(getpid()) + "-" + std::to_string(serial++) + ".part"))
                   .string();
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

bool writeAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

} // namespace

bool SnapshotWriter::Write(const RgbImage& picture, SnapshotFormat format, const std::string& path) {
    lastError_.clear();
    if (picture.empty() || picture.Pixels.size() < std::size_t(picture.Stride) * (picture.Height - 1) +
                                                       std::size_t(picture.Width) * 3) {
        lastError_ = "There is no picture to save";
        return false;
    }
    const std::filesystem::path target(path);
    if (!target.has_filename()) {
        lastError_ = "No file name given for the picture";
        return false;
    }
    std::vector<std::uint8_t> bytes;
    try {
        bytes = encode(picture, format);
    } catch (const MediaError& e) {
        lastError_ = e.what();
        return false;
    }

    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    std::string temporary;
    const int fd = openTemporary(folder, temporary);
    if (fd < 0) {
        lastError_ = systemError("Could not write into \"" + folder.string() + "\"", errno);
        return false;
    }
    // Flushed before the rename, so a crash never leaves an empty file under the final name.
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    const int writeErrno = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        lastError_ = systemError("Could not write \"" + temporary + "\"", written ? errno : writeErrno);
        ::unlink(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        lastError_ = systemError("Could not name the picture \"" + path + "\"", errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace media
