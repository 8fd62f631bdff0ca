#include "config.hpp"

#include <optional>
#include <utility>

#include "platform/file.hpp"
#include "platform/json.hpp"
#include "platform/number_format.hpp"

namespace walltint {
namespace {

enum class Field { Colorize, Contrast, Gamma, Root };

struct NamedField {
    Field field;
    std::string_view name;
};

constexpr NamedField fields[] = {
    {Field::Colorize, "Colorize"},
    {Field::Contrast, "Contrast"},
    {Field::Gamma, "Gamma"},
    {Field::Root, "Root"},
};

// fieldFor finds the field a key names: the one it equals exactly, else the one it equals
// without regard to letter case.
std::optional<Field> fieldFor(std::string_view key) {
    for (const auto& [field, name] : fields) {
        if (key == name) return field;
    }
    for (const auto& [field, name] : fields) {
        if (json::equalFold(key, name)) return field;
    }
    return std::nullopt;
}

// Target is a field, or one number of Colorize, as problem descriptions name it.
struct Target {
    std::string name;
    std::string_view type;
};

std::unexpected<Failure> wrongKind(json::Value value, const Target& target) {
    return fail("cannot put " + std::string(json::kindName(value.kind())) + " into field " +
                target.name + " of type " + std::string(target.type));
}

std::unexpected<Failure> doesNotFit(json::Value value, const Target& target) {
    return fail("the number " + std::string(value.numberText()) + " does not fit field " +
                target.name + " of type " + std::string(target.type));
}

// decodeNumber stores a number member in field at the target's width; convert gives
// nothing when the number does not fit.
template <class T>
Result<void> decodeNumber(T& field, json::Value value, const Target& target,
                          std::optional<T> (json::Value::*convert)() const) {
    if (value.kind() != json::Kind::Number) return wrongKind(value, target);
    std::optional<T> converted = (value.*convert)();
    if (!converted) return doesNotFit(value, target);
    field = *converted;
    return {};
}

// decodeColorize fills the numbers in order: a shorter array zeroes the rest, elements past
// the third are skipped, and a null element leaves its number as it was.
Result<void> decodeColorize(std::array<float, 3>& colorize, json::Value value) {
    if (value.kind() != json::Kind::Array) return wrongKind(value, {"Colorize", "float32[3]"});
    std::vector<json::Value> elements = value.elements();
    for (std::size_t i = 0; i < colorize.size(); ++i) {
        if (i >= elements.size()) {
            colorize[i] = 0;
        } else if (elements[i].kind() != json::Kind::Null) {
            Target target{"Colorize[" + std::to_string(i) + "]", "float32"};
            auto decoded = decodeNumber(colorize[i], elements[i], target, &json::Value::toFloat32);
            if (!decoded) return decoded;
        }
    }
    return {};
}

Result<void> decodeField(Config& config, Field field, json::Value value) {
    switch (field) {
        case Field::Colorize:
            return decodeColorize(config.Colorize, value);
        case Field::Contrast:
            return decodeNumber(config.Contrast, value, {"Contrast", "int64"},
                                &json::Value::toInt64);
        case Field::Gamma:
            return decodeNumber(config.Gamma, value, {"Gamma", "float64"}, &json::Value::toFloat64);
        case Field::Root:
            if (value.kind() != json::Kind::String) return wrongKind(value, {"Root", "string"});
            config.Root = value.text();
            return {};
    }
    std::unreachable();
}

// decodeDocument applies the members in document order, so a repeated key's last value wins.
// The whole document was checked before, so the first problem found here is the first one
// it holds, and nothing past it could change the outcome.
Result<void> decodeDocument(Config& config, json::Value root) {
    if (root.kind() == json::Kind::Null) return {};
    if (root.kind() != json::Kind::Object) {
        return fail("cannot put " + std::string(json::kindName(root.kind())) +
                    " into the configuration, which takes an object");
    }
    for (const json::Member& member : root.members()) {
        std::optional<Field> field = fieldFor(member.key);
        if (!field || member.value.kind() == json::Kind::Null) continue;
        if (auto decoded = decodeField(config, *field, member.value); !decoded) return decoded;
    }
    return {};
}

}  // namespace

Result<void> Config::load() {
    auto configRaw = readFile("./config.json");
    if (!configRaw) return fail("Couldn't open config file!" + configRaw.error().text);
    if (auto decoded = decode(*configRaw); !decoded) {
        return fail("Couldn't unmarshal config!" + decoded.error().text);
    }
    return {};
}

Result<void> Config::decode(std::string_view document) {
    auto parsed = json::Document::parse(document);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    Config decoded = *this;
    if (auto filled = decodeDocument(decoded, parsed->root()); !filled) return filled;
    *this = std::move(decoded);
    return {};
}

std::string echoLine(const Config& config) {
    const auto& [hue, saturation, percentage] = config.Colorize;
    return "{ImageFilters:{Colorize:[" + formatFloat32(hue) + " " + formatFloat32(saturation) +
           " " + formatFloat32(percentage) + "] Contrast:" + std::to_string(config.Contrast) +
           " Gamma:" + formatFloat64(config.Gamma) + "} Root:" + config.Root + "}\n";
}

}  // namespace walltint
