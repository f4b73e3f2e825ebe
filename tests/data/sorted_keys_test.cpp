// The entries of an index build, sorted in little memory: the same order as
// sorting (key bytes unsigned, then record number), for packed and long keys.
#include "data/sorted_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "data/key_expression.h"
#include "data/ntx_index.h"
#include "data/record.h"
#include "data_test_support.h"

namespace cw::data {
namespace {

TEST(SortedKeys, OrderIsByUnsignedKeyBytesThenRecordNumber) {
  for (size_t key_len : {1u, 6u, 12u, 13u, 40u}) {
    std::mt19937 rng(static_cast<unsigned>(key_len));
    const uint32_t n = 3000;
    std::vector<std::pair<std::string, uint32_t>> want;
    SortedKeys keys(key_len, n);
    for (uint32_t r = 1; r <= n; ++r) {
      // Few distinct bytes, high ones among them: many equal keys, and keys
      // that differ only in their last byte or by a byte above 127.
      std::string k(key_len, ' ');
      for (char& c : k) c = "A\x80 \xff"[rng() % 4];
      keys.add(k);
      want.emplace_back(k, r);
    }
    std::sort(want.begin(), want.end());
    keys.sort();
    ASSERT_EQ(keys.size(), n);
    std::string e(key_len + 4, '\0');
    for (uint32_t i = 0; i < n; ++i) {
      keys.put(i, e.data());
      uint32_t recno = 0;
      for (int b = 3; b >= 0; --b) recno = (recno << 8) | static_cast<unsigned char>(e[key_len + static_cast<size_t>(b)]);
      ASSERT_EQ(e.substr(0, key_len), want[i].first) << "key length " << key_len << ", entry " << i;
      ASSERT_EQ(recno, want[i].second) << "key length " << key_len << ", entry " << i;
    }
  }
}

// The key an index build takes from a record's bytes in place is the key
// the index is searched by, for every kind of field and key length.
TEST(SortedKeys, KeyTakenInPlaceIsTheKeyOfTheRecord) {
  TableLayout layout;
  ASSERT_OK(TableLayout::make({{"NAME", kCharField, 10, 0},
                               {"CODE", kCharField, 3, 0},
                               {"AMT", kNumericField, 8, 2},
                               {"DAY", kDateField, 8, 0},
                               {"FLAG", kLogicalField, 1, 0},
                               {"NOTE", kCharField, 30, 0}},
                              &layout, /*strict_decimals=*/false));
  auto record = [&](const char* name, const char* code, const char* amt, const char* day, char flag) {
    std::string r = layout.blank_record();
    auto put = [&](const char* field, const char* text) {
      const int f = layout.find(field);
      std::memcpy(&r[static_cast<size_t>(layout.offset(f))], text, std::strlen(text));
    };
    put("NAME", name);
    put("CODE", code);
    put("AMT", amt);
    put("DAY", day);
    r[static_cast<size_t>(layout.offset(layout.find("FLAG")))] = flag;
    put("NOTE", "note \xe9");
    return r;
  };
  const std::vector<std::string> records = {
      record("Smith", "A1", "   12.5 ", "20261222", 'T'),
      record("\x80\xff", "", "        ", "        ", ' '),
      record("", "Z", "  -0.004", "19991231", 'F'),
  };
  // In place: texts alone (up to 16 bytes gathered a byte at a time, longer
  // ones copied a field at a time); formatted: with a number or a date.
  for (const char* expr : {"name", "code+name", "flag+code", "name+code+flag", "name+note", "note+code+flag",
                           "amt", "day", "code+amt+day+flag", "note+day"}) {
    KeyExpression key;
    ASSERT_OK(KeyExpression::parse(expr, layout, &key));
    for (const std::string& bytes : records) {
      const Record r(layout, bytes);
      std::string in_place(static_cast<size_t>(key.key_length()), '?');
      key.put_key(r, in_place.data());
      EXPECT_EQ(in_place, key.key_of(r)) << expr;
    }
  }
}

TEST(SortedKeys, IndexBuildFromSortedEntriesRefusesDisorder) {
  MemoryFileSystem fs;
  fs.make_directory("run");
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, uint32_t>> entries;
    const char* message;
  };
  const Case cases[] = {
      {"keys descending", {{"B", 1}, {"A", 2}}, "index entries out of order"},
      {"equal keys, records descending", {{"A", 2}, {"A", 1}}, "index entries out of order"},
      {"an entry twice", {{"A", 1}, {"A", 1}}, "entry twice in index"},
      {"record number 0", {{"A", 0}}, "record number 0 in index"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<NtxIndex> ix;
    Status st = NtxIndex::build_sorted(fs, "run/X.ntx", "K", 1, 1, 2, c.entries.size(),
                                       [&](uint64_t i, char* dst) {
                                         dst[0] = c.entries[i].first[0];
                                         uint32_t r = c.entries[i].second;
                                         std::memcpy(dst + 1, &r, 4);  // little-endian machine
                                       },
                                       &ix);
    EXPECT_EQ(st.code(), Status::Code::kInvalid) << c.what;
    EXPECT_EQ(st.message(), c.message) << c.what;
    EXPECT_FALSE(fs.exists("run/X.ntx")) << c.what;
    EXPECT_TRUE(testing::scratch_files(fs, "run").empty()) << c.what;
  }
}

}  // namespace
}  // namespace cw::data
