/*
 * Turns the raw bytes and escapes of a JSON string into UTF-8, one input at a time. A raw sequence
 * is held until its last byte arrives, and a high surrogate until the next input shows whether its
 * low half follows. Each input first settles what it cannot continue, so a sequence and a
 * surrogate never wait together. The reader must call end after the last input, or a half-finished
 * character leaves no trace in the text.
 */
#include "json/string_decoder.hpp"

namespace walltint::json {
namespace {

constexpr char32_t replacement = 0xFFFD;

bool isHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

void StringDecoder::byte(unsigned char c) {
    dropHighSurrogate();
    if (length_ != 0) {
        // Of E2 82 41, the third byte is out of range: the two held bytes become two U+FFFD, and
        // 41 goes on to startSequence as an A.
        if (c < low_ || c > high_) {
            // The sequence ends early. Each of its bytes starts none itself, and c may.
            dropSequence();
        } else {
            sequence_[have_++] = c;
            low_ = 0x80, high_ = 0xBF;
            if (have_ == length_) {
                for (std::size_t i = 0; i < length_; ++i) appendByte(sequence_[i]);
                length_ = 0;
            }
            return;
        }
    }
    startSequence(c);
}

void StringDecoder::escaped(char32_t unit) {
    dropSequence();
    if (highSurrogate_ && isLowSurrogate(unit)) {
        // D83D then DE00 gives 10000 + (3D << 10) + 200 = 1F600, all in hex.
        append(0x10000 + ((*highSurrogate_ - 0xD800) << 10) + (unit - 0xDC00));
        highSurrogate_.reset();
        return;
    }
    dropHighSurrogate();
    if (isHighSurrogate(unit)) {
        highSurrogate_ = unit;
    } else {
        append(isLowSurrogate(unit) ? replacement : unit);
    }
}

void StringDecoder::end() {
    dropSequence();
    dropHighSurrogate();
}

// startSequence takes the first byte of a character, and the range of the second byte
// that makes a well-formed sequence of it.
void StringDecoder::startSequence(unsigned char c) {
    low_ = 0x80, high_ = 0xBF;
    if (c < 0x80) {
        appendByte(c);
        return;
    }
    if (c >= 0xC2 && c <= 0xDF) {
        length_ = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length_ = 3;
        // The narrowed ranges shut out overlong forms after E0 and F0, surrogates after ED and
        // values past U+10FFFF after F4.
        if (c == 0xE0) low_ = 0xA0;
        if (c == 0xED) high_ = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length_ = 4;
        if (c == 0xF0) low_ = 0x90;
        if (c == 0xF4) high_ = 0x8F;
    } else {
        append(replacement);
        return;
    }
    sequence_[0] = c;
    have_ = 1;
}

void StringDecoder::dropSequence() {
    if (length_ == 0) return;
    for (std::size_t i = 0; i < have_; ++i) append(replacement);
    length_ = 0;
}

void StringDecoder::dropHighSurrogate() {
    if (highSurrogate_) append(replacement);
    highSurrogate_.reset();
}

void StringDecoder::append(char32_t c) {
    if (c < 0x80) {
        appendByte(static_cast<unsigned char>(c));
    } else if (c < 0x800) {
        appendByte(static_cast<unsigned char>(0xC0 | (c >> 6)));
        appendByte(static_cast<unsigned char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        appendByte(static_cast<unsigned char>(0xE0 | (c >> 12)));
        appendByte(static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F)));
        appendByte(static_cast<unsigned char>(0x80 | (c & 0x3F)));
    } else {
        appendByte(static_cast<unsigned char>(0xF0 | (c >> 18)));
        appendByte(static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F)));
        appendByte(static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F)));
        appendByte(static_cast<unsigned char>(0x80 | (c & 0x3F)));
    }
}

void StringDecoder::appendByte(unsigned char c) {
    // Input past the limit is still decoded, but its bytes are dropped here without an error.
    if (text_.size() < limit_) text_ += static_cast<char>(c);
}

}  // namespace walltint::json
