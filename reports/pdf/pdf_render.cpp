#include "reports/pdf/pdf_render.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "reports/pdf/print_stream.h"
#include "base/cp437.h"

namespace cw::reports::pdf {

namespace {

constexpr const char* kFontFamily = "DejaVu Sans Mono";
constexpr int kColumns = 80;
constexpr int kRows = 66;
constexpr double kPointsPerInch = 72;
// The left and right margins are four columns each, so that a column is
// the same whole number of pitches from the edge of the sheet on every row
// (what text extraction of fixed-pitch text relies on); top and bottom a
// quarter of an inch.
constexpr int kMarginColumns = 4;
constexpr double kTopMargin = 0.25 * kPointsPerInch;

struct PaperSize {
  double width, height;  // points
};

PaperSize paper_size(Paper p) {
  if (p == Paper::kA4) return {595.276, 841.890};
  return {8.5 * kPointsPerInch, 11 * kPointsPerInch};
}

struct Deleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
  void operator()(cairo_t* c) const { cairo_destroy(c); }
  void operator()(cairo_font_face_t* f) const { cairo_font_face_destroy(f); }
};

// The installed DejaVu Sans Mono as a cairo font face; fontconfig would
// otherwise quietly offer another font in its place.
cairo_font_face_t* find_font(std::string* error) {
  if (!FcInit()) {
    *error = "fontconfig could not be initialised";
    return nullptr;
  }
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(kFontFamily));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  FcChar8* family = nullptr;
  if (!match || FcPatternGetString(match, FC_FAMILY, 0, &family) != FcResultMatch ||
      std::string_view(reinterpret_cast<const char*>(family)) != kFontFamily) {
    if (match) FcPatternDestroy(match);
    *error = std::string("the font ") + kFontFamily + " is not installed (Debian package fonts-dejavu-core)";
    return nullptr;
  }
  cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(match);
  FcPatternDestroy(match);  // the face holds its own reference
  return face;
}

// The extent every page is drawn at: the sheet's 80 by 66, or more when a
// page reaches further.
struct Extent {
  int columns = kColumns;
  int rows = kRows;
  int pages = 0;
};

bool measure(ByteSource& report, Extent* extent, std::string* error) {
  PrintStreamReader reader(
      [&](const PrintedPage& p) {
        extent->columns = std::max(extent->columns, p.columns);
        extent->rows = std::max(extent->rows, p.rows);
      },
      /*keep_glyphs=*/false);
  if (!report.rewind(error)) return false;
  std::string chunk;
  for (;;) {
    if (!report.read(&chunk, error)) return false;
    if (chunk.empty()) break;
    if (!reader.feed(chunk)) break;
  }
  if (!reader.finish()) {
    *error = reader.error();
    return false;
  }
  extent->pages = reader.pages();
  return true;
}

struct SinkState {
  ByteSink* sink;
  std::string error;
};

cairo_status_t write_to_sink(void* closure, const unsigned char* data, unsigned int length) {
  auto* s = static_cast<SinkState*>(closure);
  if (!s->error.empty()) return CAIRO_STATUS_WRITE_ERROR;
  if (!s->sink->write(std::string_view(reinterpret_cast<const char*>(data), length), &s->error)) {
    if (s->error.empty()) s->error = "the PDF could not be written";
    return CAIRO_STATUS_WRITE_ERROR;
  }
  return CAIRO_STATUS_SUCCESS;
}

// Draws pages onto a PDF surface, one show_page each.
class PageDrawer {
 public:
  PageDrawer(cairo_t* cr, const PaperSize& size, const Extent& extent) : cr_(cr) {
    pitch_ = size.width / (extent.columns + 2 * kMarginColumns);
    left_ = kMarginColumns * pitch_;
    line_ = (size.height - 2 * kTopMargin) / extent.rows;

    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(cr_, options);
    cairo_font_options_destroy(options);

    // The font size whose advance is exactly one column, capped so that the
    // glyphs of neighbouring rows do not run into each other.
    cairo_set_font_size(cr_, 1);
    cairo_text_extents_t m;
    cairo_text_extents(cr_, "M", &m);
    cairo_set_font_size(cr_, std::min(pitch_ / m.x_advance, line_ * 0.98));
    cairo_font_extents_t fe;
    cairo_font_extents(cr_, &fe);
    baseline_ = kTopMargin + (line_ + fe.ascent - fe.descent) / 2;

    // The font's glyph for each code-page-437 byte, looked up once.
    cairo_scaled_font_t* font = cairo_get_scaled_font(cr_);
    for (int b = 0; b < 256; ++b) {
      const std::string text = cp437_to_utf8(static_cast<uint8_t>(b));
      cairo_glyph_t* glyphs = nullptr;
      int count = 0;
      if (cairo_scaled_font_text_to_glyphs(font, 0, 0, text.c_str(), static_cast<int>(text.size()), &glyphs, &count,
                                           nullptr, nullptr, nullptr) == CAIRO_STATUS_SUCCESS &&
          count > 0)
        glyph_of_[static_cast<size_t>(b)] = glyphs[0].index;
      cairo_glyph_free(glyphs);
    }
  }

  void draw(const PrintedPage& p) {
    cairo_set_source_rgb(cr_, 0, 0, 0);
    // Each row as one run of text, a blank for every column not struck, so
    // that a text extractor sees the columns as the printer spaced them.
    // Where glyphs were struck over each other the text holds the last one,
    // what shows on top on paper; the ones under it are drawn as outlines,
    // seen on the sheet but not read as text twice.
    rows_.resize(static_cast<size_t>(p.rows));
    strikes_.resize(static_cast<size_t>(p.rows));
    for (size_t r = 0; r < rows_.size(); ++r) rows_[r].clear(), strikes_[r].clear();
    for (const PrintedGlyph& g : p.glyphs) {
      const auto r = static_cast<size_t>(g.row), c = static_cast<size_t>(g.column);
      if (rows_[r].size() <= c) rows_[r].resize(c + 1, ' '), strikes_[r].resize(c + 1, 0);
      rows_[r][c] = g.byte;
      strikes_[r][c] = static_cast<uint8_t>(g.pass + 1);
    }
    for (size_t r = 0; r < rows_.size(); ++r) {
      const std::vector<uint8_t>& row = rows_[r];
      if (row.empty()) continue;
      const double y = baseline_ + static_cast<double>(r) * line_;
      run_.clear();
      for (size_t c = 0; c < row.size(); ++c)
        run_.push_back(cairo_glyph_t{glyph_of_[row[c]], left_ + static_cast<double>(c) * pitch_, y});
      cairo_show_glyphs(cr_, run_.data(), static_cast<int>(run_.size()));
    }
    for (const PrintedGlyph& g : p.glyphs) {
      if (g.pass + 1 >= strikes_[static_cast<size_t>(g.row)][static_cast<size_t>(g.column)]) continue;
      cairo_set_source_surface(cr_, outline(g.byte), left_ + g.column * pitch_, baseline_ + g.row * line_);
      cairo_paint(cr_);
    }
    cairo_show_page(cr_);
  }

  PageDrawer(const PageDrawer&) = delete;
  PageDrawer& operator=(const PageDrawer&) = delete;
  ~PageDrawer() {
    for (cairo_surface_t* s : outlines_)
      if (s != nullptr) cairo_surface_destroy(s);
  }

 private:
  // The outline of a glyph, its baseline origin at (0, 0), drawn once and
  // placed wherever it was struck under another: the PDF holds it once.
  cairo_surface_t* outline(uint8_t byte) {
    cairo_surface_t*& s = outlines_[byte];
    if (s == nullptr) {
      const cairo_rectangle_t cell{-pitch_, -2 * line_, 3 * pitch_, 4 * line_};
      s = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &cell);
      cairo_t* c = cairo_create(s);
      cairo_set_scaled_font(c, cairo_get_scaled_font(cr_));
      cairo_glyph_t one{glyph_of_[byte], 0, 0};
      cairo_glyph_path(c, &one, 1);
      cairo_set_source_rgb(c, 0, 0, 0);
      cairo_fill(c);
      cairo_destroy(c);
    }
    return s;
  }

  cairo_t* cr_;
  double pitch_ = 0, left_ = 0, line_ = 0, baseline_ = 0;
  std::array<unsigned long, 256> glyph_of_{};
  std::vector<std::vector<uint8_t>> rows_;     // the top strike of each column of each row
  std::vector<std::vector<uint8_t>> strikes_;  // how many glyphs were struck there
  std::vector<cairo_glyph_t> run_;
  std::array<cairo_surface_t*, 256> outlines_{};
};

RenderResult render(ByteSource& report, Paper paper, ByteSink& pdf) {
  RenderResult result;
  SinkState sink{&pdf, {}};
  auto failed = [&](std::string why) {
    result.outcome = RenderResult::Outcome::kFailed;
    result.message = std::move(why);
    // The surface, destroyed on the way out, writes nothing more.
    if (sink.error.empty()) sink.error = result.message;
    return result;
  };
  Extent extent;
  std::string error;
  if (!measure(report, &extent, &error)) return failed(error);
  if (extent.pages == 0) {
    result.outcome = RenderResult::Outcome::kNoPages;
    result.message = "holds nothing to print";
    return result;
  }
  std::unique_ptr<cairo_font_face_t, Deleter> face(find_font(&error));
  if (!face) return failed(error);

  const PaperSize size = paper_size(paper);
  std::unique_ptr<cairo_surface_t, Deleter> surface(
      cairo_pdf_surface_create_for_stream(write_to_sink, &sink, size.width, size.height));
  std::unique_ptr<cairo_t, Deleter> cr(cairo_create(surface.get()));
  cairo_set_font_face(cr.get(), face.get());
  PageDrawer drawer(cr.get(), size, extent);

  PrintStreamReader reader([&](const PrintedPage& p) {
    drawer.draw(p);
    ++result.pages;
  });
  if (!report.rewind(&error)) return failed(error);
  std::string chunk;
  for (;;) {
    if (!report.read(&chunk, &error)) return failed(error);
    if (chunk.empty()) break;
    if (!reader.feed(chunk)) return failed(reader.error());
    // A write that failed stops the drawing here.
    if (!sink.error.empty()) return failed(sink.error);
  }
  if (!reader.finish()) return failed(reader.error());
  cr.reset();
  cairo_surface_finish(surface.get());
  if (!sink.error.empty()) return failed(sink.error);
  const cairo_status_t st = cairo_surface_status(surface.get());
  if (st != CAIRO_STATUS_SUCCESS) return failed(std::string("PDF: ") + cairo_status_to_string(st));
  // The same stream read again: the same pages.
  if (result.pages != extent.pages) return failed("the report changed while it was read");
  return result;
}

}  // namespace

RenderResult render_pdf(ByteSource& report, Paper paper, ByteSink& pdf) {
  RenderResult result = render(report, paper, pdf);
  // Every cairo object is gone: the font caches of cairo and fontconfig go
  // too, so the process ends with nothing held.
  cairo_debug_reset_static_data();
  FcFini();
  return result;
}

}  // namespace cw::reports::pdf
