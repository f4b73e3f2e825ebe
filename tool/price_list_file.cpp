/*
 * Reads a price list into rows, choosing the format by the file's content and not by its name. A
 * zip goes to the xlsx reader; anything else is taken as UTF-8 if it is valid, else converted from
 * Windows-1252, and then parsed as CSV. read_as records the choice.
 */
#include "tool/price_list_file.h"

#include "tool/output_file.h"
#include "tool/text_encoding.h"
#include "tool/xlsx_reader.h"

namespace cw::tool {

data::Status read_price_list_file(const std::string& path, const std::string& sheet, PriceListFile* out) {
  *out = PriceListFile{};
  std::string bytes;
  CW_RETURN_IF_ERROR(read_input(path, &bytes));
  if (looks_like_zip(bytes)) {
    bytes.clear();
    XlsxSheet book;
    CW_RETURN_IF_ERROR(read_xlsx_sheet(path, sheet, &book));
    out->rows = std::move(book.rows);
    out->read_as = "the sheet " + safe_for_terminal(book.name) + " of the workbook";
    return data::Status::Ok();
  }
  if (!sheet.empty()) return data::Status::Invalid(path + " is not an xlsx workbook, so it has no sheets (--sheet)");
  // A view into bytes, or later into converted; both are declared out here so that they outlive
  // read_csv.
  std::string_view text = bytes;
  const bool bom = text.substr(0, kUtf8Bom.size()) == kUtf8Bom;
  if (bom) text.remove_prefix(kUtf8Bom.size());
  std::string converted;
  if (is_valid_utf8(text)) {
    out->read_as = bom ? "UTF-8 (it starts with the byte order mark)" : "UTF-8";
  } else {
    size_t bad = 0;
    if (!windows1252_to_utf8(text, &converted, &bad)) {
      // Where the byte stands, as a line and column of the file.
      size_t line = 1, column = 1;
      for (size_t i = 0; i < bad; ++i) {
        if (text[i] == '\n') {
          ++line;
          column = 1;
        } else {
          ++column;
        }
      }
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(text[bad])));
      return data::Status::Invalid(path + ": line " + std::to_string(line) + ", column " + std::to_string(column) +
                                   ": the byte " + hex +
                                   " is neither UTF-8 nor a character of Windows-1252; save the file as UTF-8 CSV");
    }
    text = converted;
    out->read_as = "Windows-1252 (it is not valid UTF-8)";
  }
  return read_csv(text, &out->rows);
}

}  // namespace cw::tool
