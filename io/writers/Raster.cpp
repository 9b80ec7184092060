// SVG rendered as PNG or PDF through librsvg and cairo: the Gantt chart as a picture.
#include "Raster.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <memory>

namespace qrun {

namespace {

// The three deleters let unique_ptr own C objects, so each early return below releases what was
// made so far. unique_ptr skips the deleter for a null pointer, which matters for a handle that
// librsvg failed to create.
struct HandleFree {
  void operator()(RsvgHandle *handle) const { g_object_unref(handle); }
};
struct SurfaceFree {
  void operator()(cairo_surface_t *surface) const { cairo_surface_destroy(surface); }
};
struct ContextFree {
  void operator()(cairo_t *context) const { cairo_destroy(context); }
};
using Handle = std::unique_ptr<RsvgHandle, HandleFree>;
using Surface = std::unique_ptr<cairo_surface_t, SurfaceFree>;
using Context = std::unique_ptr<cairo_t, ContextFree>;

/// cairo's writer: the bytes go to the string given as closure.
cairo_status_t appendBytes(void *closure, const unsigned char *data, unsigned int length) {
  // append can throw when memory runs out, so the whole body sits in the try.
  try {
    static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
  } catch (...) {
    return CAIRO_STATUS_NO_MEMORY; // no exception may cross cairo's C frames
  }
  return CAIRO_STATUS_SUCCESS;
}

/// GLib's error as text, freed.
std::string messageOf(GError *error) {
  // The text is copied before the error is freed, because message belongs to the error. A null
  // error is accepted and gives "no reason".
  std::string text = error != nullptr && error->message != nullptr ? error->message : "no reason";
  if (error != nullptr)
    g_error_free(error);
  return text;
}

/// Draws the document onto the surface, whose units are scale SVG pixels; false with error.
bool render(RsvgHandle *handle, cairo_surface_t *surface, double width, double height, double scale,
            std::string &error) {
  // The context dies when this function returns, before the caller writes or finishes the surface.
  const Context context(cairo_create(surface));
  // The scale is set before drawing, so the viewport below stays in SVG pixels whatever the
  // surface's units are.
  cairo_scale(context.get(), scale, scale);
  const RsvgRectangle viewport = {0, 0, width, height};
  GError *failure = nullptr;
  if (!rsvg_handle_render_document(handle, context.get(), &viewport, &failure)) {
    error = "librsvg could not draw the SVG: " + messageOf(failure);
    return false;
  }
  // cairo calls return no error themselves; a failure sticks to the context, so one look after
  // drawing covers all the steps before it.
  if (cairo_status(context.get()) != CAIRO_STATUS_SUCCESS) {
    error = std::string("cairo could not draw the SVG: ") +
            cairo_status_to_string(cairo_status(context.get()));
    return false;
  }
  return true;
}

} // namespace

// The picture is built in a local string and added to out as the last step, so every failure
// return leaves out untouched. Both formats share the parsing and render, and differ in surface,
// scale and the way the bytes come out.
bool appendSvgPicture(std::string &out, std::string_view svg, OutputFormat format,
                      std::string &error) {
  const char *name = format == OutputFormat::Png ? "PNG" : "PDF";
  GError *failure = nullptr;
  const Handle handle(rsvg_handle_new_from_data(reinterpret_cast<const guint8 *>(svg.data()),
                                                svg.size(), &failure));
  if (handle == nullptr) {
    error = "librsvg could not read the SVG: " + messageOf(failure);
    return false;
  }
  double width = 0, height = 0;
  // Written as !(width > 0) so that NaN fails as well as zero and negative sizes; infinity needs
  // the separate test.
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &width, &height) || !(width > 0) ||
      !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) {
    error = std::string("cannot draw the SVG as ") + name + ": it has no size in pixels";
    return false;
  }
  std::string picture;
  if (format == OutputFormat::Png) {
    // Rounding up keeps a fractional last row or column: 800.2 x 300 SVG pixels become an 801 x
    // 300 image, while the drawing itself still uses 800.2.
    const double pixels[2] = {std::ceil(width), std::ceil(height)};
    // This test comes before the conversion to int below, which needs values in range.
    if (pixels[0] > MaxPngSide || pixels[1] > MaxPngSide) {
      error = "the picture is " + std::to_string(long(pixels[0])) + " x " +
              std::to_string(long(pixels[1])) + " pixels, more than a PNG can hold (" +
              std::to_string(MaxPngSide) + " on a side); write SVG or PDF";
      return false;
    }
    const Surface surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(pixels[0]), int(pixels[1])));
    // cairo returns a surface in an error state rather than null, for instance when the pixels do
    // not fit in memory.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
      error = "cannot make a PNG of " + std::to_string(long(pixels[0])) + " x " +
              std::to_string(long(pixels[1])) +
              " pixels: " + cairo_status_to_string(cairo_surface_status(surface.get()));
      return false;
    }
    if (!render(handle.get(), surface.get(), width, height, 1, error))
      return false;
    const cairo_status_t written =
        cairo_surface_write_to_png_stream(surface.get(), appendBytes, &picture);
    if (written != CAIRO_STATUS_SUCCESS) {
      error = std::string("cairo could not write the PNG: ") + cairo_status_to_string(written);
      return false;
    }
  } else {
    // A PDF is measured in points, 72 to the inch; CSS pixels are 96 to the inch.
    constexpr double pointsPerPixel = 72.0 / 96.0;
    // A width of 960 SVG pixels gives 960 * 0.75 = 720 points, or 10 inches. The surface keeps the
    // address of picture and may write to it until destroyed, so picture must be declared outside
    // this block and outlive it.
    const Surface surface(cairo_pdf_surface_create_for_stream(
        appendBytes, &picture, width * pointsPerPixel, height * pointsPerPixel));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
      error = std::string("cairo could not start the PDF: ") +
              cairo_status_to_string(cairo_surface_status(surface.get()));
      return false;
    }
    if (!render(handle.get(), surface.get(), width, height, pointsPerPixel, error))
      return false;
    // The page and the fonts are written as the surface finishes.
    cairo_surface_finish(surface.get());
    // The status is read after the finish, since a failed write during it, such as one refused by
    // appendBytes, shows up only then.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
      error = std::string("cairo could not write the PDF: ") +
              cairo_status_to_string(cairo_surface_status(surface.get()));
      return false;
    }
  }
  out += picture;
  return true;
}

} // namespace qrun
