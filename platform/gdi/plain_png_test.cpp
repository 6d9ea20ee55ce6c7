/*
 * Builds small PNG files with libpng and checks that DecodePlainPng gives their source pixels as
 * BGR, or nullopt for a file it must leave to libpng. Source pixels come from a seeded generator,
 * go through Encode, and the expected result is computed apart from the decoder by Bgr. For files
 * libpng would not write itself, the encoded file is split by Chunks, altered, and put together by
 * Join with fresh lengths and CRCs, so that a case carries the flaw it is named for and no
 * accidental one. DecodePng is compared as well, for the pixels of sound files and the error text
 * of a flawed one.
 */
#include "platform/gdi/plain_png.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/gdi/image_io.h"
#include "platform/gdi/plain_png_testing.h"

namespace qvk::gdi {
namespace {

using Bytes = std::vector<uint8_t>;

// Pixels that meet every branch of every filter: noise, with runs of one
// value and of steps between.
Bytes Pixels(uint32_t width, uint32_t height, uint32_t channels, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes pixels(size_t{width} * height * channels);
  for (size_t i = 0; i < pixels.size(); ++i) {
    const uint32_t r = random();
    // Bits 8 and 9 choose the kind of byte: one value in four gives a step (0, 40, up to 240, then
    // 0 again), one in four gives 255, and the other two give noise from the low eight bits, which
    // play no part in the choice.
    pixels[i] = (r & 0x300) == 0 ? uint8_t(i % 7 * 40) : (r & 0x300) == 0x100 ? 255 : uint8_t(r);
  }
  return pixels;
}

// libpng's write callback. The io pointer is the vector that Encode hands to png_set_write_fn, so
// it must outlive the writing.
void Append(png_structp png, png_bytep data, size_t size) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

struct Encoding {
  int filters = PNG_ALL_FILTERS;
  // The base-two logarithm of the deflate window: 15 is 32 KiB, 9 is 512 bytes.
  int windowBits = 15;
  int interlace = PNG_INTERLACE_NONE;
  size_t idatSize = 8192;  // libpng's IDAT chunk size
};

// A PNG of `pixels` (RGB or grey, 8 bits) as libpng writes it with the given filters.
Bytes Encode(const Bytes& pixels, uint32_t width, uint32_t height, uint32_t channels,
             const Encoding& encoding = {}) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, so a failed encode ends as an empty vector,
  // which the tests must not mistake for a file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, Append, nullptr);
  png_set_IHDR(png, info, width, height, 8, channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
               encoding.interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // With several filters allowed libpng picks one for each row; with a single one each row uses
  // it, which lets a case aim at one reconstruction path.
  png_set_filter(png, 0, encoding.filters);
  png_set_compression_window_bits(png, encoding.windowBits);
  png_set_compression_buffer_size(png, encoding.idatSize);
  png_write_info(png, info);
  // One pass for a plain file, seven for Adam7. Every pass is given the full rows, and libpng
  // picks out the pixels that belong to it.
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass) {
    for (uint32_t y = 0; y < height; ++y)
      png_write_row(png, pixels.data() + size_t{y} * width * channels);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The expected output: RGB turned to BGR, and a grey sample repeated three times, since the
// decoder gives three channels for both kinds.
Bytes Bgr(const Bytes& pixels, uint32_t channels) {
  Bytes bgr;
  for (size_t i = 0; i < pixels.size(); i += channels) {
    if (channels == 1) {
      bgr.insert(bgr.end(), {pixels[i], pixels[i], pixels[i]});
    } else {
      bgr.insert(bgr.end(), {pixels[i + 2], pixels[i + 1], pixels[i]});
    }
  }
  return bgr;
}

// A file's chunks, to be changed and put together again.
struct Chunk {
  std::string type;
  Bytes data;
};
// Walks from behind the eight signature bytes. A chunk takes 12 bytes besides its data (length,
// type, CRC), and the CRC is dropped because Join computes it anew. The length is trusted to lie
// within the file, so this is for whole files from Encode.
std::vector<Chunk> Chunks(const Bytes& png) {
  std::vector<Chunk> chunks;
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = uint32_t{png[at]} << 24 | uint32_t{png[at + 1]} << 16 |
                            uint32_t{png[at + 2]} << 8 | png[at + 3];
    chunks.push_back({std::string(png.begin() + long(at) + 4, png.begin() + long(at) + 8),
                      Bytes(png.begin() + long(at) + 8, png.begin() + long(at + 8 + length))});
    at += 12 + length;
  }
  return chunks;
}
void PutBE32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}
// The CRC covers type and data but not the length, hence the joined copy. As it is computed after
// a change, an altered chunk gets past the CRC check and is judged by its content.
Bytes Join(const std::vector<Chunk>& chunks) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  for (const Chunk& chunk : chunks) {
    PutBE32(png, uint32_t(chunk.data.size()));
    Bytes typed(chunk.type.begin(), chunk.type.end());
    typed.insert(typed.end(), chunk.data.begin(), chunk.data.end());
    png.insert(png.end(), typed.begin(), typed.end());
    PutBE32(png, uint32_t(crc32(0, typed.data(), uInt(typed.size()))));
  }
  return png;
}
// The IDATs' zlib stream, and that stream cut into IDATs of `size` bytes.
Bytes Stream(const std::vector<Chunk>& chunks) {
  Bytes stream;
  for (const Chunk& chunk : chunks)
    if (chunk.type == "IDAT") stream.insert(stream.end(), chunk.data.begin(), chunk.data.end());
  return stream;
}
// Drops the old IDATs and puts the new ones directly before IEND, keeping them consecutive as the
// decoder demands. A stream of 250 bytes with size 100 gives chunks of 100, 100 and 50. The size
// must not be 0, or the loop would never advance.
std::vector<Chunk> WithStream(const std::vector<Chunk>& chunks, const Bytes& stream,
                              size_t size) {
  std::vector<Chunk> out;
  for (const Chunk& chunk : chunks) {
    if (chunk.type == "IDAT") continue;
    if (chunk.type == "IEND") {
      for (size_t at = 0; at < stream.size(); at += size) {
        out.push_back({"IDAT", Bytes(stream.begin() + long(at),
                                     stream.begin() + long(std::min(stream.size(), at + size)))});
      }
    }
    out.push_back(chunk);
  }
  return out;
}
// Takes the list by value, so the caller's chunks stay as they were for the next case. Index 0 is
// IHDR, so 1 is the place right behind it.
std::vector<Chunk> Inserted(std::vector<Chunk> chunks, size_t at, Chunk chunk) {
  chunks.insert(chunks.begin() + long(at), std::move(chunk));
  return chunks;
}

// An RGB file as libpng writes it, with its chunks and its zlib stream.
struct Sample {
  // The tests unpack this struct with structured bindings, which go by position: a change in the
  // order of the members must be made there too.
  uint32_t width, height;
  Bytes pixels, png;
  std::vector<Chunk> chunks;
  Bytes stream;
};
Sample MakeSample(uint32_t width, uint32_t height, uint32_t seed) {
  Sample sample{width, height, Pixels(width, height, 3, seed), {}, {}, {}};
  sample.png = Encode(sample.pixels, width, height, 3);
  sample.chunks = Chunks(sample.png);
  sample.stream = Stream(sample.chunks);
  return sample;
}

TEST(PlainPngTest, EveryFilterOfRgbAndGreyRowsDecodesToTheSourcePixels) {
  struct Case {
    uint32_t width, height, channels;
    int filters;
  };
  // Images one pixel wide have no left neighbour, and in the vector code their sole pixel is also
  // the row's last, which is stored in three bytes instead of four.
  const Case cases[] = {
      {37, 23, 3, PNG_FILTER_NONE},  {37, 23, 3, PNG_FILTER_SUB},   {37, 23, 3, PNG_FILTER_UP},
      {37, 23, 3, PNG_FILTER_AVG},   {37, 23, 3, PNG_FILTER_PAETH}, {301, 97, 3, PNG_ALL_FILTERS},
      {1, 5, 3, PNG_FILTER_PAETH},   {1, 1, 3, PNG_FILTER_AVG},     {29, 17, 1, PNG_FILTER_SUB},
      {29, 17, 1, PNG_FILTER_AVG},   {29, 17, 1, PNG_FILTER_PAETH}, {211, 61, 1, PNG_ALL_FILTERS},
      {1, 3, 1, PNG_FILTER_PAETH},
  };
  // Each case runs with the processor's own choice and again with the scalar code. Grey rows take
  // the scalar path both times.
  for (const Case& c : cases) for (const bool scalar : {false, true}) {
    testing::ReconstructWithoutVectors(scalar);
    const std::string name = std::string(scalar ? "scalar " : "") + std::to_string(c.width) + "x" + std::to_string(c.height) + "x" +
                             std::to_string(c.channels) + " filters " + std::to_string(c.filters);
    const Bytes pixels = Pixels(c.width, c.height, c.channels, c.width * 7 + c.filters);
    const Bytes png = Encode(pixels, c.width, c.height, c.channels, {.filters = c.filters});
    ASSERT_FALSE(png.empty()) << name;
    const auto image = DecodePlainPng(png);
    ASSERT_TRUE(image) << name;
    EXPECT_EQ(image->width, c.width) << name;
    EXPECT_EQ(image->height, c.height) << name;
    EXPECT_EQ(image->channels, 3u) << name;
    EXPECT_EQ(image->pixels, Bgr(pixels, c.channels)) << name;
    std::string error;
    const auto read = DecodePng(png, true, &error);
    ASSERT_TRUE(read) << name << ": " << error;
    EXPECT_EQ(read->pixels, image->pixels) << name;
  }
  // The switch is global to the process, so it is put back for the tests that follow.
  testing::ReconstructWithoutVectors(false);
}

TEST(PlainPngTest, SoundFilesOfOtherShapesAreTakenToo) {
  const auto [width, height, pixels, png, chunks, stream] = MakeSample(120, 90, 5);
  struct Case {
    const char* name;
    Bytes file;
  };
  // IDATs of one byte spread even the zlib header and the Adler-32 over several chunks. The last
  // case inserts at 1, 2 and 2 again, so the order becomes sRGB, tIME, pHYs, all before the data.
  const Case cases[] = {
      {"a small window", Encode(pixels, width, height, 3, {.windowBits = 9})},
      {"one IDAT", Join(WithStream(chunks, stream, stream.size()))},
      {"IDATs of a byte", Join(WithStream(chunks, stream, 1))},
      {"an empty IDAT between", Join(Inserted(WithStream(chunks, stream, 100), 3, {"IDAT", {}}))},
      {"sRGB, pHYs and tIME", Join(Inserted(Inserted(Inserted(chunks, 1, {"sRGB", {0}}), 2,
                                                     {"pHYs", {0, 0, 0, 1, 0, 0, 0, 1, 0}}),
                                            2, {"tIME", {7, 234, 12, 17, 3, 4, 5}}))},
  };
  for (const Case& c : cases) {
    const auto image = DecodePlainPng(c.file);
    ASSERT_TRUE(image) << c.name;
    EXPECT_EQ(image->pixels, Bgr(pixels, 3)) << c.name;
  }
}

TEST(PlainPngTest, FilesItDoesNotTakeAreLeftToLibpng) {
  const auto [width, height, pixels, png, chunks, stream] = MakeSample(40, 30, 9);
  // The unaltered file must be taken, or the refusals below would prove nothing about the changes.
  ASSERT_TRUE(DecodePlainPng(png));
  const auto changed = [&](auto change) {
    Bytes copy = png;
    change(copy);
    return copy;
  };
  // IHDR takes 12 + 13 = 25 bytes, so the first IDAT's data starts at 41. A bit flipped at 46
  // leaves that chunk's stored CRC stale.
  const size_t idat_data = 8 + 25 + 8;  // signature, IHDR, the IDAT's length and type
  Bytes bad_check = stream;
  // The stream's last byte is the low byte of its Adler-32; the deflate data before it stays
  // sound.
  bad_check.back() ^= 1;
  Bytes shorter = Encode(Bytes(pixels.begin(), pixels.end() - 3 * width), width, height - 1, 3);
  auto shorter_chunks = Chunks(shorter);
  shorter_chunks[0] = chunks[0];  // the header claims a row more than the data holds
  auto sixteen = chunks;
  // Bytes 8 and 9 of IHDR are the bit depth and the colour type; type 3 is indexed colour.
  sixteen[0].data[8] = 16;
  auto palette = chunks;
  palette[0].data[9] = 3;
  struct Case {
    const char* name;
    Bytes file;
  };
  const Case cases[] = {
      {"interlaced", Encode(pixels, width, height, 3, {.interlace = PNG_INTERLACE_ADAM7})},
      {"16 bits", Join(sixteen)},
      {"indexed", Join(palette)},
      {"transparency", Join(Inserted(chunks, 1, {"tRNS", {0, 1, 0, 2, 0, 3}}))},
      {"gamma", Join(Inserted(chunks, 1, {"gAMA", {0, 0, 0xB1, 0x8F}}))},
      {"a profile", Join(Inserted(chunks, 1, {"iCCP", {'x', 0, 0, 0x78, 0x9C, 3, 0, 0, 0, 0, 1}}))},
      {"text", Join(Inserted(chunks, 1, {"tEXt", {'a', 0, 'b'}}))},
      {"sRGB after the data", Join(Inserted(chunks, chunks.size() - 1, {"sRGB", {0}}))},
      {"a bad data CRC", changed([&](Bytes& b) { b[idat_data + 5] ^= 0x40; })},
      {"a bad IEND CRC", changed([&](Bytes& b) { b.back() ^= 1; })},
      {"bytes after IEND", changed([&](Bytes& b) { b.push_back(0); })},
      {"no IEND", Bytes(png.begin(), png.end() - 12)},
      {"a wrong Adler-32", Join(WithStream(chunks, bad_check, 8192))},
      {"data past the last row", [&] {
         // One byte more than the rows need: 30 * 121 + 1 = 3631. The filter bytes stay 0, no
         // filter. The compressed stream is sound in itself, Adler-32 included, so it is the check
         // after the last row that must refuse it.
         Bytes raw(size_t{height} * (1 + 3 * width) + 1);
         for (uint32_t y = 0; y < height; ++y)
           std::copy_n(pixels.begin() + long(y * 3 * width), 3 * width,
                       raw.begin() + long(y * (1 + 3 * width) + 1));
         uLongf size = compressBound(uLong(raw.size()));
         Bytes packed(size);
         compress(packed.data(), &size, raw.data(), uLong(raw.size()));
         packed.resize(size);
         return Join(WithStream(chunks, packed, 8192));
       }()},
      {"data short of the last row", Join(shorter_chunks)},
      {"a preset dictionary", [&] {
         // Sets the dictionary flag, keeps the two level bits and makes the header a multiple of
         // 31 again, so that the flag is the reason for refusal. For 0x78 0x9C the second byte
         // becomes 0xA0, the remainder is 4, and adding 27 gives 0xBB.
         Bytes s = stream;
         s[1] = uint8_t((s[1] & 0xC0) | 0x20);
         s[1] = uint8_t(s[1] + (31 - (s[0] * 256u + s[1]) % 31) % 31);
         return Join(WithStream(chunks, s, 8192));
       }()},
  };
  for (const Case& c : cases) {
    // An empty file from a failed Encode would be refused as well and let the case pass for the
    // wrong reason.
    ASSERT_FALSE(c.file.empty()) << c.name;
    EXPECT_FALSE(DecodePlainPng(c.file)) << c.name;
  }
}

TEST(PlainPngTest, AFlawedFileGetsLibpngsAnswer) {
  Sample sample = MakeSample(40, 30, 11);
  // Join makes the CRCs right again, so the flaw shows up first in the stream's Adler-32. The
  // message is compared in full, so the test depends on the wording of the library.
  sample.stream.back() ^= 1;
  const Bytes file = Join(WithStream(sample.chunks, sample.stream, 8192));
  std::string error;
  EXPECT_FALSE(DecodePng(file, false, &error));
  EXPECT_EQ(error, "PNG cannot be decoded: IDAT: incorrect data check");
}

}  // namespace
}  // namespace qvk::gdi
