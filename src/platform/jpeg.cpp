#include "platform/jpeg.hpp"

namespace walltint {

Result<std::unique_ptr<Image>> decodeJpeg(std::string_view) { return fail("not built yet"); }

}  // namespace walltint
