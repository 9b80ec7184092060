// SVG rendered as PNG or PDF through librsvg and cairo: the Gantt chart as a picture.
#ifndef QUARN_RUN_RASTER_H
#define QUARN_RUN_RASTER_H

#include <string>
#include <string_view>

#include "Formats.h"

namespace qrun {

/// The largest PNG side in pixels: cairo's image surfaces go no further.
constexpr int MaxPngSide = 32767;

/// Appends svg, a whole SVG document with its size in pixels, drawn by librsvg as format:
/// a PNG at one pixel per SVG pixel, or a one-page PDF at 96 SVG pixels per inch (its
/// text as text, in the fonts fontconfig finds for the names the SVG gives). False with
/// error, and out as it was, when librsvg cannot read the document, when a PNG would be
/// more than MaxPngSide pixels on a side (or is too big for memory), or when cairo
/// fails; format is Png or Pdf.
bool appendSvgPicture(std::string &out, std::string_view svg, OutputFormat format,
                      std::string &error);

} // namespace qrun

#endif // QUARN_RUN_RASTER_H
