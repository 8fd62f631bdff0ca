#include "json/reader.hpp"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <optional>
#include <utility>

#include "json/string_decoder.hpp"

namespace walltint::json {
namespace {

bool isWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isPlainInString(char c) {
    return c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20;
}
char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// hexValue is the value of a hexadecimal digit, or nothing for any other character.
std::optional<char32_t> hexValue(char c) {
    if (isDigit(c)) return c - '0';
    char lower = lowerAscii(c);
    if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
    return std::nullopt;
}

// describeByte shows a printable character quoted and anything else as its byte value.
std::string describeByte(unsigned char c) {
    if (c >= 0x20 && c < 0x7f) return std::string{'\'', static_cast<char>(c), '\''};
    constexpr char hex[] = "0123456789ABCDEF";
    return std::string("byte 0x") + hex[c >> 4] + hex[c & 0xf];
}

char closer(Kind kind) {
    return kind == Kind::object ? '}' : ']';
}

// The number conversions use the C locale, so a '.' is the decimal point whatever locale
// the process runs in. glibc's C locale object is static, so creating it cannot fail.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return locale;
}

template <class Float>
std::optional<Float> finite(Float value) {
    if (std::isinf(value)) return std::nullopt;
    return value;
}

}  // namespace

std::string_view kindName(Kind kind) {
    switch (kind) {
        case Kind::null:
            return "null";
        case Kind::boolean:
            return "a boolean";
        case Kind::number:
            return "a number";
        case Kind::string:
            return "a string";
        case Kind::array:
            return "an array";
        case Kind::object:
            return "an object";
    }
    std::unreachable();
}

std::optional<Kind> Reader::peek() {
    if (error_) return std::nullopt;
    skipWhitespace();
    switch (peekByte()) {
        case '[':
            return Kind::array;
        case '{':
            return Kind::object;
        case '"':
            return Kind::string;
        case 't':
        case 'f':
            return Kind::boolean;
        case 'n':
            return Kind::null;
        default:
            if (peekByte() == '-' || isDigit(peekByte())) return Kind::number;
            unexpected("where a value should begin");
            return std::nullopt;
    }
}

std::string Reader::number() {
    std::string text;
    if (!error_) readNumber(&text);
    return text;
}

std::string Reader::string() {
    std::string text;
    if (!error_) readString(&text, text.max_size());
    return text;
}

void Reader::skip() {
    const std::size_t outer = open_.size();
    for (;;) {
        std::optional<Kind> kind = peek();
        if (!kind) return;
        if (*kind == Kind::array || *kind == Kind::object) {
            enter();
        } else {
            scalar(*kind);
        }
        // Close the containers that end after this value, up to the next value to read.
        for (;;) {
            if (error_ || open_.size() == outer) return;
            if (next()) break;
        }
    }
}

void Reader::enter() {
    if (error_) return;
    if (open_.size() == maxDepth) {
        syntaxError("nesting deeper than " + std::to_string(maxDepth) + " levels");
        return;
    }
    open_.push_back({peekByte() == '[' ? Kind::array : Kind::object});
    advance();
}

bool Reader::next() {
    if (error_) return false;
    Container& innermost = open_.back();
    skipWhitespace();
    if (peekByte() == closer(innermost.kind)) {
        advance();
        open_.pop_back();
        return false;
    }
    // The first value follows the opening bracket directly, every later one a comma.
    if (std::exchange(innermost.started, true)) {
        if (peekByte() != ',') {
            return unexpected(innermost.kind == Kind::object ? "after an object member"
                                                             : "after an array element");
        }
        advance();
    }
    return innermost.kind == Kind::array || readKey();
}

std::optional<std::string_view> Reader::key() const {
    if (key_.size() > maxKeyBytes) return std::nullopt;
    return key_;
}

void Reader::finish() {
    if (error_) return;
    skipWhitespace();
    if (!atEnd()) unexpected("after the top-level value");
}

// atEnd tells whether the document has no byte left, asking for the next piece when the
// current one is used up.
bool Reader::atEnd() {
    if (piece_.empty() && !piecesEnded_) {
        piece_ = pieces_();
        piecesEnded_ = piece_.empty();
    }
    return piece_.empty();
}

// peekByte gives NUL at the end; callers that could accept NUL check atEnd first.
char Reader::peekByte() {
    return atEnd() ? '\0' : piece_.front();
}

void Reader::advance() {
    piece_.remove_prefix(1);
    ++offset_;
}

// passWhile passes over the bytes that keep holds for, copying them to text when there is
// one. It takes them a run at a time, long values being mostly such runs; keep is given as
// a lambda, so that each use gets a loop of its own with the test inlined.
template <class Keep>
void Reader::passWhile(Keep keep, std::string* text) {
    while (!atEnd()) {
        std::size_t n = 0;
        while (n < piece_.size() && keep(piece_[n])) ++n;
        if (text) text->append(piece_, 0, n);
        piece_.remove_prefix(n);
        offset_ += n;
        if (!piece_.empty()) return;
    }
}

void Reader::skipWhitespace() {
    passWhile([](char c) { return isWhitespace(c); }, nullptr);
}

// scalar reads a string, number or literal whole, keeping nothing of it.
bool Reader::scalar(Kind kind) {
    switch (kind) {
        case Kind::string:
            return readString(nullptr, 0);
        case Kind::number:
            return readNumber(nullptr);
        case Kind::boolean:
            return literal(peekByte() == 't' ? "true" : "false");
        case Kind::null:
            return literal("null");
        case Kind::array:
        case Kind::object:
            break;
    }
    std::unreachable();
}

// readString reads a string from its opening quote and decodes its first limit bytes into
// text, when there is one.
bool Reader::readString(std::string* text, std::size_t limit) {
    std::optional<StringDecoder> decoder;
    if (text) decoder.emplace(*text, limit);
    advance();
    for (;;) {
        // Without a decoder only the quote, escapes and control characters need a look.
        if (!decoder) passWhile([](char c) { return isPlainInString(c); }, nullptr);
        if (atEnd()) return unexpected("in a string");
        auto c = static_cast<unsigned char>(piece_.front());
        if (c == '"') break;
        if (c < 0x20) return unexpected("in a string");
        advance();
        if (c != '\\') {
            if (decoder) decoder->byte(c);
        } else if (std::optional<char32_t> escaped = escape()) {
            if (decoder) decoder->escaped(*escaped);
        } else {
            return false;
        }
    }
    advance();
    if (decoder) decoder->end();
    return true;
}

// escape reads an escape after its backslash and gives its character; a \u escape gives
// its code unit, which may be half of a surrogate pair.
std::optional<char32_t> Reader::escape() {
    constexpr std::string_view from = "\"\\/bfnrt", to = "\"\\/\b\f\n\r\t";
    char c = peekByte();
    if (std::size_t i = from.find(c); i != std::string_view::npos) {
        advance();
        return to[i];
    }
    if (c != 'u') {
        unexpected("in an escape sequence");
        return std::nullopt;
    }
    advance();
    char32_t unit = 0;
    for (int i = 0; i < 4; ++i) {
        std::optional<char32_t> digit = hexValue(peekByte());
        if (!digit) {
            unexpected("in a \\u escape");
            return std::nullopt;
        }
        unit = unit * 16 + *digit;
        advance();
    }
    return unit;
}

// readNumber reads a number, copying it to text when there is one.
bool Reader::readNumber(std::string* text) {
    auto take = [&] {
        if (text) *text += piece_.front();
        advance();
    };
    if (peekByte() == '-') take();
    if (peekByte() == '0') {
        take();
    } else if (!digits(text)) {
        return unexpected("in a number");
    }
    if (peekByte() == '.') {
        take();
        if (!digits(text)) return unexpected("in a number's fraction");
    }
    if (peekByte() == 'e' || peekByte() == 'E') {
        take();
        if (peekByte() == '+' || peekByte() == '-') take();
        if (!digits(text)) return unexpected("in a number's exponent");
    }
    return true;
}

bool Reader::digits(std::string* text) {
    const std::size_t start = offset_;
    passWhile([](char c) { return isDigit(c); }, text);
    return offset_ > start;
}

bool Reader::literal(std::string_view word) {
    for (char c : word) {
        if (peekByte() != c) return unexpected("in the literal " + std::string(word));
        advance();
    }
    return true;
}

// readKey reads a member's key and the colon after it. Only one byte past maxKeyBytes is
// kept, so a key of any length costs no more.
bool Reader::readKey() {
    skipWhitespace();
    if (peekByte() != '"') return unexpected("where an object key should begin");
    key_.clear();
    if (!readString(&key_, maxKeyBytes + 1)) return false;
    skipWhitespace();
    if (peekByte() != ':') return unexpected("after an object key");
    advance();
    return true;
}

bool Reader::unexpected(const std::string& where) {
    if (atEnd()) return syntaxError("unexpected end of input " + where);
    return syntaxError("unexpected " + describeByte(static_cast<unsigned char>(piece_.front())) +
                       " " + where);
}

bool Reader::syntaxError(const std::string& problem) {
    error_ = Failure{"syntax error at offset " + std::to_string(offset_) + ": " + problem};
    return false;
}

std::optional<float> toFloat32(const std::string& number) {
    return finite(strtof_l(number.c_str(), nullptr, cLocale()));
}

std::optional<double> toFloat64(const std::string& number) {
    return finite(strtod_l(number.c_str(), nullptr, cLocale()));
}

std::optional<int64_t> toInt64(const std::string& number) {
    int64_t value = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc{} || end != number.data() + number.size()) return std::nullopt;
    return value;
}

bool equalFold(std::string_view text, std::string_view asciiName) {
    std::size_t i = 0;
    for (char want : asciiName) {
        if (i == text.size()) return false;
        char lower = lowerAscii(want);
        std::string_view rest = text.substr(i);
        if (static_cast<unsigned char>(rest[0]) < 0x80) {
            if (lowerAscii(rest[0]) != lower) return false;
            ++i;
        } else if (lower == 's' && rest.starts_with("\xC5\xBF")) {  // U+017F
            i += 2;
        } else if (lower == 'k' && rest.starts_with("\xE2\x84\xAA")) {  // U+212A
            i += 3;
        } else {
            return false;
        }
    }
    return i == text.size();
}

}  // namespace walltint::json
