/*
 * Turns track properties and text read from media files into wording for people. Kind, details and
 * flags are assembled from the fields of a TrackInfo alone. Quoting walks a string one UTF-8
 * character at a time: decode yields a code point or reports broken bytes, hidden picks out the
 * invisible ones, and escaped writes the result. PlainText runs the same walk first to decide
 * whether its value needs quoting. No state is kept between calls.
 */
#include "media/TrackText.h"

#include <cstdio>

namespace media {

namespace {

// One character of UTF-8 at `at`: its code point and length, or a length of 0 when the bytes are broken.
struct Decoded {
    char32_t point = 0;
    std::size_t length = 0;
};

Decoded decode(const std::string& s, std::size_t at) {
    // The cast matters where char is signed: bytes from 0x80 up would otherwise be negative and
    // fail the range tests.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length = 0;
    char32_t point = 0, least = 0;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms; a stray
    // continuation byte (0x80 to 0xBF) falls through to the broken case too.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07;
        least = 0x10000;
    } else {
        return {};
    }
    // A sequence cut off by the end of the string is broken; this also keeps the loop below inside
    // the string.
    if (at + length > s.size())
        return {};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return {};
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro
        // sign.
        point = point << 6 | (byte(at + i) & 0x3F);
    }
    // Rejects overlong forms (E0 80 80 gives 0, below 0x800), values past Unicode's end and
    // surrogates.
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return {};
    return {point, length};
}

// Characters that end a line or change how the rest of it shows, though nothing of them is seen.
bool hidden(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
           (c >= 0xFFF9 && c <= 0xFFFB);
}

std::string hex(const char* form, unsigned value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, form, value);
    return buf;
}

// The text between the quotes; `changed` says whether anything had to be escaped.
std::string escaped(const std::string& s, bool* changed) {
    std::string out;
    *changed = false;
    for (std::size_t at = 0; at < s.size();) {
        const Decoded d = decode(s, at);
        if (d.length == 0) {
            out += hex("\\x%02X", static_cast<unsigned char>(s[at]));
            *changed = true;
            // Only one byte is skipped, so decoding resumes at the next: E2 82 followed by A
            // becomes \xE2\x82A, and the A survives.
            ++at;
            continue;
        }
        const char32_t c = d.point;
        // Leaves changed alone: these two need escaping only between quotes, so PlainText can
        // still return a Windows path unquoted.
        if (c == '\\' || c == '"') {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
            *changed = true;
        } else if (c == '\r') {
            out += "\\r";
            *changed = true;
        } else if (c == '\t') {
            out += "\\t";
            *changed = true;
        } else if (hidden(c)) {
            // Four digits are enough, as the highest code point hidden accepts is 0xFFFB.
            out += c < 0x80 ? hex("\\x%02X", unsigned(c)) : hex("\\u%04X", unsigned(c));
            *changed = true;
        } else {
            out.append(s, at, d.length);
        }
        at += d.length;
    }
    return out;
}

} // namespace

const char* TrackKindName(TrackKind kind) {
    switch (kind) {
    case TrackKind::Video:
        return "video";
    case TrackKind::Audio:
        return "audio";
    case TrackKind::Subtitle:
        return "subtitle";
    case TrackKind::CoverArt:
        return "cover art";
    case TrackKind::Other:
        break;
    }
    return "other";
}

std::string TrackDetails(const TrackInfo& t) {
    std::string text;
    // Puts the separator before every part but the first, so unknown values can be left out
    // without stray commas.
    const auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
    switch (t.Kind) {
    case TrackKind::Video:
    case TrackKind::CoverArt:
        if (t.Width > 0 && t.Height > 0)
            add(std::to_string(t.Width) + "x" + std::to_string(t.Height));
        break;
    case TrackKind::Audio:
        if (t.Channels > 0)
            add(std::to_string(t.Channels) + (t.Channels == 1 ? " channel" : " channels"));
        if (t.SampleRate > 0)
            add(std::to_string(t.SampleRate) + " Hz");
        if (t.BitRate > 0)
            add(std::to_string(t.BitRate / 1000) + " kb/s");
        break;
    case TrackKind::Subtitle:
        add(t.TextSubtitle ? "text" : "bitmap");
        break;
    case TrackKind::Other:
        break;
    }
    return text;
}

std::string TrackFlags(const TrackInfo& t) {
    if (t.Default && t.Forced)
        return "default, forced";
    return t.Default ? "default" : t.Forced ? "forced" : "";
}

std::string QuotedText(const std::string& utf8) {
    bool changed = false;
    return '"' + escaped(utf8, &changed) + '"';
}

std::string PlainText(const std::string& utf8) {
    bool changed = false;
    // Only the flag is of use here; the text is built again by QuotedText if needed.
    escaped(utf8, &changed);
    const bool padded = !utf8.empty() && (utf8.front() == ' ' || utf8.back() == ' ');
    // A leading quote forces quoting, or the value could be mistaken for one already quoted.
    if (changed || padded || (!utf8.empty() && utf8.front() == '"'))
        return QuotedText(utf8);
    return utf8;
}

} // namespace media
