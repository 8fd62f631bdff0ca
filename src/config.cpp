#include "config.hpp"

#include <new>
#include <optional>
#include <utility>

#include "json/number_format.hpp"

namespace walltint {
namespace {

enum class Field { colorize, contrast, gamma, root };

struct NamedField {
    Field field;
    std::string_view name;
};

constexpr NamedField fields[] = {
    {Field::colorize, "Colorize"},
    {Field::contrast, "Contrast"},
    {Field::gamma, "Gamma"},
    {Field::root, "Root"},
};

// fieldFor finds the field a key names: the one it equals exactly, else the one it equals
// without regard to letter case. A key too long to be kept names none.
std::optional<Field> fieldFor(std::optional<std::string_view> key) {
    if (!key) return std::nullopt;
    for (const auto& [field, name] : fields) {
        if (*key == name) return field;
    }
    for (const auto& [field, name] : fields) {
        if (json::equalFold(*key, name)) return field;
    }
    return std::nullopt;
}

// Target is a field, or one number of Colorize, as problem descriptions name it.
struct Target {
    std::string name;
    std::string_view type;
};

Failure wrongKind(json::Kind kind, const Target& target) {
    return {"cannot put " + std::string(json::kindName(kind)) + " into field " + target.name +
            " of type " + std::string(target.type)};
}

// Decoder fills a record from a document while the reader walks it once, in document order,
// so a repeated key's last value wins. A value of the wrong kind is skipped and decoding goes
// on, so that the whole document is checked; its problem is reported only when the document
// holds no syntax error. Once there is a problem the record will not be used, so the rest
// of the document is only checked.
class Decoder {
public:
    Decoder(json::Reader& reader, Config& config) : reader_(reader), config_(config) {}

    Result<void> run() {
        std::optional<json::Kind> kind = reader_.peek();
        if (kind == json::Kind::object) {
            members();
        } else if (kind && kind != json::Kind::null) {
            refuse({"cannot put " + std::string(json::kindName(*kind)) +
                    " into the configuration, which takes an object"});
        } else {
            reader_.skip();
        }
        reader_.finish();
        if (reader_.failure()) return std::unexpected(*reader_.failure());
        if (problem_) return std::unexpected(std::move(*problem_));
        return {};
    }

private:
    void members() {
        reader_.enter();
        while (reader_.next()) {
            std::optional<Field> field = problem_ ? std::nullopt : fieldFor(reader_.key());
            std::optional<json::Kind> kind = reader_.peek();
            // null leaves a field as it was.
            if (!field || kind == json::Kind::null) {
                reader_.skip();
            } else if (kind) {
                decodeField(*field, *kind);
            }
        }
    }

    void decodeField(Field field, json::Kind kind) {
        switch (field) {
            case Field::colorize:
                return colorize(kind);
            case Field::contrast:
                return number(config_.Contrast, kind, {"Contrast", "int64"}, json::toInt64);
            case Field::gamma:
                return number(config_.Gamma, kind, {"Gamma", "float64"}, json::toFloat64);
            case Field::root:
                if (kind != json::Kind::string) return refuse(wrongKind(kind, {"Root", "string"}));
                config_.Root = reader_.string();
                return;
        }
        std::unreachable();
    }

    // colorize fills the numbers in order: a shorter array zeroes the rest, elements past
    // the third are skipped, and a null element leaves its number as it was.
    void colorize(json::Kind kind) {
        if (kind != json::Kind::array) return refuse(wrongKind(kind, {"Colorize", "float32[3]"}));
        reader_.enter();
        std::size_t i = 0;
        for (; reader_.next(); ++i) {
            std::optional<json::Kind> element = reader_.peek();
            if (i >= config_.Colorize.size() || problem_ || element == json::Kind::null) {
                reader_.skip();
            } else if (element) {
                Target target{"Colorize[" + std::to_string(i) + "]", "float32"};
                number(config_.Colorize[i], *element, target, json::toFloat32);
            }
        }
        for (; i < config_.Colorize.size(); ++i) config_.Colorize[i] = 0;
    }

    // number stores a number in field at the target's width; convert gives nothing when the
    // number does not fit.
    template <class T>
    void number(T& field, json::Kind kind, const Target& target,
                std::optional<T> (*convert)(const std::string&)) {
        if (kind != json::Kind::number) return refuse(wrongKind(kind, target));
        std::string text = reader_.number();
        std::optional<T> converted = convert(text);
        if (converted) {
            field = *converted;
            return;
        }
        // The problem is worded around the number in its own memory, where reading it mostly
        // left room for the words: a number as long as the file is not copied.
        text.insert(0, "the number ");
        text += " does not fit field " + target.name + " of type ";
        text += target.type;
        note({std::move(text)});
    }

    // refuse notes the problem of a value of the wrong kind, and skips the value.
    void refuse(Failure problem) {
        note(std::move(problem));
        reader_.skip();
    }

    void note(Failure problem) {
        if (!problem_) problem_ = std::move(problem);
    }

    json::Reader& reader_;
    Config& config_;
    std::optional<Failure> problem_;  // the first one
};

}  // namespace

Result<void> Config::decode(const json::Pieces& document) {
    // Only values the record keeps take memory that grows with the document: Root and the
    // numbers. When it runs out, decoding ends like any other problem.
    try {
        json::Reader reader(document);
        Config decoded = *this;
        if (auto filled = Decoder(reader, decoded).run(); !filled) return filled;
        *this = std::move(decoded);
        return {};
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    }
}

Echo echo(const Config& config) {
    const auto& [hue, saturation, percentage] = config.Colorize;
    return {.head = "{ImageFilters:{Colorize:[" + formatFloat32(hue) + " " +
                    formatFloat32(saturation) + " " + formatFloat32(percentage) +
                    "] Contrast:" + std::to_string(config.Contrast) +
                    " Gamma:" + formatFloat64(config.Gamma) + "} Root:",
            .root = config.Root};
}

}  // namespace walltint
