// Fuzz target for the table reader, alone and with its index: the input is
// a .dbf file, optionally followed by kNtxMarker, a flags byte and a .ntx
// file (fuzz_support.h). The table is opened through Table::open as the
// program opens it, every record is visited both ways reading every field,
// and, when an index part is given, the index is attached (rebuilt when the
// table says it is stale) and the table walked and searched in key order.
// Then a few changes are made and the table opened again.
//
// Any Status is an acceptable answer; a crash, a sanitizer report or a walk
// that steps onto more records than the table and index can hold is a
// fault.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "data/data_location.h"
#include "data/key_expression.h"
#include "schema/layouts.h"
#include "tests/support/memory_file_system.h"
#include "data/table.h"
#include "fuzz/fuzz_support.h"

using namespace cw::data;

namespace {

// Reads every field of the current record the way its type is read.
void read_fields(const Table& t) {
  const Record r = t.record();
  CW_FUZZ_CHECK(r.bytes().size() == static_cast<size_t>(t.layout().record_length()));
  (void)r.deleted();
  for (int f = 0; f < t.field_count(); ++f) {
    const FieldDef& def = t.layout().field(f);
    CW_FUZZ_CHECK(r.raw(f).size() == static_cast<size_t>(def.width));
    switch (def.type) {
      case kNumericField: (void)r.number(f); break;
      case kDateField: (void)r.date(f).to_dbf(); break;
      default: (void)r.text(f); break;
    }
  }
}

// Steps from the first record to the end, then from the last to the start.
// `limit` is more records than the table or its index can hold.
void walk(Table& t, uint64_t limit) {
  uint64_t steps = 0;
  if (t.go_top().ok()) {
    while (!t.eof()) {
      read_fields(t);
      CW_FUZZ_CHECK(++steps <= limit);
      if (!t.skip(1).ok()) break;
    }
  }
  steps = 0;
  if (t.go_bottom().ok()) {
    while (!t.eof() && !t.bof()) {
      read_fields(t);
      CW_FUZZ_CHECK(++steps <= limit);
      if (!t.skip(-1).ok()) break;
    }
  }
  long moved = 0;
  (void)t.go_top();
  (void)t.skip_rows(7, &moved);
  (void)t.skip_rows(-3, &moved);
  (void)t.skip(-2);
  (void)t.go_to(t.record_count() + 1);
  (void)t.skip(-1);
  (void)t.skip_rows(-5, &moved);
}

// Goes to a few records by number and seeks their keys.
void search(Table& t) {
  KeyExpression key;
  const bool keyed = t.has_index() && KeyExpression::parse(t.key_expression(), t.layout(), &key).ok();
  const uint32_t n = t.record_count();
  for (uint32_t r = 0; r <= n + 1; r += 1 + n / 8) {
    if (!t.go_to(r).ok()) continue;
    read_fields(t);
    if (!keyed || t.eof()) continue;
    const std::string k = key.key_of(t.record());
    bool found = false;
    if (t.seek(k, &found).ok() && found) read_fields(t);
    (void)t.seek(k.substr(0, k.size() / 2), &found);
    (void)t.skip(1);
    (void)t.skip(-2);
  }
  if (t.has_index()) {
    bool found = false;
    (void)t.seek("", &found);
    (void)t.seek(std::string(300, '\xFF'), &found);
    (void)t.seek(" ", &found);
  }
}

// The changes the program makes to an open table: a new record, values
// written into its fields, a deletion and a pack.
void change(Table& t) {
  if (!t.append_blank().ok()) return;
  for (int f = 0; f < t.field_count(); ++f) {
    const FieldDef& def = t.layout().field(f);
    switch (def.type) {
      case kNumericField: (void)t.replace(def.name, 7.5); break;
      case kDateField: (void)t.replace(def.name, cw::Date{2026, 12, 22}); break;
      default: (void)t.replace(def.name, "FUZZ"); break;
    }
  }
  (void)t.go_top();
  (void)t.delete_record();
  (void)t.pack();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string dbf(input), ntx;
  bool with_index = false;
  uint8_t flags = 0;
  if (size_t at = input.find(cw::fuzz::kNtxMarker); at != std::string_view::npos) {
    dbf = std::string(input.substr(0, at));
    std::string_view rest = input.substr(at + cw::fuzz::kNtxMarker.size());
    if (!rest.empty()) {
      flags = static_cast<uint8_t>(rest[0]);
      ntx = std::string(rest.substr(1));
      if (flags & cw::fuzz::kFixChecksums) cw::fuzz::fix_ntx_checksums(&ntx);
      with_index = true;
    }
  }

  MemoryFileSystem fs;
  fs.make_directory("run");
  fs.set_contents("run/T.dbf", dbf);
  if (with_index) fs.set_contents("run/T.ntx", ntx);
  DataLocation location(fs, "run");
  cw::FixedClock clock;
  TableEnv env;
  env.location = &location;
  env.clock = &clock;
  env.known_key_expression = [](std::string_view, const TableLayout& layout) {
    // The program's own rule first, else the first field, so that a
    // damaged index of any table can be rebuilt.
    std::string k = standard_key_expression("T", layout);
    return k.empty() ? layout.field(0).name : k;
  };

  // No table, and no index, holds more records than its bytes would.
  const uint64_t limit = size + 2;
  for (int round = 0; round < 2; ++round) {
    std::unique_ptr<Table> t;
    if (!Table::open(env, "T", /*read_only=*/false, &t).ok()) return 0;
    walk(*t, limit);
    search(*t);
    if (with_index && t->attach_index("T").ok()) {
      walk(*t, limit);
      search(*t);
      if (t->index()) (void)t->index()->check_integrity();
    }
    if (round == 0) change(*t);
    (void)t->close();
  }
  return 0;
}
