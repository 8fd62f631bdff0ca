/*
 * Checks a JSON reader in two stages, then a key comparison. Syntax is judged in Document::parse,
 * which yields either a document or an error whose text gives the offset; the meaning of strings
 * and numbers is tested afterwards on the Values reached from root(). That split is why 1e400
 * parses as well formed and yet converts to neither float width. The equalFold test needs no
 * document.
 */
#include "platform/json.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace walltint::json {
namespace {

using ::testing::HasSubstr;

// Acceptance is about grammar alone: a number no double can hold, a repeated key, a lone surrogate
// escape and bytes that are not UTF-8 all pass here. What such strings decode to is settled in
// DecodesStrings.
TEST(JsonParse, AcceptsWellFormedDocuments) {
    const std::string documents[] = {
        "{}",
        "null",
        " \t\r\n[ ]\n",
        "[1, -0, 0.5, 2.5e-3, 1E+2, 1e400, \"s\", true, false, null, {\"k\": [[]]}]",
        "{\"a\": {\"b\": {\"c\": [{}]}}, \"a\": 1}",
        "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\uD800\"",
        "\"\xff\xfe invalid UTF-8 is kept \x7f\"",
    };
    for (const auto& document : documents) {
        EXPECT_TRUE(Document::parse(document)) << document;
    }
}

// Offsets count bytes from zero and point at the first byte that cannot continue the text. In "01"
// the 0 is already a whole number, so the 1 at offset 1 is reported as trailing; a byte order mark
// is not skipped and fails at offset 0.
TEST(JsonParse, RejectsMalformedDocumentsNamingTheCharacter) {
    // The description is matched as a substring, so a row may leave the offset out where it adds
    // nothing.
    struct Case {
        std::string document;
        std::string description;
    };
    // The row with a zero byte passes its length, 4 for quote, a, zero and quote, because a string
    // built from the bare literal would end at the zero.
    const Case cases[] = {
        {"", "offset 0: unexpected end of input where a value should begin"},
        {"   ", "offset 3: unexpected end of input where a value should begin"},
        {"\xEF\xBB\xBF{}", "offset 0: unexpected byte 0xEF where a value should begin"},
        {"{} {}", "offset 3: unexpected '{' after the top-level value"},
        {"1 2", "unexpected '2' after the top-level value"},
        {"01", "offset 1: unexpected '1' after the top-level value"},
        {"[1,]", "offset 3: unexpected ']' where a value should begin"},
        {"{\"a\":1,}", "offset 7: unexpected '}' where an object key should begin"},
        {"[1 2]", "unexpected '2' after an array element"},
        {"{\"a\":1 \"b\":2}", "unexpected '\"' after an object member"},
        {"{\"a\" 1}", "unexpected '1' after an object key"},
        {"{1:2}", "unexpected '1' where an object key should begin"},
        {"[", "unexpected end of input where a value should begin"},
        {"[1", "unexpected end of input after an array element"},
        {"]", "unexpected ']' where a value should begin"},
        {"+1", "unexpected '+' where a value should begin"},
        {".5", "unexpected '.' where a value should begin"},
        {"-", "unexpected end of input in a number"},
        {"-x", "unexpected 'x' in a number"},
        {"1.", "unexpected end of input in a number's fraction"},
        {"1.e3", "unexpected 'e' in a number's fraction"},
        {"1e+", "unexpected end of input in a number's exponent"},
        {"NaN", "unexpected 'N' where a value should begin"},
        {"tru", "unexpected end of input in the literal true"},
        {"nul1", "unexpected '1' in the literal null"},
        {"\"abc", "unexpected end of input in a string"},
        {"\"a\nb\"", "offset 2: unexpected byte 0x0A in a string"},
        {std::string("\"a\0\"", 4), "unexpected byte 0x00 in a string"},
        {"\"\\x\"", "unexpected 'x' in an escape sequence"},
        {"\"\\u12g4\"", "unexpected 'g' in a \\u escape"},
        {"\"\\u12\"", "unexpected '\"' in a \\u escape"},
        {"{\"skipped\": [1, {\"deep\": [tru]}]}", "unexpected ']' in the literal true"},
    };
    for (const auto& [document, description] : cases) {
        auto parsed = Document::parse(document);
        ASSERT_FALSE(parsed) << document;
        EXPECT_THAT(parsed.error().text, HasSubstr("syntax error at offset ")) << document;
        EXPECT_THAT(parsed.error().text, HasSubstr(description)) << document;
    }
}

TEST(JsonParse, DeepNestingFailsCleanlyBeyondTheLimit) {
    // With the limit at 10000, the brackets at offsets 0 to 9999 fill every permitted level and
    // the one at offset 10000 is refused. Both texts are balanced, so depth is the only thing
    // wrong with the second. The expected message spells the number out and must change along with
    // maxDepth.
    const std::size_t limit = Document::maxDepth;
    std::string deepest = std::string(limit, '[') + std::string(limit, ']');
    EXPECT_TRUE(Document::parse(deepest));

    std::string tooDeep = std::string(limit + 1, '[') + std::string(limit + 1, ']');
    auto parsed = Document::parse(tooDeep);
    ASSERT_FALSE(parsed);
    EXPECT_THAT(parsed.error().text, HasSubstr("offset 10000: nesting deeper than 10000 levels"));

    // Far beyond the limit parse must still return an error; a parser recursing once per level
    // without a bound could exhaust the stack here. Objects get a text of their own because they
    // nest through a key.
    std::string hostile(100000, '[');
    EXPECT_FALSE(Document::parse(hostile));
    std::string objects;
    for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
    EXPECT_FALSE(Document::parse(objects));
}

TEST(JsonValue, WalksMembersAndElementsInDocumentOrder) {
    auto document =
        Document::parse(R"({"a": [1, [2, 3], {"x": 4}, "s"], "b": true, "a": null, "c": {}})");
    ASSERT_TRUE(document);
    Value root = document->root();
    ASSERT_EQ(root.kind(), Kind::Object);

    // A repeated key is neither merged nor overwritten: "a" comes back at index 0 with the array
    // and again at index 2 with null.
    std::vector<Member> members = root.members();
    ASSERT_EQ(members.size(), 4u);
    EXPECT_EQ(members[0].key, "a");
    EXPECT_EQ(members[1].key, "b");
    EXPECT_EQ(members[2].key, "a");
    EXPECT_EQ(members[3].key, "c");
    EXPECT_EQ(members[1].value.kind(), Kind::Boolean);
    EXPECT_EQ(members[2].value.kind(), Kind::Null);
    EXPECT_TRUE(members[3].value.members().empty());

    std::vector<Value> elements = members[0].value.elements();
    ASSERT_EQ(elements.size(), 4u);
    EXPECT_EQ(elements[0].numberText(), "1");
    EXPECT_EQ(elements[1].elements().size(), 2u);
    EXPECT_EQ(elements[1].elements()[1].numberText(), "3");
    EXPECT_EQ(elements[2].members()[0].value.numberText(), "4");
    EXPECT_EQ(elements[3].text(), "s");
}

TEST(JsonValue, DecodesStrings) {
    struct Case {
        std::string literal;
        std::string decoded;
    };
    // U+FFFD in UTF-8, expected wherever the input encodes no valid character.
    const std::string fffd = "\xEF\xBF\xBD";
    // An escaped surrogate pair joins into one character: d83d and de00 give 0x10000 + 0x3D *
    // 0x400 + 0x200 = U+1F600, four bytes in UTF-8. An unpaired half becomes one U+FFFD and the
    // escape after it is read afresh, so d83d d83d de00 yields a replacement and then the pair.
    // Raw invalid bytes are replaced one for one: the cut-off E2 82 gives two replacements, not
    // one.
    const Case cases[] = {
        {R"("plain")", "plain"},
        {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {R"("\u0041\u00e9\u20AC")", "A\xC3\xA9\xE2\x82\xAC"},
        {R"("\u0000")", std::string(1, '\0')},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("\ud83d")", fffd},
        {R"("\ude00x")", fffd + "x"},
        {R"("\ud83d\u0041")", fffd + "A"},
        {R"("\ud83d\ud83d\ude00")", fffd + "\xF0\x9F\x98\x80"},
        {R"("\ud83d\\u0041")", fffd + "\\u0041"},
        {"\"\xC3\xA9\xE2\x82\xAC\xF4\x8F\xBF\xBF\"", "\xC3\xA9\xE2\x82\xAC\xF4\x8F\xBF\xBF"},
        {"\"\xFF\"", fffd},
        {"\"a\xC3\"", "a" + fffd},
        {"\"\xE2\x82"
         "a\"",
         fffd + fffd + "a"},
        {"\"\xC0\x80\"", fffd + fffd},                        // overlong
        {"\"\xED\xA0\x80\"", fffd + fffd + fffd},             // an encoded surrogate
        {"\"\xF4\x90\x80\x80\"", fffd + fffd + fffd + fffd},  // past U+10FFFF
        {"\"\x80\xBF\"", fffd + fffd},
    };
    for (const auto& [literal, decoded] : cases) {
        auto document = Document::parse(literal);
        ASSERT_TRUE(document) << literal;
        EXPECT_EQ(document->root().text(), decoded) << literal;
    }
}

// The document lives to the end of each full expression, long enough for one conversion.
std::optional<float> float32Of(const std::string& text) {
    // The parse result is used unchecked, so the text must be well-formed JSON; a nullopt then
    // comes from the conversion.
    return Document::parse(text)->root().toFloat32();
}
std::optional<double> float64Of(const std::string& text) {
    return Document::parse(text)->root().toFloat64();
}
std::optional<int64_t> int64Of(const std::string& text) {
    return Document::parse(text)->root().toInt64();
}

// 16777217 is 2^24 + 1, halfway between two floats, and goes to the even one, 16777216. The ends
// of the range differ: too large a magnitude gives nullopt, while too small a one rounds to zero
// or to the smallest denormal.
TEST(JsonValue, RoundsFloat32NumbersOnceAtTheirOwnWidth) {
    EXPECT_EQ(float32Of("0.1"), 0.1f);
    EXPECT_EQ(float32Of("16777217"), 16777216.0f);
    // Just above the midpoint between 1 and the next float: reading it as a double first
    // would land exactly on the midpoint and round down to 1.
    EXPECT_EQ(float32Of("1.0000000596046447753906251"), std::nextafter(1.0f, 2.0f));
    EXPECT_EQ(float32Of("3.4028235e38"), std::numeric_limits<float>::max());
    EXPECT_EQ(float32Of("3.5e38"), std::nullopt);
    EXPECT_EQ(float32Of("-1e39"), std::nullopt);
    EXPECT_EQ(float32Of("1e-50"), 0.0f);
    EXPECT_EQ(float32Of("1e-45"), std::numeric_limits<float>::denorm_min());
}

TEST(JsonValue, RoundsFloat64Numbers) {
    EXPECT_EQ(float64Of("1.2"), 1.2);
    EXPECT_EQ(float64Of("1e308"), 1e308);
    EXPECT_EQ(float64Of("1e400"), std::nullopt);
    EXPECT_EQ(float64Of("-1e400"), std::nullopt);
    EXPECT_EQ(float64Of("1e-400"), 0.0);
    // Negative zero compares equal to zero, so only the sign bit can show that the minus survived.
    auto negativeZero = float64Of("-0");
    ASSERT_TRUE(negativeZero);
    EXPECT_TRUE(std::signbit(*negativeZero));
}

// The spelling decides, not the value: 10.0 and 1e1 are whole numbers but are refused for their
// fraction or exponent. The minimum has a magnitude one above the maximum, so negating a parsed
// positive number would lose it.
TEST(JsonValue, ReadsOnlyPlainIntegersAsInt64) {
    EXPECT_EQ(int64Of("-20"), -20);
    EXPECT_EQ(int64Of("-0"), 0);
    EXPECT_EQ(int64Of("9223372036854775807"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(int64Of("-9223372036854775808"), std::numeric_limits<int64_t>::min());
    for (const char* text :
         {"9223372036854775808", "-9223372036854775809", "10.0", "1e1", "1E1", "0.5"}) {
        EXPECT_EQ(int64Of(text), std::nullopt) << text;
    }
}

// Matching cannot start by comparing byte lengths: the long s takes two bytes and the Kelvin sign
// three, yet each equals a single ASCII letter. A mere prefix, in either direction, is no match.
TEST(JsonEqualFold, MatchesUnderSimpleCaseFolding) {
    struct Case {
        std::string text;
        std::string name;
        bool equal;
    };
    const Case cases[] = {
        {"Root", "Root", true},         {"root", "Root", true},
        {"ROOT", "Root", true},         {"Contra\xC5\xBFt", "Contrast", true},  // long s
        {"\xC5\xBF", "S", true},        {"\xE2\x84\xAA", "k", true},            // Kelvin sign
        {"\xE2\x84\xAA", "s", false},   {"\xC5\xBF", "t", false},
        {"R\xC3\xB6ot", "Root", false}, {"Roo", "Root", false},
        {"Roots", "Root", false},       {"", "Root", false},
        {"R0ot", "Root", false},
    };
    for (const auto& [text, name, equal] : cases) {
        EXPECT_EQ(equalFold(text, name), equal) << text << " vs " << name;
    }
}

}  // namespace
}  // namespace walltint::json
