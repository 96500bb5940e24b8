/*
 * Opens a media file to describe it and to decode its pictures one by one, without playing it.
 * Open fills the plain fields, then describeTracks and buildInfoText derive the track list and the
 * text from the same format context. DecodeNextVideoFrame keeps the latest picture in Media,
 * CopyFrameRgb converts that picture, and SeekToStart lets decoding begin again. Failures go
 * through fail(), which keeps the message.
 */
#include "media/Probe.h"

#include "media/FFmpegPtr.h"
#include "media/LocalFile.h"
#include "media/MediaError.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace media {

namespace {

// Two decimals without the locale (integer arithmetic, so LC_NUMERIC plays no part): the information text
// is cut apart by fixed rules.
std::string twoDecimals(std::int64_t bytes, std::int64_t unit, const char* suffix) {
    // Half a unit is added so the division rounds to the nearest hundredth: 1536 bytes in KB give
    // 150, printed as 1.50.
    const std::int64_t hundredths = (bytes * 100 + unit / 2) / unit;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%" PRId64 ".%02d %s", hundredths / 100, int(hundredths % 100), suffix);
    return buf;
}

// Gives a frame rate with up to two decimals, or an empty string when it is unknown. 30000/1001
// becomes 2997 hundredths and prints as 29.97; 25/1 prints as 25.00 and loses its zeros and then
// the point, leaving 25.
std::string rateText(AVRational r) {
    if (r.num <= 0 || r.den <= 0)
        return {};
    const std::int64_t hundredths = (std::int64_t(r.num) * 200 + r.den) / (std::int64_t(r.den) * 2);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%" PRId64 ".%02d", hundredths / 100, int(hundredths % 100));
    std::string s = buf;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

} // namespace

std::string FormatFileSize(std::int64_t bytes) {
    constexpr std::int64_t KiB = 1024, MiB = KiB * 1024, GiB = MiB * 1024;
    if (bytes <= KiB)
        return std::to_string(bytes) + " Byte";
    if (bytes <= MiB)
        return twoDecimals(bytes, KiB, "KB");
    if (bytes <= GiB)
        return twoDecimals(bytes, MiB, "MB");
    return twoDecimals(bytes, GiB, "GB");
}

// Rounds microseconds to milliseconds before splitting, so a carry reaches the seconds and beyond:
// 3723456789 gives 3723457 ms and prints as 01:02:03.457. A negative time counts as unknown.
std::string FormatTimeText(std::int64_t us) {
    if (us < 0)
        return "N/A";
    const std::int64_t ms = (us + 500) / 1000;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.2" PRId64 ":%.2d:%.2d.%.3d", ms / 3600000, int(ms / 60000 % 60),
                  int(ms / 1000 % 60), int(ms % 1000));
    return buf;
}

// Holds what belongs to one open file, so dropping it closes everything. Members are destroyed in
// reverse order, so the decoder goes before the format context it was set up from.
struct Probe::Media {
    InputContextPtr format;
    CodecContextPtr decoder;
    FramePtr frame = makeFrame();
    FramePtr incoming = makeFrame();
    PacketPtr packet = makePacket();
    SwsPtr toRgb;
    // The picture as stored, before it is turned upright.
    RgbImage stored;
    int videoIndex = -1;
    // True while frame holds a picture that CopyFrameRgb may convert.
    bool haveFrame = false;
    // Set once the decoder has been told that no more packets come; from then on it is only
    // emptied.
    bool draining = false;
};

Probe::Probe() = default;
Probe::~Probe() = default;

// Returns false so that a caller can record the message and leave in one statement.
bool Probe::fail(const std::string& message) {
    lastError_ = message;
    return false;
}

bool Probe::IsOpen() const {
    return media_ != nullptr;
}

// Counts every stream of the container, so cover art, subtitles and data are included, unlike in
// the video and audio counts.
int Probe::StreamCount() const {
    return media_ ? int(media_->format->nb_streams) : 0;
}

// Puts the fields back to their state without a file, where -1 stands for unknown. lastError_ is
// not touched, so the message of a failed Open can still be read.
void Probe::Close() {
    media_.reset();
    info_.clear();
    path_.clear();
    fileSize_ = 0;
    duration_ = 0;
    videoCount_ = audioCount_ = 0;
    still_ = false;
    videoWidth_ = videoHeight_ = frameRateNum_ = frameRateDen_ = -1;
    orientation_ = {};
    audioBitRate_ = -1;
    audioSampleRate_ = audioChannels_ = -1;
    endOfStream_ = false;
    tracks_.clear();
    chapters_.clear();
    tags_.clear();
}

bool Probe::Open(const std::string& path) {
    // The old file is closed first, so a failure further down leaves the probe closed and not on
    // the previous file.
    Close();
    if (path.empty())
        return fail("No file name given");
    auto media = std::make_unique<Media>();
    AVFormatContext* raw = nullptr;
    std::string refusal;
    int ret = openLocalInput(&raw, path, nullptr, &refusal);
    // Looked at before the error code, because its text says more about why the file was turned
    // down.
    if (!refusal.empty())
        return fail(refusal);
    if (ret < 0)
        return fail("Could not open \"" + path + "\": " + errorText(ret));
    // From here the context has an owner, and the early returns below release it.
    media->format.reset(raw);
    ret = avformat_find_stream_info(raw, nullptr);
    if (ret < 0)
        return fail("Could not analyse \"" + path + "\": " + errorText(ret));

    // Cover art is stored as a video stream but is not counted as one, so a song with a cover has
    // no video here.
    int videoCount = 0, audioCount = 0;
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        const AVCodecParameters* par = raw->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO &&
            !(raw->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC))
            ++videoCount;
        else if (par->codec_type == AVMEDIA_TYPE_AUDIO)
            ++audioCount;
    }
    if (videoCount + audioCount == 0)
        return fail("\"" + path + "\" holds no audio or video stream");

    // Only now does the probe count as open. Moving the owner does not move the context, so raw
    // stays valid below.
    media_ = std::move(media);
    path_ = path;
    videoCount_ = videoCount;
    audioCount_ = audioCount;
    // Image files are read by "image2" or one of the "<codec>_pipe" readers; an animated GIF or APNG has a
    // reader of its own and stays a video.
    const std::string reader = raw->iformat->name;
    // "png_pipe" matches, for example. The length test makes sure something stands before the
    // ending, and a file with sound is not taken for a still.
    still_ = audioCount == 0 && (reader == "image2" || reader == "image2pipe" ||
                                 (reader.size() > 5 && reader.compare(reader.size() - 5, 5, "_pipe") == 0));
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // When the file system gives no size the open input is asked instead; its negative error codes
    // become 0.
    fileSize_ = ec ? std::max<std::int64_t>(0, avio_size(raw->pb)) : std::int64_t(size);
    duration_ = raw->duration == AV_NOPTS_VALUE ? 0 : raw->duration;

    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        AVStream* st = raw->streams[i];
        const AVCodecParameters* par = st->codecpar;
        // The first real video stream and the first audio stream supply the summary values;
        // videoIndex and audioSampleRate_, both negative until then, show whether one was found.
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && media_->videoIndex < 0 &&
            !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            media_->videoIndex = int(i);
            orientation_ = streamOrientation(st);
            // Reported as seen by the viewer: 1920x1080 stored with a quarter turn gives
            // 1080x1920.
            videoWidth_ = orientation_.swapsSides() ? par->height : par->width;
            videoHeight_ = orientation_.swapsSides() ? par->width : par->height;
            const AVRational rate = av_guess_frame_rate(raw, st, nullptr);
            // An unusable rate leaves both numbers at -1.
            if (rate.num > 0 && rate.den > 0) {
                frameRateNum_ = rate.num;
                frameRateDen_ = rate.den;
            }
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO && audioSampleRate_ < 0) {
            audioBitRate_ = par->bit_rate;
            audioSampleRate_ = par->sample_rate;
            audioChannels_ = par->ch_layout.nb_channels;
        }
    }
    // Both read media_, and the text also needs path_ and fileSize_, so they run after the fields
    // above are set.
    describeTracks();
    buildInfoText();
    return true;
}

// Adds one entry per stream, skipping none, so a position in tracks_ equals the stream index. The
// marking of the best track relies on this.
void Probe::describeTracks() {
    const AVFormatContext* fc = media_->format.get();
    // A missing tag comes back as an empty string, so callers need no null check.
    auto tag = [](const AVDictionary* dict, const char* name) {
        const AVDictionaryEntry* e = av_dict_get(dict, name, nullptr, 0);
        return e ? std::string(e->value) : std::string();
    };
    for (unsigned i = 0; i < fc->nb_streams; ++i) {
        const AVStream* st = fc->streams[i];
        const AVCodecParameters* par = st->codecpar;
        TrackInfo t;
        t.Index = int(i);
        switch (par->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            t.Kind = st->disposition & AV_DISPOSITION_ATTACHED_PIC ? TrackKind::CoverArt : TrackKind::Video;
            break;
        case AVMEDIA_TYPE_AUDIO:
            t.Kind = TrackKind::Audio;
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            t.Kind = TrackKind::Subtitle;
            break;
        default:
            t.Kind = TrackKind::Other;
        }
        t.Codec = avcodec_get_name(par->codec_id);
        t.Language = tag(st->metadata, "language");
        // This is the standard code for an undetermined language and is treated like no tag at
        // all.
        if (t.Language == "und")
            t.Language.clear();
        t.Title = tag(st->metadata, "title");
        t.Default = st->disposition & AV_DISPOSITION_DEFAULT;
        t.Forced = st->disposition & AV_DISPOSITION_FORCED;
        t.BitRate = std::max<std::int64_t>(0, par->bit_rate);
        if (t.Kind == TrackKind::Audio) {
            t.Channels = par->ch_layout.nb_channels;
            t.SampleRate = par->sample_rate;
        } else if (t.Kind == TrackKind::Video || t.Kind == TrackKind::CoverArt) {
            // These are the stored sides; unlike videoWidth_ and videoHeight_ they are not swapped
            // for a turned picture.
            t.Width = par->width;
            t.Height = par->height;
        } else if (t.Kind == TrackKind::Subtitle) {
            // Tells subtitles held as text from those held as pictures; an unknown codec has no
            // descriptor and counts as not text.
            const AVCodecDescriptor* desc = avcodec_descriptor_get(par->codec_id);
            t.TextSubtitle = desc && (desc->props & AV_CODEC_PROP_TEXT_SUB);
        }
        tracks_.push_back(std::move(t));
    }
    const int best =
        av_find_best_stream(const_cast<AVFormatContext*>(fc), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // The result is a negative error code when there is no audio stream, and then no track is
    // marked.
    if (best >= 0 && best < int(tracks_.size()))
        tracks_[std::size_t(best)].Best = true;
    for (unsigned i = 0; i < fc->nb_chapters; ++i) {
        const AVChapter* ch = fc->chapters[i];
        ChapterInfo c;
        // Chapter times come in the chapter's own unit and are stored in microseconds: 90000 in
        // units of 1/1000 second becomes 90000000.
        c.Start = av_rescale_q(ch->start, ch->time_base, AVRational{1, AV_TIME_BASE});
        c.End = av_rescale_q(ch->end, ch->time_base, AVRational{1, AV_TIME_BASE});
        c.Title = tag(ch->metadata, "title");
        chapters_.push_back(std::move(c));
    }
    const AVDictionaryEntry* e = nullptr;
    // Each call continues after entry e, and null ends the loop. These are the tags of the file as
    // a whole; those of single streams were read above.
    while ((e = av_dict_get(fc->metadata, "", e, AV_DICT_IGNORE_SUFFIX)))
        tags_.emplace_back(e->key, e->value);
}

// Builds the text line by line, each closed by a carriage return and line feed. Labels and order
// are part of the format, since readers split the text by them.
void Probe::buildInfoText() {
    const AVFormatContext* fc = media_->format.get();
    std::string t;
    t += "File Name: " + path_ + "\r\n";
    t += "File Size: " + FormatFileSize(fileSize_) + "\r\n";
    // Reads the container's value and not duration_, where an unknown length has already become 0
    // and could not be told from a real zero.
    t += "Duration: " + (fc->duration == AV_NOPTS_VALUE ? std::string("N/A") : FormatTimeText(fc->duration)) +
         "\r\n";
    // Whole kilobits, rounded down: 128500 bits per second print as 128 kb/s.
    t += "Bit Rate: " +
         (fc->bit_rate > 0 ? std::to_string(fc->bit_rate / 1000) + " kb/s" : std::string("N/A")) + "\r\n";
    for (unsigned i = 0; i < fc->nb_streams; ++i) {
        const AVStream* st = fc->streams[i];
        const AVCodecParameters* par = st->codecpar;
        std::string line = "Stream #0:" + std::to_string(i) + ": ";
        const std::string codec = avcodec_get_name(par->codec_id);
        if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            line += "Video: " + codec + ",";
            if (const char* pf = av_get_pix_fmt_name(AVPixelFormat(par->format)))
                line += std::string(" ") + pf + ",";
            const Orientation turn = streamOrientation(st);
            const int w = turn.swapsSides() ? par->height : par->width;
            const int h = turn.swapsSides() ? par->width : par->height;
            line += " " + std::to_string(w) + "x" + std::to_string(h);
            // For a turned picture the stored size follows, so both the size seen and the size in
            // the file can be read.
            if (!turn.upright())
                line += " (stored " + std::to_string(par->width) + "x" + std::to_string(par->height) + ", " +
                        describeOrientation(turn) + ")";
            const std::string rate = rateText(
                av_guess_frame_rate(const_cast<AVFormatContext*>(fc), const_cast<AVStream*>(st), nullptr));
            if (!rate.empty())
                line += ", " + rate + " fps";
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            line += "Audio: " + codec + ", " + std::to_string(par->sample_rate) + " Hz, " +
                    std::to_string(par->ch_layout.nb_channels) + " channels";
        } else if (par->codec_type == AVMEDIA_TYPE_SUBTITLE) {
            line += "Subtitle: " + codec + ",";
        } else {
            line += "Data: " + codec + ",";
        }
        if (par->bit_rate > 0)
            line += ", " + std::to_string(par->bit_rate / 1000) + " kb/s";
        t += line + "\r\n";
    }
    info_ = std::move(t);
}

// Returns true with a new picture in frame. False means either an error, with its message in
// lastError_, or the end, which sets endOfStream_ and leaves lastError_ as it was. The end is
// remembered, so further calls return at once until SeekToStart or a new Open.
bool Probe::DecodeNextVideoFrame() {
    if (!media_)
        return fail("No file is open");
    Media& m = *media_;
    if (m.videoIndex < 0)
        return fail("\"" + path_ + "\" has no video stream");
    if (endOfStream_)
        return false;
    // The decoder is set up at the first request, so a caller who only wants the description does
    // not pay for it.
    if (!m.decoder) {
        const AVStream* st = m.format->streams[m.videoIndex];
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        if (!codec)
            return fail(std::string("No decoder for ") + avcodec_get_name(st->codecpar->codec_id));
        CodecContextPtr dec(avcodec_alloc_context3(codec));
        if (!dec || avcodec_parameters_to_context(dec.get(), st->codecpar) < 0)
            return fail("Could not set up the video decoder");
        // Gives the decoder the unit in which the packets' times are counted.
        dec->pkt_timebase = st->time_base;
        // Zero lets FFmpeg choose the number of threads.
        dec->thread_count = 0;
        const int ret = avcodec_open2(dec.get(), codec, nullptr);
        if (ret < 0)
            return fail("Could not open the video decoder: " + errorText(ret));
        // Stored only once it is open, so after a failure the next call starts the setup afresh.
        m.decoder = std::move(dec);
    }
    // Asks for a picture first and feeds a packet only when the decoder wants more. One packet may
    // give no picture or several, so reading and receiving cannot go in step.
    for (;;) {
        // Received into a second frame: a failed receive clears its frame, and the last picture must stay.
        int ret = avcodec_receive_frame(m.decoder.get(), m.incoming.get());
        if (ret == 0) {
            av_frame_unref(m.frame.get());
            av_frame_move_ref(m.frame.get(), m.incoming.get());
            m.haveFrame = true;
            return true;
        }
        if (ret == AVERROR_EOF) {
            endOfStream_ = true;
            return false;
        }
        if (ret != AVERROR(EAGAIN))
            return fail("Could not decode a video frame: " + errorText(ret));
        // The decoder asks for input although none is left; without this check the loop would go
        // on reading past the end.
        if (m.draining) {
            endOfStream_ = true;
            return false;
        }
        ret = av_read_frame(m.format.get(), m.packet.get());
        if (ret < 0) {
            // End of file, or a read error that ends the file just the same: flush what the decoder holds.
            m.draining = true;
            avcodec_send_packet(m.decoder.get(), nullptr);
            continue;
        }
        if (m.packet->stream_index == m.videoIndex) {
            // A damaged packet is skipped; the next key frame brings the picture back.
            avcodec_send_packet(m.decoder.get(), m.packet.get());
        }
        // Packets of other streams pass through here too, and each must be released before the
        // next read reuses the packet.
        av_packet_unref(m.packet.get());
    }
}

// Converts the latest decoded picture at its full stored size and turns it upright if needed. It
// can be called again for the same picture, as the frame is only read.
bool Probe::CopyFrameRgb(RgbImage& out) {
    if (!media_ || !media_->haveFrame)
        return fail("No frame has been decoded");
    const AVFrame* f = media_->frame.get();
    // release() gives the old context away, because the call either returns it or frees it and
    // makes another. Keeping ownership here would free it twice.
    SwsContext* sws =
        sws_getCachedContext(media_->toRgb.release(), f->width, f->height, AVPixelFormat(f->format), f->width,
                             f->height, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr);
    media_->toRgb.reset(sws);
    if (!sws)
        return fail("Could not convert the frame to RGB");
    // An upright picture is written straight into out; a turned one goes through the stored
    // buffer, which is kept for the next picture.
    RgbImage& rgb = orientation_.upright() ? out : media_->stored;
    rgb.Width = f->width;
    rgb.Height = f->height;
    // Aligned rows and a spare tail: the converter's vector code writes whole blocks.
    rgb.Stride = (f->width * 3 + 31) & ~31;
    // With 1366 pixels a row needs 4098 bytes and gets 4128, the next multiple of 32.
    rgb.Pixels.resize(std::size_t(rgb.Stride) * f->height + 64);
    uint8_t* dst[4] = {rgb.Pixels.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {rgb.Stride, 0, 0, 0};
    sws_scale(sws, f->data, f->linesize, 0, f->height, dst, dstStride);
    if (!orientation_.upright())
        out = turnUpright(media_->stored, orientation_);
    return true;
}

bool Probe::SeekToStart() {
    if (!media_)
        return fail("No file is open");
    Media& m = *media_;
    const AVStream* st = m.videoIndex >= 0 ? m.format->streams[m.videoIndex] : nullptr;
    // Counted in the video stream's own unit, and files need not begin at 0. Without a video
    // stream the seek names no stream and goes to 0.
    const std::int64_t start = st && st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    int ret = av_seek_frame(m.format.get(), st ? m.videoIndex : -1, start, AVSEEK_FLAG_BACKWARD);
    if (ret < 0) {
        // Some files cannot seek; opening them again puts the reader at the start as well.
        const std::string path = path_;
        // Open() closes first and that empties path_, so it is given a copy.
        return Open(path);
    }
    // The decoder still holds pictures from the old place, and after draining it takes no packets
    // until it is flushed.
    if (m.decoder)
        avcodec_flush_buffers(m.decoder.get());
    m.draining = false;
    // CopyFrameRgb refuses until the next picture is decoded, so the one from before the seek is
    // not handed out.
    m.haveFrame = false;
    endOfStream_ = false;
    return true;
}

} // namespace media
