// dBASE III table file (.dbf). All numbers little-endian.
//
// Header:
//   offset size  content
//        0    1  version: 03 = dBASE III without memo (written); 83 = with a
//                memo file (read; a memo field itself is refused as unknown)
//        1    3  date of last update: year - 1900, month, day
//        4    4  number of records
//        8    2  header length: 32 + 32 * fields + 1 as written here; readers
//                take the records from this offset (some writers leave a
//                byte or more after the terminator)
//       10    2  record length: 1 (deletion flag) + the sum of the widths
//       12    4  reserved; ignored on reading, written 0
//       16    4  this program's index stamp: the stamp of the index built for
//                this table (the index file holds the same); 0 = none.
//                dBASE III keeps these bytes for its network version; other
//                readers ignore them.
//       20    1  this program's index state: bit 0 set = the table was
//                changed while its index may not have followed (a change was
//                under way, or the table was changed without its index);
//                the index is rebuilt when it is next attached
//       21    4  this program's last committed appends: how many records
//                the last commit added (0 when none, or when closed cleanly)
//       25    3  the low 24 bits of the CRC-32 of those appended records
//       28    1  reserved; ignored on reading, written 0
//       29    1  code page mark: 01 = code page 437, the PC character set
//                the text is in (written so that other readers decode it;
//                ignored on reading)
//       30    2  reserved; ignored on reading, written 0
//       32 32*n  field descriptors, one per field:
//                   0   11  name, upper case, ended by zero bytes
//                  11    1  type letter: C, N or D (L, logical, is read in
//                           files written by other programs)
//                  12    4  reserved (a memory address in dBASE); written 0
//                  16    1  width (D: 8)
//                  17    1  decimals (N; 0 otherwise)
//                  18   14  reserved; written 0
//   32+32*n   1  0D, the end of the field descriptors
//
// Records follow at the header length, each `record length` bytes: the
// deletion flag (' ' present, '*' deleted) and the fields' texts in order.
// C fields are left-aligned and blank-padded; N fields right-aligned with
// fixed decimals ("   12.50"), blank when never set; D fields "YYYYMMDD" or
// blanks. A byte 1A follows the last record.
//
// On opening, a file is refused (Status::Corrupt, naming the file) when it is
// shorter than a header, has an unknown version byte, a header length that
// is too small or past the end of the file, no 0D terminator inside the
// header, no fields, a field with a bad name, an unknown type or an
// impossible width, field widths that do not add up to the record length, or
// a record count that needs more bytes than the file has. Bytes after the
// counted records are ignored: they are the records of changes that were
// never committed (see below), and the next append overwrites them.
//
// Appends and the record count. An appended record (and the end mark after
// it) is written past the counted records at once, but the header's count
// only at the commit point (commit()). While a session that changes the
// table holds its stale mark (bytes 20, set and synced before its first
// change), one sync makes a commit durable: the new count goes into the
// header in one write with the count before the appends and a checksum of
// the appended records (bytes 21-27), and the file is synced once. A crash
// before that sync returns may leave on disk any part of those writes; when
// the table is next opened with the mark still set, the appended records are
// checked against the checksum, and if any is not there whole the count
// before them holds: the change had not been confirmed. Without the mark
// (a table of no index) the records are synced first, then the count is
// written and synced. Either way the count as read never counts a record
// that is not on disk whole. Rewriting a record of the last committed
// appends first clears bytes 21-27 (synced), so that the checksum never
// stands for bytes that changed after it was taken; closing clears them too.
#include "data/dbf_file.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/little_endian.h"
#include "data/atomic_file.h"
#include "data/data_location.h"

namespace cw::data {

namespace {

uint32_t crc_of(uint32_t crc, const char* p, size_t n) {
  return static_cast<uint32_t>(::crc32(crc, reinterpret_cast<const Bytef*>(p), static_cast<uInt>(n)));
}

void put_le24(char* p, uint32_t v) {
  for (int i = 0; i < 3; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t get_le24(const char* p) {
  uint32_t v = 0;
  for (int i = 2; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

constexpr size_t kHeaderSize = 32;
constexpr size_t kDescriptorSize = 32;
constexpr unsigned char kVersion = 0x03;
constexpr unsigned char kVersionWithMemo = 0x83;
constexpr char kTerminator = 0x0D;
constexpr char kEndMark = 0x1A;
constexpr size_t kOffDate = 1;
constexpr size_t kOffCount = 4;
constexpr size_t kOffHeaderLen = 8;
constexpr size_t kOffRecordLen = 10;
constexpr size_t kOffStamp = 16;
constexpr size_t kOffIndexState = 20;
constexpr size_t kOffTailFrom = 21;
constexpr size_t kOffTailCrc = 25;
constexpr size_t kOffCodePage = 29;
constexpr unsigned char kCodePage437 = 0x01;
constexpr unsigned char kIndexStaleBit = 0x01;
// Records are read in blocks of the file; the first kCachedBlocks of them
// are kept per open table (32 MiB: a table of some 180,000 estimate lines
// whole).
// A handle reads its first kExactReads records alone (a browse or a look-up
// touches a few), and from then on whole blocks (a walk over the table).
constexpr uint64_t kBlockSize = 4096;
constexpr size_t kCachedBlocks = 8192;
constexpr uint32_t kExactReads = 64;
// read_scattered reads the file in spans of about this many bytes; a
// span holding fewer than one of its records per kScatterAloneBytes has
// them read one by one instead.
constexpr size_t kScatterSpan = 1 << 20;
constexpr size_t kScatterAloneBytes = 8192;
// A span whose records are nearly all wanted (all but one in
// kScatterDenseOf + 1) is read straight into place, unwanted ones and all.
constexpr size_t kScatterDenseOf = 4;
// Records kept when the file is larger than the blocks kept: those a seek
// found (look-ups repeat; walks do not).
constexpr size_t kKeptRecords = 256;

void put_date(char* p, const Date& d) {
  if (d.empty()) {
    p[0] = p[1] = p[2] = 0;
    return;
  }
  p[0] = static_cast<char>(std::max(0, std::min(255, d.year - 1900)));
  p[1] = static_cast<char>(d.month);
  p[2] = static_cast<char>(d.day);
}

std::string base_name(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

Status damaged(const std::string& path, const std::string& what) {
  return Status::Corrupt(base_name(path) + ": " + what);
}

std::string hex_byte(unsigned char b) {
  static const char* kDigits = "0123456789ABCDEF";
  return std::string{kDigits[b >> 4], kDigits[b & 15]};
}

// The fields of the descriptors at the start of `desc` (the header from
// byte 32 on); *end_mark receives where the end mark is in `desc`.
Status read_fields(const std::string& path, std::string_view desc, TableLayout* layout, size_t* end_mark) {
  std::vector<FieldDef> fields;
  size_t pos = 0;
  for (;;) {
    if (pos >= desc.size()) return damaged(path, "no end mark after the field descriptors");
    if (desc[pos] == kTerminator) break;
    if (pos + kDescriptorSize > desc.size()) return damaged(path, "no end mark after the field descriptors");
    const char* d = desc.data() + pos;
    FieldDef f;
    size_t len = 0;
    while (len < 11 && d[len] != '\0') ++len;
    f.name.assign(d, len);
    f.type = d[11];
    f.width = static_cast<unsigned char>(d[16]);
    f.decimals = static_cast<unsigned char>(d[17]);
    fields.push_back(std::move(f));
    pos += kDescriptorSize;
  }
  if (fields.empty()) return damaged(path, "no fields");
  Status st = TableLayout::make(fields, layout, /*strict_decimals=*/false);
  if (!st.ok()) return damaged(path, st.message());
  *end_mark = pos;
  return Status::Ok();
}

std::string encode_header(const TableLayout& layout, uint32_t count, uint32_t stamp, bool stale, Date today) {
  const size_t n = static_cast<size_t>(layout.field_count());
  std::string h(kHeaderSize + kDescriptorSize * n + 1, '\0');
  h[0] = static_cast<char>(kVersion);
  put_date(&h[kOffDate], today);
  put_le32(&h[kOffCount], count);
  put_le16(&h[kOffHeaderLen], static_cast<uint16_t>(h.size()));
  put_le16(&h[kOffRecordLen], static_cast<uint16_t>(layout.record_length()));
  put_le32(&h[kOffStamp], stamp);
  h[kOffIndexState] = static_cast<char>(stale ? kIndexStaleBit : 0);
  h[kOffCodePage] = static_cast<char>(kCodePage437);
  for (size_t i = 0; i < n; ++i) {
    const FieldDef& f = layout.field(static_cast<int>(i));
    char* d = &h[kHeaderSize + kDescriptorSize * i];
    std::memcpy(d, f.name.data(), std::min<size_t>(f.name.size(), 10));
    d[11] = f.type;
    d[16] = static_cast<char>(f.width);
    d[17] = static_cast<char>(f.decimals);
  }
  h.back() = kTerminator;
  return h;
}

}  // namespace

DbfFile::DbfFile(std::string path, std::unique_ptr<File> file, TableLayout layout, uint32_t header_len,
                 uint32_t count, uint32_t stamp, bool stale, Date today)
    : path_(std::move(path)),
      file_(std::move(file)),
      layout_(std::move(layout)),
      header_len_(header_len),
      count_(count),
      header_count_(count),
      committed_count_(count),
      stamp_(stamp),
      index_stale_(stale),
      today_(today),
      blocks_fit_(record_offset(count + 1) <= kCachedBlocks * kBlockSize),
      kept_records_(kKeptRecords) {}

std::string DbfFile::name_for_messages() const { return base_name(path_); }

Status DbfFile::open(FileSystem& fs, const std::string& path, bool writable, Date today,
                     std::unique_ptr<DbfFile>* out) {
  std::unique_ptr<File> file;
  CW_RETURN_IF_ERROR(fs.open(path, writable ? OpenMode::kReadWrite : OpenMode::kRead, &file));
  uint64_t size = 0;
  CW_RETURN_IF_ERROR(file->size(&size));
  if (size < kHeaderSize) return damaged(path, "too short for a table header");
  char head[kHeaderSize];
  size_t got = 0;
  CW_RETURN_IF_ERROR(file->read_at(0, kHeaderSize, head, &got));
  if (got != kHeaderSize) return damaged(path, "too short for a table header");
  unsigned char version = static_cast<unsigned char>(head[0]);
  if (version != kVersion && version != kVersionWithMemo) {
    return damaged(path, "not a dBASE III table (version byte " + hex_byte(version) + ")");
  }
  const uint32_t count = get_le32(head + kOffCount);
  const uint32_t header_len = get_le16(head + kOffHeaderLen);
  const uint32_t record_len = get_le16(head + kOffRecordLen);
  if (header_len < kHeaderSize + kDescriptorSize + 1) return damaged(path, "header length too small");
  if (header_len > size) return damaged(path, "header length past the end of the file");

  std::string desc(header_len - kHeaderSize, '\0');
  CW_RETURN_IF_ERROR(file->read_at(kHeaderSize, desc.size(), desc.data(), &got));
  if (got != desc.size()) return damaged(path, "header length past the end of the file");
  TableLayout layout;
  size_t pos = 0;  // where the end mark is in desc
  CW_RETURN_IF_ERROR(read_fields(path, desc, &layout, &pos));
  // Some writers leave zero bytes between the end mark and the records; any
  // other byte there is a header length that does not match the fields,
  // and reading from it would take every record a few bytes off.
  for (size_t i = pos + 1; i < desc.size(); ++i) {
    if (desc[i] != '\0') return damaged(path, "header length does not match its fields");
  }
  if (static_cast<uint32_t>(layout.record_length()) != record_len) {
    return damaged(path, "field widths do not add up to the record length");
  }
  const uint32_t stamp = get_le32(head + kOffStamp);
  const bool stale = (static_cast<unsigned char>(head[kOffIndexState]) & kIndexStaleBit) != 0;
  uint32_t counted = count;
  const uint32_t tail_n = get_le32(head + kOffTailFrom);
  const uint32_t tail_from = tail_n <= count ? count - tail_n : count;
  if (stale && tail_from < count) {
    // A session that was cut off: the appends of its last commit count only
    // when every one of them is on disk whole.
    bool whole = static_cast<uint64_t>(header_len) + static_cast<uint64_t>(count) * record_len <= size;
    if (whole) {
      uint32_t crc = 0;
      std::string chunk;
      const uint64_t span = static_cast<uint64_t>(count - tail_from) * record_len;
      for (uint64_t done = 0; done < span;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(span - done, 1 << 20));
        chunk.resize(n);
        const uint64_t at = header_len + static_cast<uint64_t>(tail_from) * record_len + done;
        CW_RETURN_IF_ERROR(file->read_at(at, n, chunk.data(), &got));
        if (got != n) break;
        crc = crc_of(crc, chunk.data(), n);
        done += n;
      }
      whole = (crc & 0xFFFFFFu) == get_le24(head + kOffTailCrc);
    }
    if (!whole) counted = tail_from;
  }
  if (static_cast<uint64_t>(header_len) + static_cast<uint64_t>(counted) * record_len > size) {
    return damaged(path, "record count past the end of the file");
  }
  out->reset(new DbfFile(path, std::move(file), std::move(layout), header_len, counted, stamp, stale, today));
  DbfFile& d = **out;
  d.tail_from_ = std::min(tail_from, counted);
  d.stored_tail_crc_ = counted == count ? get_le24(head + kOffTailCrc) : 0;
  if (counted != count && writable) {
    // The count that holds, on disk at once.
    CW_RETURN_IF_ERROR(d.write_header_counts(counted, 0));
    CW_RETURN_IF_ERROR(d.file_->sync());
  }
  return Status::Ok();
}

Status DbfFile::open_damaged(FileSystem& fs, const std::string& path, uint32_t records_at, DamagedHeader* header,
                             std::unique_ptr<DbfFile>* out) {
  std::unique_ptr<File> file;
  CW_RETURN_IF_ERROR(fs.open(path, OpenMode::kRead, &file));
  DamagedHeader h;
  CW_RETURN_IF_ERROR(file->size(&h.file_size));
  if (h.file_size < kHeaderSize) return damaged(path, "too short for a table header");
  // The header and the descriptors: 128 fields at most, so the end mark lies
  // within the first 32 + 32 * 128 + 1 bytes.
  std::string head(static_cast<size_t>(std::min<uint64_t>(h.file_size, kHeaderSize + kDescriptorSize * kMaxFields + 1)),
                   '\0');
  size_t got = 0;
  CW_RETURN_IF_ERROR(file->read_at(0, head.size(), head.data(), &got));
  head.resize(got);
  if (head.size() < kHeaderSize) return damaged(path, "too short for a table header");
  h.version = static_cast<unsigned char>(head[0]);
  h.count = get_le32(&head[kOffCount]);
  h.header_length = get_le16(&head[kOffHeaderLen]);
  h.record_length = get_le16(&head[kOffRecordLen]);
  TableLayout layout;
  size_t pos = 0;
  CW_RETURN_IF_ERROR(read_fields(path, std::string_view(head).substr(kHeaderSize), &layout, &pos));
  h.descriptors_end = static_cast<uint32_t>(kHeaderSize + pos + 1);
  if (records_at == 0)
    records_at = h.header_length >= h.descriptors_end && h.header_length <= h.file_size ? h.header_length
                                                                                         : h.descriptors_end;
  h.records_at = records_at;
  const uint64_t len = static_cast<uint64_t>(layout.record_length());
  const uint64_t whole = h.file_size > records_at ? (h.file_size - records_at) / len : 0;
  const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(whole, 0xFFFFFFFEu));
  out->reset(new DbfFile(path, std::move(file), std::move(layout), records_at, count, 0, false, Date{}));
  *header = h;
  return Status::Ok();
}

Status DbfFile::write_new(FileSystem& fs, const std::string& path, const TableLayout& layout, uint32_t stamp,
                          bool index_stale, Date today, const RecordSource& next, std::unique_ptr<DbfFile>* out) {
  std::string rec;
  const RecordRuns one_at_a_time = [&](std::string_view* records, bool* got) -> Status {
    CW_RETURN_IF_ERROR(next(&rec, got));
    if (*got && rec.size() != static_cast<size_t>(layout.record_length())) {
      return Status::Invalid("record of the wrong length for " + base_name(path));
    }
    *records = rec;
    return Status::Ok();
  };
  return write_new(fs, path, layout, stamp, index_stale, today, one_at_a_time, out);
}

Status DbfFile::write_new(FileSystem& fs, const std::string& path, const TableLayout& layout, uint32_t stamp,
                          bool index_stale, Date today, const RecordRuns& next, std::unique_ptr<DbfFile>* out) {
  // Runs of this size or more are written as they come; smaller ones are
  // gathered first.
  constexpr size_t kWriteBytes = 64 * 1024;
  const size_t len = static_cast<size_t>(layout.record_length());
  bool replaced = false;
  Status written = write_file_atomically(fs, path, [&](File& f) -> Status {
    std::string header = encode_header(layout, 0, stamp, index_stale, today);
    CW_RETURN_IF_ERROR(f.write_at(0, header.data(), header.size()));
    uint64_t off = header.size();
    uint64_t count = 0;
    std::string buf;
    auto flush = [&]() -> Status {
      CW_RETURN_IF_ERROR(f.write_at(off, buf.data(), buf.size()));
      off += buf.size();
      buf.clear();
      return Status::Ok();
    };
    for (;;) {
      bool got = false;
      std::string_view run;
      CW_RETURN_IF_ERROR(next(&run, &got));
      if (!got) break;
      if (run.size() % len != 0) return Status::Invalid("record of the wrong length for " + base_name(path));
      count += run.size() / len;
      if (count > 0xFFFFFFFFu) return Status::Overflow(base_name(path) + ": table full");
      if (run.size() >= kWriteBytes) {
        if (!buf.empty()) CW_RETURN_IF_ERROR(flush());
        CW_RETURN_IF_ERROR(f.write_at(off, run.data(), run.size()));
        off += run.size();
        continue;
      }
      buf.append(run);
      if (buf.size() >= kWriteBytes) CW_RETURN_IF_ERROR(flush());
    }
    buf += kEndMark;
    CW_RETURN_IF_ERROR(flush());
    header = encode_header(layout, static_cast<uint32_t>(count), stamp, index_stale, today);
    return f.write_at(0, header.data(), kHeaderSize);
  }, &replaced);
  // Once renamed, the new file is the table even when making the rename
  // durable failed: the caller must go on with it, not with the old one.
  if (!replaced) return written;
  Status opened = open(fs, path, true, today, out);
  return written.ok() ? opened : written;
}

uint64_t DbfFile::record_offset(uint32_t recno) const {
  return header_len_ + static_cast<uint64_t>(recno - 1) * static_cast<uint64_t>(layout_.record_length());
}

Status DbfFile::block(uint64_t no, const std::string** out) {
  if (no < blocks_.size() && blocks_[no]) {
    *out = blocks_[no].get();
    return Status::Ok();
  }
  auto bytes = std::make_unique<std::string>(kBlockSize, '\0');
  size_t got = 0;
  CW_RETURN_IF_ERROR(file_->read_at(no * kBlockSize, kBlockSize, bytes->data(), &got));
  bytes->resize(got);
  *out = bytes.get();
  if (no < kCachedBlocks) {
    if (no >= blocks_.size()) blocks_.resize(no + 1);
    blocks_[no] = std::move(bytes);
  } else {
    beyond_ = std::move(bytes);  // past the blocks kept: held until the next read
  }
  return Status::Ok();
}

Status DbfFile::read_record(uint32_t recno, std::string* out, bool keep) {
  if (recno < 1 || recno > count_) {
    return Status::Invalid(name_for_messages() + ": record " + std::to_string(recno) + " out of range");
  }
  // A file larger than the blocks kept is read a record at a time: blocks
  // read at random over it would be dropped before they were used again.
  // Records asked to be kept are, a few of them.
  if (!blocks_fit_) {
    if (const std::string* kept = kept_records_.find(recno)) {
      *out = *kept;
      return Status::Ok();
    }
    CW_RETURN_IF_ERROR(read_records(recno, 1, out));
    CW_RETURN_IF_ERROR(check_flag(recno, *out));
    if (keep) kept_records_.put(recno, *out);
    return Status::Ok();
  }
  if (exact_reads_ < kExactReads) {
    ++exact_reads_;
    CW_RETURN_IF_ERROR(read_records(recno, 1, out));
    return check_flag(recno, *out);
  }
  const size_t len = static_cast<size_t>(layout_.record_length());
  out->resize(len);
  uint64_t at = record_offset(recno);
  size_t done = 0;
  while (done < len) {
    const std::string* b = nullptr;
    CW_RETURN_IF_ERROR(block(at / kBlockSize, &b));
    const size_t from = static_cast<size_t>(at % kBlockSize);
    // A block cut short before the record ends: the file was cut short
    // since it was opened (by another program).
    if (b->size() <= from) return damaged(path_, "file shorter than its record count");
    const size_t n = std::min(len - done, b->size() - from);
    std::memcpy(out->data() + done, b->data() + from, n);
    done += n;
    at += n;
  }
  return check_flag(recno, *out);
}

Status DbfFile::check_flag(uint32_t recno, std::string_view record) const {
  if (record.empty() || record[0] == ' ' || record[0] == '*') return Status::Ok();
  return damaged(path_, "record " + std::to_string(recno) + " has no valid deletion mark");
}

Status DbfFile::check_flags(uint32_t first, std::string_view records) const {
  const size_t len = static_cast<size_t>(layout_.record_length());
  for (size_t at = 0; at < records.size(); at += len) {
    CW_RETURN_IF_ERROR(check_flag(first + static_cast<uint32_t>(at / len), records.substr(at, len)));
  }
  return Status::Ok();
}

Status DbfFile::write_at(uint64_t offset, const char* src, size_t n) {
  if (n > 0) {
    const uint64_t last = std::min<uint64_t>((offset + n - 1) / kBlockSize + 1, blocks_.size());
    for (uint64_t b = offset / kBlockSize; b < last; ++b) blocks_[b].reset();
    beyond_.reset();
  }
  return file_->write_at(offset, src, n);
}

Status DbfFile::read_records(uint32_t first, uint32_t n, std::string* out) {
  if (first < 1 || n > count_ || first - 1 > count_ - n) {
    return Status::Invalid(name_for_messages() + ": record " + std::to_string(first) + " out of range");
  }
  const size_t len = static_cast<size_t>(n) * static_cast<size_t>(layout_.record_length());
  out->resize(len);
  size_t got = 0;
  CW_RETURN_IF_ERROR(file_->read_at(record_offset(first), len, out->data(), &got));
  // The size was checked when the file was opened; a file cut short since
  // (by another program) must not be read as blank records.
  if (got != len) return damaged(path_, "file shorter than its record count");
  return Status::Ok();
}

size_t DbfFile::scattered_room(size_t n) const {
  return n * static_cast<size_t>(layout_.record_length()) * (kScatterDenseOf + 1) / kScatterDenseOf + 1;
}

Status DbfFile::read_scattered(const uint32_t* recnos, size_t n, char* out, size_t room, uint32_t* at) {
  const size_t len = static_cast<size_t>(layout_.record_length());
  for (size_t i = 0; i < n; ++i) {
    if (recnos[i] < 1 || recnos[i] > count_) {
      return Status::Invalid(name_for_messages() + ": record " + std::to_string(recnos[i]) + " out of range");
    }
  }
  if (room < scattered_room(n) || room > UINT32_MAX) return Status::Invalid("read_scattered: no room");
  // The records by span of the file (a counting sort), so the file is read
  // from front to back.
  const uint32_t per_span = static_cast<uint32_t>(std::max<size_t>(1, kScatterSpan / len));
  const size_t spans = count_ / per_span + 1;
  std::vector<uint32_t> first(spans + 1, 0);
  for (size_t i = 0; i < n; ++i) ++first[(recnos[i] - 1) / per_span + 1];
  for (size_t s = 1; s <= spans; ++s) first[s] += first[s - 1];
  std::vector<uint32_t> by_place(n);
  {
    std::vector<uint32_t> fill(first.begin(), first.end() - 1);
    for (size_t i = 0; i < n; ++i) by_place[fill[(recnos[i] - 1) / per_span]++] = static_cast<uint32_t>(i);
  }
  // Each span's first and last record wanted.
  std::vector<uint32_t> lo(spans, UINT32_MAX), hi(spans, 0);
  size_t span_total = 0;
  for (size_t s = 0; s < spans; ++s) {
    for (uint32_t k = first[s]; k < first[s + 1]; ++k) {
      lo[s] = std::min(lo[s], recnos[by_place[k]]);
      hi[s] = std::max(hi[s], recnos[by_place[k]]);
    }
    if (first[s] < first[s + 1]) span_total += static_cast<size_t>(hi[s] - lo[s] + 1) * len;
  }
  // Nearly every record of the spans wanted (a walk over most of a table
  // that fits): the spans read as they are, one after another, and each
  // record left where it came. Otherwise each record wanted is put in its
  // own place, i * record_length, so the walk takes them in order.
  const bool dense = span_total * kScatterDenseOf <= n * len * (kScatterDenseOf + 1);
  size_t used = 0;
  size_t got = 0;
  for (size_t s = 0; s < spans; ++s) {
    const uint32_t from = first[s], to = first[s + 1];
    if (from == to) continue;
    const size_t span_bytes = static_cast<size_t>(hi[s] - lo[s] + 1) * len;
    if (dense) {
      CW_RETURN_IF_ERROR(file_->read_at(record_offset(lo[s]), span_bytes, out + used, &got));
      if (got != span_bytes) return damaged(path_, "file shorter than its record count");
      for (uint32_t k = from; k < to; ++k) {
        const uint32_t i = by_place[k];
        at[i] = static_cast<uint32_t>(used + static_cast<size_t>(recnos[i] - lo[s]) * len);
      }
      used += span_bytes;
    } else if (static_cast<size_t>(to - from) * kScatterAloneBytes < span_bytes) {
      // Few records over the span: each read alone, into its place.
      for (uint32_t k = from; k < to; ++k) {
        const uint32_t i = by_place[k];
        at[i] = static_cast<uint32_t>(i * len);
        CW_RETURN_IF_ERROR(file_->read_at(record_offset(recnos[i]), len, out + at[i], &got));
        if (got != len) return damaged(path_, "file shorter than its record count");
      }
    } else {
      // One read of the span, each record wanted copied to its place.
      if (!span_buf_) span_buf_.reset(new char[static_cast<size_t>(per_span) * len]);
      CW_RETURN_IF_ERROR(file_->read_at(record_offset(lo[s]), span_bytes, span_buf_.get(), &got));
      if (got != span_bytes) return damaged(path_, "file shorter than its record count");
      for (uint32_t k = from; k < to; ++k) {
        const uint32_t i = by_place[k];
        at[i] = static_cast<uint32_t>(i * len);
        std::memcpy(out + at[i], span_buf_.get() + static_cast<size_t>(recnos[i] - lo[s]) * len, len);
      }
    }
    for (uint32_t k = from; k < to; ++k) {
      const uint32_t i = by_place[k];
      CW_RETURN_IF_ERROR(check_flag(recnos[i], std::string_view(out + at[i], len)));
    }
  }
  return Status::Ok();
}

Status DbfFile::mark_updated() {
  if (date_written_) return Status::Ok();
  char d[3];
  put_date(d, today_);
  CW_RETURN_IF_ERROR(write_at(kOffDate, d, 3));
  date_written_ = true;
  return Status::Ok();
}

Status DbfFile::write_record(uint32_t recno, std::string_view bytes) {
  if (recno < 1 || recno > count_) {
    return Status::Invalid(name_for_messages() + ": record " + std::to_string(recno) + " out of range");
  }
  if (bytes.size() != static_cast<size_t>(layout_.record_length())) {
    return Status::Invalid(name_for_messages() + ": record of the wrong length");
  }
  if (recno > tail_from_ && recno <= committed_count_) {
    // A record of the last committed appends: their checksum goes first,
    // durably, or a crash before this change's commit would make them look
    // torn and take them back.
    CW_RETURN_IF_ERROR(clear_tail());
  }
  if (recno > committed_count_) pending_crc_ok_ = false;
  dirty_ = true;
  kept_records_.drop(recno);
  CW_RETURN_IF_ERROR(write_at(record_offset(recno), bytes.data(), bytes.size()));
  return mark_updated();
}

// Bytes 1-27 of the header in one write: the date, the count, and the
// count before the appends of this commit with their checksum. One write,
// so that no part of it can reach the disk without the rest (it lies in
// the file's first sector).
Status DbfFile::write_header_counts(uint32_t tail_from, uint32_t tail_crc) {
  char h[kOffTailCrc + 3 - kOffDate];
  char* at = h - kOffDate;  // at[offset] is header byte `offset`
  put_date(at + kOffDate, today_);
  put_le32(at + kOffCount, count_);
  put_le16(at + kOffHeaderLen, static_cast<uint16_t>(header_len_));
  put_le16(at + kOffRecordLen, static_cast<uint16_t>(layout_.record_length()));
  std::memset(at + kOffRecordLen + 2, 0, kOffStamp - kOffRecordLen - 2);
  put_le32(at + kOffStamp, stamp_);
  at[kOffIndexState] = static_cast<char>(index_stale_ ? kIndexStaleBit : 0);
  put_le32(at + kOffTailFrom, count_ - tail_from);
  put_le24(at + kOffTailCrc, tail_crc & 0xFFFFFFu);
  CW_RETURN_IF_ERROR(write_at(kOffDate, h, sizeof h));
  date_written_ = true;
  header_count_ = count_;
  tail_from_ = tail_from;
  return Status::Ok();
}

// The checksum of the records appended since the last commit, as they are
// in the file now.
Status DbfFile::appended_crc(uint32_t* crc) {
  if (pending_crc_ok_) {
    *crc = pending_crc_;
    return Status::Ok();
  }
  uint32_t c = 0;
  std::string chunk;
  const uint32_t per = std::max<uint32_t>(1, (1u << 20) / static_cast<uint32_t>(layout_.record_length()));
  for (uint32_t first = committed_count_ + 1; first <= count_; first += per) {
    const uint32_t n = std::min(per, count_ - first + 1);
    CW_RETURN_IF_ERROR(read_records(first, n, &chunk));
    c = crc_of(c, chunk.data(), chunk.size());
  }
  *crc = c;
  return Status::Ok();
}

void DbfFile::appended(std::string_view records) {
  if (count_ == committed_count_) {
    pending_crc_ = 0;
    pending_crc_ok_ = true;
  }
  if (pending_crc_ok_) pending_crc_ = crc_of(pending_crc_, records.data(), records.size());
}

Status DbfFile::append_record(std::string_view bytes) {
  if (bytes.size() != static_cast<size_t>(layout_.record_length())) {
    return Status::Invalid(name_for_messages() + ": record of the wrong length");
  }
  if (count_ == 0xFFFFFFFFu) return Status::Overflow(name_for_messages() + ": table full");
  std::string rec(bytes);
  rec += kEndMark;
  dirty_ = true;
  appended(bytes);
  CW_RETURN_IF_ERROR(write_at(record_offset(count_ + 1), rec.data(), rec.size()));
  ++count_;
  return Status::Ok();
}

Status DbfFile::append_records(std::string_view records) {
  const size_t len = static_cast<size_t>(layout_.record_length());
  if (records.size() % len != 0) return Status::Invalid(name_for_messages() + ": record of the wrong length");
  const uint64_t n = records.size() / len;
  if (n == 0) return Status::Ok();
  if (n > 0xFFFFFFFFu - count_) return Status::Overflow(name_for_messages() + ": table full");
  std::string bytes;
  bytes.reserve(records.size() + 1);
  bytes.append(records);
  bytes += kEndMark;
  dirty_ = true;
  appended(records);
  CW_RETURN_IF_ERROR(write_at(record_offset(count_ + 1), bytes.data(), bytes.size()));
  count_ += static_cast<uint32_t>(n);
  return Status::Ok();
}

Status DbfFile::records_past_count(uint32_t* out) {
  *out = 0;
  uint64_t size = 0;
  CW_RETURN_IF_ERROR(file_->size(&size));
  const size_t len = static_cast<size_t>(layout_.record_length());
  std::string rec(len, '\0');
  for (uint64_t at = record_offset(count_ + 1); at + len <= size && *out < 0xFFFFFFFFu - count_; at += len) {
    size_t got = 0;
    CW_RETURN_IF_ERROR(file_->read_at(at, len, rec.data(), &got));
    if (got != len || (rec[0] != ' ' && rec[0] != '*')) break;
    ++*out;
  }
  return Status::Ok();
}

Status DbfFile::set_index_state(uint32_t stamp, bool stale, bool sync) {
  // With the mark cleared, the last appends' checksum goes too: it is read
  // only while the mark is set.
  char b[kOffTailCrc + 3 - kOffStamp];
  put_le32(b, stamp);
  b[kOffIndexState - kOffStamp] = static_cast<char>(stale ? kIndexStaleBit : 0);
  const uint32_t from = stale ? tail_from_ : header_count_;
  put_le32(b + kOffTailFrom - kOffStamp, header_count_ - from);
  put_le24(b + kOffTailCrc - kOffStamp, stale ? stored_tail_crc_ : 0);
  CW_RETURN_IF_ERROR(write_at(kOffStamp, b, sizeof b));
  if (sync || stale) CW_RETURN_IF_ERROR(file_->sync());
  stamp_ = stamp;
  index_stale_ = stale;
  tail_from_ = from;
  if (!stale) stored_tail_crc_ = 0;
  return Status::Ok();
}

Status DbfFile::clear_tail() {
  char b[kOffTailCrc + 3 - kOffTailFrom];
  put_le32(b, 0);
  put_le24(b + 4, 0);
  CW_RETURN_IF_ERROR(write_at(kOffTailFrom, b, sizeof b));
  CW_RETURN_IF_ERROR(file_->sync());
  tail_from_ = header_count_;
  stored_tail_crc_ = 0;
  return Status::Ok();
}

Status DbfFile::commit() {
  if (!dirty_ && header_count_ == count_) return Status::Ok();
  if (header_count_ != count_) {
    if (index_stale_) {
      // One sync: the count comes with the checksum of what it adds.
      uint32_t crc = 0;
      CW_RETURN_IF_ERROR(appended_crc(&crc));
      CW_RETURN_IF_ERROR(write_header_counts(committed_count_, crc));
      stored_tail_crc_ = crc & 0xFFFFFFu;
    } else {
      CW_RETURN_IF_ERROR(file_->sync());
      CW_RETURN_IF_ERROR(write_header_counts(count_, 0));
    }
  }
  CW_RETURN_IF_ERROR(file_->sync());
  dirty_ = false;
  committed_count_ = count_;
  pending_crc_ok_ = false;
  return Status::Ok();
}

Status DbfFile::sync() { return commit(); }

}  // namespace cw::data
