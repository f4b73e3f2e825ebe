#include "tool/csv_file.h"

#include <csv.h>

namespace cw::tool {

namespace {

struct ReadState {
  std::vector<CsvRow>* rows;
  CsvRow current;
  size_t line = 1;  // the line being fed to the parser
  bool in_row = false;
};

void on_field(void* data, size_t len, void* state_ptr) {
  auto* s = static_cast<ReadState*>(state_ptr);
  if (!s->in_row) {
    s->current.line = s->line;
    s->in_row = true;
  }
  s->current.fields.emplace_back(data ? static_cast<const char*>(data) : "", data ? len : 0);
}

void on_row_end(int, void* state_ptr) {
  auto* s = static_cast<ReadState*>(state_ptr);
  if (!s->in_row) return;
  s->rows->push_back(std::move(s->current));
  s->current = CsvRow{};
  s->in_row = false;
}

int no_spaces(unsigned char) { return 0; }

bool starts_formula(char c) { return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r'; }

// Apostrophes, then a character that starts a formula: the guard goes
// before such a text, and one apostrophe comes off such a cell, so that a
// text that itself begins with apostrophes comes back whole.
bool formula_after_apostrophes(std::string_view text) {
  const size_t first = text.find_first_not_of('\'');
  return first != std::string_view::npos && starts_formula(text[first]);
}

// "-12.50", "0", "245": what the export writes for a number.
bool is_plain_number(std::string_view text) {
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view cents = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  auto digits = [](std::string_view d) {
    return !d.empty() && d.find_first_not_of("0123456789") == std::string_view::npos;
  };
  return digits(whole) && (point == std::string_view::npos || digits(cents));
}

std::string guarded(const std::string& text) {
  if (is_plain_number(text) || !formula_after_apostrophes(text)) return text;
  return "'" + text;
}

}  // namespace

std::string csv_text_value(std::string_view cell) {
  if (cell.size() > 1 && cell.front() == '\'' && formula_after_apostrophes(cell.substr(1)))
    cell.remove_prefix(1);
  return std::string(cell);
}

data::Status read_csv(std::string_view text, std::vector<CsvRow>* rows) {
  rows->clear();
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  csv_parser parser;
  if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI | CSV_APPEND_NULL) != 0)
    return data::Status::IoError("the CSV reader could not start", 0);
  csv_set_space_func(&parser, no_spaces);
  ReadState state{rows, {}, 1, false};
  // Fed a line at a time, so that each row knows the line it starts on.
  data::Status st;
  size_t pos = 0;
  while (pos < text.size() && st.ok()) {
    size_t end = text.find('\n', pos);
    end = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view chunk = text.substr(pos, end - pos);
    if (csv_parse(&parser, chunk.data(), chunk.size(), on_field, on_row_end, &state) != chunk.size())
      st = data::Status::Invalid("line " + std::to_string(state.line) + ": " +
                                 csv_strerror(csv_error(&parser)) + " (a quote out of place?)");
    ++state.line;
    pos = end;
  }
  if (st.ok() && csv_fini(&parser, on_field, on_row_end, &state) != 0)
    st = data::Status::Invalid("line " + std::to_string(state.current.line ? state.current.line : state.line) +
                               ": a quoted field is not closed");
  csv_free(&parser);
  return st;
}

void CsvWriter::row(const std::vector<std::string>& fields) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) text_ += ',';
    const std::string f = guarded(fields[i]);
    const bool quote = f.find_first_of(",\"\r\n") != std::string::npos ||
                       (!f.empty() && (f.front() == ' ' || f.back() == ' '));
    if (!quote) {
      text_ += f;
      continue;
    }
    // Room for every character doubled and the two quotes.
    std::string buf(2 * f.size() + 2, '\0');
    buf.resize(csv_write(buf.data(), buf.size(), f.data(), f.size()));
    text_ += buf;
  }
  text_ += "\r\n";
}

}  // namespace cw::tool
