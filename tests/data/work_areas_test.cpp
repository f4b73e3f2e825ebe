// The table services on the work areas: names, areas, open errors, the
// template, append from, and the life of an estimate's files.
#include <map>
#include <gtest/gtest.h>

#include "data/file_name.h"
#include "data/file_services.h"
#include "schema/layouts.h"
#include "data_test_support.h"
#include "tests/support/estimate_lines.h"

namespace cw::data {
namespace {

using testing::MemoryData;
using testing::ScriptedOpenErrors;

TEST(WorkAreas, SelectAndReadBack) {
  MemoryData d;
  // A new set of areas starts in area 1, and later tests lean on that by calling use() without a
  // select() first.
  EXPECT_EQ(d.areas.selected(), 1);
  ASSERT_OK(d.areas.select(6));
  EXPECT_EQ(d.areas.selected(), 6);
  // 0 and 7 lie just outside the two ends of the range 1 to 6. A refused select must leave the
  // earlier choice standing, so area 6 is checked again afterwards.
  EXPECT_EQ(d.areas.select(0).code(), Status::Code::kInvalid);
  EXPECT_EQ(d.areas.select(7).code(), Status::Code::kInvalid);
  EXPECT_EQ(d.areas.selected(), 6);
  EXPECT_EQ(d.areas.current(), nullptr);
  EXPECT_EQ(d.areas.set_index("X").code(), Status::Code::kInvalid) << "no table in the area";
}

TEST(WorkAreas, TablesAreFoundWhateverTheCaseAndTrailingBlanks) {
  MemoryData d;
  ASSERT_OK(ensure_master_tables(d.areas));
  // As a DOS copy would have left them: upper-case names and extensions.
  ASSERT_OK(d.fs.rename("run/ES_IDENT.dbf", "run/ES_IDENT.DBF"));
  ASSERT_OK(d.fs.rename("run/Es_estx.ntx", "run/ES_ESTX.NTX"));
  for (const char* name : {"Es_ident", "ES_IDENT", "es_ident  "}) {
    for (const char* index : {"Es_estx", "ES_ESTX", "es_estx "}) {
      // Three table spellings by three index spellings give nine opens, all in area 1, each taking
      // the place of the table opened before it. The path must read back as the name on disk, not
      // as the spelling asked for.
      ASSERT_OK(d.areas.use(name, index));
      EXPECT_EQ(d.areas.current()->path(), "run/ES_IDENT.DBF");
      EXPECT_EQ(d.areas.current()->key_expression(), "Est_no");
    }
  }
  // Writing through another spelling changes the one file, never a second.
  ASSERT_OK(d.areas.current()->append_blank());
  // A spelling that matches neither the disk name nor the usual one. Building under it must land
  // in ES_ESTX.NTX.
  ASSERT_OK(d.areas.index_on("Est_no", "ES_estx"));
  ASSERT_OK(d.areas.close_all());
  std::vector<std::string> names;
  ASSERT_OK(d.fs.list("run", &names));
  // Two counts are needed. The first shows that the name on disk kept its case; the second
  // upper-cases each name and matches the start only, so it also catches an Es_estx.ntx beside it
  // or a leftover with another extension.
  EXPECT_EQ(std::count(names.begin(), names.end(), "ES_ESTX.NTX"), 1);
  EXPECT_EQ(std::count_if(names.begin(), names.end(),
                          [](const std::string& n) { return to_upper(n).rfind("ES_ESTX", 0) == 0; }),
            1)
      << "no second index under another case, no scratch file left";
}

TEST(WorkAreas, NamesThatCouldReachAnotherFolderOrDriveAreRefused) {
  MemoryData d;
  ASSERT_OK(ensure_master_tables(d.areas));
  // A valid table one level above the data folder: were "../secret" let through, it would open, so
  // the refusal has to come from the name itself. The folder run/B does the same for the drive
  // prefix, since drive B then exists.
  d.fs.set_contents("secret.dbf", d.fs.contents("run/ES_TRADE.dbf"));
  d.fs.make_directory("run/B");
  // Parent steps, both slashes, drive prefixes, a leading dot, an inner blank, a control
  // character, an extension, nothing at all, blanks only, a leading blank and bytes outside ASCII.
  // Trailing blanks are missing here because they are accepted and ignored.
  const char* bad[] = {"../secret", "..", "a/b", "a\\b", "B:ES_TRADE", "C:X", ".hidden", "a b", "x\x01y",
                       "ES_TRADE.dbf", "", "   ", " ES_TRADE", "\xc3\xa9t\xc3\xa9"};
  for (const char* n : bad) {
    Status st = d.areas.use(n);
    EXPECT_EQ(st.code(), Status::Code::kInvalid) << "'" << n << "'";
    // The code alone would not prove the reason, since kInvalid is also the answer for a table
    // already open in another area.
    EXPECT_NE(st.message().find("file name"), std::string::npos) << st.message();
    EXPECT_EQ(create_estimate_files(d.areas, n).code(), Status::Code::kInvalid) << "'" << n << "'";
    EXPECT_EQ(delete_estimate_files(d.location, n).code(), Status::Code::kInvalid) << "'" << n << "'";
  }
  EXPECT_TRUE(d.fs.exists("secret.dbf"));
  for (const char* ok : {"00123", "A-7", "X_1", "12345678"}) EXPECT_OK(create_estimate_files(d.areas, ok));
}

TEST(EstimateFiles, TheProgramsOwnNamesAreRefusedAndNothingChanges) {
  MemoryData d;
  ASSERT_OK(ensure_master_tables(d.areas));
  d.fs.set_contents("run/OWNER.MEM", "settings");
  // Takes a picture of the folder as name and contents. It uses EXPECT_OK because the ASSERT
  // macros return without a value and cannot stand in a lambda that returns a map.
  auto folder = [&] {
    std::vector<std::string> names;
    EXPECT_OK(d.fs.list("run", &names));
    std::map<std::string, std::string> files;
    for (const std::string& f : names) files[f] = d.fs.contents("run/" + f);
    return files;
  };
  const auto before = folder();
  // Index and settings names are refused along with the tables, in any case and with trailing
  // blanks. An estimate makes a .dbf and a .ntx under its own name, so one called ES_ESTX would
  // write over a master index.
  for (const char* n : {"ES_IDENT", "es_trade", "Es_Costh", "ES_VEND", "SAMPLE", "ES_ESTX", "es_tradx", "ES_COSTX",
                        "ES_VENDX", "OWNER", "owner   "}) {
    EXPECT_EQ(create_estimate_files(d.areas, n).code(), Status::Code::kInvalid) << n;
    EXPECT_EQ(delete_estimate_files(d.location, n).code(), Status::Code::kInvalid) << n;
  }
  // Comparing whole maps catches a file added, removed or altered by any of the refused calls.
  EXPECT_EQ(folder(), before);
  EXPECT_OK(create_estimate_files(d.areas, "ES_IDENT2"));  // only the exact names are taken
}

TEST(WorkAreas, AFileOpenInOneAreaIsRefusedInAnother) {
  MemoryData d;
  ASSERT_OK(ensure_master_tables(d.areas));
  ASSERT_OK(d.areas.use("ES_TRADE", "Es_tradx"));
  ASSERT_OK(d.areas.select(2));
  // The other spelling shows that the clash is judged by the file, not by the text of the name.
  Status st = d.areas.use("es_trade");
  EXPECT_EQ(st.code(), Status::Code::kInvalid);
  EXPECT_NE(st.message().find("already open in work area 1"), std::string::npos) << st.message();
  // Reopening in its own area is fine, and so is another table.
  ASSERT_OK(d.areas.use("ES_COSTH"));
  ASSERT_OK(d.areas.select(1));
  ASSERT_OK(d.areas.use("ES_TRADE"));
}

TEST(WorkAreas, OpenErrorsAskToRetryWithTheDosCode) {
  MemoryData d;
  // The scripted answers are used up one for each question; false declines the retry, so use()
  // returns the error after asking once.
  ScriptedOpenErrors no({false});
  d.areas.set_open_error_handler(&no);
  EXPECT_EQ(d.areas.use("NOPE").code(), Status::Code::kNotFound);
  ASSERT_EQ(no.asked.size(), 1u);
  EXPECT_EQ(no.asked[0], std::make_pair(std::string("NOPE.dbf"), kDosFileNotFound));

  // Y twice, the file appearing before the second answer: then it opens.
  ASSERT_OK(ensure_master_tables(d.areas));
  const std::string bytes = d.fs.contents("run/ES_TRADE.dbf");
  // The callback runs at each question. The first open fails and asks, the retry fails and asks
  // again, and LATE.dbf is written during that second question, so the third open succeeds with
  // two questions recorded.
  ScriptedOpenErrors yes({true, true}, [&] {
    static int calls = 0;
    if (++calls == 2) d.fs.set_contents("run/LATE.dbf", bytes);
  });
  d.areas.set_open_error_handler(&yes);
  ASSERT_OK(d.areas.use("LATE"));
  EXPECT_EQ(yes.asked.size(), 2u);

  // Drive B without its folder is a drive that is not ready: code 21.
  ScriptedOpenErrors drive({true}, [&] { d.fs.make_directory("run/B"); });
  d.areas.set_open_error_handler(&drive);
  ASSERT_OK(d.location.set_default_drive("B"));
  // The first attempt finds no folder for drive B. The callback then makes it, so the retry gets
  // as far as the folder and fails because ES_TRADE.dbf is not in it. That is why the code changes
  // between the two questions. The script held a single yes, and the second question ends the
  // attempts.
  Status st = d.areas.use("ES_TRADE");
  ASSERT_EQ(drive.asked.size(), 2u);
  EXPECT_EQ(drive.asked[0], std::make_pair(std::string("ES_TRADE.dbf"), kDosDriveNotReady));
  EXPECT_EQ(drive.asked[1], std::make_pair(std::string("ES_TRADE.dbf"), kDosFileNotFound));
  EXPECT_EQ(st.code(), Status::Code::kNotFound);

  // A damaged file is not retried: retrying would not help.
  d.fs.set_contents("run/B/BROKEN.dbf", "garbage");
  // Three yes answers stand ready, so a retry made by mistake would show up as a recorded
  // question.
  ScriptedOpenErrors never({true, true, true});
  d.areas.set_open_error_handler(&never);
  // The default drive is still B, which is why the damaged file was put in run/B.
  EXPECT_EQ(d.areas.use("BROKEN").code(), Status::Code::kCorrupt);
  EXPECT_TRUE(never.asked.empty());
}

// A template with the quirks the rules allow.
void make_template(MemoryData& d, const char* name, const std::vector<std::tuple<const char*, const char*, int, int>>& recs) {
  // create_table leaves the new table open in the selected area, so current() below is the
  // template. An ASSERT that fails in this helper returns from the helper only; the calling test
  // goes on.
  ASSERT_OK(d.areas.create_table(name, sample_layout()));
  Table* t = d.areas.current();
  for (const auto& [fname, type, len, dec] : recs) {
    ASSERT_OK(t->append_blank());
    ASSERT_OK(t->replace("FIELD_NAME", fname));
    ASSERT_OK(t->replace("FIELD_TYPE", type));
    ASSERT_OK(t->replace("FIELD_LEN", len));
    ASSERT_OK(t->replace("FIELD_DEC", dec));
  }
  ASSERT_OK(d.areas.close());
}

TEST(CreateFromTemplate, FollowsTheTemplateRules) {
  MemoryData d;
  // One quirk to a record: a name is cut at its first blank (PHASE junk becomes PHASE), names and
  // types are raised to upper case, a date is always 8 wide with no decimals whatever was given
  // (3,1), and decimals on a character field are dropped (5,7 becomes 5,0).
  make_template(d, "TMPL", {{"PHASE junk", "c", 2, 0}, {"qty", "N", 8, 2}, {"WHEN", "d", 3, 1}, {"NOTE", "C", 5, 7}});
  // Not a readable table, so the new one can only come about by replacing the file, not by opening
  // it.
  d.fs.set_contents("run/NEWT.dbf", "an old file in the way");
  ASSERT_OK(d.areas.select(4));
  ASSERT_OK(d.areas.create_from_template("NEWT", "TMPL"));
  Table* t = d.areas.current();
  ASSERT_NE(t, nullptr);
  const std::vector<FieldDef> want = {
      {"PHASE", 'C', 2, 0}, {"QTY", 'N', 8, 2}, {"WHEN", 'D', 8, 0}, {"NOTE", 'C', 5, 0}};
  EXPECT_EQ(t->layout().fields(), want);
  EXPECT_EQ(t->record_count(), 0u);
  EXPECT_EQ(t->key_expression(), "");

  struct Bad {
    const char* why;
    std::tuple<const char*, const char*, int, int> rec;
  };
  // For the last case, width 3 with 2 decimals leaves one place, which the decimal point takes, so
  // no digit could stand before it.
  const Bad bad[] = {{"logical type", {"FLAG", "L", 1, 0}},
                     {"zero width", {"X", "C", 0, 0}},
                     {"blank name", {"  ", "C", 1, 0}},
                     {"too many decimals", {"X", "N", 3, 2}}};
  for (const auto& b : bad) {
    // A good record comes first, so the message has to name record 2: this proves that the faulty
    // record is singled out and that counting starts at 1.
    make_template(d, "BADT", {{"OK", "C", 1, 0}, b.rec});
    Status st = d.areas.create_from_template("NEWT2", "BADT");
    EXPECT_EQ(st.code(), Status::Code::kInvalid) << b.why;
    EXPECT_NE(st.message().find("BADT.dbf record 2"), std::string::npos) << st.message();
  }
}

TEST(EstimateFiles, CreatedFromSampleAndErased) {
  MemoryData d;
  ASSERT_OK(ensure_master_tables(d.areas));
  // Files left on disk under the new number: a table with a line and an
  // index that is not its own.
  ASSERT_OK(d.areas.select(2));
  // The leftover table has another layout, holds a record and is indexed on another key. The later
  // checks of layout, record count and key expression can therefore pass only if both old files
  // were replaced.
  ASSERT_OK(d.areas.create_table("123", es_trade_layout()));
  ASSERT_OK(d.areas.current()->append_blank());
  ASSERT_OK(d.areas.index_on("trade", "123"));
  ASSERT_OK(d.areas.close());

  ASSERT_OK(d.areas.select(3));
  ASSERT_OK(d.areas.use("ES_COSTH"));
  // The selection is area 3 with a table open in it; the call must give both back as they were,
  // whatever areas it works in.
  ASSERT_OK(create_estimate_files(d.areas, "123     "));
  EXPECT_EQ(d.areas.selected(), 3);
  EXPECT_NE(d.areas.current(), nullptr) << "the selected area's table is left alone";
  EXPECT_EQ(d.areas.area(2), nullptr) << "area 2 is left closed";

  ASSERT_OK(d.areas.select(1));
  ASSERT_OK(d.areas.use("123     ", "123     "));
  Table* t = d.areas.current();
  EXPECT_EQ(t->layout(), estimate_layout());
  EXPECT_EQ(t->record_count(), 0u);
  EXPECT_EQ(t->key_expression(), "phase+Costcode");
  // delete_estimate_files is handed the location and not the work areas, so the tables are closed
  // before their files are erased.
  ASSERT_OK(d.areas.close_all());

  ASSERT_OK(delete_estimate_files(d.location, "123     "));
  EXPECT_FALSE(d.fs.exists("run/123.dbf"));
  EXPECT_FALSE(d.fs.exists("run/123.ntx"));
  // Already gone: passed over without an error.
  EXPECT_OK(delete_estimate_files(d.location, "123"));
  // Only the index left: erased too.
  d.fs.set_contents("run/456.NTX", "x");
  // The missing table does not stop the index from being erased, and the upper-case extension is
  // matched too.
  EXPECT_OK(delete_estimate_files(d.location, "456"));
  EXPECT_FALSE(d.fs.exists("run/456.NTX"));
}

TEST(EnsureMasterTables, CreatesWhatIsMissingAndTouchesNothingElse) {
  MemoryData d;
  ASSERT_OK(ensure_master_tables(d.areas));
  struct Want {
    const char* table;
    const char* index;
    int fields;
    const char* first;
  };
  for (Want w : {Want{"ES_IDENT", "Es_estx", 22, "EST_NO"}, Want{"ES_TRADE", "Es_tradx", 2, "TRADE"},
                 Want{"ES_COSTH", "Es_costx", 5, "COSTCODE"}, Want{"ES_VEND", "Es_vendx", 21, "VEND_NO"}}) {
    // Each table replaces the one before it in area 1, so no two are open together here.
    ASSERT_OK(d.areas.use(w.table, w.index));
    Table* t = d.areas.current();
    EXPECT_EQ(t->field_count(), w.fields) << w.table;
    EXPECT_EQ(t->layout().field(0).name, w.first) << w.table;
    EXPECT_EQ(t->record_count(), 0u);
    ASSERT_OK(t->index()->check_integrity());
  }
  const FieldDef lender = es_ident_layout().field(es_ident_layout().find("LENDER"));
  EXPECT_EQ(lender, (FieldDef{"LENDER", 'C', 26, 0}));
  EXPECT_EQ(estimate_layout().field_count(), 14);

  ASSERT_OK(d.areas.use("SAMPLE"));
  Table* s = d.areas.current();
  // SAMPLE holds one record for each of the 14 fields of an estimate. Turning the records back
  // into field definitions and comparing them with estimate_layout() keeps the template and the
  // layout in the code from drifting apart.
  ASSERT_EQ(s->record_count(), 14u);
  std::vector<FieldDef> described;
  ASSERT_OK(s->for_each([&](Table& t) {
    std::string n = t.text("FIELD_NAME");
    // For a name of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // whole text is erased.
    n.erase(n.find_last_not_of(' ') + 1);
    described.push_back({n, t.text("FIELD_TYPE")[0], static_cast<int>(t.number("FIELD_LEN")),
                         static_cast<int>(t.number("FIELD_DEC"))});
    return Status::Ok();
  }));
  EXPECT_EQ(described, estimate_layout().fields());

  // A second run, with one table holding a record and one index gone,
  // changes no byte of what exists and builds the missing index (an
  // interrupted first start, or an index lost since).
  ASSERT_OK(d.areas.use("ES_TRADE", "Es_tradx"));
  ASSERT_OK(d.areas.current()->append_blank());
  ASSERT_OK(d.areas.current()->replace("TRADE", "PL"));
  // Closing first puts the new record and its index entry into the files before their bytes are
  // taken for comparison.
  ASSERT_OK(d.areas.close_all());
  ASSERT_OK(d.fs.remove("run/Es_costx.ntx"));
  std::vector<std::string> names;
  ASSERT_OK(d.fs.list("run", &names));
  std::map<std::string, std::string> before;
  for (const auto& n : names) before[n] = d.fs.contents("run/" + n);
  ASSERT_OK(ensure_master_tables(d.areas));
  ASSERT_OK(d.fs.list("run", &names));
  std::map<std::string, std::string> after;
  for (const auto& n : names) after[n] = d.fs.contents("run/" + n);
  // erase() does two jobs: it returns 1 only if the index is back, and it takes that one expected
  // difference out of the map so that the rest can be compared whole.
  ASSERT_EQ(after.erase("Es_costx.ntx"), 1u) << "the missing master index is built again";
  EXPECT_EQ(before, after);
  ASSERT_OK(d.areas.use("ES_COSTH", "Es_costx"));
  ASSERT_OK(d.areas.current()->index()->check_integrity());
}

// ---- append from ----

struct SourceLine {
  const char* phase;
  const char* costcode;
  double qty;
  const char* notes;
};

// Every line gets length 12.25 and compute "1", fixed values that a test can look for in the
// copies. Lines go in through the open table, so its index follows along.
void add_lines(Table* t, const std::vector<SourceLine>& lines) {
  std::vector<cw::testing::TestLine> rows;
  for (const auto& l : lines)
    rows.push_back({.phase = l.phase, .costcode = l.costcode, .qty = l.qty, .length = 12.25, .compute = "1",
                    .notes = l.notes});
  ASSERT_OK(cw::testing::append_lines(*t, rows));
}

// Walks the table with for_each, which follows the key order when an index is open, so the result
// shows the index as much as the records. Padding is cut off; a blank note gives an empty string.
std::vector<std::string> notes_in_order(Table* t) {
  std::vector<std::string> out;
  EXPECT_OK(t->for_each([&](Table& tb) {
    std::string n = tb.text("NOTES");
    out.push_back(n.substr(0, n.find_last_not_of(' ') + 1));
    return Status::Ok();
  }));
  return out;
}

TEST(AppendFrom, CopiesTheRecordsThatMeetTheConditionInRecordOrder) {
  MemoryData d;
  ASSERT_OK(ensure_master_tables(d.areas));
  ASSERT_OK(create_estimate_files(d.areas, "SRC"));
  ASSERT_OK(create_estimate_files(d.areas, "DST"));
  ASSERT_OK(d.areas.select(1));
  ASSERT_OK(d.areas.use("SRC", "SRC"));
  add_lines(d.areas.current(), {{"2A", "0001", 1, "2A"}, {"10", "0100", 2, "ten"}, {"1", "0300", 3, "one-b"},
                                {"2", "", 4, "two"}, {"1", "0200", 5, "one-a"}, {"3", "", 6, "three"}});
  // go_to takes the record number, so this is the sixth line added, "three", wherever its key
  // sorts.
  ASSERT_OK(d.areas.current()->go_to(6));
  ASSERT_OK(d.areas.current()->delete_record());  // marked, not yet packed: passed over
  ASSERT_OK(d.areas.close());

  ASSERT_OK(d.areas.select(6));
  ASSERT_OK(d.areas.use("DST", "DST"));
  // The range 1 to 2, each typed as one character: "1 " <= PHASE <= "2 ".
  const std::string from = "1 ", thru = "2 ";
  std::vector<std::string> visited;
  ASSERT_OK(d.areas.append_from("SRC", [&](const Record& r) {
    // Noting each record offered to the condition separates what was looked at (five) from what
    // was copied (four).
    visited.push_back(r.text("PHASE"));
    // The comparison is by character, not by number. "10" is inside the range, as '0' sorts after
    // a blank and "1" before "2"; "2A" is outside, as 'A' sorts after the blank in "2 ".
    return r.text("PHASE") >= from && r.text("PHASE") <= thru;
  }));
  EXPECT_EQ(visited, (std::vector<std::string>{"2A", "10", "1 ", "2 ", "1 "})) << "record order, deleted skipped";
  Table* t = d.areas.current();
  EXPECT_EQ(t->record_count(), 4u);
  // Appended in source order (record numbers), shown in key order.
  std::vector<std::string> stored;
  for (uint32_t i = 1; i <= 4; ++i) {
    std::string bytes;
    // Reading by record number goes round the index and shows the order in which the records were
    // stored.
    ASSERT_OK(t->read_record(i, &bytes));
    Record r(t->layout(), bytes);
    std::string n = r.text("NOTES");
    stored.push_back(n.substr(0, n.find_last_not_of(' ') + 1));
    EXPECT_EQ(r.number("LENGTH"), 12.25);
    EXPECT_EQ(r.text("COMPUTE"), "1");
  }
  EXPECT_EQ(stored, (std::vector<std::string>{"ten", "one-b", "two", "one-a"}));
  // The key is phase then cost code: "1 " with 0200 comes before "1 " with 0300, then "10", then
  // "2 ".
  EXPECT_EQ(notes_in_order(t), (std::vector<std::string>{"one-a", "one-b", "ten", "two"}));
  ASSERT_OK(t->index()->check_integrity());

  // Twice: twice the lines.
  ASSERT_OK(d.areas.append_from("SRC", [&](const Record& r) { return r.text("PHASE") == "10"; }));
  EXPECT_EQ(t->record_count(), 5u);
}

// A copy that fails at any write, sync or rename is taken back whole: the
// target keeps the lines it had, in the session and once reopened. Into an
// empty estimate (its index then built anew) and into one with more lines
// than come (each entry inserted).
TEST(AppendFrom, AFailureAnywhereTakesTheCopyBackWhole) {
  using Op = FaultyFileSystem::Op;
  for (int had : {0, 5}) {
    for (Op op : {Op::kWrite, Op::kSync, Op::kRename}) {
      // The loop has no upper limit of its own: n grows until the copy finishes without reaching
      // the nth call. Each call of the kind is thus made to fail once, and the last round is an
      // undisturbed copy.
      for (int n = 1;; ++n) {
        SCOPED_TRACE("had " + std::to_string(had) + ", op " + std::to_string(static_cast<int>(op)) + ", call " +
                     std::to_string(n));
        MemoryFileSystem mem;
        // Everything is built anew in each round, so no damage from one failure carries over to
        // the next.
        mem.make_directory("run");
        FaultyFileSystem fs(mem);
        DataLocation location(fs, "run");
        FixedClock clock{Date{2026, 12, 22}};
        WorkAreas areas(location, clock, nullptr, cw::data::standard_key_expression);
        ASSERT_OK(ensure_master_tables(areas));
        ASSERT_OK(create_estimate_files(areas, "SRC"));
        ASSERT_OK(create_estimate_files(areas, "DST"));
        ASSERT_OK(areas.use("SRC", "SRC"));
        add_lines(areas.current(), {{"1", "", 1, "s1"}, {"2", "", 2, "s2"}, {"3", "", 3, "s3"}, {"4", "", 4, "s4"}});
        ASSERT_OK(areas.use("DST", "DST"));
        for (int i = 0; i < had; ++i) add_lines(areas.current(), {{"5", "", 5, "d"}});
        // Committing first keeps the writes of the preparation out of the calls counted for the
        // copy.
        ASSERT_OK(areas.commit());
        const int before = fs.count(op);
        fs.fail_at(op, n);
        const Status st = areas.append_from("SRC");
        // The counter runs on from the preparation, so the difference is what the copy used. With
        // before at 40 and n at 3, the fault was reached once the count is 43 or more.
        const bool fired = fs.count(op) - before >= n;
        fs.disarm();
        // The status decides what is expected: 4 or 9 records if the copy reports success, 0 or 5
        // if it reports failure. Anything between would be half a copy.
        const uint32_t want = st.ok() ? static_cast<uint32_t>(had + 4) : static_cast<uint32_t>(had);
        EXPECT_EQ(areas.current()->record_count(), want) << st.message();
        (void)areas.close_all();
        ASSERT_OK(areas.use("DST", "DST"));
        EXPECT_EQ(areas.current()->record_count(), want) << st.message();
        // This count comes through the index, so entries must be as many as records after
        // reopening.
        EXPECT_EQ(notes_in_order(areas.current()).size(), want);
        ASSERT_OK(areas.close_all());
        if (!fired) break;
      }
    }
  }
}

// The memory file system whose reads of one file fail once, at the nth
// read from the moment it is armed (a disk that could not read a sector).
class ReadFaultFileSystem final : public FileSystem {
 public:
  // The base is held by reference and must outlive this object.
  explicit ReadFaultFileSystem(FileSystem& base) : base_(base) {}
  // nth counts from 1. Arming again replaces the earlier path and count, and 0 leaves no fault
  // set.
  void fail_read(const std::string& path, int nth) {
    path_ = path;
    left_ = nth;
  }
  // Every file is wrapped, even with no fault set, because the decision is made at each read; a
  // file opened before fail_read is therefore covered as well. The path is the one given at open
  // and does not follow a later rename.
  Status open(const std::string& p, OpenMode m, std::unique_ptr<File>* out) override {
    std::unique_ptr<File> f;
    CW_RETURN_IF_ERROR(base_.open(p, m, &f));
    *out = std::make_unique<Faulty>(*this, p, std::move(f));
    return Status::Ok();
  }
  bool exists(const std::string& p) override { return base_.exists(p); }
  bool is_directory(const std::string& p) override { return base_.is_directory(p); }
  Status remove(const std::string& p) override { return base_.remove(p); }
  Status rename(const std::string& f, const std::string& t) override { return base_.rename(f, t); }
  Status list(const std::string& d, std::vector<std::string>* n) override { return base_.list(d, n); }
  Status sync_dir(const std::string& d) override { return base_.sync_dir(d); }

 private:
  struct Faulty final : File {
    Faulty(ReadFaultFileSystem& fs, std::string p, std::unique_ptr<File> f)
        : fs(fs), path(std::move(p)), file(std::move(f)) {}
    Status read_at(uint64_t o, size_t n, char* d, size_t* got) override {
      // The order of the tests matters: the count goes down only for the chosen file and only
      // while armed. With nth at 2, the first read takes it to 1 and passes, the second takes it
      // to 0 and fails, and later reads pass because left_ is no longer above 0.
      if (path == fs.path_ && fs.left_ > 0 && --fs.left_ == 0) return Status::IoError("read " + path + ": failed", 5);
      return file->read_at(o, n, d, got);
    }
    Status write_at(uint64_t o, const char* s, size_t n) override { return file->write_at(o, s, n); }
    Status size(uint64_t* out) override { return file->size(out); }
    Status truncate(uint64_t n) override { return file->truncate(n); }
    Status sync() override { return file->sync(); }
    // The count lives in the file system, so all handles on one path share it. The file system
    // must outlive the files it opened.
    ReadFaultFileSystem& fs;
    std::string path;
    std::unique_ptr<File> file;
  };
  FileSystem& base_;
  std::string path_;
  int left_ = 0;
};

// A copy whose index entries could not all be made (a record of the copy
// could not be read back) takes back the entries it made: the estimate
// goes on being browsed and added to in the same session.
TEST(AppendFrom, AFailedReadPartWayTakesBackTheEntriesMade) {
  MemoryFileSystem mem;
  mem.make_directory("run");
  ReadFaultFileSystem fs(mem);
  DataLocation location(fs, "run");
  FixedClock clock{Date{2026, 12, 22}};
  WorkAreas areas(location, clock, nullptr, cw::data::standard_key_expression);
  ASSERT_OK(ensure_master_tables(areas));
  ASSERT_OK(create_estimate_files(areas, "SRC"));
  ASSERT_OK(create_estimate_files(areas, "DST"));
  ASSERT_OK(areas.use("SRC", "SRC"));
  add_lines(areas.current(), {{"1", "", 1, "s1"}, {"2", "", 2, "s2"}, {"3", "", 3, "s3"}});
  ASSERT_OK(areas.use("DST", "DST"));
  // Four lines are present and three are coming, which is the case where entries are inserted into
  // the existing index, not the one where it is built anew.
  add_lines(areas.current(), {{"5", "", 5, "d1"}, {"5", "", 5, "d2"}, {"5", "", 5, "d3"}, {"5", "", 5, "d4"}});
  ASSERT_OK(areas.commit());
  // The first appended record is read back and indexed, the second fails.
  fs.fail_read("run/DST.dbf", 2);
  ASSERT_FALSE(areas.append_from("SRC").ok());
  Table* t = areas.current();
  EXPECT_EQ(t->record_count(), 4u);
  // The copied lines have phase 1 and would sort ahead of phase 5, so an entry left behind would
  // show at the front.
  EXPECT_EQ(notes_in_order(t), (std::vector<std::string>{"d1", "d2", "d3", "d4"}));
  // The next record is number 5, the same number the first copied record had. A leftover entry for
  // it would now point to a real record, and s1 would be listed twice.
  add_lines(t, {{"1", "", 1, "s1"}});
  EXPECT_EQ(notes_in_order(t), (std::vector<std::string>{"s1", "d1", "d2", "d3", "d4"}));
  ASSERT_OK(t->index()->check_integrity());
  ASSERT_OK(areas.close_all());
}

TEST(AppendFrom, OntoItselfCopiesOnlyWhatWasThereAndEnds) {
  MemoryData d;
  ASSERT_OK(ensure_master_tables(d.areas));
  ASSERT_OK(create_estimate_files(d.areas, "SAME"));
  ASSERT_OK(d.areas.use("SAME", "SAME"));
  add_lines(d.areas.current(), {{"1", "", 1, "a"}, {"2", "", 2, "b"}});
  // The number of source records has to be settled before copying starts, or each appended record
  // would become one more to copy. The other spelling also shows that the source is recognised as
  // a file already open.
  ASSERT_OK(d.areas.append_from("same"));
  EXPECT_EQ(d.areas.current()->record_count(), 4u);
  EXPECT_EQ(notes_in_order(d.areas.current()), (std::vector<std::string>{"a", "a", "b", "b"}));
}

TEST(AppendFrom, MatchesFieldsByNameAcrossLayouts) {
  MemoryData d;
  // The fields differ in order, width and type, and ONLY_SRC has no partner in the target, so a
  // copy by position would fail the checks.
  TableLayout src, dst;
  ASSERT_OK(TableLayout::make({{"NOTES", 'C', 10, 0}, {"QTY", 'N', 8, 2}, {"ONLY_SRC", 'C', 3, 0},
                               {"WHEN", 'D', 8, 0}, {"KIND", 'N', 2, 0}},
                              &src));
  ASSERT_OK(TableLayout::make({{"QTY", 'N', 5, 1}, {"NOTES", 'C', 4, 0}, {"WHEN", 'D', 8, 0}, {"KIND", 'C', 2, 0}},
                              &dst));
  ASSERT_OK(d.areas.create_table("S", src));
  Table* s = d.areas.current();
  ASSERT_OK(s->append_blank());
  ASSERT_OK(s->replace("NOTES", "LONG NOTES"));
  ASSERT_OK(s->replace("QTY", 12.25));
  ASSERT_OK(s->replace("WHEN", Date{2020, 5, 6}));
  ASSERT_OK(s->replace("KIND", 7));
  ASSERT_OK(d.areas.close());
  ASSERT_OK(d.areas.create_table("T", dst));
  ASSERT_OK(d.areas.append_from("S"));
  Table* t = d.areas.current();
  ASSERT_EQ(t->record_count(), 1u);
  EXPECT_EQ(t->text("NOTES"), "LONG");
  // 12.25 is exact in binary, so the result shows that a half is rounded away from zero; rounding
  // to even would give 12.2. The text is right-aligned in five places.
  EXPECT_EQ(t->text("QTY"), " 12.3");
  EXPECT_EQ(t->date("WHEN"), (Date{2020, 5, 6}));
  EXPECT_EQ(t->text("KIND"), "  ") << "a field of another type stays blank";

  // A number that does not fit the target's field stops the copy.
  ASSERT_OK(d.areas.select(2));
  ASSERT_OK(d.areas.use("S"));
  // 99999.00 just fills the source field of 8 places, but with one decimal it needs 7 places and
  // the target has 5.
  ASSERT_OK(d.areas.current()->replace("QTY", 99999.0));
  ASSERT_OK(d.areas.close());
  // Area 1 still has T open, so the copy goes into the same target as before.
  ASSERT_OK(d.areas.select(1));
  EXPECT_EQ(d.areas.append_from("S").code(), Status::Code::kOverflow);
}

}  // namespace
}  // namespace cw::data
