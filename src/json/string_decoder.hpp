#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace walltint::json {

// StringDecoder builds the text of a JSON string from what its reader finds between the
// quotes, in order: raw bytes and the characters of escapes. The text is always valid
// UTF-8: each lone surrogate escape, and each raw byte that starts no well-formed UTF-8
// sequence (overlong forms, surrogates and values past U+10FFFF included), becomes U+FFFD.
// It is fed a byte at a time, so a string may arrive in any number of pieces. Only the
// first limit bytes of the text are kept.
class StringDecoder {
public:
    StringDecoder(std::string& text, std::size_t limit) : text_(text), limit_(limit) {}

    void byte(unsigned char c);
    // escaped takes the character of an escape; a \u escape gives its code unit, of which
    // a high surrogate directly followed by a low one makes one character.
    void escaped(char32_t unit);
    // end takes the closing quote.
    void end();

private:
    void startSequence(unsigned char c);
    void dropSequence();
    void dropHighSurrogate();
    void append(char32_t c);
    void appendByte(unsigned char c);

    std::string& text_;
    std::size_t limit_;
    // The UTF-8 sequence begun but not complete: its bytes so far, its length, and the
    // range its next byte must fall in.
    unsigned char sequence_[4]{};
    std::size_t have_ = 0, length_ = 0;
    unsigned char low_ = 0, high_ = 0;
    std::optional<char32_t> highSurrogate_;  // an escape waiting for its low half
};

}  // namespace walltint::json
