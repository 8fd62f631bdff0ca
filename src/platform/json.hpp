#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.hpp"

namespace walltint::json {

// Kind is the sort of a JSON value.
enum class Kind : uint8_t { Null, Boolean, Number, String, Array, Object };

// kindName words a kind with its article, for problem descriptions: "a string", "null".
std::string_view kindName(Kind kind);

// Node is one value as indexed by the parser. Nodes are stored in document order, so a
// container's contents follow it directly and its subtree spans size nodes, itself included.
struct Node {
    Kind kind;
    std::size_t size;
    std::string_view raw;  // a number's text, or a string's content between its quotes
};

struct Member;

// Value is one value of a parsed Document; it is valid as long as the Document is.
class Value {
public:
    Kind kind() const;

    // numberText is the number exactly as written in the document (Number only).
    std::string_view numberText() const;

    // The number rounded once to the given width (Number only); empty when it is too large
    // for that width. Too small a number gives zero or a subnormal, not a failure.
    std::optional<float> toFloat32() const;
    std::optional<double> toFloat64() const;

    // toInt64 reads a number written in plain integer form, an optional minus sign and digits
    // (Number only); empty for a fraction, an exponent, or a value outside the 64-bit range.
    std::optional<int64_t> toInt64() const;

    // text is the decoded string (String only): escapes resolved, surrogate pairs combined,
    // and each lone surrogate escape and each byte that starts no valid UTF-8 sequence
    // replaced by U+FFFD, so the result is always valid UTF-8.
    std::string text() const;

    // elements are the values of an array, members the members of an object, in document
    // order.
    std::vector<Value> elements() const;
    std::vector<Member> members() const;

    explicit Value(const Node* node) : node_(node) {}

private:
    const Node* node_;
};

// Member is one member of an object: its decoded key and its value.
struct Member {
    std::string key;
    Value value;
};

// Document is a whole JSON text (RFC 8259), checked to be exactly one well-formed value with
// nothing but white space around it. Parsing never recurses, so no nesting can exhaust the
// stack; nesting deeper than maxDepth is refused.
class Document {
public:
    static constexpr std::size_t maxDepth = 10000;

    // parse checks and indexes text, which must outlive the Document. The failure describes
    // the first syntax error, with the offending character and its byte offset.
    static Result<Document> parse(std::string_view text);

    Value root() const { return Value(nodes_.data()); }

private:
    explicit Document(std::vector<Node> nodes) : nodes_(std::move(nodes)) {}
    std::vector<Node> nodes_;
};

// equalFold tells whether text equals asciiName under Unicode simple case folding. The only
// non-ASCII characters that fold onto ASCII letters are U+017F (long s) and U+212A (Kelvin
// sign), so those are the only ones that can match. asciiName must be ASCII.
bool equalFold(std::string_view text, std::string_view asciiName);

}  // namespace walltint::json
