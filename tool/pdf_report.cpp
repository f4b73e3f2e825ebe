#include "tool/pdf_report.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "base/cp437.h"

namespace cw::tool {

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

// The installed DejaVu Sans Mono as a cairo font face; fontconfig would
// otherwise quietly offer another font in its place.
data::Status find_font(cairo_font_face_t** face) {
  if (!FcInit()) return data::Status::NotFound("fontconfig could not be initialised");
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
    return data::Status::NotFound(std::string("the font ") + kFontFamily +
                                  " is not installed (Debian package fonts-dejavu-core)");
  }
  *face = cairo_ft_font_face_create_for_pattern(match);
  FcPatternDestroy(match);  // the face holds its own reference
  return data::Status::Ok();
}

cairo_status_t append_to_string(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

struct Deleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
  void operator()(cairo_t* c) const { cairo_destroy(c); }
  void operator()(cairo_font_face_t* f) const { cairo_font_face_destroy(f); }
};

}  // namespace

namespace {

data::Status render_pages(const std::vector<PrintedPage>& pages, Paper paper, std::string* pdf) {
  cairo_font_face_t* raw_face = nullptr;
  CW_RETURN_IF_ERROR(find_font(&raw_face));
  std::unique_ptr<cairo_font_face_t, Deleter> face(raw_face);

  int columns = kColumns, rows = kRows;
  for (const PrintedPage& p : pages) {
    columns = std::max(columns, p.columns);
    rows = std::max(rows, p.rows);
  }
  const PaperSize size = paper_size(paper);
  const double pitch = size.width / (columns + 2 * kMarginColumns);
  const double left = kMarginColumns * pitch;
  const double line = (size.height - 2 * kTopMargin) / rows;

  pdf->clear();
  std::unique_ptr<cairo_surface_t, Deleter> surface(
      cairo_pdf_surface_create_for_stream(append_to_string, pdf, size.width, size.height));
  std::unique_ptr<cairo_t, Deleter> cr(cairo_create(surface.get()));
  cairo_set_font_face(cr.get(), face.get());
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr.get(), options);
  cairo_font_options_destroy(options);

  // The font size whose advance is exactly one column, capped so that the
  // glyphs of neighbouring rows do not run into each other.
  cairo_set_font_size(cr.get(), 1);
  cairo_text_extents_t m;
  cairo_text_extents(cr.get(), "M", &m);
  const double font_size = std::min(pitch / m.x_advance, line * 0.98);
  cairo_set_font_size(cr.get(), font_size);
  cairo_font_extents_t fe;
  cairo_font_extents(cr.get(), &fe);
  const double baseline = kTopMargin + (line + fe.ascent - fe.descent) / 2;

  for (const PrintedPage& p : pages) {
    cairo_set_source_rgb(cr.get(), 0, 0, 0);
    // The first strike of each row as one run of text, blanks included, so
    // that a text extractor sees the columns as the printer spaced them;
    // glyphs struck over it are drawn one by one at their place.
    std::vector<std::string> first_strike(static_cast<size_t>(p.rows));
    for (const PrintedGlyph& g : p.glyphs) {
      if (g.pass > 0) continue;
      std::string& row = first_strike[static_cast<size_t>(g.row)];
      if (row.size() <= static_cast<size_t>(g.column)) row.resize(static_cast<size_t>(g.column) + 1, ' ');
      row[static_cast<size_t>(g.column)] = static_cast<char>(g.byte);
    }
    cairo_scaled_font_t* font = cairo_get_scaled_font(cr.get());
    for (size_t r = 0; r < first_strike.size(); ++r) {
      if (first_strike[r].empty()) continue;
      std::string text;
      for (char c : first_strike[r]) text += cp437_to_utf8(static_cast<uint8_t>(c));
      const double y = baseline + static_cast<double>(r) * line;
      cairo_glyph_t* glyphs = nullptr;
      int count = 0;
      if (cairo_scaled_font_text_to_glyphs(font, left, y, text.c_str(), static_cast<int>(text.size()), &glyphs, &count,
                                           nullptr, nullptr, nullptr) != CAIRO_STATUS_SUCCESS)
        continue;
      // One glyph per column, each at its column whatever the font's own
      // advance.
      for (int i = 0; i < count; ++i) glyphs[i].x = left + i * pitch;
      cairo_show_glyphs(cr.get(), glyphs, count);
      cairo_glyph_free(glyphs);
    }
    for (const PrintedGlyph& g : p.glyphs) {
      if (g.pass == 0) continue;
      cairo_move_to(cr.get(), left + g.column * pitch, baseline + g.row * line);
      cairo_show_text(cr.get(), cp437_to_utf8(g.byte).c_str());
    }
    cairo_show_page(cr.get());
  }
  cr.reset();
  cairo_surface_finish(surface.get());
  const cairo_status_t st = cairo_surface_status(surface.get());
  if (st != CAIRO_STATUS_SUCCESS) return data::Status::IoError(std::string("PDF: ") + cairo_status_to_string(st), 0);
  return data::Status::Ok();
}

}  // namespace

data::Status render_pdf(const std::vector<PrintedPage>& pages, Paper paper, std::string* pdf) {
  if (pages.empty()) return data::Status::Invalid("the report holds no page");
  data::Status st = render_pages(pages, paper, pdf);
  // Every cairo object is gone: the font caches of cairo and fontconfig go
  // too, so the process ends with nothing held.
  cairo_debug_reset_static_data();
  FcFini();
  return st;
}

}  // namespace cw::tool
