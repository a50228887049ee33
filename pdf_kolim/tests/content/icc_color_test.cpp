// ICC profiles and the sample conversions: the header checks, the fallback
// rules, and real transforms through profiles the colour library writes.
#include "pdf_kolim/icc_color.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdlib>
#include <cstring>

namespace pdf_kolim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes ownership of the profile: it is closed here, so a caller must not use the handle
// afterwards. The first save, with a null buffer, only reports the size needed; the second fills a
// buffer of exactly that size.
Bytes save(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  EXPECT_TRUE(cmsSaveProfileToMem(profile, nullptr, &size));
  Bytes out(size);
  EXPECT_TRUE(cmsSaveProfileToMem(profile, out.data(), &size));
  cmsCloseProfile(profile);
  return out;
}

Bytes srgb_profile() { return save(cmsCreate_sRGBProfile()); }

// The curve is freed only after the profile has been built and saved. The profile keeps its own
// copy of the curve, so closing the one and freeing the other do not collide.
Bytes gray_profile() {
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
  Bytes out = save(cmsCreateGrayProfile(cmsD50_xyY(), curve));
  cmsFreeToneCurve(curve);
  return out;
}

// A CMYK profile in which only black ink darkens the page, so a transform
// through it is easy to tell from the fixed interpolation.
Bytes black_only_cmyk_profile() {
  cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(p, 4.3);
  cmsSetDeviceClass(p, cmsSigOutputClass);
  cmsSetColorSpace(p, cmsSigCmykData);
  cmsSetPCS(p, cmsSigLabData);
  // Four ink channels go in and three Lab channels come out, matching the colour space and
  // connection space set above.
  cmsPipeline* lut = cmsPipelineAlloc(nullptr, 4, 3);
  // Two grid points for each of four inks give 16 nodes. With nodes only at no ink and full ink,
  // everything between is interpolated.
  cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 2, 4, 3, nullptr);
  cmsStageSampleCLut16bit(
      clut,
      [](const cmsUInt16Number in[], cmsUInt16Number out[], void*) -> cmsInt32Number {
        // Lightness is the inverse of black: K = 0 gives 0xFFFF, the lightest value, and K =
        // 0xFFFF gives 0. The other three inks, in[0] to in[2], are ignored.
        out[0] = static_cast<cmsUInt16Number>(0xFFFF - in[3]);
        // 0x8080 is zero for a and b in the 16-bit v4 Lab encoding, so every node is neutral.
        out[1] = out[2] = 0x8080;
        return TRUE;
      },
      nullptr, 0);
  // The A-curves, CLUT, B-curves shape a v4 lutAtoB tag needs.
  cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
  // Inserting a stage hands it to the pipeline, so freeing the pipeline below also frees the CLUT
  // and both curve sets.
  cmsPipelineInsertStage(lut, cmsAT_END, clut);
  cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
  // Writing the tag stores a copy, which is why the pipeline can be freed before the profile is
  // saved.
  cmsWriteTag(p, cmsSigAToB0Tag, lut);
  cmsPipelineFree(lut);
  return save(p);
}

// Builds a header and nothing else: zeros, with the colour space at offset 16, the signature at 36
// and the version from 8. Fields are written from 40 bytes up, so a 127-byte header differs from
// an accepted one in length alone.
Bytes header(const char* space, bool signature = true, std::size_t size = 128) {
  Bytes b(size, 0);
  if (size >= 40) {
    std::memcpy(b.data() + 16, space, 4);
    if (signature) std::memcpy(b.data() + 36, "acsp", 4);
    b[8] = 4;
    b[9] = 0x30;
  }
  return b;
}

// The bytes must pass the header check for n, because the result is dereferenced to move the
// profile into shared ownership. Passing does not promise a working transform: the returned object
// may hold none.
IccColorTransform transform_for(Bytes bytes, std::uint8_t n) {
  auto profile = icc_profile_is_cmyk(std::move(bytes), n);
  EXPECT_TRUE(profile);
  return IccColorTransform::create(std::make_shared<const IccProfile>(std::move(*profile)), n);
}

TEST(IccProfile, HeaderChecks) {
  struct Case {
    Bytes bytes;
    std::uint8_t n;
    bool accepted;
  };
  // Covers length, signature and the match between colour space and sample count. CMYK needs 4,
  // RGB 3 and GRAY 1, while Lab passes with 3 and XYZ fails with 1. HSV has no count tied to it
  // here, so both 1 and 7 pass.
  const Case cases[] = {
      {header("CMYK", true, 127), 4, false}, {header("CMYK", false), 4, false}, {header("CMYK"), 4, true},
      {header("CMYK"), 3, false},            {header("RGB "), 3, true},         {header("RGB "), 4, false},
      {header("GRAY"), 1, true},             {header("GRAY"), 3, false},        {header("Lab "), 3, true},
      {header("XYZ "), 1, false},            {header("HSV "), 1, true},         {header("HSV "), 7, true},
      {Bytes{}, 4, false},
  };
  for (const Case& c : cases) {
    auto profile = icc_profile_is_cmyk(c.bytes, c.n);
    EXPECT_EQ(profile.has_value(), c.accepted) << std::string(c.bytes.begin() + 16, c.bytes.begin() + 20) << " "
                                               << int(c.n);
  }
  auto profile = icc_profile_is_cmyk(header("CMYK"), 4);
  ASSERT_TRUE(profile);
  // The version is the big-endian word at offset 8: bytes 04 30 00 00 read as 0x04300000.
  EXPECT_EQ(profile->version, 0x04300000u);
  EXPECT_EQ(std::string(profile->color_space.data(), 4), "CMYK");
  EXPECT_EQ(profile->components, 4);
  EXPECT_EQ(profile->bytes.size(), 128u);
}

TEST(IccTransform, BuiltOnlyForReadableProfilesAndFittingCounts) {
  EXPECT_TRUE(icc_transform_to_srgb(srgb_profile(), 3));
  EXPECT_EQ(icc_transform_to_srgb(srgb_profile(), 3)->components(), 3);
  EXPECT_TRUE(icc_transform_to_srgb(gray_profile(), 1));
  EXPECT_TRUE(icc_transform_to_srgb(black_only_cmyk_profile(), 4));
  EXPECT_FALSE(icc_transform_to_srgb(srgb_profile(), 4));  // samples and profile disagree
  EXPECT_FALSE(icc_transform_to_srgb(srgb_profile(), 2));
  // The same bytes pass the header check with three components, so it is building the transform
  // that fails.
  EXPECT_FALSE(icc_transform_to_srgb(header("RGB "), 3));  // a header with no tags
  EXPECT_FALSE(icc_transform_to_srgb({}, 3));
  for (std::uint8_t intent = 0; intent < 4; ++intent) EXPECT_TRUE(icc_transform_to_srgb(srgb_profile(), 3, intent));
  // Intents 0 to 3 are accepted above; 9 lies outside that range and yields no transform instead
  // of a default intent.
  EXPECT_FALSE(icc_transform_to_srgb(srgb_profile(), 3, 9));
}

TEST(IccSamples, FallbacksWithoutAUsableTransform) {
  const IccColorTransform none;
  // Ten bytes make two whole pixels; the trailing 9, 9 cannot form a third and are dropped. Full
  // black gives 35, 31, 32 and no ink gives white.
  EXPECT_EQ(convert_cmyk_image_to_rgb(none, Bytes{0, 0, 0, 255, 0, 0, 0, 0, 9, 9}), (Bytes{35, 31, 32, 255, 255, 255}));
  EXPECT_EQ(cmyk_samples_to_rgb(Bytes{0, 0, 0, 255, 1}), (Bytes{35, 31, 32}));
  EXPECT_EQ(cmyk_pixel_to_rgb(none, 0, 0, 0, 255), (std::array<std::uint8_t, 3>{35, 31, 32}));
  EXPECT_EQ(gray_samples_to_rgb(none, Bytes{0, 128}), (Bytes{0, 0, 0, 128, 128, 128}));
  // RGB samples pass through untouched, and the incomplete fourth byte is kept, unlike the CMYK
  // leftovers above.
  EXPECT_EQ(transform_rgb_samples(none, Bytes{1, 2, 3, 4}), (Bytes{1, 2, 3, 4}));

  // An RGB profile attached to CMYK samples: the interpolation is used.
  const IccColorTransform rgb = transform_for(srgb_profile(), 3);
  // Makes sure the transform really exists, so the results below come from the component mismatch
  // and not from a missing transform.
  ASSERT_TRUE(rgb.transform);
  EXPECT_EQ(convert_cmyk_image_to_rgb(rgb, Bytes{255, 0, 0, 0}), (Bytes{0, 173, 239}));
  EXPECT_EQ(gray_samples_to_rgb(rgb, Bytes{7}), (Bytes{7, 7, 7}));
  // A profile of another colour space accepted for any count gets no transform.
  const IccColorTransform hsv = transform_for(header("HSV "), 4);
  EXPECT_FALSE(hsv.transform);
  // The requested count survives even though no transform was made.
  EXPECT_EQ(hsv.requested_components, 4);
  EXPECT_EQ(cmyk_pixel_to_rgb(hsv, 0, 0, 0, 255), (std::array<std::uint8_t, 3>{35, 31, 32}));
}

TEST(IccSamples, TransformsThroughProfiles) {
  const IccColorTransform cmyk = transform_for(black_only_cmyk_profile(), 4);
  ASSERT_TRUE(cmyk.usable_for(4));
  // Cyan ink does not darken in this profile; black ink does.
  const Bytes out = convert_cmyk_image_to_rgb(cmyk, Bytes{255, 0, 0, 0, 0, 0, 0, 255, 0, 0});
  ASSERT_EQ(out.size(), 6u);
  for (int i = 0; i < 3; ++i) {
    // The fixed interpolation would turn this cyan into 0, 173, 239, so values near white prove
    // the profile was used. The margins of 5 leave room for rounding.
    EXPECT_GE(out[i], 250) << i;
    EXPECT_LE(out[3 + i], 5) << i;
  }
  // The single-pixel and sample-buffer entry points must agree exactly with the image conversion
  // for the same ink values.
  const auto pixel = cmyk_pixel_to_rgb(cmyk, 255, 0, 0, 0);
  EXPECT_EQ(Bytes(pixel.begin(), pixel.end()), Bytes(out.begin(), out.begin() + 3));
  EXPECT_EQ(cmyk_samples_to_rgb(Bytes{255, 0, 0, 0}, &cmyk), Bytes(out.begin(), out.begin() + 3));

  // sRGB to sRGB keeps samples within rounding, trailing bytes copied.
  const IccColorTransform rgb = transform_for(srgb_profile(), 3);
  const Bytes rgb_in{0, 128, 255, 200, 10, 60, 77};
  const Bytes rgb_out = transform_rgb_samples(rgb, rgb_in);
  ASSERT_EQ(rgb_out.size(), rgb_in.size());
  // Index 6 is the leftover 77 after two whole pixels; the others went through the transform and
  // may be off by one.
  for (std::size_t i = 0; i < rgb_in.size(); ++i) EXPECT_LE(std::abs(int(rgb_out[i]) - int(rgb_in[i])), 1) << i;

  const IccColorTransform gray = transform_for(gray_profile(), 1);
  const Bytes g = gray_samples_to_rgb(gray, Bytes{0, 255, 128});
  ASSERT_EQ(g.size(), 9u);
  // Each gray sample becomes three bytes, so 0, 3 and 6 start the black, white and middle pixels.
  // The middle one is checked only for being neutral, since a gamma 2.2 curve and the sRGB curve
  // need not map 128 to 128.
  EXPECT_LE(g[0], 1);
  EXPECT_GE(g[3], 254);
  EXPECT_NEAR(g[6], g[7], 1);
  EXPECT_NEAR(g[7], g[8], 1);
}

}  // namespace
}  // namespace pdf_kolim
