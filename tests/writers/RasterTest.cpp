// SVG rendered as PNG and PDF: whole pictures of the right size, or an error and nothing.
#include <string>

#include <gtest/gtest.h>

#include "Raster.h"

namespace {

using qrun::OutputFormat;

const char *const Square = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\">"
                           "<rect width=\"20\" height=\"10\" fill=\"#d62728\"/></svg>";

TEST(Raster, APngHasTheSvgsSizeInPixels) {
  std::string png = "kept";
  std::string error;
  ASSERT_TRUE(qrun::appendSvgPicture(png, Square, OutputFormat::Png, error)) << error;
  ASSERT_GT(png.size(), 4u + 33u);
  EXPECT_EQ(png.compare(0, 4, "kept"), 0); // appended to what was there
  EXPECT_EQ(png.compare(4, 8, "\x89PNG\r\n\x1a\n"), 0);
  // IHDR: width and height as 32-bit big-endian numbers.
  EXPECT_EQ(png.substr(4 + 16, 8), std::string("\0\0\0\x28\0\0\0\x1e", 8));
}

TEST(Raster, APdfPageIsTheSvgsSizeInPoints) {
  std::string pdf, error;
  ASSERT_TRUE(qrun::appendSvgPicture(pdf, Square, OutputFormat::Pdf, error)) << error;
  EXPECT_EQ(pdf.rfind("%PDF-1.", 0), 0u);
  EXPECT_NE(pdf.find("/MediaBox [ 0 0 30 22.5 ]"), std::string::npos) << pdf;
  EXPECT_NE(pdf.find("%%EOF", pdf.size() - 8), std::string::npos);
}

TEST(Raster, WhatCannotBeDrawnIsAnErrorAndAddsNothing) {
  const struct {
    const char *svg;
    OutputFormat format;
    const char *error; // its start
  } cases[] = {
      {"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4", OutputFormat::Png,
       "librsvg could not read the SVG: "},
      {"not XML at all", OutputFormat::Pdf, "librsvg could not read the SVG: "},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"0\" height=\"10\"/>", OutputFormat::Pdf,
       "cannot draw the SVG as PDF: it has no size in pixels"},
      // One pixel past cairo's bound.
      {"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"32768\"/>",
       OutputFormat::Png,
       "the picture is 10 x 32768 pixels, more than a PNG can hold (32767 on a side)"},
  };
  for (const auto &c : cases) {
    std::string out = "before", error;
    EXPECT_FALSE(qrun::appendSvgPicture(out, c.svg, c.format, error)) << c.svg;
    EXPECT_EQ(out, "before") << c.svg;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.svg << ": " << error;
  }
  // At the bound itself a PNG is made.
  std::string out, error;
  EXPECT_TRUE(qrun::appendSvgPicture(
      out, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1\" height=\"32767\"/>",
      OutputFormat::Png, error))
      << error;
}

} // namespace
