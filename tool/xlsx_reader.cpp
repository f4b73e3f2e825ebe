/*
 * Reads one sheet of an xlsx workbook into rows of text. Such a file is a zip package of XML
 * parts: read_xlsx_sheet follows the relationships from the package to the workbook and from there
 * to the chosen sheet, then loads the shared strings and last the cells, which refer to those
 * strings by index. Package::parse streams a part through expat in pieces, to handlers written as
 * lambdas that keep their state in captured variables and stop the parse by setting a failure
 * text. The first error ends the read with a Status that names the file.
 */
#include "tool/xlsx_reader.h"

#include <expat.h>
#include <zip.h>

#include <charconv>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>

#include "data/file_name.h"

namespace cw::tool {

namespace {

using data::Status;

// XML 1.0 does not allow the character 0x01, so it cannot occur in a namespace or a name, and the
// last one in an expat name is the separator.
constexpr char kNamespaceSeparator = '\x01';
constexpr size_t kMaxRows = 1048576;      // the most rows a sheet has
constexpr size_t kMaxColumns = 16384;     // and columns
constexpr size_t kMaxCellText = 1 << 20;  // far above a spreadsheet's own limit of 32767

// The local part of an expat name "namespace\x01local" (or "local").
std::string_view local(const char* name) {
  std::string_view n(name);
  const size_t sep = n.rfind(kNamespaceSeparator);
  return sep == std::string_view::npos ? n : n.substr(sep + 1);
}
std::string_view name_space(const char* name) {
  std::string_view n(name);
  const size_t sep = n.rfind(kNamespaceSeparator);
  return sep == std::string_view::npos ? std::string_view() : n.substr(0, sep);
}

// The attribute with local name `want` (and namespace `ns` when given).
const char* attribute(const char** atts, std::string_view want, std::string_view ns = {}) {
  // expat hands the attributes over as name, value, name, value, ending with a null, hence the
  // step of two. An attribute without a prefix has no namespace, so it is found only when ns is
  // left empty.
  for (int i = 0; atts[i]; i += 2)
    if (local(atts[i]) == want && (ns.empty() || name_space(atts[i]) == ns)) return atts[i + 1];
  return nullptr;
}

constexpr std::string_view kRelationshipsNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kStrictRelationshipsNs = "http://purl.oclc.org/ooxml/officeDocument/relationships";

// XML callbacks as std::functions, for parsers written as lambdas.
struct XmlHandlers {
  std::function<void(std::string_view name, const char** atts)> start;
  std::function<void(std::string_view name)> end;
  // One run of text may arrive in several calls, so a handler must append to what it has and not
  // assign.
  std::function<void(std::string_view text)> text;
  std::string failure;  // set by a handler to stop with this message
};

class Package {
 public:
  static Status open(const std::string& path, std::unique_ptr<Package>* out) {
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!z) return Status::Invalid(path + " is not an xlsx workbook (not a zip package)");
    out->reset(new Package(z, path));
    return Status::Ok();
  }
  ~Package() { zip_discard(zip_); }

  bool has(const std::string& part) const { return zip_name_locate(zip_, part.c_str(), 0) >= 0; }

  // Parses the part `name` through `h`, a piece at a time.
  Status parse(const std::string& name, XmlHandlers& h) {
    zip_file_t* f = zip_fopen(zip_, name.c_str(), 0);
    if (!f) return Status::Invalid(path_ + ": the workbook has no part " + name);
    XML_Parser p = XML_ParserCreateNS(nullptr, kNamespaceSeparator);
    // The callbacks of expat are plain functions, so they reach the handlers and the parser
    // through this struct. Those for elements and text look at failure after the handler has run
    // and stop the parser when it is set.
    struct State {
      XmlHandlers* h;
      XML_Parser p;
    } state{&h, p};
    XML_SetUserData(p, &state);
    XML_SetElementHandler(
        p,
        [](void* d, const XML_Char* n, const XML_Char** a) {
          auto* s = static_cast<State*>(d);
          if (s->h->start) s->h->start(local(n), a);
          if (!s->h->failure.empty()) XML_StopParser(s->p, XML_FALSE);
        },
        [](void* d, const XML_Char* n) {
          auto* s = static_cast<State*>(d);
          if (s->h->end) s->h->end(local(n));
          if (!s->h->failure.empty()) XML_StopParser(s->p, XML_FALSE);
        });
    XML_SetCharacterDataHandler(p, [](void* d, const XML_Char* t, int len) {
      auto* s = static_cast<State*>(d);
      if (s->h->text) s->h->text(std::string_view(t, static_cast<size_t>(len)));
      if (!s->h->failure.empty()) XML_StopParser(s->p, XML_FALSE);
    });
    // A workbook has no use for entity declarations: one is refused rather
    // than expanded.
    XML_SetEntityDeclHandler(p, [](void* d, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                   const XML_Char*, const XML_Char*, const XML_Char*) {
      auto* s = static_cast<State*>(d);
      s->h->failure = "it declares XML entities";
      XML_StopParser(s->p, XML_FALSE);
    });
    Status st;
    char buf[1 << 16];
    for (;;) {
      const zip_int64_t n = zip_fread(f, buf, sizeof buf);
      if (n < 0) {
        st = Status::Invalid(path_ + ": the part " + name + " cannot be read (" + zip_file_strerror(f) + ")");
        break;
      }
      // zip_fread gives 0 at the end of the part, and that empty piece is passed on as the final
      // one: only then can expat report a document that breaks off in the middle.
      if (XML_Parse(p, buf, static_cast<int>(n), n == 0) != XML_STATUS_OK) {
        const std::string why = !h.failure.empty() ? h.failure : XML_ErrorString(XML_GetErrorCode(p));
        st = Status::Invalid(path_ + ": the part " + name + " is damaged (" + why + ", line " +
                             std::to_string(XML_GetCurrentLineNumber(p)) + ")");
        break;
      }
      if (n == 0) break;
    }
    XML_ParserFree(p);
    zip_fclose(f);
    return st;
  }

  const std::string& path() const { return path_; }

 private:
  Package(zip_t* z, std::string path) : zip_(z), path_(std::move(path)) {}
  zip_t* zip_;
  std::string path_;
};

// A relationship's target as a part name: relative to the folder of the
// part whose relationships name it, or absolute from the package's root.
std::string resolve(const std::string& source_part, const std::string& target) {
  if (!target.empty() && target[0] == '/') return target.substr(1);
  // From "xl/workbook.xml", the target "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml",
  // while "../docs/a.xml" takes "xl/" off and gives "docs/a.xml". Where no slash is found, npos +
  // 1 wraps to 0 and the folder is empty, so a further "../" at the root changes nothing.
  std::string folder = source_part.substr(0, source_part.find_last_of('/') + 1);
  std::string t = target;
  while (t.rfind("../", 0) == 0) {
    t = t.substr(3);
    if (!folder.empty()) folder.pop_back();
    folder = folder.substr(0, folder.find_last_of('/') + 1);
  }
  return folder + t;
}

// The relationships part of `part` ("" for the package): Id -> (type, part).
Status relationships(Package& pkg, const std::string& part, std::map<std::string, std::pair<std::string, std::string>>* out) {
  // For "xl/workbook.xml" the name becomes "xl/_rels/workbook.xml.rels". A part without a slash
  // works too, giving "_rels/workbook.xml.rels", because npos + 1 wraps to 0.
  const size_t slash = part.find_last_of('/');
  const std::string rels = part.empty() ? "_rels/.rels"
                                        : part.substr(0, slash + 1) + "_rels/" + part.substr(slash + 1) + ".rels";
  if (!pkg.has(rels)) return Status::Ok();
  XmlHandlers h;
  h.start = [&](std::string_view name, const char** atts) {
    if (name != "Relationship") return;
    const char* id = attribute(atts, "Id");
    const char* type = attribute(atts, "Type");
    const char* target = attribute(atts, "Target");
    const char* mode = attribute(atts, "TargetMode");
    if (!id || !type || !target || (mode && std::string_view(mode) == "External")) return;
    (*out)[id] = {type, resolve(part, target)};
  };
  return pkg.parse(rels, h);
}

// Compares only the end of the type, since the transitional and the strict form of the format
// differ in what comes before it. The slash that callers pass makes it match a whole last word.
bool type_is(const std::string& type, std::string_view last) {
  return type.size() >= last.size() && type.compare(type.size() - last.size(), last.size(), last) == 0;
}

// "AB12" -> column 27 (0-based); -1 when it is no cell reference.
long column_of(std::string_view ref) {
  // The letters are digits of base 26 counted from 1: A is 1, then B makes 1 * 26 + 2 = 28, and
  // less 1 that is 27. XFD gives 16383, the last column, and XFE is refused. Testing the limit
  // inside the loop also keeps a long run of letters from overflowing.
  long col = 0;
  size_t i = 0;
  for (; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z'; ++i) {
    col = col * 26 + (ref[i] - 'A' + 1);
    if (col > static_cast<long>(kMaxColumns)) return -1;
  }
  return i == 0 ? -1 : col - 1;
}

// A stored number as the shortest decimal that reads back as it.
std::string number_text(const std::string& stored) {
  // A file may store 0.1 as 0.10000000000000001 or 1000 as 1E3; they come back as "0.1" and
  // "1000". A text that is not a number to its last character is returned as it stands.
  char* end = nullptr;
  const double v = std::strtod(stored.c_str(), &end);
  if (end == stored.c_str() || *end != '\0') return stored;
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (r.ec != std::errc()) return stored;
  std::string s(buf, r.ptr);
  return s == "-0" ? "0" : s;
}

}  // namespace

bool looks_like_zip(std::string_view bytes) { return bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4); }

Status read_xlsx_sheet(const std::string& path, const std::string& sheet, XlsxSheet* out) {
  *out = XlsxSheet{};
  std::unique_ptr<Package> pkg;
  CW_RETURN_IF_ERROR(Package::open(path, &pkg));

  std::map<std::string, std::pair<std::string, std::string>> rels;
  CW_RETURN_IF_ERROR(relationships(*pkg, "", &rels));
  std::string workbook;
  for (const auto& [id, r] : rels)
    if (type_is(r.first, "/officeDocument")) workbook = r.second;
  if (workbook.empty()) return Status::Invalid(path + " is not an xlsx workbook (it names no workbook part)");

  // The sheets in their order, with their relationship ids.
  std::vector<std::pair<std::string, std::string>> sheets;
  {
    XmlHandlers h;
    h.start = [&](std::string_view name, const char** atts) {
      if (name != "sheet") return;
      const char* n = attribute(atts, "name");
      const char* id = attribute(atts, "id", kRelationshipsNs);
      if (!id) id = attribute(atts, "id", kStrictRelationshipsNs);
      if (n && id) sheets.emplace_back(n, id);
    };
    CW_RETURN_IF_ERROR(pkg->parse(workbook, h));
  }
  std::map<std::string, std::pair<std::string, std::string>> book_rels;
  CW_RETURN_IF_ERROR(relationships(*pkg, workbook, &book_rels));
  const std::pair<std::string, std::string>* chosen = nullptr;
  // An empty name takes the first sheet in workbook order; otherwise letter case does not matter.
  // chosen points into sheets, which must not change from here on.
  for (const auto& s : sheets)
    if (sheet.empty() ? chosen == nullptr : data::equals_ignore_case(s.first, sheet)) chosen = &s;
  if (!chosen) {
    if (sheets.empty()) return Status::Invalid(path + ": the workbook has no sheet");
    std::string names;
    for (const auto& s : sheets) names += (names.empty() ? "" : ", ") + s.first;
    return Status::Invalid(path + " has no sheet " + sheet + " (its sheets: " + names + ")");
  }
  auto part = book_rels.find(chosen->second);
  // The workbook's list also names sheets of other kinds, such as chart sheets, which have no rows
  // to read.
  if (part == book_rels.end() || !type_is(part->second.first, "/worksheet"))
    return Status::Invalid(path + ": the sheet " + chosen->first + " is not a worksheet the workbook holds");
  out->name = chosen->first;

  // The shared strings: each <si> is the text of its <t> elements, runs
  // included, phonetic readings left out.
  std::vector<std::string> strings;
  // This list must be complete before the rows are read, as cells name a string by its place in
  // it. A workbook without such a part leaves it empty.
  for (const auto& [id, r] : book_rels) {
    if (!type_is(r.first, "/sharedStrings")) continue;
    XmlHandlers h;
    int in_t = 0, in_phonetic = 0;
    std::string current;
    h.start = [&](std::string_view name, const char**) {
      if (name == "si") current.clear();
      if (name == "rPh") ++in_phonetic;
      if (name == "t") ++in_t;
    };
    h.end = [&](std::string_view name) {
      // An empty string is pushed too, since leaving one out would shift the index of every later
      // one. The clear() is there because a moved-from string has no certain content.
      if (name == "si") strings.push_back(std::move(current)), current.clear();
      if (name == "rPh") --in_phonetic;
      if (name == "t") --in_t;
    };
    h.text = [&](std::string_view t) {
      if (in_t > 0 && in_phonetic == 0) current.append(t);
      if (current.size() > kMaxCellText) h.failure = "a text longer than a cell holds";
    };
    CW_RETURN_IF_ERROR(pkg->parse(r.second, h));
  }

  // The rows.
  {
    XmlHandlers h;
    bool in_data = false, in_value = false, in_inline = false;
    int in_t = 0, in_phonetic = 0;
    size_t row_number = 0;
    long next_column = 0, column = 0;
    std::string type, value, inline_text;
    CsvRow row;
    h.start = [&](std::string_view name, const char** atts) {
      if (name == "sheetData") in_data = true;
      if (!in_data) return;
      if (name == "row") {
        const char* r = attribute(atts, "r");
        // The row number is optional: after row 5, a row without r is 6. A text that does not
        // start with a number reads as 0 and is refused below.
        row_number = r ? std::strtoul(r, nullptr, 10) : row_number + 1;
        if (row_number == 0 || row_number > kMaxRows) h.failure = "a row number out of range";
        row = CsvRow{row_number, {}};
        next_column = 0;
      } else if (name == "c") {
        const char* r = attribute(atts, "r");
        column = r ? column_of(r) : next_column;
        if (column < 0) h.failure = "a cell reference out of range";
        const char* t = attribute(atts, "t");
        type = t ? t : "n";
        // Cleared for each cell, since a cell that has only a style brings no value and would
        // otherwise repeat the text of the one before.
        value.clear();
        inline_text.clear();
      } else if (name == "v") {
        in_value = true;
      } else if (name == "is") {
        in_inline = true;
      } else if (name == "t" && in_inline) {
        ++in_t;
      } else if (name == "rPh") {
        ++in_phonetic;
      }
    };
    h.end = [&](std::string_view name) {
      if (name == "sheetData") in_data = false;
      if (!in_data) return;
      if (name == "v") {
        in_value = false;
      } else if (name == "is") {
        in_inline = false;
      } else if (name == "t" && in_inline) {
        --in_t;
      } else if (name == "rPh") {
        --in_phonetic;
      } else if (name == "c") {
        std::string text;
        if (type == "s") {
          char* end = nullptr;
          // strtoul reads an empty text as 0, which would be the first string, so emptiness is
          // tested apart from the range.
          const unsigned long i = std::strtoul(value.c_str(), &end, 10);
          if (value.empty() || *end != '\0' || i >= strings.size()) {
            h.failure = "a cell names a shared string that is not there";
            return;
          }
          text = strings[i];
        } else if (type == "inlineStr") {
          text = inline_text;
        } else if (type == "n") {
          text = value.empty() ? "" : number_text(value);
        } else if (type == "b") {
          text = value == "1" ? "TRUE" : value.empty() ? "" : "FALSE";
        } else {  // str (a formula's text), e (an error such as #N/A), d (a date as text)
          text = value;
        }
        const size_t col = static_cast<size_t>(column);
        // Empty cells are often not stored: when C is the first cell of a row, the resize to 3
        // leaves A and B as empty texts.
        if (row.fields.size() <= col) row.fields.resize(col + 1);
        row.fields[col] = std::move(text);
        next_column = column + 1;
      } else if (name == "row") {
        while (!row.fields.empty() && row.fields.back().empty()) row.fields.pop_back();
        // A row left with no field is not kept, so a row's place in out->rows can differ from its
        // number on the sheet, which the row carries with it.
        if (!row.fields.empty()) out->rows.push_back(std::move(row));
        row = CsvRow{};
      }
    };
    h.text = [&](std::string_view t) {
      // Only text inside v or an inline string is taken; a formula, which stands in an element of
      // its own, is passed over and its stored result is read.
      if (in_value) value.append(t);
      if (in_inline && in_t > 0 && in_phonetic == 0) inline_text.append(t);
      if (value.size() > kMaxCellText || inline_text.size() > kMaxCellText) h.failure = "a text longer than a cell holds";
    };
    CW_RETURN_IF_ERROR(pkg->parse(part->second.second, h));
  }
  return Status::Ok();
}

}  // namespace cw::tool
