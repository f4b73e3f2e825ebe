#pragma once
// Shared pieces of the data layer's tests: an in-memory data location with
// its work areas, a scripted open-error handler, and byte helpers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/little_endian.h"
#include "data/data_location.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/status_assertions.h"
#include "data/open_error.h"
#include "data/table.h"
#include "data/work_areas.h"
#include "schema/layouts.h"

namespace cw::data::testing {

using cw::testing::IsOk;

// Answers the open-error prompt from a script and records each question.
class ScriptedOpenErrors : public OpenErrorHandler {
 public:
  explicit ScriptedOpenErrors(std::vector<bool> answers, std::function<void()> before_answer = {})
      : answers_(std::move(answers)), before_answer_(std::move(before_answer)) {}
  bool retry(const std::string& file_name, int dos_code) override {
    asked.emplace_back(file_name, dos_code);
    if (before_answer_) before_answer_();
    if (asked.size() > answers_.size()) return false;
    return answers_[asked.size() - 1];
  }
  std::vector<std::pair<std::string, int>> asked;

 private:
  std::vector<bool> answers_;
  std::function<void()> before_answer_;
};

// A data location in memory: the program's folder is "run".
struct MemoryData {
  MemoryFileSystem fs;
  DataLocation location{fs, "run"};
  FixedClock clock{Date{2026, 12, 22}};
  WorkAreas areas{location, clock, nullptr, cw::data::standard_key_expression};
  MemoryData() { fs.make_directory("run"); }
  TableEnv env() const { return areas.env(); }
};

// The scratch files (NAME.XXXXXXXXXXXX.tmp) among the entries of `folder`:
// what a write beside left behind.
inline std::vector<std::string> scratch_files(FileSystem& fs, const std::string& folder) {
  std::vector<std::string> names, left;
  (void)fs.list(folder, &names);
  for (const auto& n : names) {
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".tmp") == 0) left.push_back(n);
  }
  return left;
}

// SAMPLE without the record of its last field (NOTES): a template that new
// estimate files could not be made from.
inline void drop_last_template_record(const TableEnv& env) {
  std::unique_ptr<Table> sample;
  ASSERT_TRUE(Table::open(env, "SAMPLE", false, &sample).ok());
  std::vector<std::string> records;
  std::string bytes;
  for (uint32_t r = 1; r < sample->record_count(); ++r) {
    ASSERT_TRUE(sample->read_record(r, &bytes).ok());
    records.push_back(bytes);
  }
  ASSERT_TRUE(sample->rewrite(records).ok());
}

inline std::string le16(unsigned v) { return le16_bytes(static_cast<uint16_t>(v)); }
inline std::string le32(uint32_t v) { return le32_bytes(v); }

}  // namespace cw::data::testing

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace cw::data::testing {

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "cw-data-XXXXXX").string();
    char* made = ::mkdtemp(tmpl.data());
    if (made == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = made;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace cw::data::testing
