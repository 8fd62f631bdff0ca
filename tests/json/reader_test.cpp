/*
 * Checks a JSON reader that is fed through a callback handing out pieces of text until an empty
 * piece ends the input. problemIn skips a whole document and gives its syntax error, while outline
 * walks it value by value and writes down what it met, so the two exercise the skipping and the
 * keeping side of the reader. Many documents are also fed a byte at a time, which puts a piece
 * boundary inside every longer token. The last tests need no reader: they convert number text with
 * toFloat32, toFloat64 and toInt64, and compare names with equalFold.
 */
#include "json/reader.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "support/heap.hpp"
#include "support/in_memory.hpp"

namespace walltint::json {
namespace {

using ::testing::HasSubstr;

// inPieces gives text cut into pieces of size bytes, as a file is read.
Pieces inPieces(std::string_view text, std::size_t size) {
    // The callback keeps a view and shortens it on each call, so the text must outlive the reader.
    // "abcde" in pieces of 2 comes as "ab", "cd", "e" and then empty views, which end the input.
    return [text, size]() mutable {
        std::string_view piece = text.substr(0, size);
        text.remove_prefix(piece.size());
        return piece;
    };
}

// problemIn reads a whole document, keeping nothing of it, and gives its first syntax error,
// or "" for none.
std::string problemIn(Pieces document) {
    Reader reader(std::move(document));
    // Skips the one top-level value, then finishes, so that text behind the value counts as well:
    // "{} {}" is a problem at offset 3.
    reader.skip();
    reader.finish();
    return reader.failure() ? reader.failure()->text : "";
}

// problemIn reads text in one piece and a byte at a time, which must come to the same.
std::string problemIn(std::string_view text) {
    std::string whole = problemIn(onePiece(text));
    // The message includes the offset, so this also requires offsets to count from the start of
    // the document and not of the current piece.
    EXPECT_EQ(problemIn(inPieces(text, 1)), whole) << text;
    return whole;
}

// outline walks a whole document and writes what the reader found: containers with their
// keys, numbers as written, strings decoded and quoted, and literals by kind.
void outline(Reader& reader, std::string& out) {
    // Consumes exactly one value per call, which is what lets the recursion below return with the
    // reader ready for next. When peek finds no value nothing is written and nothing is consumed.
    std::optional<Kind> kind = reader.peek();
    if (kind == Kind::array || kind == Kind::object) {
        bool object = kind == Kind::object;
        out += object ? '{' : '[';
        reader.enter();
        // next is asked before the first element too, so an empty container ends the loop at once
        // with nothing between its brackets.
        for (bool first = true; reader.next(); first = false) {
            if (!first) out += ',';
            // The key is taken before the recursion moves the reader on to the member's value. A
            // key beyond the reader's limit has no text and shows as <long>.
            if (object) out += std::string(reader.key().value_or("<long>")) + ':';
            outline(reader, out);
        }
        out += object ? '}' : ']';
    } else if (kind == Kind::number) {
        out += reader.number();
    } else if (kind == Kind::string) {
        out += '"' + reader.string() + '"';
    } else if (kind) {
        // The literal's value is not read, so true and false both come out as "a boolean"; skip
        // then moves past it.
        out += kindName(*kind);
        reader.skip();
    }
}

std::string outline(Pieces document) {
    Reader reader(std::move(document));
    std::string out;
    outline(reader, out);
    reader.finish();
    // A failure replaces whatever outline had written up to that point, so a test sees either a
    // complete outline or the error.
    return reader.failure() ? reader.failure()->text : out;
}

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
        EXPECT_EQ(problemIn(document), "") << document;
    }
}

TEST(JsonParse, RejectsMalformedDocumentsNamingTheCharacter) {
    struct Case {
        std::string document;
        std::string description;
    };
    // Offsets count bytes from 0, so in "[1,]" the bracket is at 3. Some rows leave the offset
    // out, which is why the check looks for a substring. The row with a zero byte gives its
    // length, 4, because a plain character pointer would end at that byte.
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
        std::string problem = problemIn(document);
        EXPECT_THAT(problem, HasSubstr("syntax error at offset ")) << document;
        EXPECT_THAT(problem, HasSubstr(description)) << document;
    }
}

// byteName is how a problem names a byte that is no printable character.
std::string byteName(unsigned char c) {
    constexpr char hex[] = "0123456789ABCDEF";
    // Byte 0x0A splits into 0 and 10 and gives "byte 0x0A". The parameter is unsigned because a
    // negative char would shift to a negative index.
    return std::string("byte 0x") + hex[c >> 4] + hex[c & 0xf];
}

// Every control character ends a string as a syntax error, in a string the reader skips, a
// string it decodes and a key; every other byte is string content.
TEST(JsonParse, ControlCharactersAreRefusedInEveryString) {
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        SCOPED_TRACE(byteName(static_cast<unsigned char>(b)));
        // The tested byte stands at offset 2 in skipped, 11 in kept and 3 in key, the offsets
        // expected below.
        const std::string skipped = std::string("\"a") + c + "\"";
        const std::string kept = std::string("{\"Root\": \"a") + c + "\"}";
        const std::string key = std::string("{\"a") + c + "\": 1}";
        if (b < 0x20) {
            const std::string problem =
                "unexpected " + byteName(static_cast<unsigned char>(b)) + " in a string";
            EXPECT_THAT(problemIn(skipped), HasSubstr("offset 2: " + problem));
            // kept is longer than key, so its size hands over either document in a single piece;
            // size 1 then cuts between all the bytes.
            for (std::size_t size : {kept.size(), std::size_t{1}}) {
                EXPECT_THAT(outline(inPieces(kept, size)), HasSubstr("offset 11: " + problem));
                EXPECT_THAT(outline(inPieces(key, size)), HasSubstr("offset 3: " + problem));
            }
        } else if (c != '"' && c != '\\') {
            EXPECT_EQ(problemIn(skipped), "");
            // A lone byte of 0x80 or more is not valid UTF-8 and is replaced when decoded, so just
            // the text around it is compared.
            EXPECT_THAT(outline(inPieces(kept, 1)), ::testing::StartsWith("{Root:\"a"));
            EXPECT_THAT(outline(inPieces(key, 1)), ::testing::EndsWith(":1}"));
        }
    }
}

// Only blank, tab, line feed and carriage return are white space, between the tokens the
// reader skips and those it keeps.
TEST(JsonParse, OnlyFourBytesAreWhiteSpace) {
    const std::string whiteSpace = " \t\n\r";
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        SCOPED_TRACE(byteName(static_cast<unsigned char>(b)));
        // The byte is put in twice because a digit can pass at the first place: 3 gives "[1,32]3",
        // whose array is well formed, and it is the 3 after the bracket that fails.
        const std::string afterValue = std::string("[1,") + c + "2]" + c;
        const std::string inObject = std::string("{") + c + "\"a\"" + c + ":" + c + "[]" + c + "}";
        if (whiteSpace.find(c) != std::string::npos) {
            EXPECT_EQ(problemIn(afterValue), "");
            EXPECT_EQ(outline(inPieces(inObject, 1)), "{a:[]}");
        } else {
            EXPECT_THAT(problemIn(afterValue), HasSubstr("syntax error at offset "));
            EXPECT_THAT(outline(inPieces(inObject, 1)), HasSubstr("syntax error at offset "));
        }
    }
}

TEST(JsonParse, DeepNestingFailsCleanlyBeyondTheLimit) {
    const std::size_t limit = Reader::maxDepth;
    std::string deepest = std::string(limit, '[') + std::string(limit, ']');
    EXPECT_EQ(problemIn(deepest), "");

    std::string tooDeep = std::string(limit + 1, '[') + std::string(limit + 1, ']');
    // The bracket at offset 10000 is number 10001. The expected text spells the limit out, so it
    // has to change together with Reader::maxDepth.
    EXPECT_THAT(problemIn(tooDeep), HasSubstr("offset 10000: nesting deeper than 10000 levels"));

    // Far past the limit and never closed, these inputs must come back with an error instead of
    // using up the call stack. Which error it is does not matter here.
    std::string hostile(100000, '[');
    EXPECT_NE(problemIn(hostile), "");
    std::string objects;
    for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
    EXPECT_NE(problemIn(objects), "");
}

TEST(JsonReader, WalksMembersAndElementsInDocumentOrder) {
    struct Case {
        std::string document, outline;
    };
    const Case cases[] = {
        {R"({"a": [1, [2, 3], {"x": 4}, "s"], "b": true, "a": null, "c": {}})",
         R"({a:[1,[2,3],{x:4},"s"],b:a boolean,a:null,c:{}})"},
        {R"( [ -0.5e+3 , "\u00e9" , false , [ ] , { "" : { } } ] )",
         "[-0.5e+3,\"\xC3\xA9\",a boolean,[],{:{}}]"},
        {R"({"k\u0041": 1, "k\u0041": 2})", "{kA:1,kA:2}"},
    };
    for (const auto& [document, expected] : cases) {
        EXPECT_EQ(outline(onePiece(document)), expected) << document;
        // The different sizes move the piece boundaries, so that they fall inside different
        // tokens, escapes and literals.
        for (std::size_t size : {1, 2, 3, 7}) {
            EXPECT_EQ(outline(inPieces(document, size)), expected) << document << " in " << size;
        }
    }
}

TEST(JsonReader, KeepsKeysUpToTheirLimit) {
    const std::size_t limit = Reader::maxKeyBytes;
    const std::string escapedK = "\\u004b";  // one byte once decoded, six as written
    struct Case {
        std::string key;
        std::optional<std::string> kept;
    };
    // The limit counts decoded bytes: limit - 1 letters and the escape make exactly limit bytes
    // and are kept, though the document spells them with five more. With the two-byte character
    // the total is limit + 1, and the key is dropped.
    const Case cases[] = {
        {std::string(limit, 'k'), std::string(limit, 'k')},
        {std::string(limit + 1, 'k'), std::nullopt},
        {std::string(1 << 20, 'k'), std::nullopt},
        {std::string(limit - 1, 'k') + escapedK, std::string(limit - 1, 'k') + "K"},
        {std::string(limit, 'k') + escapedK, std::nullopt},
        {std::string(limit - 1, 'k') + "\xC3\xA9", std::nullopt},  // one character, two bytes
    };
    for (const auto& [key, kept] : cases) {
        const std::string document = "{\"" + key + "\": 1}";
        Reader reader(onePiece(document));
        ASSERT_EQ(reader.peek(), Kind::object);
        reader.enter();
        ASSERT_TRUE(reader.next());
        // A key that is too long is no syntax error: key() is empty, and the member's value can
        // still be skipped and the document finished.
        EXPECT_EQ(reader.key(), kept) << key.size();
        reader.skip();
        EXPECT_FALSE(reader.next());
        reader.finish();
        // The streamed part is evaluated only if the check fails, when there is a failure to
        // dereference.
        EXPECT_FALSE(reader.failure()) << reader.failure()->text;
    }
}

// A value passed over costs no memory however long it is: the reader holds one piece at
// a time and keeps nothing of what it skips.
TEST(JsonReader, SkipsLongValuesInBoundedMemory) {
    constexpr std::size_t pieceSize = 65536, pieces = 16;  // 1 MiB
    // "0," is two bytes, so the piece comes to exactly 65536 and ends in a comma; that is why the
    // array's closing part begins with another 0.
    const std::string zeros = [] {
        std::string piece;
        while (piece.size() < pieceSize) piece += "0,";
        return piece;
    }();
    const std::string letters(pieceSize, 'a');
    struct Case {
        std::string_view name, begin, middle, end;
    };
    const Case cases[] = {
        {"array", "{\"skipped\": [", zeros, "0], \"kept\": 1}"},
        {"string", "{\"skipped\": \"", letters, "\", \"kept\": 1}"},
        {"key", "{\"", letters, "\": 0, \"kept\": 1}"},
    };
    for (const Case& c : cases) {
        const std::size_t before = test::heapInUse();
        std::size_t most = before, given = 0;
        // The pieces are begin for the first request, middle for requests 2 to 17, end for request
        // 18 and then nothing. Heap use is sampled at each request, in the middle of the long
        // value, when anything the reader had piled up would show.
        Reader reader([&]() -> std::string_view {
            most = std::max(most, test::heapInUse());
            ++given;
            if (given == 1) return c.begin;
            if (given <= pieces + 1) return c.middle;
            if (given == pieces + 2) return c.end;
            return {};
        });
        ASSERT_EQ(reader.peek(), Kind::object);
        reader.enter();
        ASSERT_TRUE(reader.next());
        reader.skip();
        ASSERT_TRUE(reader.next());
        EXPECT_EQ(reader.key(), "kept");
        ASSERT_EQ(reader.peek(), Kind::number);
        EXPECT_EQ(reader.number(), "1");
        EXPECT_FALSE(reader.next());
        reader.finish();
        EXPECT_FALSE(reader.failure()) << c.name << ": " << reader.failure()->text;
        // most starts at before and can only grow, so the unsigned difference cannot wrap. The
        // bound is 65536 bytes against 1 MiB passed over, so holding a copy of even one middle
        // piece would fail.
        EXPECT_LT(most - before, std::size_t{64} << 10) << c.name;
    }
}

TEST(JsonReader, DecodesStrings) {
    struct Case {
        std::string literal;
        std::string decoded;
    };
    const std::string fffd = "\xEF\xBF\xBD";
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
        // A byte at a time splits surrogate pairs and multibyte characters across pieces, and the
        // decoded text must not change.
        for (std::size_t size : {literal.size(), std::size_t{1}}) {
            Reader reader(inPieces(literal, size));
            ASSERT_EQ(reader.peek(), Kind::string) << literal;
            EXPECT_EQ(reader.string(), decoded) << literal << " in " << size;
            reader.finish();
            EXPECT_FALSE(reader.failure()) << literal;
        }
    }
}

TEST(JsonNumber, RoundsFloat32NumbersOnceAtTheirOwnWidth) {
    EXPECT_EQ(toFloat32("0.1"), 0.1f);
    // 16777217 is 2^24 + 1, halfway between two floats, and the tie goes to the even one below.
    EXPECT_EQ(toFloat32("16777217"), 16777216.0f);
    // Just above the midpoint between 1 and the next float: reading it as a double first
    // would land exactly on the midpoint and round down to 1.
    EXPECT_EQ(toFloat32("1.0000000596046447753906251"), std::nextafter(1.0f, 2.0f));
    // Overflow is judged after rounding: 3.4028235e38 is slightly above the largest float but
    // rounds to it, while 3.5e38 is out of range and gives no value.
    EXPECT_EQ(toFloat32("3.4028235e38"), std::numeric_limits<float>::max());
    EXPECT_EQ(toFloat32("3.5e38"), std::nullopt);
    EXPECT_EQ(toFloat32("-1e39"), std::nullopt);
    // Too small is not an error as too large is: 1e-50 rounds to zero, while 1e-45 is more than
    // half the smallest float and rounds up to it.
    EXPECT_EQ(toFloat32("1e-50"), 0.0f);
    EXPECT_EQ(toFloat32("1e-45"), std::numeric_limits<float>::denorm_min());
}

TEST(JsonNumber, RoundsFloat64Numbers) {
    EXPECT_EQ(toFloat64("1.2"), 1.2);
    EXPECT_EQ(toFloat64("1e308"), 1e308);
    EXPECT_EQ(toFloat64("1e400"), std::nullopt);
    EXPECT_EQ(toFloat64("-1e400"), std::nullopt);
    EXPECT_EQ(toFloat64("1e-400"), 0.0);
    auto negativeZero = toFloat64("-0");
    ASSERT_TRUE(negativeZero);
    // -0.0 == 0.0 holds, so the sign has to be checked by itself.
    EXPECT_TRUE(std::signbit(*negativeZero));
}

TEST(JsonNumber, ReadsOnlyPlainIntegersAsInt64) {
    EXPECT_EQ(toInt64("-20"), -20);
    EXPECT_EQ(toInt64("-0"), 0);
    EXPECT_EQ(toInt64("9223372036854775807"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(toInt64("-9223372036854775808"), std::numeric_limits<int64_t>::min());
    // The first two lie one past either end of the range. The others are refused for their
    // fraction or exponent, even 10.0 and 1e1, whose value is a whole number.
    for (const char* text :
         {"9223372036854775808", "-9223372036854775809", "10.0", "1e1", "1E1", "0.5"}) {
        EXPECT_EQ(toInt64(text), std::nullopt) << text;
    }
}

TEST(JsonEqualFold, MatchesUnderSimpleCaseFolding) {
    struct Case {
        std::string text;
        std::string name;
        bool equal;
    };
    // Equal names can differ in byte length: the long s takes two bytes and the Kelvin sign three,
    // each matching a single ASCII letter, so lengths cannot rule out a match. An accented letter
    // does not match its plain one.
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
