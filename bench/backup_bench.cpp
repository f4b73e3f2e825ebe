// Times claimwright-tool's backup and restore on data folders of 1,000 and
// 10,000 estimates (10 lines each, real files in a temporary folder), side
// by side with GNU tar doing the same job with the same durability:
//
//   backup   ours: every file read once, hashed (SHA-256) and written into
//            a tar with zstd, the manifest last, the archive synced and
//            renamed into place.
//            peer: sha256sum of every file into a manifest, tar --zstd of
//            the folder with it, the archive synced (coreutils sync FILE).
//   restore  ours: the whole archive read and checked against its manifest,
//            then read again and every file written beside its name,
//            synced and renamed, the folders synced.
//            peer: tar --zstd -x into an empty folder, sha256sum -c of the
//            manifest, every file synced (sync FILE...).
//   check    ours only: the check that restore runs after (every table read,
//            every index compared with a rebuild).
//
// Runs alternate between the two sides, so neither finds the page cache
// warmer; medians of 3 runs with their range. Every restore is compared
// with the folder, file by file. The ratio between the two sizes shows how
// the cost grows: linear work gives about 10.
// Usage: backup_bench [estimates] [folder]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/clock.h"
#include "bench/bench_folders.h"
#include "schema/layouts.h"
#include "data/record.h"
#include "data/table.h"
#include "data/work_areas.h"
#include "tests/support/file_bytes.h"
#include "tool/backup_archive.h"
#include "tool/backup_set.h"
#include "tool/data_check.h"
#include "tool/data_session.h"

namespace {

using Clock = std::chrono::steady_clock;
using cw::data::Status;
using cw::bench::check;
using cw::bench::ms_since;
namespace fs = std::filesystem;

constexpr int kRuns = 3;

void shell(const std::string& cmd) {
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", cmd.c_str());
    std::exit(1);
  }
}

// A data folder of `estimates` registered estimates of 10 lines each.
void make_folder(const std::string& dir, uint32_t estimates) {
  cw::bench::make_register_folder(
      dir, estimates,
      [](cw::data::RecordDraft& d, uint32_t i) {
        check(d.set("PHASE", std::to_string(i)), "line");
        check(d.set("DESCRIPT", "DRYWALL " + std::to_string(i)), "line");
        check(d.set("QTY", 2.5 + i), "line");
      },
      [](cw::data::RecordDraft& d, const std::string& number, uint32_t) {
        check(d.set("DESCRIPT", "WATER DAMAGE " + number), "register");
      });
}

void same_files(const std::string& a, const std::string& b, const char* side) {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator(a)) {
    if (!e.is_regular_file()) continue;
    ++n;
    const std::string other = b + "/" + e.path().filename().string();
    if (cw::testing::file_bytes(e.path().string()) != cw::testing::file_bytes(other)) {
      std::fprintf(stderr, "%s: %s differs after the restore\n", side, other.c_str());
      std::exit(1);
    }
  }
  size_t m = 0;
  for (const auto& e : fs::directory_iterator(b)) m += e.is_regular_file() && e.path().filename() != "MANIFEST";
  if (m != n) {
    std::fprintf(stderr, "%s: %zu files restored of %zu\n", side, m, n);
    std::exit(1);
  }
}

struct Spread {
  std::vector<double> ms;
  double median() const {
    std::vector<double> v = ms;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
  double lo() const { return *std::min_element(ms.begin(), ms.end()); }
  double hi() const { return *std::max_element(ms.begin(), ms.end()); }
};

struct Figures {
  Spread backup, peer_backup, restore, peer_restore, check_after;
  uint64_t bytes = 0, archive = 0, peer_archive = 0;
  size_t files = 0;
};

Figures measure(const std::string& dir, uint32_t estimates) {
  const std::string data = dir + "/data";
  make_folder(data, estimates);
  Figures f;
  for (const auto& e : fs::directory_iterator(data)) {
    f.bytes += e.file_size();
    ++f.files;
  }
  const std::string ours = dir + "/ours.tar.zst", peer = dir + "/peer.tar.zst";
  for (int run = 0; run < kRuns; ++run) {
    // Backup, ours then the peer's (the next run starts with the peer).
    for (int side = 0; side < 2; ++side) {
      const bool peer_side = (side + run) % 2 == 1;
      fs::remove(peer_side ? peer : ours);
      const auto t0 = Clock::now();
      if (peer_side) {
        shell("cd '" + data + "' && sha256sum -- * > ../MANIFEST && tar --zstd -cf '" + peer +
              "' -C .. MANIFEST -C data . && sync '" + peer + "'");
      } else {
        std::unique_ptr<cw::tool::DataSession> session;
        check(cw::tool::DataSession::open(data, true, &session), "session");
        std::vector<cw::tool::BackupSource> sources;
        std::vector<std::string> left_out;
        check(cw::tool::backup_sources(*session, "", &sources, &left_out), "sources");
        std::vector<cw::tool::ArchivedFile> archived;
        check(cw::tool::write_backup_archive(ours, sources, "2026-12-25 14:03", &archived), "backup");
        if (archived.size() != f.files) std::exit(1);
      }
      (peer_side ? f.peer_backup : f.backup).ms.push_back(ms_since(t0));
    }
    // Restore, in the same alternation, each into an empty folder.
    for (int side = 0; side < 2; ++side) {
      const bool peer_side = (side + run) % 2 == 1;
      const std::string into = dir + (peer_side ? "/peer-restored" : "/restored");
      fs::remove_all(into);
      fs::create_directories(into);
      const auto t0 = Clock::now();
      if (peer_side) {
        shell("tar --zstd -xf '" + peer + "' -C '" + into + "' && cd '" + into +
              "' && sha256sum --quiet -c MANIFEST && sync -- *");
      } else {
        std::vector<cw::tool::ArchivedFile> files;
        check(cw::tool::verify_backup_archive(ours, &files), "verify");
        std::vector<std::string> written;
        check(cw::tool::extract_backup_archive(ours, into, files, &written), "restore");
      }
      (peer_side ? f.peer_restore : f.restore).ms.push_back(ms_since(t0));
      same_files(data, into, peer_side ? "peer" : "ours");
      if (!peer_side) {
        const auto t1 = Clock::now();
        std::unique_ptr<cw::tool::DataSession> session;
        check(cw::tool::DataSession::open(into, true, &session), "session");
        cw::tool::CheckObserver observer;
        observer.on_file = [](const cw::tool::FileVerdict&) {};
        if (cw::tool::check_data_location(*session, false, observer) != 0) std::exit(1);
        f.check_after.ms.push_back(ms_since(t1));
      }
    }
  }
  f.archive = fs::file_size(ours);
  f.peer_archive = fs::file_size(peer);
  return f;
}

void row(const char* what, const Spread& a, const Spread& b) {
  std::printf("%-14s %9.0f ms [%6.0f-%6.0f] %9.0f ms [%6.0f-%6.0f] %7.2f\n", what, a.median(), a.lo(), a.hi(),
              b.median(), b.lo(), b.hi(), b.median() / a.median());
}

}  // namespace

int main(int argc, char** argv) {
  const uint32_t n = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 10000;
  const std::string dir = argc > 2 ? argv[2] : (fs::temp_directory_path() / "cw_backup_bench").string();
  const uint32_t small = n / 10;
  const Figures a = measure(dir + "/small", small);
  const Figures b = measure(dir + "/large", n);
  std::printf("backup and restore of a data folder, median of %d runs [range]\n", kRuns);
  std::printf("%-14s %29s %29s %7s\n", "", (std::to_string(small) + " estimates").c_str(),
              (std::to_string(n) + " estimates").c_str(), "ratio");
  row("backup", a.backup, b.backup);
  row("  tar peer", a.peer_backup, b.peer_backup);
  row("restore", a.restore, b.restore);
  row("  tar peer", a.peer_restore, b.peer_restore);
  row("check after", a.check_after, b.check_after);
  for (const Figures* f : {&a, &b})
    std::printf("%zu files, %.1f MB; archive %.2f MB (tar peer %.2f MB)\n", f->files, f->bytes / 1e6, f->archive / 1e6,
                f->peer_archive / 1e6);
  fs::remove_all(dir);
  return 0;
}
