// The caches of the data engine: the bounded cache itself, and the table
// file's kept blocks, which must never show anything but what the file holds.
#include <gtest/gtest.h>

#include <string>

#include "data/bounded_cache.h"
#include "data/dbf_file.h"
#include "data_test_support.h"

namespace cw::data {
namespace {

using testing::MemoryData;

TEST(BoundedCache, KeepsAtMostItsCapacityDroppingTheLeastRecentlyUsed) {
  BoundedCache<std::string> c(3);
  c.put(1, "one");
  c.put(2, "two");
  c.put(3, "three");
  ASSERT_NE(c.find(1), nullptr);  // 1 is now the most recent; 2 the oldest
  c.put(4, "four");
  EXPECT_EQ(c.size(), 3u);
  EXPECT_EQ(c.find(2), nullptr);
  EXPECT_EQ(*c.find(1), "one");
  c.put(3, "THREE");  // replacing keeps one value per key
  EXPECT_EQ(c.size(), 3u);
  EXPECT_EQ(*c.find(3), "THREE");
  c.drop(3);
  EXPECT_EQ(c.find(3), nullptr);
  c.drop(99);  // nothing kept under it: no effect
  EXPECT_EQ(c.size(), 2u);
  c.clear();
  EXPECT_EQ(c.find(1), nullptr);
  BoundedCache<int> none(0);
  none.put(1, 1);
  EXPECT_EQ(none.find(1), nullptr);
}

// Records of 201 bytes: 300 of them span some fifteen blocks of the file.
TableLayout wide_layout() {
  TableLayout l;
  EXPECT_TRUE(TableLayout::make({{"NO", 'N', 6, 0}, {"TEXT", 'C', 194, 0}}, &l).ok());
  return l;
}

void make_wide_table(MemoryData& d, int records) {
  std::unique_ptr<Table> t;
  ASSERT_OK(Table::create(d.env(), "WIDE", wide_layout(), &t));
  for (int i = 1; i <= records; ++i) {
    ASSERT_OK(t->append_blank());
    ASSERT_OK(t->replace("NO", i));
    ASSERT_OK(t->replace("TEXT", "record " + std::to_string(i)));
  }
  ASSERT_OK(t->close());
}

double number_of(const std::string& bytes) { return Record(wide_layout(), bytes).number(0); }

TEST(TableFileBlocks, AWalkReadsEachBlockOnceAndAgainFromMemory) {
  MemoryData d;
  make_wide_table(d, 300);
  const uint64_t size = d.fs.contents("run/WIDE.dbf").size();
  std::unique_ptr<DbfFile> dbf;
  ASSERT_OK(DbfFile::open(d.fs, "run/WIDE.dbf", true, {}, &dbf));
  std::string rec;
  for (uint32_t r = 1; r <= 64; ++r) ASSERT_OK(dbf->read_record(r, &rec));  // the first few: alone
  d.fs.reset_read_counts();
  // Backwards, so that no read is helped by the one before it.
  for (uint32_t r = 300; r >= 1; --r) {
    ASSERT_OK(dbf->read_record(r, &rec));
    ASSERT_EQ(number_of(rec), r);
  }
  EXPECT_LT(d.fs.bytes_read("run/WIDE.dbf"), size + 4096);
  d.fs.reset_read_counts();
  for (uint32_t r = 1; r <= 300; ++r) ASSERT_OK(dbf->read_record(r, &rec));
  EXPECT_EQ(d.fs.bytes_read("run/WIDE.dbf"), 0u);
}

TEST(TableFileBlocks, EveryWriteOfTheHandleIsSeenByTheNextRead) {
  MemoryData d;
  make_wide_table(d, 300);
  std::unique_ptr<DbfFile> dbf;
  ASSERT_OK(DbfFile::open(d.fs, "run/WIDE.dbf", true, {}, &dbf));
  std::string rec;
  for (uint32_t r = 1; r <= 300; ++r) ASSERT_OK(dbf->read_record(r, &rec));  // every block kept

  std::string changed = wide_layout().blank_record();
  changed.replace(1, 6, "  4711");
  ASSERT_OK(dbf->write_record(150, changed));
  ASSERT_OK(dbf->read_record(150, &rec));
  EXPECT_EQ(number_of(rec), 4711);
  ASSERT_OK(dbf->read_record(151, &rec));  // its neighbours are untouched
  EXPECT_EQ(number_of(rec), 151);

  changed.replace(1, 6, "  4712");
  ASSERT_OK(dbf->append_record(changed));  // into the last block, past its old end
  ASSERT_OK(dbf->read_record(301, &rec));
  EXPECT_EQ(number_of(rec), 4712);
  ASSERT_OK(dbf->read_record(300, &rec));
  EXPECT_EQ(number_of(rec), 300);

  ASSERT_OK(dbf->set_index_state(99, true));  // the header shares the first block with records
  ASSERT_OK(dbf->read_record(1, &rec));
  EXPECT_EQ(number_of(rec), 1);
  EXPECT_EQ(d.fs.contents("run/WIDE.dbf").substr(16, 4), testing::le32(99));
}

TEST(TableFileBlocks, FileCutShortAfterOpeningIsAnErrorWhenReadInBlocks) {
  MemoryData d;
  make_wide_table(d, 300);
  std::unique_ptr<DbfFile> dbf;
  ASSERT_OK(DbfFile::open(d.fs, "run/WIDE.dbf", true, {}, &dbf));
  std::string rec;
  for (uint32_t r = 1; r <= 70; ++r) ASSERT_OK(dbf->read_record(r, &rec));  // now reading in blocks
  d.fs.set_contents("run/WIDE.dbf", d.fs.contents("run/WIDE.dbf").substr(0, 30000));
  EXPECT_EQ(dbf->read_record(250, &rec).code(), Status::Code::kCorrupt);
  EXPECT_EQ(dbf->read_record(149, &rec).code(), Status::Code::kCorrupt);  // cut inside the record
  ASSERT_OK(dbf->read_record(2, &rec));  // kept from before: what the file held
  EXPECT_EQ(number_of(rec), 2);
}

TEST(TableFileBlocks, ALargeFileKeepsOnlyTheRecordsSeeksFound) {
  // A table larger than the blocks kept (32 MiB), made by repeating the
  // records of a small one.
  MemoryData d;
  make_wide_table(d, 1);
  std::string f = d.fs.contents("run/WIDE.dbf");
  const size_t header = 32 + 2 * 32 + 1;
  const uint32_t n = 170000;
  std::string records;
  records.reserve(static_cast<size_t>(n) * 201);
  for (uint32_t r = 1; r <= n; ++r) {
    std::string rec = f.substr(header, 201);
    std::string no = std::to_string(r);
    rec.replace(1 + 6 - no.size(), no.size(), no);
    records += rec;
  }
  f = f.substr(0, header) + records + "\x1a";
  f.replace(4, 4, testing::le32(n));
  d.fs.set_contents("run/WIDE.dbf", std::move(f));
  std::unique_ptr<DbfFile> dbf;
  ASSERT_OK(DbfFile::open(d.fs, "run/WIDE.dbf", true, {}, &dbf));
  std::string rec;
  for (uint32_t r = 1; r <= 100; ++r) ASSERT_OK(dbf->read_record(r * 1000, &rec));
  d.fs.reset_read_counts();
  ASSERT_OK(dbf->read_record(5000, &rec));  // read alone: never more than the record
  EXPECT_EQ(d.fs.bytes_read("run/WIDE.dbf"), 201u);

  ASSERT_OK(dbf->read_record(123456, &rec, /*keep=*/true));
  d.fs.reset_read_counts();
  ASSERT_OK(dbf->read_record(123456, &rec));
  EXPECT_EQ(number_of(rec), 123456);
  EXPECT_EQ(d.fs.bytes_read("run/WIDE.dbf"), 0u);
  ASSERT_OK(dbf->read_record(5000, &rec));  // not kept
  EXPECT_EQ(d.fs.bytes_read("run/WIDE.dbf"), 201u);

  std::string changed = wide_layout().blank_record();
  changed.replace(1, 6, "  4711");
  ASSERT_OK(dbf->write_record(123456, changed));
  ASSERT_OK(dbf->read_record(123456, &rec));
  EXPECT_EQ(number_of(rec), 4711);
}

}  // namespace
}  // namespace cw::data
