#include "data/ntx_page_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/little_endian.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/status_assertions.h"

namespace cw::data::ntx {
namespace {

// A page cache over a file of `pages` blank pages (the header not read:
// the cache is given it).
struct CacheFixture {
  MemoryFileSystem fs;
  std::unique_ptr<PageCache> cache;

  explicit CacheFixture(uint32_t pages) {
    fs.set_contents("x.ntx", std::string(pages * kPageSize, '\0'));
    std::unique_ptr<File> f;
    EXPECT_OK(fs.open("x.ntx", OpenMode::kReadWrite, &f));
    Header h;
    h.page_count = pages;
    h.key_len = 4;
    h.key_expr = "code";
    cache = std::make_unique<PageCache>(std::move(f), h);
  }

  Node leaf(uint32_t page, const char* key, uint32_t recno) {
    Node n = cache->new_node(0);
    n.page = page;
    n.insert_entry(0, key, recno, 0);
    return n;
  }
  // Spoils one byte of page `no` in the file itself.
  void damage(uint32_t no) {
    std::string bytes = fs.contents("x.ntx");
    bytes[no * kPageSize + kPgEntries] ^= 0x01;
    fs.set_contents("x.ntx", bytes);
  }
};

TEST(NtxPageCache, KeepsWhatItWroteAndChecksWhatItReads) {
  CacheFixture c(4);
  ASSERT_OK(c.cache->write_node(c.leaf(2, "ABCD", 7)));
  PageCache::NodeRef n;
  ASSERT_OK(c.cache->read_shared(2, 0, &n));
  EXPECT_EQ(n->key(0), "ABCD");
  EXPECT_EQ(n->recno(0), 7u);
  // A kept page is refused at a level it does not hold.
  EXPECT_EQ(c.cache->read_shared(2, 1, &n).code(), Status::Code::kCorrupt);

  // Kept pages are not read again; once forgotten, the file's damage shows.
  c.damage(2);
  c.fs.reset_read_counts();
  ASSERT_OK(c.cache->read_shared(2, 0, &n));
  EXPECT_EQ(c.fs.bytes_read("x.ntx"), 0u);
  c.cache->forget_pages();
  EXPECT_EQ(c.cache->read_shared(2, 0, &n).code(), Status::Code::kCorrupt);
  // Page 0 is the header and pages past the file do not exist.
  EXPECT_EQ(c.cache->read_shared(0, 0, &n).code(), Status::Code::kCorrupt);
  EXPECT_EQ(c.cache->read_shared(4, 0, &n).code(), Status::Code::kCorrupt);
  // A blank page is no tree page.
  EXPECT_EQ(c.cache->read_shared(3, 0, &n).code(), Status::Code::kCorrupt);
}

TEST(NtxPageCache, FreedPagesAreTakenAgainBeforeTheFileGrows) {
  CacheFixture c(4);
  ASSERT_OK(c.cache->write_node(c.leaf(2, "AAAA", 1)));
  ASSERT_OK(c.cache->write_node(c.leaf(3, "BBBB", 2)));
  ASSERT_OK(c.cache->free_page(2));
  ASSERT_OK(c.cache->free_page(3));
  PageCache::NodeRef n;
  EXPECT_EQ(c.cache->read_shared(3, 0, &n).code(), Status::Code::kCorrupt) << "a freed page is no longer kept";
  uint32_t a = 0, b = 0, grown = 0;
  ASSERT_OK(c.cache->alloc_page(&a));
  ASSERT_OK(c.cache->alloc_page(&b));
  ASSERT_OK(c.cache->alloc_page(&grown));
  EXPECT_EQ(a, 3u);
  EXPECT_EQ(b, 2u);
  EXPECT_EQ(grown, 4u);
  EXPECT_EQ(c.cache->hdr.page_count, 5u);
  EXPECT_EQ(c.cache->hdr.free_head, 0u);
}

TEST(NtxPageCache, AFreeListThroughAPageThatIsNotFreeIsRefused) {
  CacheFixture c(4);
  ASSERT_OK(c.cache->write_node(c.leaf(2, "AAAA", 1)));
  c.cache->hdr.free_head = 2;  // a tree page, as a damaged header would say
  uint32_t no = 0;
  EXPECT_EQ(c.cache->alloc_page(&no).code(), Status::Code::kCorrupt);
}

}  // namespace
}  // namespace cw::data::ntx
