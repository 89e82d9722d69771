/*
 * Checks the graphic class registry and TPicture, which depends on it. A picture's data names a
 * class; TPicture looks that name up, creates the graphic through the registered function and lets
 * it read the remaining bytes, and writing goes the opposite way. A small probe graphic with a
 * trivial format takes the place of real ones, and tests that look it up call RegisterProbe first
 * because the registry is shared by the whole process. Much of the checking concerns bad input,
 * which must leave the graphic a picture already holds in place.
 */
#include "valdrune/graphics/Picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "valdrune/jpeg/Jpeg.h"
#include "valdrune/jpeg/Registration.h"

namespace vd {
namespace {

// A graphic whose data is a width byte, a height byte and one colour byte per pixel (a
// grey level). A width of 255 is refused, to show a graphic that fails to read.
class TProbeGraphic : public TGraphic {
 public:
  VD_CLASS(TProbeGraphic)
  int32_t Width() const override { return w_; }
  int32_t Height() const override { return h_; }
  // Everything is read into locals and the members are set last, so a refused width or a stream
  // that ends early leaves the graphic unchanged.
  void ReadData(TStream& s) override {
    uint8_t size[2];
    s.ReadBuffer(size, 2);
    if (size[0] == 255) throw EInvalidGraphic("Probe is invalid");
    std::vector<uint8_t> px(size[0] * size[1]);
    // A width or height of 0 gives no pixels, and then nothing more is read.
    if (!px.empty()) s.ReadBuffer(px.data(), static_cast<int64_t>(px.size()));
    w_ = size[0], h_ = size[1], px_ = std::move(px);
  }
  void WriteData(TStream& s) const override {
    // The sizes were themselves read from single bytes, so the casts lose nothing.
    const uint8_t size[2] = {static_cast<uint8_t>(w_), static_cast<uint8_t>(h_)};
    s.WriteBuffer(size, 2);
    if (!px_.empty()) s.WriteBuffer(px_.data(), static_cast<int64_t>(px_.size()));
  }
  void ReadPixels(const TRect& r, uint32_t* dst) const override {
    // Writes one value for each position in `r`, row by row, so `dst` must have room for the whole
    // rectangle. Positions outside the graphic give 0; a grey level of 0x10 becomes 0x101010.
    for (int32_t y = r.Top; y < r.Bottom; ++y)
      for (int32_t x = r.Left; x < r.Right; ++x)
        *dst++ = (x >= 0 && y >= 0 && x < w_ && y < h_) ? px_[y * w_ + x] * 0x010101u : 0;
  }
  void CopyFrom(TPersistent* source) override {
    // The cast also accepts classes derived from this one; a source of another type is left to the
    // base class.
    auto* other = dynamic_cast<TProbeGraphic*>(source);
    if (!other) return TGraphic::CopyFrom(source);
    w_ = other->w_, h_ = other->h_, px_ = other->px_;
  }
  std::vector<uint8_t> px_;

 private:
  int32_t w_ = 0, h_ = 0;
};

// Built on the first call, so the parent's class info is ready whichever class is asked for first.
const TClassInfo& TProbeGraphic::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TProbeGraphic>("TProbeGraphic", &TGraphic::StaticClass()).Build();
  return info;
}

// The same data under a class name longer than a stored name may be.
class TProbeGraphicWithAVeryLongClassNameThatGoesOnAndOnPastSixtyThreeLetters
    : public TProbeGraphic {
 public:
  VD_CLASS(TProbeGraphicWithAVeryLongClassNameThatGoesOnAndOnPastSixtyThreeLetters)
};
using TLongProbe = TProbeGraphicWithAVeryLongClassNameThatGoesOnAndOnPastSixtyThreeLetters;
// This name has 71 characters, eight more than the 63 that are written.
const TClassInfo& TLongProbe::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TLongProbe>(
          "TProbeGraphicWithAVeryLongClassNameThatGoesOnAndOnPastSixtyThreeLetters",
          &TProbeGraphic::StaticClass())
          .Build();
  return info;
}

void RegisterProbe() {
  // The registry outlives a single test, so the guard keeps repeated calls from adding the pair
  // again.
  static bool done = false;
  if (done) return;
  done = true;
  // The older entry has the same name and extension but creates a TLongProbe, so a lookup that
  // picked it would show in the description and in the class created. The order of the two
  // registrations matters: the later one must win.
  RegisterGraphicClass({"TProbeGraphic", "prb", "Probe (old)",
                        [] { return std::unique_ptr<TGraphic>(new TLongProbe); }});
  RegisterGraphicClass({"TProbeGraphic", "prb", "Probe",
                        [] { return std::unique_ptr<TGraphic>(new TProbeGraphic); }});
}

// Picture data: a short-string class name, then the graphic's bytes.
TMemoryStream PictureData(const std::string& className, std::vector<uint8_t> rest) {
  // The length is a single byte, so a name can have at most 255 characters. "TIcon" gives 5
  // followed by its five letters.
  std::vector<uint8_t> bytes{static_cast<uint8_t>(className.size())};
  bytes.insert(bytes.end(), className.begin(), className.end());
  bytes.insert(bytes.end(), rest.begin(), rest.end());
  return TMemoryStream(std::move(bytes));
}

TEST(GraphicsTest, RegistryFindsTheNewestRegistrationByExactNameOrAnyCaseExtension) {
  RegisterProbe();
  const TGraphicClassInfo* probe = FindGraphicClass("TProbeGraphic");
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->Description, "Probe");
  // Class names must match exactly: neither another case nor a trailing space is forgiven.
  EXPECT_EQ(FindGraphicClass("tprobegraphic"), nullptr);
  EXPECT_EQ(FindGraphicClass("TProbeGraphic "), nullptr);
  EXPECT_EQ(FindGraphicExtension("PRB"), probe);
  // Extensions are matched in any case, with or without the leading dot.
  EXPECT_EQ(FindGraphicExtension(".prb"), probe);
  EXPECT_EQ(FindGraphicExtension("xyz"), nullptr);

  // The JPEG library's class, and those the picture model knows itself.
  RegisterJpegClasses();
  for (const char* ext : {"jpg", "JPEG"}) {
    const TGraphicClassInfo* jpeg = FindGraphicExtension(ext);
    ASSERT_NE(jpeg, nullptr) << ext;
    EXPECT_EQ(jpeg->ClassName, "TJPEGImage");
    EXPECT_EQ(jpeg->Create()->ClassName(), "TJPEGImage");
  }
  // These classes are known by name and extension but have no create function, so pictures naming
  // them are recognised without being decoded.
  for (auto [ext, name] : {std::pair{"ico", "TIcon"}, {"wmf", "TMetafile"}, {"emf", "TMetafile"}}) {
    const TGraphicClassInfo* info = FindGraphicExtension(ext);
    ASSERT_NE(info, nullptr) << ext;
    EXPECT_EQ(info->ClassName, name);
    EXPECT_FALSE(info->Create);
  }
}

TEST(GraphicsTest, PictureReadsTheNamedGraphicAndWritesItBack) {
  RegisterProbe();
  TPicture picture;
  TMemoryStream in = PictureData("TProbeGraphic", {2, 1, 0x10, 0x20});
  picture.ReadData(in);
  ASSERT_NE(picture.Graphic(), nullptr);
  EXPECT_EQ(picture.Graphic()->ClassName(), "TProbeGraphic");  // the newest registration
  EXPECT_EQ(picture.Width(), 2);
  EXPECT_EQ(picture.Height(), 1);

  TMemoryStream out;
  picture.WriteData(out);
  // The name and the graphic's bytes both come back unchanged: a length of 13, "TProbeGraphic",
  // then 2, 1, 0x10, 0x20.
  EXPECT_EQ(out.Bytes(), in.Bytes());
}

TEST(GraphicsTest, UnknownOrUndecodedClassesLeaveThePictureAsItWas) {
  RegisterProbe();
  // Names in the wrong case, names not registered and classes without a create function are all
  // passed over without an error.
  for (const char* name : {"tprobegraphic", "TNoSuchGraphic", "TIcon", "TMetafile", ""}) {
    SCOPED_TRACE(name);
    TPicture picture;
    TMemoryStream first = PictureData("TProbeGraphic", {1, 1, 0x33});
    picture.ReadData(first);
    TGraphic* before = picture.Graphic();
    TMemoryStream other = PictureData(name, {9, 9, 9, 1, 2, 3});  // the rest is ignored
    EXPECT_NO_THROW(picture.ReadData(other));
    // The same object, not merely an equal one: the picture never let go of its graphic.
    EXPECT_EQ(picture.Graphic(), before);

    TPicture fresh;
    TMemoryStream again = PictureData(name, {});
    fresh.ReadData(again);
    EXPECT_EQ(fresh.Graphic(), nullptr);
  }
}

TEST(GraphicsTest, AGraphicThatFailsToReadIsDiscardedAndTheErrorGoesOn) {
  RegisterProbe();
  TPicture picture;
  TMemoryStream first = PictureData("TProbeGraphic", {1, 1, 0x33});
  picture.ReadData(first);
  TGraphic* before = picture.Graphic();

  // A width of 255 makes the probe raise its own error, which must reach the caller.
  TMemoryStream refused = PictureData("TProbeGraphic", {255, 1});
  EXPECT_THROW(picture.ReadData(refused), EInvalidGraphic);
  EXPECT_EQ(picture.Graphic(), before);

  TMemoryStream cut = PictureData("TProbeGraphic", {3, 3, 1});  // 9 pixels promised
  // Written out instead of using EXPECT_THROW because the message is checked too.
  try {
    picture.ReadData(cut);
    FAIL() << "no error";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message, "Stream read error");
  }
  EXPECT_EQ(picture.Graphic(), before);

  // Not even the length byte of the name can be read.
  TMemoryStream empty;
  EXPECT_THROW(picture.ReadData(empty), EReadError);
  // The name promises five letters and the stream holds two.
  TMemoryStream shortName(std::vector<uint8_t>{5, 'T', 'D'});
  EXPECT_THROW(picture.ReadData(shortName), EReadError);
  EXPECT_EQ(picture.Graphic(), before);
}

TEST(GraphicsTest, WrittenClassNamesAreCutTo63Characters) {
  TPicture picture;
  auto g = std::make_unique<TLongProbe>();
  TMemoryStream data(std::vector<uint8_t>{1, 1, 7});
  g->ReadData(data);
  // The picture takes over the graphic, and `g` is null from here on.
  picture.SetGraphic(std::move(g));
  TMemoryStream out;
  picture.WriteData(out);
  const std::vector<uint8_t>& b = out.Bytes();
  // One length byte and 63 letters; fewer bytes would make the ranges below run past the end.
  ASSERT_GE(b.size(), 64u);
  EXPECT_EQ(b[0], 63);
  EXPECT_EQ(std::string(b.begin() + 1, b.begin() + 64),
            TLongProbe::StaticClass().Name.substr(0, 63));
  // The graphic's bytes follow the shortened name directly, at offset 64.
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 64, b.end()), (std::vector<uint8_t>{1, 1, 7}));
}

// Records what an object declares.
class TRecordingFiler : public TFiler {
 public:
  void DefineProperty(const std::string& name, std::function<void(TReader&)>,
                      std::function<void(TWriter&)>, bool) override {
    names.push_back(name);
  }
  void DefineBinaryProperty(const std::string& name, std::function<void(TStream&)> readData,
                            std::function<void(TStream&)> writeData, bool hasData) override {
    // The functions are kept instead of run, so a test can call them with its own streams. They
    // act on the object that declared them, which must still exist then.
    names.push_back(name);
    read = std::move(readData);
    write = std::move(writeData);
    stored = hasData;
  }
  std::vector<std::string> names;
  std::function<void(TStream&)> read, write;
  bool stored = false;
};

TEST(GraphicsTest, PictureDefinesDataStoredWhenItHoldsAGraphic) {
  RegisterProbe();
  TPicture picture;
  TRecordingFiler filer;
  picture.DefineProperties(filer);
  // The property is declared even for an empty picture, since reading needs it; only the stored
  // flag tells that there is nothing to write.
  EXPECT_EQ(filer.names, std::vector<std::string>{"Data"});
  EXPECT_FALSE(filer.stored);

  TMemoryStream in = PictureData("TProbeGraphic", {1, 2, 5, 6});
  filer.read(in);
  ASSERT_NE(picture.Graphic(), nullptr);
  // The stored flag is passed at the time of the declaration, so a second filer is needed to see
  // it change.
  TRecordingFiler again;
  picture.DefineProperties(again);
  EXPECT_TRUE(again.stored);
  TMemoryStream out;
  again.write(out);
  EXPECT_EQ(out.Bytes(), in.Bytes());
  EXPECT_EQ(TPicture::StaticClass().Name, "TPicture");
  EXPECT_TRUE(TPicture::StaticClass().InheritsFrom(TPersistent::StaticClass()));
}

TEST(GraphicsTest, CopyFromMakesAnOwnGraphicOfTheSameClass) {
  RegisterProbe();
  TPicture a, b;
  TMemoryStream in = PictureData("TProbeGraphic", {2, 1, 0x10, 0x20});
  a.ReadData(in);
  b.CopyFrom(&a);
  ASSERT_NE(b.Graphic(), nullptr);
  // The copy has a graphic of its own, so changing or freeing one picture's graphic does not touch
  // the other's.
  EXPECT_NE(b.Graphic(), a.Graphic());
  EXPECT_EQ(b.Graphic()->ClassName(), "TProbeGraphic");
  EXPECT_EQ(static_cast<TProbeGraphic*>(b.Graphic())->px_, (std::vector<uint8_t>{0x10, 0x20}));

  TPicture none;
  // Copying an empty picture clears the target, and so does copying null below.
  b.CopyFrom(&none);
  EXPECT_EQ(b.Graphic(), nullptr);
  b.CopyFrom(a.Graphic());  // from a graphic itself
  ASSERT_NE(b.Graphic(), nullptr);
  EXPECT_EQ(b.Width(), 2);
  b.CopyFrom(nullptr);
  EXPECT_EQ(b.Graphic(), nullptr);

  // A graphic class that is not registered cannot be made again.
  TPicture unregistered;
  // TLongProbe is registered only under the name "TProbeGraphic", so its own class name finds no
  // create function.
  unregistered.SetGraphic(std::make_unique<TLongProbe>());
  EXPECT_THROW(b.CopyFrom(&unregistered), EConvertError);
  // A source that is neither a picture nor a graphic is refused.
  TComponent component(nullptr);
  EXPECT_THROW(b.CopyFrom(&component), EConvertError);
}

}  // namespace
}  // namespace vd
