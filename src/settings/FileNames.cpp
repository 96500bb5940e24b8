/*
 * Converts file names between raw bytes and QString so that names which are not valid UTF-8
 * survive the round trip. Decoding turns each invalid byte into a lone low surrogate, which valid
 * UTF-8 cannot produce, and encoding turns it back into that byte. The existence check uses the
 * same encoding to reach the file by its real name.
 */
#include "settings/FileNames.h"

#include <sys/stat.h>

namespace settings {

namespace {

// The length of the valid UTF-8 sequence at p (at most `left` bytes), and its code point; 0 when invalid.
int sequenceAt(const unsigned char* p, qsizetype left, char32_t* cp) {
    const unsigned char b = p[0];
    int n = 0;
    char32_t c = 0, least = 0;
    if (b < 0x80) {
        *cp = b;
        return 1;
    }
    // The lead byte gives the length and the top bits of the code point; `least` is the smallest
    // value that needs that length. C0 AF decodes to 0x2F, below 0x80, and is refused as overlong.
    if ((b & 0xE0) == 0xC0) {
        n = 2;
        c = b & 0x1F;
        least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        n = 3;
        c = b & 0x0F;
        least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        n = 4;
        c = b & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    // Checked before the loop, which would otherwise read past the end of a name cut off in
    // mid-sequence.
    if (left < n)
        return 0;
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        // Each following byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        c = (c << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are not valid UTF-8.
    if (c < least || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        return 0;
    *cp = c;
    return n;
}

void appendUtf8(QByteArray& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace

QString fileNameFromBytes(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (qsizetype i = 0; i < bytes.size();) {
        char32_t c = 0;
        const int n = sequenceAt(p + i, bytes.size() - i, &c);
        if (n == 0) {
            // Bytes below 0x80 are always valid, so this gives DC80 to DCFF; FF becomes DCFF. Only
            // one byte is skipped, as the next may start a valid sequence.
            out += QChar(char16_t(0xDC00 + p[i]));
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            // U+1F600 leaves 0xF600 after the subtraction and becomes the pair D83D DE00.
            out += QChar(char16_t(0xD800 + ((c - 0x10000) >> 10)));
            out += QChar(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out += QChar(char16_t(c));
        }
        i += n;
    }
    return out;
}

QByteArray fileNameBytes(const QString& name) {
    QByteArray out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name[i].unicode();
        // Pairs are tested first, because the low half of a real pair can also lie in the range
        // that stands for a raw byte.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            appendUtf8(out, QChar::surrogateToUcs4(u, name[i + 1].unicode()));
            ++i;
        } else if (u >= 0xDC80 && u <= 0xDCFF) {
            out += char(u - 0xDC00);
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            // Other lone surrogates have no UTF-8 form, so the replacement character takes their
            // place.
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

bool fileNameExists(const QString& name) {
    struct stat st {};
    // lstat() does not follow links, so a link whose target is gone still counts as existing. Any
    // failure of the call reads as false.
    return ::lstat(fileNameBytes(name).constData(), &st) == 0;
}

} // namespace settings
