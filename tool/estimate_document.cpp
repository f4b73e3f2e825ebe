/*
 * Turns one estimate into a PDF that is streamed to the caller's sink. The register record is read
 * first, then the lines are walked three times: to sum the figures and collect the widest texts,
 * to lay out the pages without drawing, and to draw them once the page count is known. Composer
 * runs the last two walks through the same code, and Typesetter measures a text the way it draws
 * it, so the page breaks agree. Each walk feeds a fresh EstimateFigures, whose steps tell where a
 * phase starts and ends.
 */
#include "tool/estimate_document.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/number_format.h"
#include "base/text.h"
#include "data/file_name.h"
#include "schema/layouts.h"
#include "data/record.h"
#include "figures/estimate_figures.h"
#include "figures/room_measures.h"
#include "tool/text_encoding.h"

namespace cw::tool {

namespace {

using data::Status;

// ---------------------------------------------------------------- texts

std::string trim_right(std::string_view s) {
  // Only blanks are dropped, not tabs or other white space. A text of nothing but blanks gives
  // npos and so an empty string.
  const size_t end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(s.substr(0, end + 1));
}

// A field's text as UTF-8, trailing blanks dropped; "" for a field the
// table does not have.
std::string field_text(const data::Record& r, std::string_view name) {
  const int i = r.layout().find(name);
  return i < 0 ? std::string() : cp437_to_utf8_text(trim_right(r.raw(i)));
}

// A field the table does not have counts as 0. For LENGTH, WIDTH and HEIGHT that means the phase
// heading shows no measures.
double field_number(const data::Record& r, std::string_view name) {
  const int i = r.layout().find(name);
  return i < 0 ? 0 : r.number(i);
}

std::string field_date(const data::Record& r, std::string_view name) {
  const int i = r.layout().find(name);
  // A missing field and an empty date both give "", so the label is still printed, with nothing
  // beside it.
  if (i < 0) return std::string();
  const Date d = r.date(i);
  return d.empty() ? std::string() : d.to_mdy();
}

// A figure with its decimals in as many places as it needs (a negative one
// with its minus sign, as the reports print it).
std::string figure(double value, int decimals = 2) {
  // The number comes back padded on the left, so the blanks before it are cut: figure(12.5) gives
  // "12.50" and figure(10, 0) gives "10".
  const std::string s = str_number(value, 24, decimals);
  return s.substr(s.find_first_not_of(' '));
}

std::string joined(std::initializer_list<std::string> parts, std::string_view by) {
  std::string out;
  for (const std::string& p : parts) {
    // Empty parts are passed over together with their separator, so a phase with a description but
    // no code starts with the description and not with two blanks.
    if (p.empty()) continue;
    if (!out.empty()) out += by;
    out += p;
  }
  return out;
}

// ---------------------------------------------------------------- the estimate

struct Identification {
  std::string number, insured;
  bool registered = false;
  double overhead = 0, profit = 0;  // the rates as shown
  // Handed to the constructor of EstimateFigures in each walk, so all of them calculate from the
  // same register values.
  figures::RegisterFigures figures;
  // Label and value, in two columns, then the remarks across the page.
  std::vector<std::pair<std::string, std::string>> left, right;
  std::string remarks;
  std::string work;  // the work description, the document's subject
};

// Looks the estimate up in the register and turns its record into label and value pairs ready for
// the front page. `upper` is the text searched for, `name` the one shown.
Status read_identification(const data::TableEnv& env, const std::string& upper, const std::string& name,
                           Identification* id) {
  std::unique_ptr<data::Table> reg;
  CW_RETURN_IF_ERROR(data::Table::open(env, "ES_IDENT", true, &reg));
  // The seek below goes through this index, so a register without a usable index ends the document
  // here, with the command that rebuilds it.
  Status st = reg->attach_index("Es_estx");
  if (!st.ok())
    return Status::Corrupt("the index Es_estx.ntx cannot be used (" + st.message() +
                           "); claimwright-tool check --repair rebuilds it");
  bool found = false;
  // The number is brought to 8 characters before the search. Not finding it is no error: the
  // document is still made from a blank record, and `registered` makes the front page say that the
  // estimate is not in the register.
  CW_RETURN_IF_ERROR(reg->seek(fit_text(upper, 8), &found));
  const data::Record r = reg->record();  // blank at the end of the register
  id->registered = found;
  id->number = name;
  id->insured = field_text(r, "INSDNAME");
  id->overhead = field_number(r, "OVERHEAD");
  id->profit = field_number(r, "PROFIT");
  id->figures = figures::register_figures(r);
  id->work = field_text(r, "DESCRIPT");
  // front_page sets the two lists side by side by position, so the order here is the order on the
  // page: the first entry of `left` shares a row with the first of `right`.
  id->left = {{"Estimate Number", name},
              {"Insured Name", id->insured},
              {"Insured Address", field_text(r, "INSDADDRES")},
              {"Phone", field_text(r, "INSDPHONE")},
              {"Loss Location", field_text(r, "JOBADDRES")},
              {"Work Description", id->work},
              {"Loss Date", field_date(r, "LOSSDATE")},
              {"Inspection Date", field_date(r, "INSDATE")},
              {"Loss Code", field_text(r, "LOSSCODE")}};
  id->right = {{"Insurance Company", field_text(r, "INSCOMP")},
               {"Address", field_text(r, "INSADDRES")},
               {"Phone", field_text(r, "INSPHONE")},
               {"Policy #", field_text(r, "POLICY")},
               {"Claim No", field_text(r, "CLAIMNO")},
               {"Adjuster", field_text(r, "ADJUSTER")},
               {"Claim Rep", field_text(r, "CLAIMREP")},
               {"Lender", field_text(r, "LENDER")},
               {"Office Code", field_text(r, "OFFCODE")}};
  id->remarks = field_text(r, "REMARKS");
  return Status::Ok();
}

// One line of the estimate as the document shows it: its texts as UTF-8,
// its amounts from the figures.
struct DocLine {
  std::string code, trade, descript, unit, notes;
  std::string phase, phasedesc;
  double qty = 0, unitcost = 0, deprec = 0;
  double length = 0, width = 0, height = 0;
  LineAmounts amounts;
};

// The amounts are passed in, not calculated here: they come from the figures step for the same
// record, so a printed line and the totals it goes into rest on the same amounts.
DocLine read_line(const data::Record& r, const LineAmounts& amounts) {
  DocLine l;
  l.code = field_text(r, "COSTCODE");
  l.trade = field_text(r, "TRADE");
  l.descript = field_text(r, "DESCRIPT");
  l.unit = field_text(r, "UNIT");
  l.notes = field_text(r, "NOTES");
  l.phase = field_text(r, "PHASE");
  l.phasedesc = field_text(r, "PHASEDESC");
  l.qty = field_number(r, "QTY");
  l.unitcost = field_number(r, "UNITCOST");
  l.deprec = field_number(r, "DEPREC");
  l.length = field_number(r, "LENGTH");
  l.width = field_number(r, "WIDTH");
  l.height = field_number(r, "HEIGHT");
  l.amounts = amounts;
  return l;
}

// ---------------------------------------------------------------- type

enum class Font { kBody, kBold, kSmall, kSmallBold, kHeading, kTitle, kCompany, kCount };

struct FontSpec {
  const char* description;
};

// Indexed by Font, so the entries must stand in the order of the enumeration; kCount gives the
// array its size. Entry 5, for example, is Font::kTitle and is set in bold at 12 points.
constexpr std::array<FontSpec, static_cast<size_t>(Font::kCount)> kFonts = {{
    {"DejaVu Sans 8"},
    {"DejaVu Sans Bold 8"},
    {"DejaVu Sans 7"},
    {"DejaVu Sans Bold 7"},
    {"DejaVu Sans Bold 10"},
    {"DejaVu Sans Bold 12"},
    {"DejaVu Sans Bold 15"},
}};

// Must be the family named in the descriptions above, since check_font compares the font really
// loaded with this name.
constexpr const char* kFamily = "DejaVu Sans";

enum class Align { kLeft, kRight };

struct Grey {
  double level;  // 0 black
};
// The ink is for contents, the muted grey for labels, notes and running texts, the faint one for
// the thin rules under table rows.
constexpr Grey kInk{0}, kMuted{0.35}, kFaint{0.8};

struct GObjectUnref {
  void operator()(void* p) const { g_object_unref(p); }
};

// Pango on a cairo context: texts measured and drawn at 72 units to the
// inch (one unit a PDF point), with unhinted metrics, so that measuring and
// drawing give the same sizes. Figures take the font's tabular form;
// kerning and ligatures are off, so a text is as wide as its glyphs'
// advances.
//
// Most texts of an estimate are short runs of printable ASCII on one line
// (figures, codes, units, most descriptions): those are set straight from
// the font's glyphs, each glyph and advance looked up once per font, with
// no shaping. Only a text that wraps or holds other characters goes
// through Pango's layout. Both ways place the same glyphs at the same
// advances, and the choice depends on the text and width alone, so the
// measuring pass and the drawing pass agree.
class Typesetter {
 public:
  explicit Typesetter(cairo_t* cr) : cr_(cr) {
    // A font map of its own, not the shared default one, so that the destructor can shut it down
    // without taking fonts away from other users of Pango.
    font_map_.reset(pango_cairo_font_map_new());
    context_ = pango_font_map_create_context(font_map_.get());
    // At 72 dots to the inch a point is one unit of the PDF surface, so "DejaVu Sans 8" comes out
    // 8 units in size. This and the font options are set before any layout or font is made from
    // the context, since both take their metrics from it.
    pango_cairo_context_set_resolution(context_, 72);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context_, options);
    cairo_font_options_destroy(options);
    pango_cairo_update_context(cr_, context_);
    PangoAttrList* attrs = pango_attr_list_new();
    // Digits of equal width are what lets FigureWidths pick the widest figure by counting
    // characters. With kerning or ligatures on, Pango's widths would no longer equal the sum of
    // advances that direct_width adds up.
    pango_attr_list_insert(attrs, pango_attr_font_features_new("tnum 1, kern 0, liga 0, clig 0"));
    for (size_t i = 0; i < kFonts.size(); ++i) {
      fonts_[i] = pango_font_description_from_string(kFonts[i].description);
      layouts_[i] = pango_layout_new(context_);
      pango_layout_set_font_description(layouts_[i], fonts_[i]);
      pango_layout_set_attributes(layouts_[i], attrs);
      // Breaks between words where it can and inside a word that alone is wider than the column,
      // so that a long word does not run into the next column.
      pango_layout_set_wrap(layouts_[i], PANGO_WRAP_WORD_CHAR);
      // A one-character sample gives each font its line height and baseline. Texts set directly
      // from glyphs have no layout to ask, so they rely on these two values.
      pango_layout_set_text(layouts_[i], "0", 1);
      int w = 0, h = 0;
      pango_layout_get_size(layouts_[i], &w, &h);
      line_heights_[i] = static_cast<double>(h) / PANGO_SCALE;
      baselines_[i] = static_cast<double>(pango_layout_get_baseline(layouts_[i])) / PANGO_SCALE;
      load_glyphs(i);
    }
    // Each layout holds its own reference to the attributes, so the constructor's can go.
    pango_attr_list_unref(attrs);
  }
  ~Typesetter() {
    for (size_t i = 0; i < kFonts.size(); ++i) {
      // Fonts, layouts and context are released before the map they came from is shut down. The
      // scaled font is not released here because it belongs to the PangoFont.
      if (glyphs_[i].font) g_object_unref(glyphs_[i].font);
      g_object_unref(layouts_[i]);
      pango_font_description_free(fonts_[i]);
    }
    g_object_unref(context_);
    // The font map lets go of its fonts (and so of their cairo fonts) now,
    // whoever still holds the map.
    pango_fc_font_map_shutdown(PANGO_FC_FONT_MAP(font_map_.get()));
  }
  Typesetter(const Typesetter&) = delete;
  Typesetter& operator=(const Typesetter&) = delete;

  // DejaVu Sans itself, regular and bold; fontconfig would otherwise
  // quietly offer another font in its place.
  Status check_font() {
    // The regular and the bold face are enough: the other entries of kFonts are the same two faces
    // in other sizes.
    for (Font f : {Font::kBody, Font::kBold}) {
      PangoFont* font = pango_font_map_load_font(font_map_.get(), context_, fonts_[index(f)]);
      std::string family;
      if (font) {
        // The loaded font is described, not the request, which would name the wanted family even
        // when a substitute was loaded. If no font loads at all, `family` stays empty and the
        // check fails too.
        PangoFontDescription* d = pango_font_describe(font);
        if (const char* name = pango_font_description_get_family(d)) family = name;
        pango_font_description_free(d);
        g_object_unref(font);
      }
      if (family != kFamily)
        return Status::NotFound(std::string("the font ") + kFamily +
                                " is not installed (Debian package fonts-dejavu-core)");
    }
    return Status::Ok();
  }

  double line_height(Font f) const { return line_heights_[index(f)]; }

  // The height of `text` wrapped to `width` (one line when it fits).
  double height(Font f, std::string_view text, double width) {
    // An empty text still takes one line, although draw sets nothing for it, so a row with an
    // empty value keeps its height.
    if (text.empty() || fits_directly(f, text, width)) return line_height(f);
    int w = 0, h = 0;
    pango_layout_get_size(prepare(f, text, width, Align::kLeft), &w, &h);
    return static_cast<double>(h) / PANGO_SCALE;
  }
  // The width of `text` on one line.
  double width(Font f, std::string_view text) {
    double direct = 0;
    // Text that cannot be set directly is measured by Pango without a wrap width, so that this too
    // is the width on one line.
    if (direct_width(f, text, &direct)) return direct;
    int w = 0, h = 0;
    pango_layout_get_size(prepare(f, text, -1, Align::kLeft), &w, &h);
    return static_cast<double>(w) / PANGO_SCALE;
  }
  // Draws `text` from its top left at (x, y), wrapped to `width`; right
  // aligned in `width` with Align::kRight.
  void draw(Font f, std::string_view text, double x, double y, double width, Align align = Align::kLeft,
            Grey grey = kInk) {
    if (text.empty()) return;
    cairo_set_source_rgb(cr_, grey.level, grey.level, grey.level);
    if (fits_directly(f, text, width)) {
      // direct_width_ was set by fits_directly just above; no other measuring may come between. A
      // right-aligned text 30 wide in a column 50 wide at x = 100 starts at 100 + 50 - 30 = 120.
      draw_directly(f, text, align == Align::kRight ? x + width - direct_width_ : x, y);
      return;
    }
    // Here the layout does the aligning within `width` itself, so it is placed at the left edge of
    // the column in both cases.
    PangoLayout* layout = prepare(f, text, width, align);
    cairo_move_to(cr_, x, y);
    pango_cairo_show_layout(cr_, layout);
  }

 private:
  static size_t index(Font f) { return static_cast<size_t>(f); }

  // The glyphs of printable ASCII in font i, and their advances.
  struct Glyphs {
    PangoFont* font = nullptr;
    cairo_scaled_font_t* scaled = nullptr;  // owned by `font`
    std::array<unsigned long, 128> index{};
    std::array<double, 128> advance{};
    // Set only when the whole range is loaded. While it is false direct_width refuses every text
    // of this font, and all of them go through Pango's layout.
    bool ready = false;
  };
  void load_glyphs(size_t i) {
    Glyphs& g = glyphs_[i];
    g.font = pango_font_map_load_font(font_map_.get(), context_, fonts_[i]);
    // Each early return in this function leaves `ready` false. That is no error, only the slower
    // way, and table entries filled before the return are not read.
    if (!g.font || !PANGO_IS_CAIRO_FONT(g.font)) return;
    g.scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(g.font));
    if (!g.scaled || cairo_scaled_font_status(g.scaled) != CAIRO_STATUS_SUCCESS) return;
    for (int c = 0x20; c < 0x7F; ++c) {
      const char ch = static_cast<char>(c);
      cairo_glyph_t* glyphs = nullptr;
      int count = 0;
      // A character must give exactly one glyph, because draw_directly pairs each byte with one
      // glyph in a cluster of its own. A font that breaks this for a single character is set
      // through Pango entirely.
      if (cairo_scaled_font_text_to_glyphs(g.scaled, 0, 0, &ch, 1, &glyphs, &count, nullptr, nullptr, nullptr) !=
              CAIRO_STATUS_SUCCESS ||
          count != 1) {
        // cairo allocated this array because it was handed a null pointer, so it is freed on this
        // way out as well as after use.
        if (glyphs) cairo_glyph_free(glyphs);
        return;
      }
      cairo_text_extents_t e;
      cairo_scaled_font_glyph_extents(g.scaled, glyphs, 1, &e);
      g.index[static_cast<size_t>(c)] = glyphs[0].index;
      // The advance, not the width of the ink: it includes the space around the glyph and holds
      // for the blank, which has no ink.
      g.advance[static_cast<size_t>(c)] = e.x_advance;
      cairo_glyph_free(glyphs);
    }
    g.ready = true;
  }
  // The width of a text of printable ASCII set from its glyphs; false for
  // any other text.
  bool direct_width(Font f, std::string_view text, double* width) const {
    const Glyphs& g = glyphs_[index(f)];
    if (!g.ready) return false;
    double w = 0;
    for (char c : text) {
      // The cast matters where char is signed: the bytes of a UTF-8 character beyond ASCII would
      // be negative and slip under the upper bound. As unsigned they are 0x80 or more and send the
      // text to Pango.
      const auto b = static_cast<unsigned char>(c);
      if (b < 0x20 || b >= 0x7F) return false;
      w += g.advance[b];
    }
    *width = w;
    return true;
  }
  // Whether `text` is set from its glyphs: printable ASCII on one line
  // within `width` (any width when `width` is 0 or less), with a point to
  // spare. Leaves its width in direct_width_.
  bool fits_directly(Font f, std::string_view text, double width) {
    // In a column 100 wide, a text up to 99 wide is set directly. One of 99.5 goes to Pango, which
    // decides whether it wraps, so a rounding difference at the edge cannot make a text overflow.
    // When direct_width fails, direct_width_ keeps an older value and must not be used.
    return direct_width(f, text, &direct_width_) && (width <= 0 || direct_width_ <= width - 1);
  }
  void draw_directly(Font f, std::string_view text, double x, double y) {
    const Glyphs& g = glyphs_[index(f)];
    glyph_run_.resize(text.size());
    // One byte to one glyph throughout, which holds because only printable ASCII gets here. The
    // clusters carry the characters into the PDF along with the glyphs, so its text can be
    // searched and copied.
    clusters_.assign(text.size(), cairo_text_cluster_t{1, 1});
    // Callers give the top of the line, but cairo places glyphs on the baseline. The offset was
    // read from Pango's layout, so both ways of drawing put text at the same height.
    const double baseline = y + baselines_[index(f)];
    for (size_t k = 0; k < text.size(); ++k) {
      const auto b = static_cast<unsigned char>(text[k]);
      glyph_run_[k] = cairo_glyph_t{g.index[b], x, baseline};
      x += g.advance[b];
    }
    cairo_set_scaled_font(cr_, g.scaled);
    cairo_show_text_glyphs(cr_, text.data(), static_cast<int>(text.size()), glyph_run_.data(),
                           static_cast<int>(glyph_run_.size()), clusters_.data(), static_cast<int>(clusters_.size()),
                           static_cast<cairo_text_cluster_flags_t>(0));
  }
  // Loads the text into the one layout this font has. The result is good only until the next call
  // for the same font, so it is measured or shown at once and not kept.
  PangoLayout* prepare(Font f, std::string_view text, double width, Align align) {
    PangoLayout* layout = layouts_[index(f)];
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    // Pango counts in units of 1/PANGO_SCALE, 1024 to the point: a width of 72 becomes 73728. A
    // width of 0 or less turns wrapping off with -1.
    pango_layout_set_width(layout, width > 0 ? static_cast<int>(width * PANGO_SCALE) : -1);
    pango_layout_set_alignment(layout, align == Align::kRight ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT);
    return layout;
  }

  cairo_t* cr_;
  std::unique_ptr<PangoFontMap, GObjectUnref> font_map_;
  PangoContext* context_ = nullptr;
  std::array<PangoFontDescription*, kFonts.size()> fonts_{};
  std::array<PangoLayout*, kFonts.size()> layouts_{};
  std::array<double, kFonts.size()> line_heights_{};
  std::array<double, kFonts.size()> baselines_{};
  std::array<Glyphs, kFonts.size()> glyphs_{};
  // The width found by the last successful fits_directly, kept so that draw need not add up the
  // advances again.
  double direct_width_ = 0;
  // These two are members only to reuse their memory from one text to the next; their contents
  // mean nothing between calls.
  std::vector<cairo_glyph_t> glyph_run_;
  std::vector<cairo_text_cluster_t> clusters_;
};

// ---------------------------------------------------------------- page and columns

struct Page {
  // All measures are in points from the top left corner of the page, with y growing downwards.
  double width, height;
  double left, right;    // the text area across
  double top, bottom;    // the body between the running head and the foot
  double head_y, foot_y;
};

Page page_for(reports::pdf::Paper paper) {
  Page p{};
  if (paper == reports::pdf::Paper::kA4) {
    p.width = 595.276, p.height = 841.890;
  } else {
    // 8.5 by 11 inches at 72 points to the inch; used for every paper other than A4.
    p.width = 612, p.height = 792;
  }
  p.left = 40, p.right = p.width - 40;
  p.head_y = 26;
  p.top = 50;
  p.foot_y = p.height - 34;
  // Leaves 10 points between the body and the rule of the foot. On the 792 point page the foot is
  // at 758 and the body runs from 50 to 748.
  p.bottom = p.height - 44;
  return p;
}

// The columns of the line table, left to right.
enum Col { kCode, kTrade, kDescript, kQty, kUnit, kUnitCost, kRepl, kRate, kDep, kAcv, kColumns };

// Indexed by Col, so headings and enumeration must keep the same order. The recap and the summary
// take their amount headings from here as well.
constexpr std::array<const char*, kColumns> kHeadings = {
    "Code", "Trade", "Description", "Quantity", "Unit", "Unit Cost", "Replacement", "Rate", "Depreciation", "ACV"};

// Decides two things at once: that a column is sized by its widest figure and that its texts are
// aligned right. A new amount column has to be added here and also be shown to FigureWidths.
constexpr bool is_figure(int c) { return c == kQty || c == kUnitCost || c == kRepl || c == kRate || c == kDep || c == kAcv; }

struct Column {
  double x = 0, w = 0;
  double end() const { return x + w; }
};

// Stands between neighbouring columns: ten columns have nine gaps, 72 points in all.
constexpr double kGap = 8;

// The widest text each figure column will hold: the longest of its texts
// (figures are of equal width), measured in bold, the widest face.
struct FigureWidths {
  std::array<std::string, kColumns> longest;
  void see(int col, const std::string& text) {
    // Compares by number of characters, so "-12.50" with 6 replaces "12.50" with 5; among texts of
    // equal length the first one stays.
    if (text.size() > longest[static_cast<size_t>(col)].size()) longest[static_cast<size_t>(col)] = text;
  }
  void see_amounts(const LineAmounts& a) {
    see(kRepl, a.replacement.text());
    see(kDep, a.depreciation.text());
    see(kAcv, a.acv.text());
  }
};

// Gives each column the width of its heading or of its widest content, whichever is larger, and
// leaves the rest of the page to the description. It needs the finished FigureWidths, so
// read_figures must have run.
std::array<Column, kColumns> lay_columns(Typesetter& type, const Page& page, const FigureWidths& widest) {
  std::array<double, kColumns> w{};
  for (int c = 0; c < kColumns; ++c) {
    w[c] = type.width(Font::kSmallBold, kHeadings[c]);
    if (is_figure(c)) w[c] = std::max(w[c], type.width(Font::kBold, widest.longest[c]));
  }
  // Codes, trades and units are not collected by the figures' walk, so their columns get a least
  // width from a sample of wide letters. A longer text wraps or takes the room it needs within its
  // column.
  w[kCode] = std::max(w[kCode], type.width(Font::kBody, "MMMM"));
  w[kTrade] = std::max(w[kTrade], type.width(Font::kBody, "MM"));
  w[kUnit] = std::max(w[kUnit], type.width(Font::kBody, "MMM"));
  // A point or two to spare, so that what was measured to fit does fit.
  for (double& width : w) width += 2;
  double fixed = 0;
  for (int c = 0; c < kColumns; ++c)
    if (c != kDescript) fixed += w[c];
  // With 532 points across, 72 of them gaps and 300 taken by the other columns, the description
  // gets 160. It is never made narrower than 72.
  w[kDescript] = std::max(72.0, (page.right - page.left) - fixed - kGap * (kColumns - 1));
  std::array<Column, kColumns> cols{};
  double x = page.left;
  for (int c = 0; c < kColumns; ++c) {
    cols[c] = Column{x, w[c]};
    x += w[c] + kGap;
  }
  return cols;
}

// ---------------------------------------------------------------- the figures' walk

struct DocumentFigures {
  // Filled by read_figures and only read afterwards: the widths by lay_columns, the trades and the
  // summary by Composer.
  long lines = 0;
  FigureWidths widths;
  figures::SummaryFigures summary;
  std::vector<figures::TradeTotal> trades;
  std::vector<std::string> trade_codes, trade_names;  // beside `trades`, as UTF-8
};

Status open_lines(const data::TableEnv& env, const std::string& name, std::unique_ptr<data::Table>* lines) {
  Status st = data::Table::open(env, name, true, lines);
  // Only a missing table is put in the user's terms; other failures keep their own message.
  if (st.code() == Status::Code::kNotFound)
    return Status::NotFound("there is no estimate " + name + " (no file " + name + ".dbf)");
  CW_RETURN_IF_ERROR(st);
  st = (*lines)->attach_index(name);
  if (!st.ok())
    return Status::Corrupt("the index " + name + ".ntx cannot be used (" + st.message() +
                           "); claimwright-tool check --repair rebuilds it");
  return Status::Ok();
}

// The first walk over the lines. It has to see each figure the document will print in a column,
// since lay_columns sizes the columns from what is collected here, before anything is laid out.
Status read_figures(const data::TableEnv& env, data::Table& lines, const figures::LineFields& fields,
                    const Identification& id, DocumentFigures* f) {
  figures::EstimateFigures figures(id.figures);
  CW_RETURN_IF_ERROR(lines.for_each([&](data::Table& t) {
    const data::Record r = t.record();
    const figures::LineStep step = figures.add(fields.read(r));
    // A phase is known to have ended only when a line of the next one arrives, so its total comes
    // with that line's step. The last phase has no line after it and is taken from finish() below.
    if (step.ended) f->widths.see_amounts(step.ended->total);
    const DocLine l = read_line(r, step.amounts);
    // These texts must be formed just as Composer::line forms them, with the same decimals and the
    // percent sign. Otherwise a printed figure could be wider than its column.
    f->widths.see(kQty, figure(l.qty));
    f->widths.see(kUnitCost, figure(l.unitcost));
    f->widths.see(kRate, figure(l.deprec, 0) + "%");
    f->widths.see_amounts(l.amounts);
    return Status::Ok();
  }));
  if (auto last = figures.finish()) f->widths.see_amounts(last->total);
  f->lines = static_cast<long>(figures.line_count());
  f->summary = figures.summary();
  f->trades = figures.trades();
  f->widths.see_amounts(f->summary.grand);
  // The summary prints these amounts in the ACV column alone, so only that column has to hold
  // them.
  for (const Money& m : {f->summary.overhead, f->summary.profit, f->summary.subtotal, f->summary.deductible,
                         f->summary.net})
    f->widths.see(kAcv, m.text());

  // The trades' names, each looked up by its code.
  std::unique_ptr<data::Table> trades;
  CW_RETURN_IF_ERROR(data::Table::open(env, "ES_TRADE", true, &trades));
  Status st = trades->attach_index("Es_tradx");
  if (!st.ok())
    return Status::Corrupt("the index Es_tradx.ntx cannot be used (" + st.message() +
                           "); claimwright-tool check --repair rebuilds it");
  for (const figures::TradeTotal& t : f->trades) {
    const std::string code = trim_right(t.trade);
    bool found = false;
    // The code is brought to two characters for the search; a blank one is searched for as well,
    // but its result is set aside below.
    CW_RETURN_IF_ERROR(trades->seek(fit_text(code, 2), &found));
    f->trade_codes.push_back(cp437_to_utf8_text(code));
    // Both lists grow by one entry for each trade, so they stay in step with `trades`. A code that
    // is blank or not found gets an empty name, and the trade keeps its row in the recap.
    f->trade_names.push_back(found && !code.empty() ? field_text(trades->record(), "TRDESC") : std::string());
  }
  return Status::Ok();
}

// ---------------------------------------------------------------- composing

// Lays the document out page by page; the same walk measures (drawing off:
// it only counts the pages) and draws, so both passes break the pages in
// the same places.
class Composer {
 public:
  // The typesetter, page, columns, identification and figures are held by reference and must
  // outlive the composer; the texts are copied.
  Composer(cairo_t* cr, Typesetter& type, const Page& page, const std::array<Column, kColumns>& cols,
           const data::Settings& settings, const Identification& id, const DocumentFigures& figures,
           const std::string& printed)
      : cr_(cr), type_(type), page_(page), cols_(cols), id_(id), figures_(figures), printed_(printed) {
    company_ = cp437_to_utf8_text(trim_right(settings.company));
    second_line_ = cp437_to_utf8_text(trim_right(settings.second_header_line));
    running_head_ = "Estimate " + id.number + (id.insured.empty() ? "" : "  \u00b7  " + id.insured);
  }

  // One pass over the lines, in index order. `total_pages` is 0 while
  // measuring; the pass draws when it is known.
  Status run(data::Table& lines, const figures::LineFields& fields, int total_pages, int* pages) {
    // Everything a pass changes is reset here. A value left over from the measuring pass, such as
    // an open phase, would add a line at the top of a page and shift the breaks of the drawing
    // pass.
    drawing_ = total_pages > 0;
    total_pages_ = total_pages;
    page_number_ = 0;
    section_ = Section::kNone;
    open_phase_.clear();
    new_page();
    front_page();

    // A fresh calculation for each pass, since this object gathers totals as lines are added.
    figures::EstimateFigures figures(id_.figures);
    bool first = true;
    CW_RETURN_IF_ERROR(lines.for_each([&](data::Table& t) {
      const data::Record r = t.record();
      figures::LineStep step = figures.add(fields.read(r));
      // Comes before anything of the current line, because the total belongs to the phase of the
      // line before.
      if (step.ended) phase_total(*step.ended);
      const DocLine l = read_line(r, step.amounts);
      // The line is measured once, and the same box serves to keep it with its heading and to set
      // it.
      const LineBox box = measure_line(l);
      if (step.starts_run) {
        // The heading stays on one page with the phase's first line.
        const double heading = phase_heading_height(l);
        // The table's own headings are started with the first line, when the height they must be
        // kept together with is known.
        if (first) start_table(Section::kLines, heading + box.height);
        // With y_ at 720 and the body ending at 748, a heading and line of 30 points together go
        // to the next page even where the heading alone would fit. For the first line start_table
        // has already made this room.
        need(heading + box.height);
        phase_heading(l);
      }
      line(l, box);
      first = false;
      return Status::Ok();
    }));
    // The last phase has no following line to end it, so its total is set here, before the recap.
    if (auto last = figures.finish()) phase_total(*last);
    recap();
    summary();
    // new_page closes the page before it, so only the last page is left to close.
    end_page();
    *pages = page_number_;
    return Status::Ok();
  }

 private:
  // Tells new_page what to repeat at the top of a page: the line headings for kLines, the recap
  // headings for kRecap, nothing for the other two.
  enum class Section { kNone, kLines, kRecap, kSummary };

  const Column& col(int c) const { return cols_[static_cast<size_t>(c)]; }
  double text_width() const { return page_.right - page_.left; }

  void rule(double x0, double x1, double y, double width = 0.5, Grey grey = kInk) {
    if (!drawing_) return;
    cairo_set_source_rgb(cr_, grey.level, grey.level, grey.level);
    cairo_set_line_width(cr_, width);
    cairo_move_to(cr_, x0, y);
    cairo_line_to(cr_, x1, y);
    cairo_stroke(cr_);
  }
  void text(Font f, std::string_view s, double x, double y, double w, Align a = Align::kLeft, Grey g = kInk) {
    // Like rule, this is silent while measuring and never moves y_. Callers advance y_ themselves
    // in both passes, which is what keeps the passes alike.
    if (drawing_) type_.draw(f, s, x, y, w, a, g);
  }
  void in_column(Font f, int c, const std::string& s, double y, Grey g = kInk) {
    text(f, s, col(c).x, y, col(c).w, is_figure(c) ? Align::kRight : Align::kLeft, g);
  }

  // ---- pages

  void need(double height) {
    // A block that ends exactly at the bottom still fits. This may start a page and move y_, so
    // positions must be taken from y_ after the call, not before.
    if (y_ + height > page_.bottom) new_page();
  }

  void new_page() {
    // The number is still 0 for the first page of a pass, when there is no page to close.
    if (page_number_ > 0) end_page();
    ++page_number_;
    y_ = page_.top;
    text(Font::kSmall, running_head_, page_.left, page_.head_y, text_width() * 0.6, Align::kLeft, kMuted);
    text(Font::kSmall, company_, page_.left + text_width() * 0.4, page_.head_y, text_width() * 0.6, Align::kRight,
         kMuted);
    rule(page_.left, page_.right, page_.head_y + type_.line_height(Font::kSmall) + 3, 0.5, kMuted);
    if (section_ == Section::kLines) {
      line_headings();
      // Filled only between a phase's heading and its total. A page that begins between two phases
      // therefore carries no "(continued)" line.
      if (!open_phase_.empty()) {
        text(Font::kSmallBold, open_phase_ + " (continued)", page_.left, y_, text_width(), Align::kLeft, kMuted);
        y_ += type_.line_height(Font::kSmallBold) + 2;
      }
    } else if (section_ == Section::kRecap) {
      recap_headings();
    }
  }

  void end_page() {
    const double y = page_.foot_y + 3;
    rule(page_.left, page_.right, page_.foot_y, 0.5, kMuted);
    text(Font::kSmall, "Printed " + printed_, page_.left, y, text_width() / 2, Align::kLeft, kMuted);
    // total_pages_ is 0 during the measuring pass, but then the text is not drawn. The total is
    // the reason the document is laid out twice.
    text(Font::kSmall, "Page " + std::to_string(page_number_) + " of " + std::to_string(total_pages_),
         page_.left + text_width() / 2, y, text_width() / 2, Align::kRight, kMuted);
    // Puts out the finished page and starts a blank one; the measuring pass must not do this, or
    // the PDF would get empty pages.
    if (drawing_) cairo_show_page(cr_);
  }

  // A table starts: its headings, kept on one page with `first` points of
  // what follows them.
  void start_table(Section section, double first) {
    const double headings = headings_height();
    section_ = Section::kNone;  // a page begun here shows no headings of its own
    need(headings + first);
    // Set only once the room is found, so that the headings appear once here and again on pages
    // begun later within the table.
    section_ = section;
    if (section == Section::kLines) {
      line_headings();
    } else {
      recap_headings();
    }
  }

  // The 5 is the 1.5 and 3.5 that headings_rule adds around its rule; the two must be changed
  // together, or the room reserved will not match the room used.
  double headings_height() const { return type_.line_height(Font::kSmallBold) + 5; }

  void headings_rule() {
    y_ += type_.line_height(Font::kSmallBold) + 1.5;
    rule(page_.left, page_.right, y_, 0.6);
    y_ += 3.5;
  }

  void line_headings() {
    for (int c = 0; c < kColumns; ++c) in_column(Font::kSmallBold, c, kHeadings[c], y_);
    headings_rule();
  }

  // ---- page 1

  void front_page() {
    const double half = text_width() / 2;
    // The company at the left and the title at the right grow downwards on their own; what follows
    // starts below the longer of them.
    double left_y = y_, right_y = y_;
    if (!company_.empty()) {
      text(Font::kCompany, company_, page_.left, left_y, half + 40);
      // The font and width must be those the text was set with. The same pairing of text and
      // height is used wherever a text may wrap.
      left_y += type_.height(Font::kCompany, company_, half + 40);
    }
    if (!second_line_.empty()) {
      text(Font::kBody, second_line_, page_.left, left_y, half + 40);
      left_y += type_.height(Font::kBody, second_line_, half + 40);
    }
    const std::string title = "Estimate " + id_.number;
    text(Font::kCompany, title, page_.left + half, right_y, half, Align::kRight);
    right_y += type_.line_height(Font::kCompany);
    if (!id_.registered) {
      text(Font::kSmall, "(not in the estimate register)", page_.left + half, right_y, half, Align::kRight, kMuted);
      right_y += type_.line_height(Font::kSmall);
    }
    y_ = std::max(left_y, right_y) + 6;
    rule(page_.left, page_.right, y_, 0.8);
    y_ += 6;

    // On a page with 532 points across, each column gets (532 - 18) / 2 = 257: 86 for the label
    // and 171 for the value. The second column starts 275 points from the left edge of the text.
    const double column = (text_width() - 18) / 2;
    const double label = 86;
    auto pair_height = [&](const std::pair<std::string, std::string>& p) {
      return std::max(type_.height(Font::kSmallBold, p.first, label - 4), type_.height(Font::kBody, p.second, column - label));
    };
    auto pair = [&](const std::pair<std::string, std::string>& p, double x) {
      // The label is set in a smaller font than its value; the 0.8 lowers it so that the two stand
      // on nearly the same baseline.
      text(Font::kSmallBold, p.first, x, y_ + 0.8, label - 4, Align::kLeft, kMuted);
      text(Font::kBody, p.second, x + label, y_, column - label);
    };
    const size_t rows = std::max(id_.left.size(), id_.right.size());
    for (size_t i = 0; i < rows; ++i) {
      // Both halves of a row start at the same y_, which then moves by the taller one. A long
      // address on one side thus pushes down the next row on both sides.
      double h = 0;
      if (i < id_.left.size()) h = std::max(h, pair_height(id_.left[i]));
      if (i < id_.right.size()) h = std::max(h, pair_height(id_.right[i]));
      if (i < id_.left.size()) pair(id_.left[i], page_.left);
      if (i < id_.right.size()) pair(id_.right[i], page_.left + column + 18);
      y_ += h + 2.5;
    }
    const std::pair<std::string, std::string> remarks{"Remarks", id_.remarks};
    text(Font::kSmallBold, remarks.first, page_.left, y_ + 0.8, label - 4, Align::kLeft, kMuted);
    text(Font::kBody, remarks.second, page_.left + label, y_, text_width() - label);
    // Empty remarks still measure one line, so the label keeps its room above the rule.
    y_ += type_.height(Font::kBody, remarks.second, text_width() - label) + 6;
    rule(page_.left, page_.right, y_, 0.8);
    y_ += 10;
  }

  // ---- phases and lines

  std::string measures_text(const DocLine& l) const {
    // Nothing is printed only when all three are 0. If just one is given, the whole text appears
    // with 0.00 for the others.
    if (l.length == 0 && l.width == 0 && l.height == 0) return std::string();
    const figures::RoomMeasures m = figures::room_measures(l.length, l.width, l.height);
    return "Length " + figure(l.length) + "   Width " + figure(l.width) + "   Height " + figure(l.height) +
           "      Floor " + figure(m.floor) + "   Walls " + figure(m.walls) + "   Walls and Ceiling " +
           figure(m.walls_and_ceiling) + "   Perimeter " + figure(m.perimeter);
  }

  static std::string phase_title(const std::string& phase, const std::string& description) {
    return joined({phase, description}, "  ");
  }

  // Must add up to exactly what phase_heading moves y_ by: 5 above, the title, 1 and the measures
  // if there are any, then 4 below. run relies on it to keep the heading with its first line.
  double phase_heading_height(const DocLine& l) {
    double h = 5 + type_.height(Font::kHeading, phase_title(l.phase, l.phasedesc), text_width());
    const std::string m = measures_text(l);
    if (!m.empty()) h += 1 + type_.height(Font::kSmall, m, text_width());
    return h + 4;
  }

  void phase_heading(const DocLine& l) {
    const std::string title = phase_title(l.phase, l.phasedesc);
    y_ += 5;
    text(Font::kHeading, title, page_.left, y_, text_width());
    y_ += type_.height(Font::kHeading, title, text_width());
    const std::string m = measures_text(l);
    if (!m.empty()) {
      y_ += 1;
      text(Font::kSmall, m, page_.left, y_, text_width(), Align::kLeft, kMuted);
      y_ += type_.height(Font::kSmall, m, text_width());
    }
    y_ += 4;
    // From here to the phase's total, each new page repeats this title as continued.
    open_phase_ = title;
  }

  struct LineBox {
    double row = 0, notes = 0, height = 0;
  };

  LineBox measure_line(const DocLine& l) {
    LineBox b;
    // The code and figures beside the description count as one line; only the description can make
    // the row taller.
    b.row = std::max(type_.line_height(Font::kBody), type_.height(Font::kBody, l.descript, col(kDescript).w));
    if (!l.notes.empty()) b.notes = type_.height(Font::kSmall, l.notes, notes_width());
    // A row of 10 with notes of 9 takes 10 + 9 + 1 + 4 = 24: the 1 parts the notes from the row,
    // the 4 is the space around the line.
    b.height = b.row + (l.notes.empty() ? 0 : b.notes + 1) + 4;
    return b;
  }
  // Notes run from the description to the unit cost, leaving the amount
  // columns clear.
  double notes_width() const { return col(kUnitCost).end() - col(kDescript).x; }

  void line(const DocLine& l, const LineBox& box) {
    // For the first line of a phase run has already made this room together with the heading, so a
    // break here comes only between lines of one phase. The position is taken afterwards, since a
    // break changes y_.
    need(box.height);
    const double y = y_ + 1;
    in_column(Font::kBody, kCode, l.code, y);
    in_column(Font::kBody, kTrade, l.trade, y);
    in_column(Font::kBody, kDescript, l.descript, y);
    in_column(Font::kBody, kQty, figure(l.qty), y);
    in_column(Font::kBody, kUnit, l.unit, y);
    in_column(Font::kBody, kUnitCost, figure(l.unitcost), y);
    in_column(Font::kBody, kRepl, l.amounts.replacement.text(), y);
    in_column(Font::kBody, kRate, figure(l.deprec, 0) + "%", y);
    in_column(Font::kBody, kDep, l.amounts.depreciation.text(), y);
    in_column(Font::kBody, kAcv, l.amounts.acv.text(), y);
    if (!l.notes.empty())
      text(Font::kSmall, l.notes, col(kDescript).x, y + box.row + 1, notes_width(), Align::kLeft, kMuted);
    y_ += box.height;
    // The row's height is already added, so the rule falls in the blank point at the end of this
    // line and not on the next one.
    rule(page_.left, page_.right, y_ - 1, 0.3, kFaint);
  }

  // The three amounts in their columns, over a rule when `over`.
  void amounts_row(Font f, const LineAmounts& a, double y) {
    in_column(f, kRepl, a.replacement.text(), y);
    in_column(f, kDep, a.depreciation.text(), y);
    in_column(f, kAcv, a.acv.text(), y);
  }
  void amounts_rule(double y) {
    for (int c : {kRepl, kDep, kAcv}) rule(col(c).x, col(c).end(), y, 0.6);
  }

  void phase_total(const figures::PhaseRun& phase) {
    // The phase's texts come from the figures in the tables' own encoding, so they are trimmed and
    // converted here; those of a DocLine were converted when it was read.
    const std::string label =
        "Total " + phase_title(cp437_to_utf8_text(trim_right(phase.phase)), cp437_to_utf8_text(trim_right(phase.description)));
    // The label has the columns from the description to the rate, which are empty in a total row,
    // and wraps within them.
    const double label_w = col(kRate).end() - col(kDescript).x;
    const double h = 2 + std::max(type_.line_height(Font::kBold), type_.height(Font::kBold, label, label_w)) + 8;
    need(h);
    amounts_rule(y_ + 1);
    text(Font::kBold, label, col(kDescript).x, y_ + 3, label_w);
    amounts_row(Font::kBold, phase.total, y_ + 3);
    y_ += h;
    // Cleared after the row is set, so that a total pushed onto a new page still stands under the
    // title of its phase.
    open_phase_.clear();
  }

  // ---- recap by trade

  double section_title_height() const { return 10 + type_.line_height(Font::kTitle) + 4; }
  // Its steps add up to section_title_height, which recap and summary use to reserve the room.
  void section_title(const char* title) {
    y_ += 10;
    text(Font::kTitle, title, page_.left, y_, text_width());
    y_ += type_.line_height(Font::kTitle) + 4;
  }

  double trade_name_width() const { return col(kRate).end() - col(kTrade).x; }

  void recap_headings() {
    // The recap borrows the columns of the line table: the trade code stands in the Code column,
    // and the name runs from there to the rate. The amounts so line up with those of the lines
    // above.
    in_column(Font::kSmallBold, kCode, "Trade", y_);
    text(Font::kSmallBold, "Name", col(kTrade).x, y_, trade_name_width());
    for (int c : {kRepl, kDep, kAcv}) in_column(Font::kSmallBold, c, kHeadings[c], y_);
    headings_rule();
  }

  void recap() {
    const auto& trades = figures_.trades;
    auto row_height = [&](size_t i) {
      return std::max(type_.line_height(Font::kBody), type_.height(Font::kBody, figures_.trade_names[i], trade_name_width())) + 4;
    };
    // Without trades there is no row to keep with the headings, and the total follows them
    // directly.
    const double first = trades.empty() ? 0 : row_height(0);
    // The line table is over, so a page begun for the recap's title must not repeat the line
    // headings.
    section_ = Section::kNone;
    // Title, headings and first row are kept together. As this reserves the room for all three,
    // start_table below finds its own share free and does not part the title from its table.
    need(section_title_height() + headings_height() + first);
    section_title("Recap by Trade");
    start_table(Section::kRecap, first);
    // Added up from the rows printed here, not taken from the summary's grand total.
    LineAmounts total;
    for (size_t i = 0; i < trades.size(); ++i) {
      const double h = row_height(i);
      // Room is asked for row by row, so a long recap breaks between trades, and new_page repeats
      // its headings.
      need(h);
      in_column(Font::kBody, kCode, figures_.trade_codes[i], y_ + 1);
      text(Font::kBody, figures_.trade_names[i], col(kTrade).x, y_ + 1, trade_name_width());
      amounts_row(Font::kBody, trades[i].total, y_ + 1);
      y_ += h;
      rule(page_.left, page_.right, y_ - 1, 0.3, kFaint);
      total += trades[i].total;
    }
    const double h = 2 + type_.line_height(Font::kBold) + 8;
    need(h);
    amounts_rule(y_ + 1);
    text(Font::kBold, "Total", col(kTrade).x, y_ + 3, trade_name_width());
    amounts_row(Font::kBold, total, y_ + 3);
    y_ += h;
    // Set after the total row, so that a page begun for the summary carries no recap headings.
    section_ = Section::kSummary;
  }

  // ---- summary

  void summary() {
    const figures::SummaryFigures& f = figures_.summary;
    const double row = type_.line_height(Font::kBody) + 4;
    // The block is never split. It uses six rows and 4 + 3 + 3 points of extra space; eight rows
    // and 16 points are reserved, so rows added below must be counted against this.
    const double height = section_title_height() + headings_height() + 8 * row + 16;
    need(height);
    section_title("Summary");
    for (int c : {kRepl, kDep, kAcv}) in_column(Font::kSmallBold, c, kHeadings[c], y_);
    headings_rule();
    const double label_x = col(kDescript).x, label_w = col(kRate).end() - label_x;
    auto figure_row = [&](Font font, const std::string& label, const Money& amount) {
      text(font, label, label_x, y_, label_w);
      // Amounts in the summary's lower part are single figures and stand in the ACV column; only
      // the totals row fills all three.
      in_column(font, kAcv, amount.text(), y_);
      y_ += row;
    };
    text(Font::kBold, "Totals", label_x, y_, label_w);
    amounts_row(Font::kBold, f.grand, y_);
    y_ += row + 4;
    // The rate in the label comes from the register record and the amount from the calculated
    // summary; nothing is multiplied here.
    figure_row(Font::kBody, "Contractor's Overhead (" + figure(id_.overhead) + " %)", f.overhead);
    figure_row(Font::kBody, "Contractor's Profit (" + figure(id_.profit) + " %)", f.profit);
    rule(col(kAcv).x, col(kAcv).end(), y_ + 1, 0.6);
    y_ += 3;
    figure_row(Font::kBody, "Subtotal", f.subtotal);
    figure_row(Font::kBody, "Less Deductible", f.deductible);
    rule(col(kAcv).x, col(kAcv).end(), y_ + 1, 0.6);
    y_ += 3;
    figure_row(Font::kBold, "Net Estimate Total", f.net);
    // Two rules a point and a half apart make the double line under the final amount.
    rule(col(kAcv).x, col(kAcv).end(), y_ - 2.5, 0.6);
    rule(col(kAcv).x, col(kAcv).end(), y_ - 1, 0.6);
  }

  cairo_t* cr_;
  Typesetter& type_;
  const Page& page_;
  const std::array<Column, kColumns>& cols_;
  const Identification& id_;
  const DocumentFigures& figures_;
  std::string printed_, company_, second_line_, running_head_;

  bool drawing_ = false;
  int total_pages_ = 0;
  int page_number_ = 0;
  // The top of whatever is set next; both passes move it by the same steps.
  double y_ = 0;
  Section section_ = Section::kNone;
  std::string open_phase_;  // the title of the phase whose lines are being set
};

// ---------------------------------------------------------------- the PDF

struct Output {
  const DocumentSink* sink;
  // Keeps the sink's first failure with its message, which cairo's own status code could not carry
  // back to render.
  Status status;
};

cairo_status_t write_to_sink(void* closure, const unsigned char* data, unsigned int length) {
  Output* out = static_cast<Output*>(closure);
  // cairo may call again after a failed write; the sink is not called any more once it has failed,
  // and its first error is kept.
  if (!out->status.ok()) return CAIRO_STATUS_WRITE_ERROR;
  out->status = (*out->sink)(reinterpret_cast<const char*>(data), length);
  return out->status.ok() ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

struct CairoDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};

Status render(const data::TableEnv& env, const data::Settings& settings, const Identification& id,
              const std::string& name, reports::pdf::Paper paper, const Date& printed, const DocumentSink& sink,
              EstimateDocumentInfo* info) {
  std::unique_ptr<data::Table> lines;
  CW_RETURN_IF_ERROR(open_lines(env, name, &lines));
  figures::LineFields fields;
  // The fields are looked up once and serve all three walks over the lines.
  CW_RETURN_IF_ERROR(figures::LineFields::of(lines->layout(), name, &fields));
  DocumentFigures figures;
  CW_RETURN_IF_ERROR(read_figures(env, *lines, fields, id, &figures));
  // Stored before the check, so that a caller also learns of an estimate without lines from the
  // count. The check comes before the PDF surface is made, so nothing reaches the sink for such an
  // estimate.
  info->lines = figures.lines;
  if (figures.lines == 0) return Status::Invalid("estimate " + name + " has no lines");

  const Page page = page_for(paper);
  // Declared before the surface, which holds its address and may write through it until it is
  // finished or destroyed.
  Output out{&sink, Status::Ok()};
  std::unique_ptr<cairo_surface_t, CairoDeleter> surface(
      cairo_pdf_surface_create_for_stream(write_to_sink, &out, page.width, page.height));
  const std::string company = cp437_to_utf8_text(trim_right(settings.company));
  const std::string title = "Estimate " + id.number + (id.insured.empty() ? "" : " - " + id.insured);
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, title.c_str());
  if (!company.empty()) cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_AUTHOR, company.c_str());
  if (!id.work.empty()) cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_SUBJECT, id.work.c_str());
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "claimwright-tool estimate-pdf");
  std::unique_ptr<cairo_t, CairoDeleter> cr(cairo_create(surface.get()));

  Status st;
  {
    // Lives in an inner block so that its fonts and layouts are released while the cairo context
    // and the surface still exist.
    Typesetter type(cr.get());
    // Checked before any column is measured: with a substitute font the widths would be those of
    // another face.
    st = type.check_font();
    if (st.ok()) {
      const std::array<Column, kColumns> cols = lay_columns(type, page, figures.widths);
      Composer composer(cr.get(), type, page, cols, settings, id, figures, printed.to_mdy());
      int pages = 0;
      // A page total of 0 makes this the measuring pass; its count is the total that the second
      // pass prints on each page.
      st = composer.run(*lines, fields, 0, &pages);
      if (st.ok()) st = composer.run(*lines, fields, pages, &info->pages);
      // The feet of the pages were printed with the first count, so a different one would leave
      // every "Page 1 of n" wrong. It can differ only if the passes did not see or measure the
      // same lines.
      if (st.ok() && info->pages != pages)
        st = Status::Invalid("the document came out with " + std::to_string(info->pages) + " pages, laid out for " +
                             std::to_string(pages));
    }
  }
  cr.reset();
  // The surface writes what is left of the PDF here, so the sink can still fail at this point; its
  // status is judged only afterwards.
  cairo_surface_finish(surface.get());
  // The sink's own error goes first, because after it cairo's status would only say that writing
  // failed.
  if (!out.status.ok()) return out.status;
  CW_RETURN_IF_ERROR(st);
  const cairo_status_t cs = cairo_surface_status(surface.get());
  if (cs != CAIRO_STATUS_SUCCESS) return Status::IoError(std::string("PDF: ") + cairo_status_to_string(cs), 0);
  return Status::Ok();
}

}  // namespace

// Read by the leak checker of the sanitizer builds only: fontconfig keeps
// one small block Pango handed it to the end of the process, once per
// process whatever the document (the library's own teardown, which would
// free it, asserts while cairo still caches the fonts behind Pango).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
// Stops the leak checker from listing the suppressions it matched at the end of each run.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

Status write_estimate_document(const data::TableEnv& env, const data::Settings& settings, const std::string& number,
                               reports::pdf::Paper paper, const Date& printed, const DocumentSink& sink, EstimateDocumentInfo* info) {
  *info = EstimateDocumentInfo{};
  // The file name and the register search both start from the upper-case number, so an estimate is
  // found however its number was typed.
  const std::string upper = data::to_upper(number);
  std::string name;
  CW_RETURN_IF_ERROR(data::estimate_file_name(upper, &name));
  // `info` is filled step by step, so after a failure it still holds what was known by then.
  info->number = name;
  Identification id;
  CW_RETURN_IF_ERROR(read_identification(env, upper, name, &id));
  info->registered = id.registered;
  // The caches of cairo and fontconfig stay until the process ends: their
  // debugging resets assert on fonts still cached behind Pango.
  return render(env, settings, id, name, paper, printed, sink, info);
}

}  // namespace cw::tool
