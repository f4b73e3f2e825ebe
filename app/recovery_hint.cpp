#include "app/recovery_hint.h"

#include <cctype>

#include "data/file_name.h"

namespace cw::app {

namespace {

bool name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
}

// The last data file name in `text` ("NAME.dbf", ".ntx" or ".mem", in any
// case), "" when there is none.
std::string data_file_named(const std::string& text) {
  std::string found;
  for (size_t dot = text.find('.'); dot != std::string::npos; dot = text.find('.', dot + 1)) {
    size_t start = dot;
    while (start > 0 && name_char(text[start - 1])) --start;
    size_t end = dot + 1;
    while (end < text.size() && name_char(text[end])) ++end;
    const std::string ext = data::to_upper(text.substr(dot + 1, end - dot - 1));
    if (start < dot && (ext == "DBF" || ext == "NTX" || ext == "MEM")) found = text.substr(start, end - start);
  }
  return found;
}

}  // namespace

std::vector<std::string> recovery_hint(const std::string& description, const data::DataLocation& location) {
  const std::string name = data_file_named(description);
  if (name.empty()) return {};
  const std::string ext = data::to_upper(name.substr(name.size() - 3));
  // Where the file is (or would be): the settings file on drive A:, the
  // others on the drive the data is on.
  std::string path = name;
  bool exists = false;
  std::string clean;
  if (data::check_file_name(name, &clean).ok())
    (void)location.resolve(ext == "MEM" ? data::Drive::kA : data::Drive::kDefault, clean, &path, &exists);
  if (path.rfind("./", 0) == 0) path.erase(0, 2);
  if (ext == "NTX")
    return {"the index " + path + " is damaged: claimwright-tool check --repair rebuilds it from its table"};
  if (ext == "MEM")
    return {"the settings file " + path + " is damaged: claimwright-tool check says what is wrong;",
            "claimwright-tool restore puts back a backup, or remove the file and the program asks for the settings again"};
  return {"the table " + path + " is damaged: claimwright-tool check says what is wrong;",
          "claimwright-tool salvage " + path + " copies its whole records into a new table,",
          "claimwright-tool restore puts back a backup"};
}

}  // namespace cw::app
