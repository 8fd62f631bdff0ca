#include "files.hpp"

namespace walltint {

Result<RandomFile> getRandomFile(const std::string&) { return fail("not built yet"); }
std::string withoutExtension(std::string_view filename) { return std::string(filename); }
Result<bool> fileExists(std::string_view) { return fail("not built yet"); }

}  // namespace walltint
