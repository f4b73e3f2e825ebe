// Writes the seed corpus of the fuzz targets: small valid tables, indexes
// and memory-variable files made by the program's own writers, in the
// input forms the targets take (fuzz_support.h). Usage:
//   fuzz_make_corpus OUT_DIR      (writes OUT_DIR/dbf, OUT_DIR/ntx, OUT_DIR/mem)
// The corpus kept in fuzz/corpus was made with it; inputs found by fuzzing
// are added there by hand under names of their own.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "data/data_location.h"
#include "schema/layouts.h"
#include "data/mem_file.h"
#include "tests/support/memory_file_system.h"
#include "data/ntx_index.h"
#include "data/table.h"
#include "fuzz/fuzz_support.h"

using namespace cw::data;

namespace {

std::filesystem::path g_out;

// Ends the program with code 1 at the first failed step, so no seed is taken from a table or index
// that failed to build.
void must(const Status& st, const char* what) {
  if (!st.ok()) {
    std::fprintf(stderr, "%s: %s\n", what, st.message().c_str());
    std::exit(1);
  }
}

void write(const std::string& dir, const std::string& name, const std::string& bytes) {
  std::filesystem::create_directories(g_out / dir);
  std::ofstream out(g_out / dir / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), name.c_str());
    std::exit(1);
  }
}

// One table T in a file system of its own. env points at members of the same object, so a Place is
// handed on by reference; a copy's env would still point into the original.
struct Place {
  MemoryFileSystem fs;
  DataLocation location{fs, "run"};
  cw::FixedClock clock{cw::Date{2026, 12, 22}};
  TableEnv env;
  Place() {
    fs.make_directory("run");
    env.location = &location;
    env.clock = &clock;
  }
  std::string dbf() const { return fs.contents("run/T.dbf"); }
  std::string ntx() const { return fs.contents("run/T.ntx"); }
};

// The target cuts at the first marker it finds, so the table bytes must not contain the marker
// text themselves.
std::string combined(const std::string& dbf, const std::string& ntx, uint8_t flags) {
  return dbf + std::string(cw::fuzz::kNtxMarker) + static_cast<char>(flags) + ntx;
}

FieldDef C(const char* n, int w) { return FieldDef{n, kCharField, w, 0}; }
FieldDef N(const char* n, int w, int d) { return FieldDef{n, kNumericField, w, d}; }
FieldDef D(const char* n) { return FieldDef{n, kDateField, kDateWidth, 0}; }

TableLayout layout_of(std::vector<FieldDef> fields) {
  TableLayout l;
  must(TableLayout::make(std::move(fields), &l), "layout");
  return l;
}

// A table of `n` records on `layout`, filled by `fill`, with an index on
// `key` unless it is empty.
using Fill = void (*)(Table&, int);

void make_table(Place& p, const TableLayout& layout, int n, Fill fill, const char* key) {
  std::unique_ptr<Table> t;
  must(Table::create(p.env, "T", layout, &t), "create");
  for (int i = 0; i < n; ++i) {
    must(t->append_blank(), "append");
    fill(*t, i);
  }
  if (key[0] != '\0') must(t->build_index(key, "T"), "index");
  must(t->close(), "close");
}

// Phases run 00, 07, 01 and codes 0000, 0037, 0074, so keys arrive out of order. As 13 and 101
// share no factor, a pair of phase and code comes back only after 1313 records, and the 230 lines
// have distinct keys.
void fill_lines(Table& t, int i) {
  char phase[8], code[8];
  std::snprintf(phase, sizeof phase, "%02d", (i * 7) % 13);
  std::snprintf(code, sizeof code, "%04d", (i * 37) % 101);
  must(t.replace("PHASE", phase), "replace");
  must(t.replace("COSTCODE", code), "replace");
  must(t.replace("QTY", (i % 9) * 1.25 - 3), "replace");
  // Every third record keeps its blank date. Days stop at 28, so the date exists in any month.
  if (i % 3 != 0) must(t.replace("DONE", cw::Date{2020 + i % 7, 1 + i % 12, 1 + i % 28}), "replace");
  if (i % 11 == 5) must(t.delete_record(), "delete");
}

// 0210 stands twice to give the index a duplicate key. The last code starts with blanks, which
// come before digits in ASCII.
void fill_costh(Table& t, int i) {
  const char* codes[] = {"0100", "0210", "0210", "1500", "  7 "};
  must(t.replace("COSTCODE", codes[i % 5]), "replace");
  must(t.replace("TRADE", "PT"), "replace");
  must(t.replace("DESCRIPT", "Paint walls, two coats"), "replace");
  must(t.replace("UNIT", "SF"), "replace");
  must(t.replace("UNITCOST", 1.05 + i), "replace");
}

// Letters stand at every 17th place up to 238, so the key varies along nearly its whole width. The
// first letter moves on by 5 a record (A, F, K) and repeats only after 26, so 22 keys differ.
void fill_wide(Table& t, int i) {
  std::string name(240, ' ');
  for (int k = 0; k < 240; k += 17) name[static_cast<size_t>(k)] = static_cast<char>('A' + (i * 5 + k) % 26);
  must(t.replace("NAME", name), "replace");
}

void make_tables() {
  {  // A master table without its index, and with it.
    // Each block has its own Place because the table is called T every time.
    Place p;
    make_table(p, es_costh_layout(), 5, fill_costh, "Costcode");
    write("dbf", "costh.dbf", p.dbf());
    write("dbf", "costh_with_index", combined(p.dbf(), p.ntx(), cw::fuzz::kFixChecksums));
    // With flag 0 the target leaves the checksums as they are, so a mutated index page has to face
    // the checksum test.
    write("dbf", "costh_index_as_is", combined(p.dbf(), p.ntx(), 0));
  }
  {  // Estimate lines: a two-level index, deleted records, every field type.
    Place p;
    const TableLayout l = layout_of({C("PHASE", 2), C("COSTCODE", 4), N("QTY", 8, 2), D("DONE")});
    make_table(p, l, 230, fill_lines, "phase+Costcode");
    write("dbf", "lines_with_index", combined(p.dbf(), p.ntx(), cw::fuzz::kFixChecksums));
    // Changed without its index: the stale mark is set and the index is
    // rebuilt when attached.
    std::unique_ptr<Table> t;
    must(Table::open(p.env, "T", false, &t), "open");
    must(t->go_to(3), "go_to");
    // Record 3 was filled with i = 2, so the index file still holds 010074 for it while the table
    // now gives 990074.
    must(t->replace("PHASE", "99"), "replace");
    must(t->close(), "close");
    write("dbf", "lines_stale_index", combined(p.dbf(), p.ntx(), cw::fuzz::kFixChecksums));
  }
  {  // The widest key: three levels of four entries a page.
    Place p;
    make_table(p, layout_of({C("NAME", 240)}), 22, fill_wide, "name");
    write("dbf", "wide_with_index", combined(p.dbf(), p.ntx(), cw::fuzz::kFixChecksums));
  }
  {  // No records.
    Place p;
    // With no records fill_costh is never called, so it need not suit this layout.
    make_table(p, es_trade_layout(), 0, fill_costh, "Trade");
    write("dbf", "empty.dbf", p.dbf());
    write("dbf", "empty_with_index", combined(p.dbf(), p.ntx(), cw::fuzz::kFixChecksums));
  }
}

// Builds an index with no table behind it. The key depends on i modulo 43, so 320 entries share 43
// keys, seven or eight each, told apart by record number. Those numbers are distinct as long as n
// + 3 is no multiple of 13. Every second entry is removed, so removed may be at most (n + 1) / 2;
// 120 reaches entry 238 of 320.
std::string build_index(int key_len, int n, int removed, std::vector<IndexEntry>* keep = nullptr) {
  MemoryFileSystem fs;
  std::vector<IndexEntry> entries;
  for (int i = 0; i < n; ++i) {
    std::string key(static_cast<size_t>(key_len), ' ');
    for (int k = 0; k < key_len; ++k) key[static_cast<size_t>(k)] = static_cast<char>('0' + (i * 31 + k * 7) % 43);
    entries.push_back({key, static_cast<uint32_t>(1 + (i * 13) % (n + 3))});
  }
  std::unique_ptr<NtxIndex> idx;
  must(NtxIndex::build(fs, "I.ntx", key_len == 6 ? "phase+Costcode" : "name", key_len, 0x5EED0001u,
                       static_cast<uint32_t>(n), entries, &idx),
       "build");
  // Removals leave pages on the free list and nodes less than full.
  for (int i = 0; i < removed; ++i) must(idx->remove(entries[static_cast<size_t>(i * 2)].key,
                                                     entries[static_cast<size_t>(i * 2)].recno), "remove");
  // One insertion for every four removals: 120 give NEW0 to NEW29. Their record numbers start far
  // above n + 3, the limit for the entries built above.
  for (int i = 0; i < removed / 4; ++i) must(idx->insert("NEW" + std::to_string(i), 900000u + i), "insert");
  idx.reset();
  if (keep) *keep = entries;
  return fs.contents("I.ntx");
}

void make_indexes() {
  const char fix = static_cast<char>(cw::fuzz::kFixChecksums);
  const char fix_change = static_cast<char>(cw::fuzz::kFixChecksums | cw::fuzz::kMakeChanges);
  write("ntx", "empty", fix + build_index(6, 0, 0));
  write("ntx", "one_leaf", fix + build_index(6, 12, 0));
  write("ntx", "one_leaf_changes", fix_change + build_index(6, 12, 0));
  write("ntx", "one_leaf_as_is", std::string(1, '\0') + build_index(6, 12, 0));
  write("ntx", "two_levels", fix + build_index(6, 320, 0));
  write("ntx", "two_levels_changes", fix_change + build_index(6, 320, 0));
  write("ntx", "free_pages", fix_change + build_index(6, 320, 120));
  // With one-character keys, 210 entries fall on 43 values, which gives runs of four or five equal
  // keys.
  write("ntx", "key1_changes", fix_change + build_index(1, 210, 0));
  write("ntx", "three_levels", fix + build_index(240, 40, 0));
  write("ntx", "three_levels_changes", fix_change + build_index(240, 40, 12));
}

void make_mem_files() {
  MemVariables owner;
  must(owner.set("X_HARD", true), "set");
  // Padded to 32 characters, 18 + 14 here and 22 + 10 below, the width the page header fits its
  // two left-hand lines to.
  must(owner.set("X_COMP", std::string("ACME ADJUSTERS INC").append(14, ' ')), "set");
  must(owner.set("X_LINE", std::string("SUITE 200, MAIN STREET").append(10, ' ')), "set");
  must(owner.set("X_CODE", false), "set");
  std::string bytes;
  must(encode_mem_file(owner, "*", &bytes), "encode");
  write("mem", "OWNER.MEM", bytes);

  MemVariables all;
  must(all.set("TEXT", std::string("a line of text")), "set");
  must(all.set("EMPTY", std::string()), "set");
  must(all.set("PRICE", 1234.5), "set");
  must(all.set("NEG", -0.125), "set");
  // Above 2^53, about 9.007e15, where a double no longer holds every whole number.
  must(all.set("BIG", 9.99e15), "set");
  must(all.set("ODD", std::nan("")), "set");
  must(all.set("YES", true), "set");
  must(all.set("WHEN", cw::Date{2026, 12, 22}), "set");
  must(all.set("NEVER", cw::Date{}), "set");
  // 300 characters are more than a one-byte length could count.
  must(all.set("LONG_NAME9", std::string(300, 'x')), "set");
  must(encode_mem_file(all, "*", &bytes), "encode");
  write("mem", "every_type.MEM", bytes);

  must(encode_mem_file(MemVariables(), "*", &bytes), "encode");
  write("mem", "none.MEM", bytes);
}

}  // namespace

int main(int argc, char** argv) {
  // Wrong usage ends with 2, a failed step with 1 through must or write.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
    return 2;
  }
  g_out = argv[1];
  make_tables();
  make_indexes();
  make_mem_files();
  return 0;
}
