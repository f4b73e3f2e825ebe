// Power cuts and one-off I/O failures during every kind of change the
// program makes to its data.
//
// Each scenario is a change the user confirms (or a few in a row), ending
// each with the commit point. It runs once uncut to learn the state of the
// data at each commit point and how many file-system calls it makes. Then it
// runs again from the same prepared image, once for every cut point and
// every way the cache may reach the disk (tests/support/crash_file_system.h),
// and the image the power cut leaves is started on as the program starts:
// the master tables ensured, every table opened with its index. Afterwards
//  - every table opens with its index, without the user's help;
//  - the index lists exactly the table's records in key order (it equals one
//    rebuilt from the table);
//  - the data is, record by record, what it was at the last commit point
//    that returned, or what the change under way was making it: nothing
//    confirmed is lost, no record appears that no one wrote. A record that
//    was being rewritten in place may hold some of its new bytes and some of
//    its old ones (a torn sector); every other record is exactly one of the
//    two.
// The changes write each record in one step, as the forms do
// (data::RecordDraft).
// The one-off failures fail a single write, sync or rename (each in turn)
// and let every later call succeed; the change must report the failure and
// the data, reopened, must pass the same checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "data/dbf_file.h"
#include "data/file_name.h"
#include "data/key_expression.h"
#include "schema/layouts.h"
#include "data/mem_file.h"
#include "data_test_support.h"
#include "tests/support/crash_file_system.h"

namespace cw::data {
namespace {

constexpr const char* kFolder = "run";

// The tables of a data folder (records only; headers carry marks that differ
// while a table is open) and the settings file.
struct DataState {
  std::map<std::string, std::vector<std::string>> tables;  // upper-case base name -> records
  std::string settings;                                    // OWNER.MEM bytes; empty when none
};

std::string upper_base(const std::string& file) { return to_upper(file.substr(0, file.find('.'))); }

bool has_extension(const std::string& file, const char* ext) {
  const size_t dot = file.find('.');
  return dot != std::string::npos && equals_ignore_case(file.substr(dot + 1), ext);
}

// Reads the state as any reader sees it now.
Status read_state(FileSystem& fs, DataState* out) {
  out->tables.clear();
  out->settings.clear();
  std::vector<std::string> names;
  CW_RETURN_IF_ERROR(fs.list(kFolder, &names));
  for (const std::string& n : names) {
    const std::string path = join_path(kFolder, n);
    if (has_extension(n, "dbf")) {
      // The records the header counts, read as another program reads them
      // (the program's own checks at opening play no part: the state of an
      // uncut run is what any reader must see).
      std::unique_ptr<File> f;
      CW_RETURN_IF_ERROR(fs.open(path, OpenMode::kRead, &f));
      uint64_t size = 0;
      CW_RETURN_IF_ERROR(f->size(&size));
      std::string bytes(static_cast<size_t>(size), '\0');
      size_t got = 0;
      CW_RETURN_IF_ERROR(f->read_at(0, bytes.size(), bytes.data(), &got));
      if (got < 12) return Status::Corrupt(n + ": no header");
      const uint32_t count = get_le32(bytes.data() + 4);
      const size_t header_len = get_le16(bytes.data() + 8), record_len = get_le16(bytes.data() + 10);
      if (header_len + static_cast<uint64_t>(count) * record_len > got) return Status::Corrupt(n + ": cut short");
      std::vector<std::string>& recs = out->tables[upper_base(n)];
      for (uint32_t i = 0; i < count; ++i) recs.push_back(bytes.substr(header_len + i * record_len, record_len));
    } else if (has_extension(n, "mem")) {
      std::unique_ptr<File> f;
      CW_RETURN_IF_ERROR(fs.open(path, OpenMode::kRead, &f));
      uint64_t size = 0;
      CW_RETURN_IF_ERROR(f->size(&size));
      out->settings.resize(static_cast<size_t>(size));
      size_t got = 0;
      CW_RETURN_IF_ERROR(f->read_at(0, out->settings.size(), out->settings.data(), &got));
    }
  }
  return Status::Ok();
}

// The index the program opens a table with; "" for none.
std::string index_of(const std::string& table) {
  for (const MasterTable& m : master_tables())
    if (equals_ignore_case(table, m.table)) return m.index;
  if (equals_ignore_case(table, kSampleTable)) return "";
  return table;  // an estimate: its index has its name
}

// Starts on the folder as the program does and opens every table with its
// index; checks each index against its table. Then reads the state.
::testing::AssertionResult start_and_check(FileSystem& fs, DataState* out) {
  DataLocation loc(fs, kFolder);
  FixedClock clock(Date{2026, 12, 23});
  WorkAreas areas(loc, clock, nullptr, cw::data::standard_key_expression);
  if (Status st = ensure_master_tables(areas); !st.ok()) return ::testing::AssertionFailure() << "start: " << st.message();
  std::vector<std::string> names;
  if (Status st = fs.list(kFolder, &names); !st.ok()) return ::testing::AssertionFailure() << st.message();
  for (const std::string& n : names) {
    if (!has_extension(n, "dbf")) continue;
    const std::string table = upper_base(n), index = index_of(table);
    if (index.empty()) continue;
    Status st = areas.use(table, index);
    if (!st.ok()) return ::testing::AssertionFailure() << "open " << table << ": " << st.message();
    Table* t = areas.current();
    if (Status s = t->index()->check_integrity(); !s.ok()) {
      return ::testing::AssertionFailure() << table << " index: " << s.message();
    }
    KeyExpression key;
    if (!KeyExpression::parse(standard_key_expression(index, t->layout()), t->layout(), &key).ok()) {
      return ::testing::AssertionFailure() << table << ": no key";
    }
    // The index order must be the order of (key, record number) of the
    // table's records, every record once.
    std::vector<std::pair<std::string, uint32_t>> want;
    for (uint32_t i = 1; i <= t->record_count(); ++i) {
      std::string bytes;
      if (!t->read_record(i, &bytes).ok()) return ::testing::AssertionFailure() << table << ": read " << i;
      want.emplace_back(key.key_of(Record(t->layout(), bytes)), i);
    }
    std::sort(want.begin(), want.end());
    std::vector<std::pair<std::string, uint32_t>> got;
    st = t->for_each([&](Table& tb) {
      got.emplace_back(key.key_of(tb.record()), tb.recno());
      return Status::Ok();
    });
    if (!st.ok()) return ::testing::AssertionFailure() << table << " walk: " << st.message();
    if (got != want) return ::testing::AssertionFailure() << table << ": the index does not list its records";
  }
  if (Status st = areas.close_all(); !st.ok()) return ::testing::AssertionFailure() << "close: " << st.message();
  if (Status st = read_state(fs, out); !st.ok()) return ::testing::AssertionFailure() << "read: " << st.message();
  return ::testing::AssertionSuccess();
}

// Every byte of `r` is that byte of `a` or of `b`.
bool mixes(const std::string& r, const std::string& a, const std::string& b) {
  if (r.size() != a.size() || r.size() != b.size()) return false;
  for (size_t i = 0; i < r.size(); ++i)
    if (r[i] != a[i] && r[i] != b[i]) return false;
  return true;
}

// The found state is the state at the last commit point (`was`) or the
// state the change under way was heading to (`next`), table by table; a
// table whose record count is that of both may hold records being rewritten.
::testing::AssertionResult is_between(const DataState& found, const DataState& was, const DataState& next) {
  if (found.settings != was.settings && found.settings != next.settings) {
    return ::testing::AssertionFailure() << "the settings file is neither the old nor the new one";
  }
  std::set<std::string> names;
  for (const auto* s : {&found, &was, &next})
    for (const auto& [n, r] : s->tables) names.insert(n);
  for (const std::string& n : names) {
    auto in = [&](const DataState& s) { return s.tables.find(n); };
    const bool f = in(found) != found.tables.end(), a = in(was) != was.tables.end(),
               b = in(next) != next.tables.end();
    if (!f) {
      if (a && b) return ::testing::AssertionFailure() << n << " was lost";
      continue;
    }
    if (!a && !b) return ::testing::AssertionFailure() << n << " appeared from nowhere";
    const auto& got = in(found)->second;
    const std::vector<std::string> none;
    const auto& old_recs = a ? in(was)->second : none;
    const auto& new_recs = b ? in(next)->second : none;
    if (a && got == old_recs) continue;
    if (b && got == new_recs) continue;
    if (a && b && got.size() == old_recs.size() && got.size() == new_recs.size()) {
      for (size_t i = 0; i < got.size(); ++i) {
        if (!mixes(got[i], old_recs[i], new_recs[i])) {
          return ::testing::AssertionFailure() << n << " record " << i + 1 << " is neither old nor new: '" << got[i]
                                               << "'";
        }
      }
      continue;
    }
    return ::testing::AssertionFailure() << n << " holds " << got.size() << " records; before "
                                         << (a ? std::to_string(old_recs.size()) : "none") << ", after "
                                         << (b ? std::to_string(new_recs.size()) : "none");
  }
  return ::testing::AssertionSuccess();
}

// ---- the scenarios ----

struct ChangeRun {
  WorkAreas& areas;
  int confirmed = 0;
  std::function<void()> at_commit;
  // The end of a change the user confirmed.
  Status confirm() {
    CW_RETURN_IF_ERROR(areas.commit());
    ++confirmed;
    if (at_commit) at_commit();
    return Status::Ok();
  }
};

struct Scenario {
  const char* name;
  bool fresh_folder;  // starts on an empty folder (the first start)
  std::function<Status(ChangeRun&)> run;
};

std::string line_note(int seq) { return "seq " + std::to_string(seq); }

// A line saved as the forms save it: its values put together first, then
// written in one step.
Status add_line(Table* t, const std::string& phase, const std::string& code, int seq) {
  RecordDraft line = RecordDraft::blank(t->layout(), t->name());
  CW_RETURN_IF_ERROR(line.set("PHASE", phase));
  CW_RETURN_IF_ERROR(line.set("COSTCODE", code));
  CW_RETURN_IF_ERROR(line.set("QTY", seq % 17 + 0.25));
  CW_RETURN_IF_ERROR(line.set("NOTES", line_note(seq)));
  return t->append_copy(line.record());
}

std::string phase_of(int seq) { return std::to_string(seq % 9 + 1); }
std::string code_of(int seq) { return std::to_string(1000 + seq * 7 % 900); }

const std::vector<Scenario>& scenarios() {
  static const std::vector<Scenario> kAll = {
      {"append a line", false,
       [](ChangeRun& r) {
         CW_RETURN_IF_ERROR(r.areas.use("E1", "E1"));
         CW_RETURN_IF_ERROR(add_line(r.areas.current(), "5", "0042", 900));
         return r.confirm();
       }},
      // The line just added is edited at once, then another added: each
      // commit stands for records that a later change rewrote or extended.
      {"add a line, edit it, add another", false,
       [](ChangeRun& r) {
         CW_RETURN_IF_ERROR(r.areas.use("E1", "E1"));
         Table* t = r.areas.current();
         CW_RETURN_IF_ERROR(add_line(t, "8", "0777", 902));
         CW_RETURN_IF_ERROR(r.confirm());
         CW_RETURN_IF_ERROR(t->replace("NOTES", std::string(60, 'e')));
         CW_RETURN_IF_ERROR(r.confirm());
         CW_RETURN_IF_ERROR(add_line(t, "2", "0778", 903));
         return r.confirm();
       }},
      {"edit a line's key and notes", false,
       [](ChangeRun& r) {
         CW_RETURN_IF_ERROR(r.areas.use("E1", "E1"));
         Table* t = r.areas.current();
         CW_RETURN_IF_ERROR(t->seek("3"));
         RecordDraft line(t->layout(), t->record().bytes(), t->name());
         CW_RETURN_IF_ERROR(line.set("PHASE", "7"));
         CW_RETURN_IF_ERROR(line.set("NOTES", std::string(60, 'n')));
         CW_RETURN_IF_ERROR(t->replace_from(line.record()));
         return r.confirm();
       }},
      {"delete a line and pack", false,
       [](ChangeRun& r) {
         CW_RETURN_IF_ERROR(r.areas.use("E1", "E1"));
         Table* t = r.areas.current();
         CW_RETURN_IF_ERROR(t->seek("4"));
         CW_RETURN_IF_ERROR(t->delete_record());
         CW_RETURN_IF_ERROR(t->pack());
         return r.confirm();
       }},
      {"block delete of a phase", false,
       [](ChangeRun& r) {
         CW_RETURN_IF_ERROR(r.areas.use("E1", "E1"));
         CW_RETURN_IF_ERROR(r.areas.current()->pack([](const Record& rec) { return rec.text("PHASE") == "2 "; }));
         return r.confirm();
       }},
      {"copy between estimates", false,
       [](ChangeRun& r) {
         CW_RETURN_IF_ERROR(r.areas.use("E1", "E1"));
         CW_RETURN_IF_ERROR(r.areas.append_from("E2"));
         return r.confirm();
       }},
      {"copy into a new estimate", false,
       [](ChangeRun& r) {
         CW_RETURN_IF_ERROR(create_estimate_files(r.areas, "E3"));
         CW_RETURN_IF_ERROR(r.confirm());
         CW_RETURN_IF_ERROR(r.areas.use("E3", "E3"));
         CW_RETURN_IF_ERROR(r.areas.append_from("E2"));
         return r.confirm();
       }},
      {"three changes in a row", false,
       [](ChangeRun& r) {
         CW_RETURN_IF_ERROR(r.areas.use("E1", "E1"));
         Table* t = r.areas.current();
         CW_RETURN_IF_ERROR(add_line(t, "1", "0001", 901));
         CW_RETURN_IF_ERROR(r.confirm());
         CW_RETURN_IF_ERROR(t->seek("6"));
         CW_RETURN_IF_ERROR(t->replace("COSTCODE", "9999"));
         CW_RETURN_IF_ERROR(r.confirm());
         CW_RETURN_IF_ERROR(t->seek("1"));
         CW_RETURN_IF_ERROR(t->delete_record());
         CW_RETURN_IF_ERROR(t->pack());
         CW_RETURN_IF_ERROR(r.confirm());
         return r.areas.close_all();
       }},
      {"reindex the master tables and an estimate", false,
       [](ChangeRun& r) {
         for (const MasterTable& m : master_tables()) {
           CW_RETURN_IF_ERROR(r.areas.use(m.table));
           CW_RETURN_IF_ERROR(r.areas.index_on(m.key_expr, m.index));
           CW_RETURN_IF_ERROR(r.areas.close_all());
         }
         CW_RETURN_IF_ERROR(r.areas.use("E1"));
         CW_RETURN_IF_ERROR(r.areas.index_on(kEstimateKey, "E1"));
         return r.areas.close_all();
       }},
      {"new estimate", false,
       [](ChangeRun& r) {
         CW_RETURN_IF_ERROR(r.areas.use("ES_IDENT", "Es_estx"));
         Table* t = r.areas.current();
         RecordDraft ident = RecordDraft::blank(t->layout(), t->name());
         CW_RETURN_IF_ERROR(ident.set("EST_NO", "E3"));
         CW_RETURN_IF_ERROR(t->append_copy(ident.record()));
         CW_RETURN_IF_ERROR(r.confirm());
         CW_RETURN_IF_ERROR(create_estimate_files(r.areas, "E3"));
         return r.confirm();
       }},
      {"erase an estimate", false, [](ChangeRun& r) { return delete_estimate_files(r.areas.location(), "E2"); }},
      {"save the settings", false,
       [](ChangeRun& r) {
         MemVariables vars;
         CW_RETURN_IF_ERROR(vars.set("X_HARD", true));
         CW_RETURN_IF_ERROR(vars.set("X_COMP", std::string("NEW COMPANY")));
         CW_RETURN_IF_ERROR(vars.set("X_LINE", std::string("NEW LINE")));
         CW_RETURN_IF_ERROR(vars.set("X_CODE", false));
         return save_mem_file(r.areas.location(), FileRef{Drive::kDefault, "OWNER.MEM"}, vars, "X_*");
       }},
      {"first start", true, [](ChangeRun& r) { return ensure_master_tables(r.areas); }},
  };
  return kAll;
}

// The prepared folder: master tables, estimate E1 with 300 lines (its index
// a branch over several leaves), E2 with 12, the settings; all on the disk.
CrashFileSystem::Image make_prepared(bool fresh) {
  CrashFileSystem fs;
  fs.make_directory(kFolder);
  if (!fresh) {
    DataLocation loc(fs, kFolder);
    FixedClock clock(Date{2026, 12, 22});
    WorkAreas areas(loc, clock, nullptr, cw::data::standard_key_expression);
    EXPECT_OK(ensure_master_tables(areas));
    EXPECT_OK(create_estimate_files(areas, "E1"));
    EXPECT_OK(create_estimate_files(areas, "E2"));
    EXPECT_OK(areas.use("E1", "E1"));
    for (int i = 0; i < 300; ++i) EXPECT_OK(add_line(areas.current(), phase_of(i), code_of(i), i));
    EXPECT_OK(areas.use("E2", "E2"));
    for (int i = 500; i < 512; ++i) EXPECT_OK(add_line(areas.current(), phase_of(i), code_of(i), i));
    EXPECT_OK(areas.close_all());
    MemVariables vars;
    EXPECT_OK(vars.set("X_HARD", true));
    EXPECT_OK(vars.set("X_COMP", std::string("OLD COMPANY")));
    EXPECT_OK(save_mem_file(loc, FileRef{Drive::kDefault, "OWNER.MEM"}, vars, "X_*"));
  }
  fs.settle();
  return fs.image();
}

const CrashFileSystem::Image& prepared(bool fresh) {
  static const CrashFileSystem::Image kFull = make_prepared(false), kEmpty = make_prepared(true);
  return fresh ? kEmpty : kFull;
}

// What an uncut run of a scenario shows: the state before it and at each of
// its commit points, the state it ends with, and the calls it makes.
struct Reference {
  std::vector<DataState> states;  // [0] before; [k] after k commit points; back() at the end
  int calls = 0;
  int writes = 0, syncs = 0, renames = 0;
};

Reference reference_run(const Scenario& sc) {
  Reference ref;
  CrashFileSystem fs;
  fs.set_image(prepared(sc.fresh_folder));
  DataState s;
  EXPECT_OK(read_state(fs, &s));
  ref.states.push_back(s);
  FaultyFileSystem counting(fs);
  {
    DataLocation loc(counting, kFolder);
    FixedClock clock(Date{2026, 12, 23});
    WorkAreas areas(loc, clock, nullptr, cw::data::standard_key_expression);
    ChangeRun run{areas, 0, {}};
    run.at_commit = [&] {
      DataState now;
      EXPECT_OK(read_state(fs, &now));
      ref.states.push_back(now);
    };
    const int before = fs.mutating_calls();
    EXPECT_OK(sc.run(run)) << sc.name;
    EXPECT_OK(areas.close_all());
    ref.calls = fs.mutating_calls() - before;
  }
  ref.writes = counting.count(FaultyFileSystem::Op::kWrite);
  ref.syncs = counting.count(FaultyFileSystem::Op::kSync);
  ref.renames = counting.count(FaultyFileSystem::Op::kRename);
  EXPECT_OK(read_state(fs, &s));
  ref.states.push_back(s);
  return ref;
}

// The states a run that got past `confirmed` commit points may be left in.
::testing::AssertionResult acceptable(const DataState& found, const Reference& ref, int confirmed) {
  const size_t k = std::min(static_cast<size_t>(confirmed), ref.states.size() - 1);
  const size_t next = std::min(k + 1, ref.states.size() - 1);
  return is_between(found, ref.states[k], ref.states[next]);
}

TEST(PowerCut, EveryChangeAtEveryCutPointLeavesOpenableWholeData) {
  long images = 0;
  for (const Scenario& sc : scenarios()) {
    SCOPED_TRACE(sc.name);
    const Reference ref = reference_run(sc);
    ASSERT_GT(ref.calls, 0);
    // Every cut point for the short changes; for the long ones a stride that
    // still lands on each kind of step many times.
    const int stride = std::max(1, ref.calls / 150);
    std::mt19937 rng(static_cast<unsigned>(ref.calls) * 7919u);
    for (int cut = 1; cut <= ref.calls + 1; cut += stride) {
      for (CrashFileSystem::Survival survival : CrashFileSystem::kAllSurvivals) {
        const int seeds = survival == CrashFileSystem::Survival::kNothing ||
                                  survival == CrashFileSystem::Survival::kEverything
                              ? 1
                              : 3;
        for (int seed = 0; seed < seeds; ++seed) {
          CrashFileSystem fs;
          fs.set_image(prepared(sc.fresh_folder));
          int confirmed = 0;
          {
            DataLocation loc(fs, kFolder);
            FixedClock clock(Date{2026, 12, 23});
            WorkAreas areas(loc, clock, nullptr, cw::data::standard_key_expression);
            ChangeRun run{areas, 0, {}};
            fs.cut_after(cut);
            (void)sc.run(run);
            (void)areas.close_all();
            confirmed = run.confirmed;
          }
          fs.power_cut(survival, rng);
          ++images;
          DataState found;
          ASSERT_TRUE(start_and_check(fs, &found))
              << "cut " << cut << " of " << ref.calls << ", survival " << static_cast<int>(survival);
          ASSERT_TRUE(acceptable(found, ref, confirmed))
              << "cut " << cut << " of " << ref.calls << ", survival " << static_cast<int>(survival)
              << ", commit points passed " << confirmed;
        }
      }
    }
  }
  std::cout << "[ power cut ] " << images << " cut images checked\n";
}

// One write, sync or rename fails once; every later call succeeds. The change
// says so, and the data reopens whole.
TEST(OneOffFailure, AtEveryWriteSyncAndRenameIsReportedAndLeavesWholeData) {
  long positions = 0;
  for (const Scenario& sc : scenarios()) {
    SCOPED_TRACE(sc.name);
    const Reference ref = reference_run(sc);
    const int totals[3] = {ref.writes, ref.syncs, ref.renames};
    for (int kind = 0; kind < 3; ++kind) {
      const auto op = static_cast<FaultyFileSystem::Op>(kind);
      const int stride = std::max(1, totals[kind] / 120);
      for (int n = 1; n <= totals[kind]; n += stride) {
        CrashFileSystem fs;
        fs.set_image(prepared(sc.fresh_folder));
        FaultyFileSystem faulty(fs);
        int confirmed = 0;
        Status st, closed;
        {
          DataLocation loc(faulty, kFolder);
          FixedClock clock(Date{2026, 12, 23});
          WorkAreas areas(loc, clock, nullptr, cw::data::standard_key_expression);
          ChangeRun run{areas, 0, {}};
          faulty.fail_at(op, n, FaultyFileSystem::Action::kFail, /*sticky=*/false);
          st = sc.run(run);
          closed = areas.close_all();
          confirmed = run.confirmed;
        }
        ++positions;
        EXPECT_FALSE(st.ok() && closed.ok())
            << "kind " << kind << " call " << n << " of " << totals[kind] << ": a failure reported as success";
        DataState found;
        ASSERT_TRUE(start_and_check(fs, &found)) << "kind " << kind << " call " << n;
        ASSERT_TRUE(acceptable(found, ref, confirmed)) << "kind " << kind << " call " << n;
      }
    }
  }
  std::cout << "[ one-off failures ] " << positions << " fault positions checked\n";
}

}  // namespace
}  // namespace cw::data
