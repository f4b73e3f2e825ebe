// After an error that ends the program, its standard error names the
// damaged file where it is and the command that can help.
#include <gtest/gtest.h>

#include "app/recovery_hint.h"
#include "data/data_location.h"
#include "tests/support/memory_file_system.h"

namespace cw::app {
namespace {

// Each line gets its own newline and an empty list gives an empty string, so a case whose hint is
// "" passes only when no hint line came back.
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// The file name is picked out of the error text and resolved to a path. ES_COSTX.ntx comes back in
// the spelling the disk has, and 00123.dbf gets a path although no such file was created. The last
// two descriptions name no file, and the dot in 1.5 must not pass for an extension.
TEST(RecoveryHint, NamesTheFileWhereItIsAndTheCommandThatHelps) {
  data::MemoryFileSystem fs;
  fs.make_directory("/data");
  fs.make_directory("/data/B");
  fs.set_contents("/data/B/Es_costx.ntx", "x");
  data::DataLocation location(fs, "/data");
  // With B as the default drive, the table and index resolve under /data/B, while OWNER.MEM still
  // resolves to /data itself.
  ASSERT_TRUE(location.set_default_drive("B").ok());
  const struct {
    const char* description;
    const char* hint;
  } cases[] = {
      {"index file corrupted: ES_COSTX.ntx",
       "the index /data/B/Es_costx.ntx is damaged: claimwright-tool check --repair rebuilds it from its table\n"},
      {"00123.dbf: record count past the end of the file",
       "the table /data/B/00123.dbf is damaged: claimwright-tool check says what is wrong;\n"
       "claimwright-tool salvage /data/B/00123.dbf copies its whole records into a new table,\n"
       "claimwright-tool restore puts back a backup\n"},
      {"OWNER.MEM: not a memory-variable file",
       "the settings file /data/OWNER.MEM is damaged: claimwright-tool check says what is wrong;\n"
       "claimwright-tool restore puts back a backup, or remove the file and the program asks for the settings again\n"},
      {"field numeric overflow", ""},
      {"type mismatch at 1.5", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(joined(recovery_hint(c.description, location)), c.hint) << c.description;
}

}  // namespace
}  // namespace cw::app
