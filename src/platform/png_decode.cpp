/*
 * Answers every call with one fixed failure, leaving the data unread.
 */
#include "platform/png_decode.hpp"

namespace walltint {

Result<std::unique_ptr<Image>> decodePng(std::string_view) { return fail("not built yet"); }

}  // namespace walltint
