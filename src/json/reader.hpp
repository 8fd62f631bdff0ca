#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sys/failure.hpp"

namespace walltint::json {

// Kind is the sort of a JSON value.
enum class Kind : uint8_t { null, boolean, number, string, array, object };

// kindName words a kind with its article, for problem descriptions: "a string", "null".
std::string_view kindName(Kind kind);

// Pieces gives the bytes of a document in order, a piece at a time; an empty piece ends them.
// A piece stays valid until the next one is asked for.
using Pieces = std::function<std::string_view()>;

// Reader reads one JSON text (RFC 8259) from its pieces while its caller walks it value by
// value, and checks that it is exactly one well-formed value with nothing but white space
// around it. It keeps only what the caller asks it for: a value passed over with skip costs
// no memory, however long it is. Nothing recurses, so no nesting can exhaust the stack;
// nesting deeper than maxDepth is refused.
//
// The first syntax error ends the reading: from then on peek gives nothing, next gives
// false and the other operations do nothing; failure describes it.
class Reader {
public:
    static constexpr std::size_t maxDepth = 10000;
    // A key is kept up to this many bytes, decoded; a longer one is checked but not kept.
    static constexpr std::size_t maxKeyBytes = 256;

    explicit Reader(Pieces pieces) : pieces_(std::move(pieces)) {}

    // peek gives the kind of the value that begins next, after any white space.
    std::optional<Kind> peek();

    // number reads the number that peek announced and gives it exactly as written.
    std::string number();

    // string reads the string that peek announced and gives it decoded: escapes resolved,
    // surrogate pairs combined, and each lone surrogate escape and each byte that starts no
    // valid UTF-8 sequence replaced by U+FFFD, so the result is always valid UTF-8.
    std::string string();

    // skip reads the next value whole, whatever it holds, and keeps nothing of it.
    void skip();

    // enter opens the array or object that peek announced.
    void enter();

    // next moves to the next element or member of the innermost open container: it reads
    // the comma before it, and in an object the member's key and colon. At the container's
    // end it gives false and closes it.
    bool next();

    // key is the decoded key of the member that next moved to; nothing when it is longer
    // than maxKeyBytes.
    std::optional<std::string_view> key() const;

    // finish checks that nothing but white space follows the top-level value.
    void finish();

    // failure is the first syntax error, with the offending character and its byte offset.
    const std::optional<Failure>& failure() const { return error_; }

private:
    bool atEnd();
    char peekByte();
    void advance();
    template <class Keep>
    void passWhile(Keep keep, std::string* text);
    void skipWhitespace();
    bool scalar(Kind kind);
    bool readString(std::string* text, std::size_t limit);
    std::optional<char32_t> escape();
    bool readNumber(std::string* text);
    bool digits(std::string* text);
    bool literal(std::string_view word);
    bool readKey();
    bool unexpected(const std::string& where);
    bool syntaxError(const std::string& problem);

    // Container is an array or object not closed yet; started once next reached its content.
    struct Container {
        Kind kind;
        bool started = false;
    };

    Pieces pieces_;
    std::string_view piece_;  // what is left of the current piece
    bool piecesEnded_ = false;
    std::size_t offset_ = 0;       // the document offset of piece_'s first byte
    std::vector<Container> open_;  // innermost last
    std::string key_;              // kept up to one byte past maxKeyBytes, to tell a longer key
    std::optional<Failure> error_;
};

// The number text rounded once to the given width; empty when it is too large for that
// width. Too small a number gives zero or a subnormal, not a failure.
std::optional<float> toFloat32(const std::string& number);
std::optional<double> toFloat64(const std::string& number);

// toInt64 reads a number written in plain integer form, an optional minus sign and digits;
// empty for a fraction, an exponent, or a value outside the 64-bit range.
std::optional<int64_t> toInt64(const std::string& number);

// equalFold tells whether text equals asciiName under Unicode simple case folding. The only
// non-ASCII characters that fold onto ASCII letters are U+017F (long s) and U+212A (Kelvin
// sign), so those are the only ones that can match. asciiName must be ASCII.
bool equalFold(std::string_view text, std::string_view asciiName);

}  // namespace walltint::json
