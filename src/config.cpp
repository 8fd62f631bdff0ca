#include "config.hpp"

namespace walltint {

Result<void> Config::load() { return fail("Couldn't open config file!not built yet"); }
Result<void> Config::decode(std::string_view) { return fail("not built yet"); }
std::string echoLine(const Config&) { return {}; }

}  // namespace walltint
