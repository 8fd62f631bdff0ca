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
// heldTemporaries 16-bit RGBA temporaries and, from the last pass on, the 8-bit RGBA result.
// A source handed over is freed once the first pass has read it. Saving holds no more: the
// filtered rows take over the temporary's pages, and the compressed stream is no larger.
inline constexpr int64_t tintBytesPerPixel =
    heldTemporaries * StraightRGBA64Image::bytesPerPixel + RGBAImage::bytesPerPixel;

// tintFixedBytes is what a run allocates from decoding on whatever the picture's size: the
// filters' lookup tables, the compressor's state, the encoder's and the file's buffers and
// what the C library adds to each, with room to spare.
inline constexpr int64_t tintFixedBytes = int64_t{8} << 20;

// tintMemory is what a run allocates besides the source from decoding on: tintBytesPerPixel
// for each pixel; for each column, a row of every band the filters draw in; and fixed, the
// stacks of a worker for each band and tintFixedBytes.
CallerMemory tintMemory();

// processImage tints img with the configuration's colorize, contrast and gamma settings.
// It lets go of img once the first pass has read it: handed the only reference, it frees
// the decoded picture before the result is made.
std::unique_ptr<RGBAImage> processImage(std::shared_ptr<const Image> img, Config config);

// tintImage is processImage that also returns the memory of the chain's temporary, for
// saveImage to fill instead of fresh pages.
Drawn tintImage(std::shared_ptr<const Image> img, Config config);

// createCache makes the cache file at path, which appears there only once a saveImage of it
// succeeds. It logs the path in full before anything is created, and names it so in its
// failures.
Result<OutputFile> createCache(const CachePath& path);

// saveImage writes img into file as a PNG file and puts it in place; a failure leaves
// nothing behind. The filtered rows take over spare's memory where it is large enough.
Result<void> saveImage(OutputFile file, const RGBAImage& img, Bytes spare = {});

}  // namespace walltint
