// Writes that survive a crash. A writer child process appends, changes,
// deletes and packs estimate lines and rebuilds the index, telling the test
// through a pipe each operation it begins and each one it has finished. It
// is killed (SIGKILL after a random short time, or by the faulty file
// system's _exit at an exact write, sync or rename). Then the files are
// opened again: the table with its index must hold every finished operation,
// and the one in flight either wholly or not at all, and the index must be
// whole and agree with the table.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "data/key_expression.h"
#include "schema/layouts.h"
#include "data_test_support.h"

namespace cw::data {
namespace {

using testing::TempDir;

constexpr const char* kEstimate = "CRASH";

struct Op {
  char kind = 0;  // A append, R replace phase, D delete + pack, W every phase in one rewrite, I index rebuild, C close and reopen
  int seq = 0;
  std::string phase;
};

std::string encode(const Op& op) {
  return std::string(1, op.kind) + " " + std::to_string(op.seq) + " " + (op.phase.empty() ? "-" : op.phase);
}

Op decode(const std::string& s) {
  std::istringstream in(s);
  Op op;
  in >> op.kind >> op.seq >> op.phase;
  if (op.phase == "-") op.phase.clear();
  return op;
}

using Model = std::map<int, std::string>;  // seq -> phase (trailing blanks dropped)

void apply(Model& m, const Op& op) {
  switch (op.kind) {
    case 'A':
    case 'R': m[op.seq] = op.phase; break;
    case 'D': m.erase(op.seq); break;
    case 'W':
      for (auto& [seq, phase] : m) phase = op.phase;
      break;
    default: break;
  }
}

void say(int fd, const std::string& line) {
  std::string l = line + "\n";
  if (::write(fd, l.data(), l.size()) < 0) ::_exit(5);
}

[[noreturn]] void child_fail(int fd, const Status& st) {
  say(fd, "E " + st.message());
  ::_exit(3);
}

std::string trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

int seq_of(const Table& t) { return std::stoi(trim(t.text("NOTES")).substr(4)); }

// The writer: `ops` operations chosen by `seed`, starting at sequence number
// `first_seq`, on the estimate in `dir` through `fs`.
void run_writer(FileSystem& fs, const std::string& dir, int first_seq, unsigned seed, int ops, int fd) {
  DataLocation loc(fs, dir);
  FixedClock clock;
  WorkAreas areas(loc, clock, nullptr, cw::data::standard_key_expression);
  if (Status st = areas.use(kEstimate, kEstimate); !st.ok()) child_fail(fd, st);
  std::mt19937 rng(seed);
  const char* phases[] = {"1", "10", "2", "2A", "", "1 "};
  int seq = first_seq;
  for (int i = 0; i < ops; ++i) {
    Table* t = areas.current();
    int pick = static_cast<int>(rng() % 21);
    Op op;
    if (pick < 11 || t->record_count() == 0) {
      op = {'A', seq++, trim(phases[rng() % 6])};
    } else if (pick < 16) {
      (void)t->go_to(1 + rng() % t->record_count());
      op = {'R', seq_of(*t), trim(phases[rng() % 6])};
    } else if (pick < 18) {
      (void)t->go_to(1 + rng() % t->record_count());
      op = {'D', seq_of(*t), ""};
    } else if (pick < 19) {
      op = {'W', 0, trim(phases[rng() % 6])};
    } else if (pick < 20) {
      op = {'I', 0, ""};
    } else {
      op = {'C', 0, ""};
    }
    say(fd, "B " + encode(op));
    Status st;
    switch (op.kind) {
      case 'A': {
        // The whole line in a single append.
        const TableLayout& l = t->layout();
        std::string bytes = l.blank_record();
        const int ph = l.find("PHASE"), nt = l.find("NOTES");
        bytes.replace(static_cast<size_t>(l.offset(ph)), 2, fit_text(op.phase, 2));
        bytes.replace(static_cast<size_t>(l.offset(nt)), 65, fit_text("seq " + std::to_string(op.seq), 65));
        st = t->append_copy(Record(l, bytes));
        break;
      }
      case 'R': st = t->replace("PHASE", op.phase); break;
      case 'D':
        st = t->delete_record();
        if (st.ok()) st = t->pack();
        break;
      case 'W': {
        std::vector<std::string> records;
        std::string bytes;
        for (uint32_t r = 1; st.ok() && r <= t->record_count(); ++r) {
          st = t->read_record(r, &bytes);
          RecordDraft draft(t->layout(), bytes);
          if (st.ok()) st = draft.set("PHASE", op.phase);
          records.push_back(draft.bytes());
        }
        if (st.ok()) st = t->rewrite(records);
        break;
      }
      case 'I': st = areas.index_on(kEstimateKey, kEstimate); break;
      default: st = areas.use(kEstimate, kEstimate); break;
    }
    // The commit point that ends each confirmed change.
    if (st.ok()) st = areas.commit();
    if (!st.ok()) child_fail(fd, st);
    say(fd, "C");
  }
  if (Status st = areas.close_all(); !st.ok()) child_fail(fd, st);
  say(fd, "X");
}

// What the child said: the finished operations and the one in flight.
struct Report {
  std::vector<Op> done;
  bool in_flight = false;
  Op flight;
  std::string error;
};

Report read_report(int fd) {
  std::string all;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) all.append(buf, static_cast<size_t>(n));
  Report r;
  std::istringstream in(all);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("B ", 0) == 0) {
      r.flight = decode(line.substr(2));
      r.in_flight = true;
    } else if (line == "C") {
      r.done.push_back(r.flight);
      r.in_flight = false;
    } else if (line.rfind("E ", 0) == 0) {
      r.error = line.substr(2);
    }
  }
  return r;
}

// Reopens the estimate and checks it against the model.
::testing::AssertionResult verify(const std::string& dir, const Model& before, const Report& rep, Model* now) {
  Model confirmed = before;
  for (const Op& op : rep.done) apply(confirmed, op);
  Model with_flight = confirmed;
  if (rep.in_flight) apply(with_flight, rep.flight);

  PosixFileSystem fs;
  DataLocation loc(fs, dir);
  FixedClock clock;
  WorkAreas areas(loc, clock, nullptr, cw::data::standard_key_expression);
  Status st = areas.use(kEstimate, kEstimate);
  if (!st.ok()) return ::testing::AssertionFailure() << "reopen: " << st.message();
  Table* t = areas.current();
  if (Status s = t->index()->check_integrity(); !s.ok()) return ::testing::AssertionFailure() << "index: " << s.message();
  if (t->index()->entry_count() != t->record_count()) {
    return ::testing::AssertionFailure() << "index has " << t->index()->entry_count() << " entries for "
                                         << t->record_count() << " records";
  }
  KeyExpression key;
  if (!KeyExpression::parse(kEstimateKey, t->layout(), &key).ok()) return ::testing::AssertionFailure() << "key";
  Model found;
  std::vector<bool> seen(t->record_count() + 1, false);
  std::string last_key;
  st = t->for_each([&](Table& tb) {
    std::string k = key.key_of(tb.record());
    if (k < last_key) return Status::Corrupt("index out of order");
    last_key = k;
    if (seen[tb.recno()]) return Status::Corrupt("record visited twice");
    seen[tb.recno()] = true;
    if (tb.deleted()) return Status::Corrupt("a deleted record outlived its pack");
    found[seq_of(tb)] = trim(tb.text("PHASE"));
    return Status::Ok();
  });
  if (!st.ok()) return ::testing::AssertionFailure() << st.message();
  if (std::find(seen.begin() + 1, seen.end(), false) != seen.end()) {
    return ::testing::AssertionFailure() << "a record is missing from the index";
  }
  *now = found;
  if (found == confirmed || found == with_flight) return ::testing::AssertionSuccess();
  std::ostringstream msg;
  msg << "table holds " << found.size() << " lines, confirmed " << confirmed.size() << ", in flight "
      << (rep.in_flight ? encode(rep.flight) : "none");
  for (const auto& [s, p] : confirmed) {
    auto it = found.find(s);
    if (it == found.end()) {
      msg << "; lost seq " << s;
    } else if (it->second != p) {
      msg << "; seq " << s << " has phase '" << it->second << "' not '" << p << "'";
    }
  }
  return ::testing::AssertionFailure() << msg.str();
}

void prepare(const std::string& dir) {
  PosixFileSystem fs;
  DataLocation loc(fs, dir);
  FixedClock clock;
  WorkAreas areas(loc, clock, nullptr, cw::data::standard_key_expression);
  ASSERT_OK(ensure_master_tables(areas));
  ASSERT_OK(create_estimate_files(areas, kEstimate));
}

TEST(Crash, WriterKilledAtRandomMomentsLosesNothingConfirmed) {
  TempDir dir;
  prepare(dir.path());
  std::mt19937 rng(99);
  Model model;
  int next_seq = 0;
  int killed_mid_op = 0;
  for (int round = 0; round < 40; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const unsigned seed = rng();
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      PosixFileSystem fs;
      run_writer(fs, dir.path(), next_seq, seed, 400, fds[1]);
      ::_exit(0);
    }
    ::close(fds[1]);
    std::this_thread::sleep_for(std::chrono::microseconds(500 + rng() % 40000));
    ::kill(pid, SIGKILL);
    Report rep = read_report(fds[0]);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(rep.error.empty()) << rep.error;
    if (rep.in_flight) ++killed_mid_op;
    Model now;
    ASSERT_TRUE(verify(dir.path(), model, rep, &now)) << "round " << round;
    model = now;
    for (const Op& op : rep.done) next_seq = std::max(next_seq, op.seq + 1);
    if (rep.in_flight) next_seq = std::max(next_seq, rep.flight.seq + 1);
  }
  EXPECT_GT(killed_mid_op, 0) << "no kill landed inside an operation";
}

// The same writer, ended by the faulty file system at every write, sync and
// rename of a fixed run in turn.
TEST(Crash, WriterEndedAtEachWriteSyncAndRename) {
  // How many calls of each kind the fixed run makes.
  int total[3] = {0, 0, 0};
  {
    TempDir dir;
    prepare(dir.path());
    PosixFileSystem posix;
    FaultyFileSystem counting(posix);
    const std::string said = dir.path() + "/said.txt";
    int out = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    run_writer(counting, dir.path(), 0, 7, 40, out);
    ::close(out);
    for (int k = 0; k < 3; ++k) total[k] = counting.count(static_cast<FaultyFileSystem::Op>(k));
    std::ifstream in(said);
    std::string line;
    int rewrites = 0;
    while (std::getline(in, line)) rewrites += line.rfind("B W", 0) == 0;
    ASSERT_GT(rewrites, 0) << "the run rewrites the table in one step";
  }
  ASSERT_GT(total[0], 40);
  ASSERT_GT(total[2], 2) << "the run packs and rebuilds the index";
  int cut_mid_op = 0;
  for (int k = 0; k < 3; ++k) {
    const auto op = static_cast<FaultyFileSystem::Op>(k);
    // Every rename and sync; every write for the first ones, then every
    // third (the run repeats itself).
    for (int n = 1; n <= total[k]; n += (k == 0 && n > 60) ? 3 : 1) {
      TempDir dir;
      prepare(dir.path());
      int fds[2];
      ASSERT_EQ(::pipe(fds), 0);
      pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::close(fds[0]);
        PosixFileSystem posix;
        FaultyFileSystem faulty(posix);
        faulty.fail_at(op, n, FaultyFileSystem::Action::kExit);
        run_writer(faulty, dir.path(), 0, 7, 40, fds[1]);
        ::_exit(0);
      }
      ::close(fds[1]);
      Report rep = read_report(fds[0]);
      ::close(fds[0]);
      int status = 0;
      ::waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFEXITED(status)) << "kind " << k << " call " << n;
      ASSERT_EQ(WEXITSTATUS(status), 42) << "kind " << k << " call " << n << ": " << rep.error;
      if (rep.in_flight) ++cut_mid_op;
      Model now;
      ASSERT_TRUE(verify(dir.path(), Model{}, rep, &now)) << "kind " << k << " call " << n;
    }
  }
  EXPECT_GT(cut_mid_op, 0);
}

}  // namespace
}  // namespace cw::data
