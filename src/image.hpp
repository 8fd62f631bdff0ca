#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "codec/byte_source.hpp"
#include "config.hpp"
#include "files.hpp"
#include "filters/chain.hpp"
#include "raster/raster.hpp"
#include "raster/raster_alloc.hpp"
#include "sys/failure.hpp"
#include "sys/file.hpp"
#include "sys/output_file.hpp"

namespace walltint {

// Decoder decodes a picture file of one format.
using Decoder = Result<std::unique_ptr<Image>> (*)(const ByteSource&, const CallerMemory&);

// signatureBytes is how many leading bytes tell the formats apart: a WebP file's RIFF header
// names its form after the size of the rest.
inline constexpr std::size_t signatureBytes = 12;

// decoderFor picks the decoder of the format whose leading bytes leading starts with, by
// those bytes alone; none for a format it does not know.
Decoder decoderFor(std::string_view leading);

// openImage opens the picture file at filename. It logs the file's name once the open was
// tried, whether or not it worked.
Result<InputFile> openImage(const std::string& filename);

// decodeImage decodes the JPEG, PNG, WebP or BMP file, known by its leading bytes, reading it from
// its current position, and closes it. It refuses a picture that would not fit in memory with its
// tint.
Result<std::unique_ptr<Image>> decodeImage(InputFile file);

// tintBytesPerPixel is what processImage holds per pixel besides the source: the chain's
// heldTemporaries 16-bit RGBA temporaries between its three filters. The 8-bit RGBA result
// takes over the first temporary's memory, and a source handed over is freed before the
// second temporary is made.
inline constexpr int64_t tintBytesPerPixel = heldTemporaries * StraightRGBA64Image::bytesPerPixel;

// tintMemory is what processImage allocates besides the source that grows with the
// picture: tintBytesPerPixel for each pixel and, for each column, a row of every band the
// filters draw in; their lookup tables are of a fixed size.
CallerMemory tintMemory();

// processImage tints img with the configuration's colorize, contrast and gamma settings.
// It lets go of img once the first pass has read it: handed the only reference, it frees
// the decoded picture before the two 16-bit temporaries are held at once.
std::unique_ptr<RGBAImage> processImage(std::shared_ptr<const Image> img, Config config);

// createCache makes the cache file at path, which appears there only once a saveImage of it
// succeeds. It logs the path in full before anything is created, and names it so in its
// failures.
Result<OutputFile> createCache(const CachePath& path);

// saveImage writes img into file as a PNG file and puts it in place; a failure leaves
// nothing behind.
Result<void> saveImage(OutputFile file, const RGBAImage& img);

}  // namespace walltint
