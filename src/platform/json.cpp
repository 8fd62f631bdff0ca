/*
 * Checks a JSON text and gives access to its values through a flat list of nodes. Parser walks the
 * text once and appends one node per key or value, in document order, so a container is directly
 * followed by all it holds. A container's node counts the nodes it spans, itself included, while
 * strings and numbers keep a slice of the text as written. Value reads these nodes on demand,
 * decoding escapes, converting numbers and stepping from child to child by the counts. The slices
 * point into the parsed text, which must therefore outlive the Document.
 */
#include "platform/json.hpp"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <optional>
#include <utility>

namespace walltint::json {
namespace {

bool isWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// describeByte shows a printable character quoted and anything else as its byte value.
std::string describeByte(unsigned char c) {
    if (c >= 0x20 && c < 0x7f) return std::string{'\'', static_cast<char>(c), '\''};
    constexpr char hex[] = "0123456789ABCDEF";
    return std::string("byte 0x") + hex[c >> 4] + hex[c & 0xf];
}

// Parser checks a whole document and indexes its values into nodes, in one loop over the
// text: open containers are kept on a stack of their own instead of the call stack.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    // When document gives false, fail has set error_, so it is read unchecked. The nodes are moved
    // out, so a Parser serves for one run.
    Result<std::vector<Node>> run() {
        if (!document()) return std::unexpected(std::move(*error_));
        return std::move(nodes_);
    }

private:
    bool document() {
        bool valueNext = true;  // false once a value is complete, until a ',' asks for the next
        // For [1], the first pass opens the array and leaves valueNext true, the second reads the
        // 1, the third closes the array at the ']', and the fourth finds no open container and the
        // end of the text.
        for (;;) {
            skipWhitespace();
            if (valueNext) {
                if (!value(valueNext)) return false;
            } else if (open_.empty()) {
                return atEnd() || unexpected("after the top-level value");
            } else if (!afterContent(valueNext)) {
                return false;
            }
        }
    }

    // value reads a scalar whole, or opens a container; valueNext tells whether the
    // container's first value has to follow.
    bool value(bool& valueNext) {
        valueNext = false;
        switch (peek()) {
            case '[':
                return open(Kind::Array, valueNext);
            case '{':
                return open(Kind::Object, valueNext);
            case '"':
                return string();
            case 't':
                return literal("true", Kind::Boolean);
            case 'f':
                return literal("false", Kind::Boolean);
            case 'n':
                return literal("null", Kind::Null);
            default:
                if (peek() == '-' || isDigit(peek())) return number();
                return unexpected("where a value should begin");
        }
    }

    bool open(Kind kind, bool& valueNext) {
        if (open_.size() == Document::maxDepth) {
            return fail("nesting deeper than " + std::to_string(Document::maxDepth) + " levels");
        }
        // Taken before the push, this is the index the new node gets. An index stays good when
        // nodes_ grows and moves, as a pointer would not. The size stays 0 until close sets it.
        open_.push_back(nodes_.size());
        nodes_.push_back({kind, 0, {}});
        ++pos_;
        skipWhitespace();
        // Only here may a closer stand in place of a value or key. After a comma one is required,
        // so [1,] fails.
        if (peek() == closer(kind)) return close();
        valueNext = true;
        return kind == Kind::Array || key();
    }

    // afterContent reads what follows a value inside a container: a comma or the closer.
    bool afterContent(bool& valueNext) {
        Kind kind = nodes_[open_.back()].kind;
        if (peek() == ',') {
            ++pos_;
            valueNext = true;
            return kind == Kind::Array || key();
        }
        if (peek() == closer(kind)) return close();
        return unexpected(kind == Kind::Object ? "after an object member"
                                               : "after an array element");
    }

    static char closer(Kind kind) { return kind == Kind::Object ? '}' : ']'; }

    bool close() {
        ++pos_;
        std::size_t node = open_.back();
        open_.pop_back();
        // The nodes pushed since the container opened are all inside it. In [1,[2]], counting from
        // 0, the inner array is node 2 and gets 4 - 2 = 2; the outer gets 4 - 0 = 4.
        nodes_[node].size = nodes_.size() - node;
        return true;
    }

    // The key becomes a String node right before its value's node, the order that Value::members
    // relies on.
    bool key() {
        skipWhitespace();
        if (peek() != '"') return unexpected("where an object key should begin");
        if (!string()) return false;
        skipWhitespace();
        if (peek() != ':') return unexpected("after an object key");
        ++pos_;
        return true;
    }

    // Called with pos_ on the opening quote. The slice leaves out both quotes and keeps escapes
    // undecoded, and bytes from 0x80 up pass unchecked; Value::text decodes and repairs them.
    bool string() {
        std::size_t start = ++pos_;
        for (;;) {
            if (atEnd()) return unexpected("in a string");
            auto c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"') break;
            if (c < 0x20) return unexpected("in a string");
            if (c == '\\') {
                if (!escape()) return false;
            } else {
                ++pos_;
            }
        }
        nodes_.push_back({Kind::String, 1, text_.substr(start, pos_ - start)});
        ++pos_;
        return true;
    }

    bool escape() {
        ++pos_;
        char c = peek();
        if (std::string_view("\"\\/bfnrt").find(c) != std::string_view::npos) {
            ++pos_;
            return true;
        }
        if (c != 'u') return unexpected("in an escape sequence");
        ++pos_;
        for (int i = 0; i < 4; ++i, ++pos_) {
            if (!isHexDigit(peek())) return unexpected("in a \\u escape");
        }
        return true;
    }

    bool number() {
        std::size_t start = pos_;
        if (peek() == '-') ++pos_;
        // A leading 0 stands alone. In 01 the number ends after the 0, and the 1 is then refused
        // as unexpected after the value.
        if (peek() == '0') {
            ++pos_;
        } else if (!digits()) {
            return unexpected("in a number");
        }
        if (peek() == '.') {
            ++pos_;
            if (!digits()) return unexpected("in a number's fraction");
        }
        if (peek() == 'e' || peek() == 'E') {
            ++pos_;
            if (peek() == '+' || peek() == '-') ++pos_;
            if (!digits()) return unexpected("in a number's exponent");
        }
        nodes_.push_back({Kind::Number, 1, text_.substr(start, pos_ - start)});
        return true;
    }

    bool digits() {
        std::size_t start = pos_;
        while (isDigit(peek())) ++pos_;
        return pos_ > start;
    }

    bool literal(std::string_view word, Kind kind) {
        for (char c : word) {
            // The offset reported is that of the first wrong character, 3 for trux. Letters after
            // a full match, as in truex, are refused by the next pass of document.
            if (peek() != c) return unexpected("in the literal " + std::string(word));
            ++pos_;
        }
        nodes_.push_back({kind, 1, {}});
        return true;
    }

    bool atEnd() const { return pos_ == text_.size(); }
    // peek gives NUL at the end; callers that could accept NUL check atEnd first.
    char peek() const { return atEnd() ? '\0' : text_[pos_]; }

    void skipWhitespace() {
        while (!atEnd() && isWhitespace(text_[pos_])) ++pos_;
    }

    // Callers leave pos_ on the offending byte, since both that byte and the offset in the message
    // come from it.
    bool unexpected(const std::string& where) {
        if (atEnd()) return fail("unexpected end of input " + where);
        return fail("unexpected " + describeByte(static_cast<unsigned char>(text_[pos_])) + " " +
                    where);
    }

    bool fail(const std::string& problem) {
        error_ = Failure{"syntax error at offset " + std::to_string(pos_) + ": " + problem};
        return false;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::vector<Node> nodes_;
    std::vector<std::size_t> open_;  // the nodes of the containers not closed yet
    std::optional<Failure> error_;
};

// validUtf8Length is the length of the well-formed UTF-8 sequence that starts s, or 0 when
// its first byte starts none (overlong forms, surrogates and values past U+10FFFF included).
std::size_t validUtf8Length(std::string_view s) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char first = byte(0);
    if (first < 0x80) return 1;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        if (first == 0xE0) low = 0xA0;
        if (first == 0xED) high = 0x9F;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        if (first == 0xF0) low = 0x90;
        if (first == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The size is tested first, so byte(1) is read only if it is there.
    if (s.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
    }
    return length;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

constexpr char32_t replacement = 0xFFFD;

// hex4 reads the four hex digits of a \u escape, which the parser has checked.
char32_t hex4(std::string_view digits) {
    unsigned value = 0;
    std::from_chars(digits.data(), digits.data() + 4, value, 16);
    return value;
}

// decodeEscape appends the character of the escape at raw[i] and returns the index after
// it. A high surrogate escape directly followed by a low one makes one character.
std::size_t decodeEscape(std::string_view raw, std::size_t i, std::string& out) {
    char c = raw[i + 1];
    if (c != 'u') {
        constexpr std::string_view from = "\"\\/bfnrt", to = "\"\\/\b\f\n\r\t";
        // The two lists run in parallel: n and the newline are both at index 5. The parser let no
        // other letter through, so find succeeds.
        out += to[from.find(c)];
        return i + 2;
    }
    char32_t unit = hex4(raw.substr(i + 2));
    i += 6;
    bool high = unit >= 0xD800 && unit <= 0xDBFF;
    if (high && raw.substr(i, 2) == "\\u") {
        char32_t next = hex4(raw.substr(i + 2));
        if (next >= 0xDC00 && next <= 0xDFFF) {
            // D834 and DD1E give 10000 + D000 + 11E = 1D11E, all in hex.
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
            return i + 6;
        }
    }
    bool surrogate = unit >= 0xD800 && unit <= 0xDFFF;
    appendUtf8(out, surrogate ? replacement : unit);
    // Only the first escape is consumed: when no low surrogate follows a high one, the next escape
    // is decoded by itself on the next call.
    return i;
}

// The number conversions use the C locale, so a '.' is the decimal point whatever locale
// the process runs in. glibc's C locale object is static, so creating it cannot fail.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return locale;
}

template <class Float>
std::optional<Float> finite(Float value) {
    // A number too large for the type converts to infinity, so 1e39 is refused as a float but fits
    // a double. One too small becomes zero or nearly so and is kept.
    if (std::isinf(value)) return std::nullopt;
    return value;
}

}  // namespace

std::string_view kindName(Kind kind) {
    switch (kind) {
        case Kind::Null:
            return "null";
        case Kind::Boolean:
            return "a boolean";
        case Kind::Number:
            return "a number";
        case Kind::String:
            return "a string";
        case Kind::Array:
            return "an array";
        case Kind::Object:
            return "an object";
    }
    // A new Kind needs its case above, as reaching this point is undefined behaviour.
    std::unreachable();
}

Result<Document> Document::parse(std::string_view text) {
    auto nodes = Parser(text).run();
    if (!nodes) return std::unexpected(std::move(nodes.error()));
    return Document(std::move(*nodes));
}

Kind Value::kind() const {
    return node_->kind;
}

std::string_view Value::numberText() const {
    return node_->raw;
}

std::optional<float> Value::toFloat32() const {
    // The slice has no terminating NUL, which strtof_l needs, so it is copied. The node's kind is
    // not checked here; callers must know it is a number.
    std::string text(node_->raw);
    return finite(strtof_l(text.c_str(), nullptr, cLocale()));
}

std::optional<double> Value::toFloat64() const {
    std::string text(node_->raw);
    return finite(strtod_l(text.c_str(), nullptr, cLocale()));
}

std::optional<int64_t> Value::toInt64() const {
    std::string_view text = node_->raw;
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed: 1.0 and 1e3 stop after the 1 and give nothing, as do
    // numbers outside the range of int64_t.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string Value::text() const {
    std::string_view raw = node_->raw;
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size();) {
        if (raw[i] == '\\') {
            i = decodeEscape(raw, i, out);
        } else if (std::size_t length = validUtf8Length(raw.substr(i)); length != 0) {
            out.append(raw, i, length);
            i += length;
        } else {
            appendUtf8(out, replacement);
            // Only one byte is skipped, so E2 82 41 becomes two U+FFFD and an A, as it does in
            // StringDecoder.
            ++i;
        }
    }
    return out;
}

std::vector<Value> Value::elements() const {
    std::vector<Value> out;
    const Node* end = node_ + node_->size;
    // Adding size skips all that an element holds. For [[1],2] the sizes are 4, 2, 1, 1, so the
    // elements are found at 1 and 3 and the walk ends at 4.
    for (const Node* element = node_ + 1; element != end; element += element->size) {
        out.emplace_back(element);
    }
    return out;
}

std::vector<Member> Value::members() const {
    std::vector<Member> out;
    const Node* end = node_ + node_->size;
    for (const Node* key = node_ + 1; key != end;) {
        const Node* value = key + 1;
        // Repeated keys are all kept, in document order. Keys are decoded, so two spellings of one
        // name come out equal.
        out.push_back({Value(key).text(), Value(value)});
        key = value + value->size;
    }
    return out;
}

bool equalFold(std::string_view text, std::string_view asciiName) {
    // This counts bytes of text, not letters, since one letter of asciiName may match a character
    // of two or three bytes.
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
