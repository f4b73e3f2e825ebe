// Times the key index on the real file system: a bulk build, single inserts
// in random key order, seeks, a full walk and removes, for estimate-style
// 6-byte keys (phase + cost code). Usage: ntx_bench [entries] [directory]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "data/ntx_index.h"

using cw::data::IndexEntry;
using cw::data::NtxIndex;
using cw::data::PosixFileSystem;
using cw::data::Status;

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// A failure ends the process through std::exit, which runs no destructors of main's locals and
// leaves the index file in the directory.
void check(const Status& st, const char* what) {
  if (!st.ok()) {
    std::fprintf(stderr, "%s: %s\n", what, st.message().c_str());
    std::exit(1);
  }
}

// Yields six digits: i = 1 gives "017919", i = 2 gives "025838". Keys repeat every 10,000 records
// until the product wraps past 32 bits, so at the default 100,000 entries ten records share each
// key.
std::string key_of(uint32_t i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u%04u", i % 40, (i * 7919u) % 10000u);
  return buf;
}

void report(const char* what, double ms, uint32_t n) {
  std::printf("%-28s %10.1f ms %10.2f us/op\n", what, ms, ms * 1000.0 / n);
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t n = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 100000;
  std::string dir = argc > 2 ? argv[2] : std::filesystem::temp_directory_path().string();
  std::string path = dir + "/ntx_bench.ntx";
  PosixFileSystem fs;

  std::vector<IndexEntry> entries;
  // Record numbers start at 1. The entries are not in key order: record 40 gives "006760", below
  // record 1.
  for (uint32_t r = 1; r <= n; ++r) entries.push_back({key_of(r), r});
  std::unique_ptr<NtxIndex> ix;

  auto t0 = Clock::now();
  check(NtxIndex::build(fs, path, "phase+Costcode", 6, 1, n, entries, &ix), "build");
  report("build", ms_since(t0), n);

  std::mt19937 rng(7);
  t0 = Clock::now();
  bool found = false;
  // The modulo keeps picks within 1..n, so each sought key is one that was built in.
  for (uint32_t i = 0; i < n; ++i) check(ix->seek(key_of(rng() % n + 1), &found), "seek");
  report("seek (random)", ms_since(t0), n);

  t0 = Clock::now();
  uint32_t seen = 0;
  for (check(ix->first(), "first"); !ix->eof(); check(ix->next(), "next")) ++seen;
  report("walk first..eof", ms_since(t0), seen);

  // Starts again from an empty index at the same path, so the inserts are timed as it grows from
  // nothing.
  check(NtxIndex::build(fs, path, "phase+Costcode", 6, 1, 0, {}, &ix), "build empty");
  std::vector<uint32_t> order(n);
  for (uint32_t i = 0; i < n; ++i) order[i] = i + 1;
  std::shuffle(order.begin(), order.end(), rng);
  t0 = Clock::now();
  for (uint32_t r : order) check(ix->insert(key_of(r), r), "insert");
  report("insert (random order)", ms_since(t0), n);

  t0 = Clock::now();
  check(ix->check_integrity(), "check");
  report("integrity walk", ms_since(t0), n);

  std::shuffle(order.begin(), order.end(), rng);
  t0 = Clock::now();
  // The record number goes along with the key because duplicates make the key alone ambiguous.
  for (uint32_t r : order) check(ix->remove(key_of(r), r), "remove");
  report("remove (random order)", ms_since(t0), n);
  // Lets go of the index before its file is deleted.
  ix.reset();
  std::filesystem::remove(path);
  return 0;
}
