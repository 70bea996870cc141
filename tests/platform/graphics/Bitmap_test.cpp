// Bitmaps: the BMP stream form (round trips, malformed files), pixel
// formats, transparency.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/classes/Streaming.h"
#include "platform/graphics/GraphicsTestSupport.h"
#include "platform/rtl/ScopeExit.h"
#include "tests/platform/classes/SaveFileChecks.h"

namespace {

// A bitmap of the size with pixels from a fixed seed.
TBitmap* Noise(int w, int h, TPixelFormat format, uint32_t seed) {
  TBitmap* b = Create<TBitmap>();
  b->SetSize(w, h);
  b->SetPixelFormat(format);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      b->Canvas()->SetPixel(x, y, static_cast<TColor>(rng() & 0xFFFFFF));
  }
  return b;
}

std::string BmpBytes(TBitmap* b) {
  TMemoryStream s;
  b->SaveToStream(&s);
  return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

void ExpectSamePixels(TBitmap& a, TBitmap& b) {
  ASSERT_EQ(a.Width(), b.Width());
  ASSERT_EQ(a.Height(), b.Height());
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x)
      ASSERT_EQ(PixelOf(a, x, y), PixelOf(b, x, y)) << x << "," << y;
  }
}

// Each case is saved, then a second bitmap is saved right behind it, and both are read back from
// one stream. The first length is checked against the BMP layout, and the pixels and pixel format
// must survive the round trip.
TEST(BitmapStream, RoundTripKeepsPixelsFormatAndLength) {
  struct Case {
    int w, h;
    TPixelFormat format;
    int bits;
  };
  const Case cases[] = {{5, 3, pf24bit, 24},
                        {7, 2, pf32bit, 32},
                        {1, 1, pf24bit, 24},
                        {13, 4, pf1bit, 1},
                        {3, 5, pfDevice, 32}};
  for (const Case& k : cases) {
    // The seed depends on the width, so each case gets different pixels.
    TBitmap* a = Noise(k.w, k.h, k.format, 7u + static_cast<uint32_t>(k.w));
    // Written directly after the first bitmap, so a read that runs past the first bitmap's end
    // would take this one's bytes.
    TBitmap* second = Noise(2, 2, pf24bit, 99);
    // Two bitmaps back to back: each read stops at its own end.
    TMemoryStream s;
    a->SaveToStream(&s);
    // The position after the first save is the byte count it wrote, because the stream started
    // empty.
    const int64_t firstLength = s.Position();
    // BMP rows are padded to whole 4-byte words. For example, 5 pixels at 24 bits is 120 bits, and
    // (120 + 31) / 32 = 4 words, which is 16 bytes. A 13-pixel 1-bit row is 1 word, or 4 bytes.
    const int64_t stride = ((int64_t{k.w} * k.bits + 31) / 32) * 4;
    // A 1-bit file carries a two-entry palette of 4 bytes each. The other formats tested carry
    // none.
    const int64_t palette = k.bits == 1 ? 8 : 0;
    // The 14-byte file header plus the 40-byte info header, then palette and rows. For 5 x 3 at 24
    // bits: 14 + 40 + 0 + 16 * 3 = 102. For 13 x 4 at 1 bit: 14 + 40 + 8 + 4 * 4 = 78. For
    // pfDevice, 3 x 5 at 32 bits: 14 + 40 + 12 * 5 = 114.
    EXPECT_EQ(firstLength, 14 + 40 + palette + stride * k.h) << k.w << "x" << k.h;
    second->SaveToStream(&s);
    // Rewind so both loads read from the stream's start.
    s.SetPosition(0);
    TBitmap* b = Create<TBitmap>();
    TBitmap* c = Create<TBitmap>();
    b->LoadFromStream(&s);
    // The first load must stop exactly at the end of its own file, leaving the stream on the
    // second file's header.
    EXPECT_EQ(s.Position(), firstLength);
    c->LoadFromStream(&s);
    EXPECT_EQ(s.Position(), s.Size());
    ExpectSamePixels(*a, *b);
    ExpectSamePixels(*second, *c);
    // A device-format bitmap is saved as 32 bits per pixel, so it reads back as pf32bit. Every
    // other format reads back as itself.
    EXPECT_EQ(b->PixelFormat(), k.format == pfDevice ? pf32bit : k.format);
    // All four bitmaps are freed in each loop pass, so nothing carries over between cases.
    for (TBitmap* x : {a, second, b, c})
      x->Free();
  }
}

TEST(BitmapStream, MonochromeHoldsOnlyBlackAndWhite) {
  TBitmap* b = Create<TBitmap>();
  b->SetSize(4, 1);
  b->SetMonochrome(true);
  b->Canvas()->SetPixel(0, 0, clSilver);  // light: white
  b->Canvas()->SetPixel(1, 0, clMaroon);  // dark: black
  // The yellow line from x 2 to x 4 covers pixels 2 and 3 only, since LineTo leaves the end point
  // out. Yellow is light, so both pixels become white.
  b->Canvas()->Pen()->SetColor(clYellow);
  b->Canvas()->MoveTo(2, 0);
  b->Canvas()->LineTo(4, 0);
  EXPECT_EQ(PixelOf(*b, 0, 0), clWhite);
  EXPECT_EQ(PixelOf(*b, 1, 0), clBlack);
  EXPECT_EQ(PixelOf(*b, 2, 0), clWhite);
  b->Free();
}

// Byte offsets in a BMP file.
constexpr size_t kOffBits = 10, kWidth = 18, kHeight = 22, kPlanes = 26, kBitCount = 28;

// Overwrites four bytes of s in little-endian order. s must already hold at least at + 4 bytes.
// For example, 100000 (0x186A0) is written as A0 86 01 00.
void Poke32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    s[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Each case feeds a damaged copy of a valid file to a loaded bitmap. The load must throw
// EInvalidGraphic, keep the bitmap's old pixels, and put the stream back at its start.
TEST(BitmapStream, MalformedFilesRaiseAndLeaveBitmapAlone) {
  TBitmap* source = Noise(6, 4, pf24bit, 3);
  // A 6 x 4 24-bit file: rows of (144 + 31) / 32 = 5 words, or 20 bytes, so 14 + 40 + 20 * 4 = 134
  // bytes in all.
  const std::string good = BmpBytes(source);
  struct Case {
    const char* name;
    std::function<std::string()> bytes;
  };
  const Case cases[] = {
      {"Empty", [] { return std::string(); }},
      {"OnlyMagic", [] { return std::string("BM"); }},
      {"TruncatedHeader", [&] { return good.substr(0, 30); }},
      {"TruncatedPixels", [&] { return good.substr(0, good.size() - 1); }},
      {"NotBmp", [&] { return "XY" + good.substr(2); }},
      {"HugeSize",
       [&] {
         std::string s = good;
         // 100000 x 100000 at 24 bits would need rows of 300000 bytes each, which is
         // 30,000,000,000 bytes of pixels in a 134-byte file.
         Poke32(s, kWidth, 100000);
         Poke32(s, kHeight, 100000);
         return s;
       }},
      {"NegativeWidth",
       [&] {
         std::string s = good;
         // -6 stored as its 32-bit two's-complement pattern.
         Poke32(s, kWidth, static_cast<uint32_t>(-6));
         return s;
       }},
      {"MostNegativeHeight",
       [&] {
         std::string s = good;
         // The most negative 32-bit value. Its magnitude does not fit in a signed 32-bit int.
         Poke32(s, kHeight, 0x80000000u);
         return s;
       }},
      {"OffsetBeyondFile",
       [&] {
         std::string s = good;
         // The pixel offset points far past the 134-byte file.
         Poke32(s, kOffBits, 0x7FFFFFF0u);
         return s;
       }},
      {"OffsetInsideHeader",
       [&] {
         std::string s = good;
         // Offset 20 lies inside the 54 bytes of headers, so the pixel data would overlap them.
         Poke32(s, kOffBits, 20);
         return s;
       }},
      {"TwoPlanes",
       [&] {
         std::string s = good;
         // Only the low byte of the 16-bit planes field is changed, from 1 to 2.
         s[kPlanes] = 2;
         return s;
       }},
      {"SevenBits",
       [&] {
         std::string s = good;
         // 7 bits per pixel is not a depth the format defines.
         s[kBitCount] = 7;
         return s;
       }},
      {"HugeHeaderSize",
       [&] {
         std::string s = good;
         // Offset 14 is the info header's own size field, which is normally 40.
         Poke32(s, 14, 0x7FFFFFFFu);
         return s;
       }},
  };
  for (const Case& k : cases) {
    // Both bitmaps are made from the same seed. After the failed load, b is compared with keep to
    // prove it was not touched.
    TBitmap* b = Noise(3, 3, pf24bit, 11);
    TBitmap* keep = Noise(3, 3, pf24bit, 11);
    const std::string bytes = k.bytes();
    TMemoryStream s;
    // The damaged bytes are written into the stream, and then the stream is rewound so the load
    // starts at position 0.
    s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    s.SetPosition(0);
    // Every case, the empty one included, must raise the same exception class.
    EXPECT_THROW(b->LoadFromStream(&s), EInvalidGraphic) << k.name;
    ExpectSamePixels(*b, *keep);
    EXPECT_EQ(s.Position(), 0) << k.name;  // the stream is left where it was
    b->Free();
    keep->Free();
  }
  source->Free();
}

TEST(BitmapStream, ReadsPaletteAndTopDownFiles) {
  // A 2 x 2 eight-bit top-down file with a two-colour palette.
  std::string s = "BM";
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i)
      s += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  auto put16 = [&](uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
  };
  // File size: 14 + 40 headers, 8 bytes of palette and 8 bytes of pixels, 70 in all.
  put32(14 + 40 + 8 + 8);
  // The reserved word.
  put32(0);
  // Pixels start at byte 62, right after the two palette entries.
  put32(14 + 40 + 8);
  // The info header's size field.
  put32(40);
  // The width is 2 pixels.
  put32(2);
  put32(static_cast<uint32_t>(-2));  // top-down
  // The fields that follow, in order: one plane, 8 bits per pixel, no compression.
  put16(1);
  put16(8);
  put32(0);
  // Image size: each 2-byte row is padded to 4 bytes, and there are two rows.
  put32(8);
  // Both resolution fields are zero.
  put32(0);
  put32(0);
  // Two palette entries are used.
  put32(2);
  put32(0);
  put32(0x000000FF);  // index 0: blue (B, G, R, 0 bytes: FF 00 00 00)
  put32(0x0000FF00);  // index 1: green
  // Row 0 holds indices 0, 1 plus two padding bytes. Row 1 holds 1, 0. Because the height is
  // negative, the first stored row is the top one, so (0,0) is blue, (1,0) is green, (0,1) is
  // green and (1,1) is blue.
  s += std::string("\x00\x01\x00\x00\x01\x00\x00\x00", 8);
  TMemoryStream m;
  m.WriteBuffer(s.data(), static_cast<int64_t>(s.size()));
  m.SetPosition(0);
  TBitmap* b = Create<TBitmap>();
  b->LoadFromStream(&m);
  EXPECT_EQ(PixelOf(*b, 0, 0), clBlue);
  EXPECT_EQ(PixelOf(*b, 1, 0), clLime);
  EXPECT_EQ(PixelOf(*b, 0, 1), clLime);
  EXPECT_EQ(PixelOf(*b, 1, 1), clBlue);
  b->Free();
}

TEST(BitmapFile, MissingFileRaisesOpenError) {
  TBitmap* b = Create<TBitmap>();
  // A missing file raises the file-open error, not the invalid-graphic one.
  EXPECT_THROW(b->LoadFromFile("/nonexistent/dir/x.bmp"), EFOpenError);
  b->Free();
}

// The sprite is all fuchsia except one navy pixel. When drawn transparent, only the navy pixel may
// land, and when drawn opaque and stretched, every pixel lands.
TEST(BitmapDraw, TransparentColourIsBottomLeftPixel) {
  EnsureGuiApplication();
  TBitmap* sprite = Create<TBitmap>();
  sprite->SetSize(3, 2);
  sprite->Canvas()->Brush()->SetColor(clFuchsia);
  sprite->Canvas()->FillRect(Rect(0, 0, 3, 2));
  sprite->Canvas()->SetPixel(1, 0, clNavy);
  sprite->SetTransparent(true);
  // Only (1,0) was repainted, so the bottom-left pixel (0,1) is still fuchsia, and that becomes
  // the transparent colour.
  EXPECT_EQ(sprite->TransparentColor(), clFuchsia);
  TBitmap* dest = Create<TBitmap>();
  dest->SetSize(5, 5);
  dest->Canvas()->Brush()->SetColor(clWhite);
  dest->Canvas()->FillRect(Rect(0, 0, 5, 5));
  // Drawn at (1,1), sprite pixel (1,0) lands at (2,1). Every fuchsia pixel is skipped, so the
  // painted area is that single pixel.
  dest->Canvas()->Draw(1, 1, sprite);
  EXPECT_EQ(PaintedBounds(*dest, clWhite), Rect(2, 1, 3, 2));
  EXPECT_EQ(PixelOf(*dest, 2, 1), clNavy);
  // Opaque, stretched twice the size.
  sprite->SetTransparent(false);
  // 3 x 2 stretched to 6 x 4 doubles each pixel. Navy (1,0) covers x 2 to 3 and y 0 to 1, and
  // source (2,0) covers x 4 to 5, now painted fuchsia because the sprite is opaque.
  dest->Canvas()->StretchDraw(Rect(0, 0, 6, 4), sprite);
  EXPECT_EQ(PixelOf(*dest, 2, 0), clNavy);
  EXPECT_EQ(PixelOf(*dest, 3, 1), clNavy);
  EXPECT_EQ(PixelOf(*dest, 4, 0), clFuchsia);
  sprite->Free();
  dest->Free();
}

TEST(BitmapSize, ResizeKeepsPixelsAndRefusesBadSizes) {
  TBitmap* b = Noise(4, 4, pf32bit, 5);
  const TColor corner = PixelOf(*b, 3, 3);
  // Growing from 4 x 4 to 6 x 5 keeps the old pixels in place and fills the new area with black.
  b->SetSize(6, 5);
  EXPECT_EQ(PixelOf(*b, 3, 3), corner);
  EXPECT_EQ(PixelOf(*b, 5, 4), clBlack);
  EXPECT_THROW(b->SetSize(-1, 4), EInvalidGraphicOperation);
  // 2^20 x 2^20 is 2^40 pixels, which is refused like the negative width. Both failed calls leave
  // the size at 6 x 5.
  EXPECT_THROW(b->SetSize(1 << 20, 1 << 20), EInvalidGraphicOperation);
  EXPECT_EQ(b->Width(), 6);
  // In pf32bit each pixel is 4 bytes, stored blue, green, red. Pixel 3 starts at byte 12, so its
  // red byte is byte 14, which the test compares with the low byte of the TColor.
  auto* row = static_cast<uint8_t*>(b->ScanLine(3));
  EXPECT_EQ(row[3 * 4 + 2], static_cast<uint8_t>(corner & 0xFF));  // red byte of pixel 3
  // Rows 0 to 4 exist, so row 5 is out of range.
  EXPECT_THROW(b->ScanLine(5), EInvalidGraphicOperation);
  b->Free();
}

TEST(PictureFile, ChoosesClassByExtension) {
  savetest::TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  TBitmap* b = Noise(5, 5, pf24bit, 21);
  // The upper-case extension is used for both the save and the load.
  b->SaveToFile(folder / "pic.BMP");
  TPicture* p = Create<TPicture>();
  p->LoadFromFile(folder / "pic.BMP");
  ASSERT_NE(dynamic_cast<TBitmap*>(p->Graphic()), nullptr);
  ExpectSamePixels(*b, *p->Bitmap());
  // No file was written under the ".png" name, and the load must still raise EInvalidGraphic. The
  // picture then keeps the bitmap it already had.
  EXPECT_THROW(p->LoadFromFile(folder / "pic.png"), EInvalidGraphic);
  EXPECT_NE(dynamic_cast<TBitmap*>(p->Graphic()), nullptr);  // unchanged
  p->Free();
  b->Free();
}

// ---------------------------------------------------------------------------
// Saving to a file: every graphic's SaveToFile and the picture's replace the
// file whole or not at all.

// The saved pictures, made again from their seed for each save and check.
TBitmap* SavedBitmap() {
  // Rebuilt from the fixed seed on every call, so the saved file and the expected pixels always
  // match.
  return Noise(8, 8, pf24bit, 31);
}
TJpegPicture* SavedJpeg() {
  // b is freed right after Assign, so the returned JPEG is expected to hold its own data.
  TBitmap* b = Noise(16, 16, pf24bit, 32);
  TJpegPicture* j = Create<TJpegPicture>();
  j->Assign(b);
  b->Free();
  return j;
}

// The file read back by a bitmap holds SavedBitmap's pixels.
void ExpectSavedBitmap(TGraphic* read) {
  // The expected pixels are made again from the seed, not kept from the save.
  TBitmap* expected = SavedBitmap();
  auto* bitmap = dynamic_cast<TBitmap*>(read);
  ASSERT_NE(bitmap, nullptr);
  ExpectSamePixels(*expected, *bitmap);
  expected->Free();
}
// The file read back by a JPEG picture holds SavedJpeg's bytes.
void ExpectSavedJpeg(TGraphic* read) {
  TJpegPicture* expected = SavedJpeg();
  auto* jpeg = dynamic_cast<TJpegPicture*>(read);
  ASSERT_NE(jpeg, nullptr);
  // The JPEG is compared by its encoded bytes against a freshly built SavedJpeg, so the encoding
  // from the same seed must come out the same each time.
  EXPECT_EQ(jpeg->Data(), expected->Data());
  EXPECT_EQ(jpeg->Width(), 16);
  expected->Free();
}

template <class Graphic>
void ReadBackAs(const std::string& fileName, void (*expect)(TGraphic*)) {
  Graphic* g = Create<Graphic>();
  // The class is chosen by the caller, not by the file's extension.
  g->LoadFromFile(fileName);
  expect(g);
  g->Free();
}

void ReadBackByPicture(const std::string& fileName, void (*expect)(TGraphic*)) {
  TPicture* p = Create<TPicture>();
  // Here the picture picks the graphic class itself, from the file name.
  p->LoadFromFile(fileName);
  expect(p->Graphic());
  p->Free();
}

template <TGraphic* (*Make)()>
void SaveGraphic(const std::string& fileName) {
  TGraphic* g = Make();
  // g is freed even if SaveToFile throws, which the whole-or-not-at-all checks may provoke.
  kestrune::ScopeExit free([&] { g->Free(); });
  g->SaveToFile(fileName);
}

template <TGraphic* (*Make)()>
void SaveThroughPicture(const std::string& fileName) {
  TGraphic* g = Make();
  TPicture* p = Create<TPicture>();
  // Only the picture is guarded, because g is freed by hand right after SetGraphic. This relies on
  // the picture holding its own graphic from then on.
  kestrune::ScopeExit free([&] { p->Free(); });
  p->SetGraphic(g);
  g->Free();
  p->SaveToFile(fileName);
}

// SavedBitmap and SavedJpeg return their own types. These wrappers return TGraphic* so they match
// the Make template parameter's function type.
TGraphic* MakeBitmap() {
  return SavedBitmap();
}
TGraphic* MakeJpeg() {
  return SavedJpeg();
}

class GraphicSave : public ::testing::TestWithParam<savetest::SaveEntry> {};

TEST_P(GraphicSave, SavesWholeOrNotAtAll) {
  savetest::ExpectSavedWholeOrNotAtAll(GetParam());
}

// Four entries: a bitmap and a JPEG, each saved directly and through a picture, each paired with a
// reader of the matching kind. EntryName builds the test names.
INSTANTIATE_TEST_SUITE_P(
    Entries, GraphicSave,
    ::testing::Values(
        savetest::SaveEntry{
            "Bitmap", ".bmp", SaveGraphic<MakeBitmap>,
            [](const std::string& f) { ReadBackAs<TBitmap>(f, ExpectSavedBitmap); }},
        savetest::SaveEntry{
            "JpegPicture", ".jpg", SaveGraphic<MakeJpeg>,
            [](const std::string& f) { ReadBackAs<TJpegPicture>(f, ExpectSavedJpeg); }},
        savetest::SaveEntry{"PictureOfABitmap", ".bmp", SaveThroughPicture<MakeBitmap>,
                            [](const std::string& f) { ReadBackByPicture(f, ExpectSavedBitmap); }},
        savetest::SaveEntry{"PictureOfAJpeg", ".jpg", SaveThroughPicture<MakeJpeg>,
                            [](const std::string& f) { ReadBackByPicture(f, ExpectSavedJpeg); }}),
    savetest::EntryName);

}  // namespace

namespace {

class TPictureHolder : public TComponent {
  KESTRUNE_CLASS(TPictureHolder, TComponent)
  explicit TPictureHolder(TComponent* owner) : TComponent(owner) {}
  // The holder owns its picture, which is created in the member initializer and freed here.
  ~TPictureHolder() override { picture->Free(); }
  TPicture* Picture() { return picture; }
  TPicture* picture = Create<TPicture>();
};

// A picture property is stored in a description as its graphic's class and
// stream form, and read back to the same pixels.
TEST(PictureDescription, StoredAndReadBack) {
  // Registers the holder class with its picture exposed as the "Picture" property, which the
  // description reader and writer need in order to find it.
  RegisterClass<TPictureHolder>().Object("Picture", &TPictureHolder::Picture);
  auto* h = Create<TPictureHolder>(nullptr);
  h->SetName("H");
  TBitmap* b = Noise(3, 2, pf24bit, 8);
  h->picture->SetGraphic(b);
  const std::string text = WriteComponentToText(h);
  // The graphic's stream form is written in hex after its class name, so it starts with 424D, the
  // hex of the BMP file's "BM" magic.
  EXPECT_NE(text.find("Picture.Data = \"TBitmap 424D"), std::string::npos) << text;
  auto* back = Create<TPictureHolder>(nullptr);
  ReadComponentFromText(back, text);
  ASSERT_NE(back->picture->Graphic(), nullptr);
  ExpectSamePixels(*b, *back->picture->Bitmap());
  // "42ZZ" is not valid hex, so reading the description must raise EDescriptionError.
  EXPECT_THROW(ReadComponentFromText(
                   back, "object H: TPictureHolder\n Picture.Data = \"TBitmap 42ZZ\"\nend\n"),
               EDescriptionError);
  back->Free();
  h->Free();
  b->Free();
}

TEST(BitmapResource, LoadsByNameOrRaises) {
  TBitmap* b = Noise(4, 3, pf24bit, 2);
  // The resource is registered under an upper-case name, with the bytes of a saved BMP file.
  RegisterResource(TResourceKind::Bitmap, "TEST_THUMB", BmpBytes(b));
  TBitmap* r = Create<TBitmap>();
  // Loaded by its lower-case name, so the lookup ignores case.
  r->LoadFromResourceName("test_thumb");
  ExpectSamePixels(*b, *r);
  EXPECT_THROW(r->LoadFromResourceName("NO_SUCH"), EResNotFound);
  // A lookup is tied to its kind: the same name under Cursor is not found.
  EXPECT_EQ(FindResource(TResourceKind::Cursor, "TEST_THUMB"), nullptr);
  r->Free();
  b->Free();
}

TEST(ImageList, MaskedImagesDrawEnabledOrGreyed) {
  EnsureGuiApplication();
  // A 32 x 16 strip: two images; fuchsia is the mask colour.
  TBitmap* strip = Create<TBitmap>();
  strip->SetSize(32, 16);
  strip->Canvas()->Brush()->SetColor(clFuchsia);
  strip->Canvas()->FillRect(Rect(0, 0, 32, 16));
  strip->Canvas()->SetPixel(3, 4, clNavy);    // dark, image 0
  strip->Canvas()->SetPixel(5, 4, clYellow);  // light, image 0
  // Red at strip x 23 is image 1's local pixel (7,8).
  strip->Canvas()->SetPixel(16 + 7, 8, clRed);
  auto* list = Create<TImageList>(nullptr);
  // AddMasked returns the index of the first image added. The 32-wide strip is split into two
  // images, so each image is 16 pixels wide.
  EXPECT_EQ(list->AddMasked(strip, clFuchsia), 0);
  EXPECT_EQ(list->Count(), 2);
  TBitmap* dest = Create<TBitmap>();
  dest->SetSize(40, 20);
  dest->Canvas()->Brush()->SetColor(clCream);
  dest->Canvas()->FillRect(Rect(0, 0, 40, 20));
  // Image 1 drawn at (2,1): local (7,8) lands at (9,9). The fuchsia mask keeps every other pixel
  // cream.
  list->Draw(dest->Canvas(), 2, 1, 1);
  EXPECT_EQ(PaintedBounds(*dest, clCream), Rect(9, 9, 10, 10));
  EXPECT_EQ(PixelOf(*dest, 9, 9), clRed);
  // The brush is still cream, so this clears the destination before the next draw.
  dest->Canvas()->FillRect(Rect(0, 0, 40, 20));
  // The final false draws image 0 greyed rather than enabled.
  list->Draw(dest->Canvas(), 0, 0, 0, false);
  // The dark pixel embossed: shadow at its place, highlight one down-right;
  // the light one left out.
  EXPECT_EQ(PixelOf(*dest, 3, 4), static_cast<TColor>(ColorToRGB(clBtnShadow)));
  EXPECT_EQ(PixelOf(*dest, 4, 5), static_cast<TColor>(ColorToRGB(clBtnHighlight)));
  // Only the shadow at (3,4) and the highlight at (4,5) change. The yellow pixel and the mask
  // leave the rest cream.
  EXPECT_EQ(PaintedBounds(*dest, clCream), Rect(3, 4, 5, 6));
  list->Free();
  dest->Free();
  strip->Free();
}

}  // namespace
