#pragma once
// A dBASE III table file (.dbf): its header and its records, read and
// written in place. The byte layout is described at the top of dbf_file.cpp.
//
// Every change is written to the file before the call returns; commit()
// makes the changes durable, with one sync while the table carries its
// stale mark. An appended record and the end mark go to the file at once,
// the header's record count only at commit(), with a checksum of the
// records it adds: a crash before the commit returns leaves a file whose
// count holds only when those records are on disk whole (checked when it is
// opened), and otherwise opens with the records counted before.
//
// The header's reserved bytes hold two values of this program's own, which
// other dBASE readers ignore: the stamp of the index built for the table
// (the index keeps the same stamp) and an "index may be stale" mark.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "data/bounded_cache.h"
#include "data/file_system.h"
#include "data/status.h"
#include "data/table_layout.h"

namespace cw::data {

class DbfFile {
 public:
  // Supplies the records of a new file one at a time: sets *got to false
  // when there are no more.
  using RecordSource = std::function<Status(std::string* record, bool* got)>;
  // Supplies them a run at a time: *records views any number of whole
  // records, one after another, valid until the next call; *got false when
  // there are no more.
  using RecordRuns = std::function<Status(std::string_view* records, bool* got)>;

  // Opens an existing table file and checks its header against the file's
  // size. A damaged or foreign file is Status::Corrupt with a message that
  // names the file and what is wrong. `today` is written as the date of last
  // update with the first change.
  static Status open(FileSystem& fs, const std::string& path, bool writable, Date today,
                     std::unique_ptr<DbfFile>* out);

  // What the header of a damaged table says, for reading what is left of it
  // (claimwright-tool salvage).
  struct DamagedHeader {
    unsigned char version = 0;
    uint32_t count = 0;            // the record count as written
    uint32_t header_length = 0;    // as written
    uint32_t record_length = 0;    // as written
    uint32_t descriptors_end = 0;  // the offset just past the descriptors' end mark
    uint32_t records_at = 0;       // where the records are read from
    uint64_t file_size = 0;
  };
  // Opens a table for reading only, trusting nothing of its header but the
  // field descriptors: the records are read from `records_at` (0: the header
  // length as written, or the end of the descriptors when that lies outside
  // the file), and record_count() is the number of whole records the file
  // holds from there, whatever the header counts. Status::Corrupt only when
  // the descriptors cannot be read.
  static Status open_damaged(FileSystem& fs, const std::string& path, uint32_t records_at, DamagedHeader* header,
                             std::unique_ptr<DbfFile>* out);

  // Writes a complete new table file at `path` (beside it first, then
  // renamed into place) holding the records `next` supplies, and opens it.
  // An existing file is replaced. When the rename was done but could not be
  // made durable, the error is returned with *out open on the new file.
  static Status write_new(FileSystem& fs, const std::string& path, const TableLayout& layout, uint32_t stamp,
                          bool index_stale, Date today, const RecordSource& next, std::unique_ptr<DbfFile>* out);
  static Status write_new(FileSystem& fs, const std::string& path, const TableLayout& layout, uint32_t stamp,
                          bool index_stale, Date today, const RecordRuns& next, std::unique_ptr<DbfFile>* out);

  const TableLayout& layout() const { return layout_; }
  const std::string& path() const { return path_; }
  uint32_t record_count() const { return count_; }
  uint32_t stamp() const { return stamp_; }
  bool index_stale() const { return index_stale_; }

  // Writes the index stamp and the stale mark into the header and syncs the
  // file, so the mark is durable before the index is touched. Without
  // `sync`, for clearing the mark when the files it would have had rebuilt
  // are already durable: should the write be lost, the mark left set only
  // has the index rebuilt once more, and the next change sets it again,
  // synced, before it writes anything.
  Status set_index_state(uint32_t stamp, bool index_stale, bool sync = true);

  // Reads record `recno` (1-based, at most record_count()) with its flag.
  // The first few reads of a handle read just the record; after that a
  // file that fits in the blocks kept (a bounded number) is read in them, so
  // reading records near each other, or again, costs no file read. Every
  // write through this handle drops the blocks it touches.
  // With `keep`, a record of a file too large for the blocks is kept too.
  Status read_record(uint32_t recno, std::string* out, bool keep = false);
  // A record whose deletion flag is neither ' ' nor '*' is damage
  // (Status::Corrupt naming the file and the record).
  // Reads `n` consecutive records starting at `first` into one buffer,
  // straight from the file, flags unchecked (check_flags does that).
  Status read_records(uint32_t first, uint32_t n, std::string* out);
  // Reads the records `recnos[0..n)` (each 1..record_count(), in any order)
  // straight from the file into `out`, which has room for `room` bytes (at
  // least scattered_room(n)), in as few reads as their places allow: in
  // file order, records close together in one large read, records far
  // apart each alone. at[i] receives where record i begins in `out`. For a
  // walk in key order, whose records lie anywhere in the file. Deletion
  // flags checked.
  Status read_scattered(const uint32_t* recnos, size_t n, char* out, size_t room, uint32_t* at);
  size_t scattered_room(size_t n) const;
  // Checks the deletion flags of `records`, read from record `first` on.
  Status check_flags(uint32_t first, std::string_view records) const;
  // Overwrites record `recno` (exactly record_length bytes).
  Status write_record(uint32_t recno, std::string_view bytes);
  // Adds a record at the end (with the end mark after it); the header's count
  // follows at commit().
  Status append_record(std::string_view bytes);
  // Adds records (each exactly record_length bytes, one after another) in
  // one write; the count follows at commit(), as for append_record.
  Status append_records(std::string_view records);

  // How many whole records, each with a valid deletion flag, the file holds
  // right after the counted ones: appends that never reached their commit
  // point, or a record count that damage made too low. They are not part of
  // the table (the next append overwrites them); the check tool reports them.
  Status records_past_count(uint32_t* out);

  // Takes back the appends made since the last commit beyond the first
  // `keep` records (they no longer count); for a change that failed.
  // Also after a commit that failed once it had written the new count: the
  // count is written again at the next commit.
  void take_back_appends(uint32_t keep) {
    count_ = std::min(count_, std::max(keep, committed_count_));
    kept_records_.clear();  // a record appended again under a number taken back is another record
    pending_crc_ok_ = false;
  }

  // The commit point of the file: every record written so far is synced,
  // then the header's record count is brought up to date and synced. Costs
  // nothing when nothing changed since the last commit.
  Status commit();
  // The same as commit().
  Status sync();

 private:
  DbfFile(std::string path, std::unique_ptr<File> file, TableLayout layout, uint32_t header_len,
          uint32_t count, uint32_t stamp, bool stale, Date today);
  Status write_header_counts(uint32_t tail_from, uint32_t tail_crc);
  Status appended_crc(uint32_t* crc);
  void appended(std::string_view records);
  Status clear_tail();
  // Every write of this handle goes through here, so no kept block is older
  // than the file.
  Status write_at(uint64_t offset, const char* src, size_t n);
  // The kept block at `block` (its bytes from block * kBlockSize, short at
  // the end of the file), read when missing.
  Status block(uint64_t block, const std::string** out);
  Status mark_updated();
  Status check_flag(uint32_t recno, std::string_view record) const;
  uint64_t record_offset(uint32_t recno) const;
  std::string name_for_messages() const;

  std::string path_;
  std::unique_ptr<File> file_;
  TableLayout layout_;
  uint32_t header_len_;
  uint32_t count_;         // records, appended ones included
  uint32_t header_count_;  // the count written in the header
  uint32_t committed_count_;  // the count as of the last commit that succeeded
  bool dirty_ = false;     // records written since the last commit
  // The last committed appends as the header describes them: the count
  // before them and their checksum (see dbf_file.cpp).
  uint32_t tail_from_ = 0;
  uint32_t stored_tail_crc_ = 0;
  // The checksum of the records appended since the last commit, while only
  // appends made them.
  uint32_t pending_crc_ = 0;
  bool pending_crc_ok_ = false;
  uint32_t stamp_;
  bool index_stale_;
  Date today_;
  bool date_written_ = false;
  std::vector<std::unique_ptr<std::string>> blocks_;  // by block number; null when not kept
  std::unique_ptr<std::string> beyond_;
  uint32_t exact_reads_ = 0;
  bool blocks_fit_;  // the file, as opened, fits in the blocks kept
  BoundedCache<std::string> kept_records_;  // by record number, when it does not
  std::unique_ptr<char[]> span_buf_;  // read_scattered's large reads
};

}  // namespace cw::data
