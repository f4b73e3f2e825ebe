// The memory-variable file: OWNER.MEM byte for byte, the reader's tolerance
// (any order, bit 7, the end mark) and its refusal of damaged files.
#include <gtest/gtest.h>

#include <cstring>

#include "data/mem_file.h"
#include "data_test_support.h"

namespace cw::data {
namespace {

using testing::MemoryData;

// One record's header, built by hand from the layout.
std::string header(const char* name, unsigned char type, unsigned char b16, unsigned char b17) {
  // The zero fill leaves every byte not set below at 0 and also ends the name. The name field is
  // bytes 0 to 10, so a name may have at most 10 characters here; an eleventh would take the place
  // of the ending zero, and a twelfth would be overwritten by the type.
  std::string h(32, '\0');
  std::memcpy(h.data(), name, std::strlen(name));
  h[11] = static_cast<char>(type);
  // The length is two bytes, low byte first: 33, 0 means 33 and 0xFF, 0xFF means 65535.
  h[16] = static_cast<char>(b16);
  h[17] = static_cast<char>(b17);
  return h;
}

// Both texts must be exactly 32 characters, since their headers state 33 bytes, the ending zero
// included. The sum is then 33 for X_HARD, 65 each for X_COMP and X_LINE, 33 for X_CODE and 1 for
// the end mark: 197.
std::string owner_mem_bytes(const std::string& comp, const std::string& line) {
  return header("X_HARD", 0xCC, 1, 0) + std::string(1, '\1') + header("X_COMP", 0xC3, 33, 0) + comp +
         std::string(1, '\0') + header("X_LINE", 0xC3, 33, 0) + line + std::string(1, '\0') +
         header("X_CODE", 0xCC, 1, 0) + std::string(1, '\0') + "\x1a";
}

// The order of the calls matters: the saved bytes and the lists from all() are compared in
// sequence, so it must match the record order in owner_mem_bytes. EXPECT_OK is used because
// gtest's ASSERT macros need a function returning void.
MemVariables settings(const std::string& comp, const std::string& line) {
  MemVariables v;
  EXPECT_OK(v.set("X_HARD", true));
  EXPECT_OK(v.set("X_COMP", comp));
  EXPECT_OK(v.set("X_LINE", line));
  EXPECT_OK(v.set("X_CODE", false));
  return v;
}

TEST(MemFile, OwnerMemIsTheExact197Bytes) {
  MemoryData d;
  const std::string comp = "ACME ADJUSTERS                  ";
  const std::string line = std::string(32, ' ');
  MemVariables vars = settings(comp, line);
  // Variables the pattern leaves out.
  ASSERT_OK(vars.set("MODE", std::string("A")));
  // Lacks just the underscore, so it would slip into the file if the pattern's underscore were not
  // matched literally.
  ASSERT_OK(vars.set("XHARD", true));
  ASSERT_OK(save_mem_file(d.location, FileRef{Drive::kDefault, "OWNER"}, vars, "X_*"));
  const std::string f = d.fs.contents("run/OWNER.MEM");
  ASSERT_EQ(f.size(), 197u);
  EXPECT_EQ(f, owner_mem_bytes(comp, line));

  MemVariables back;
  // Saved as OWNER and asked for as owner.mem: the extension is added when absent, and case does
  // not matter.
  ASSERT_OK(restore_mem_file(d.location, FileRef{Drive::kDefault, "owner.mem"}, &back));
  // Compared with a fresh set and not with vars, which still holds MODE and XHARD.
  EXPECT_EQ(back.all(), settings(comp, line).all());
}

TEST(MemFile, ReaderTakesAnyOrderMasksBit7AndStopsAtTheEndMark) {
  MemoryData d;
  // 'L' is 0x4C, which is 0xCC without bit 7. The X_LINE header behind the end mark claims 200
  // bytes that do not exist, so a reader that went on would fail instead of quietly adding a
  // variable.
  std::string f = header("X_CODE", 'L', 1, 0) + std::string(1, '\1') +  // bit 7 clear
                  header("X_COMP\0junk", 0xC3, 4, 0) + std::string("ABC", 4) + header("X_HARD", 0xCC, 1, 0) +
                  std::string(1, '\0') + "\x1a" + header("X_LINE", 0xC3, 200, 0);  // after the end: ignored
  d.fs.set_contents("run/OWNER.MEM", f);
  MemVariables v;
  ASSERT_OK(restore_mem_file(d.location, FileRef{Drive::kDefault, "OWNER.MEM"}, &v));
  EXPECT_TRUE(v.logical("X_CODE"));
  EXPECT_EQ(v.text("X_COMP"), "ABC");
  EXPECT_FALSE(v.logical("X_HARD", true));
  EXPECT_EQ(v.get("X_LINE"), nullptr);
  // The variables keep the order of the file, where X_CODE comes first.
  EXPECT_EQ(v.all()[0].first, "X_CODE");
}

TEST(MemFile, NumbersAndDatesRoundTrip) {
  MemoryData d;
  MemVariables v;
  // Set in lower case, yet the header expected below says X_RATE: names are stored in capitals.
  ASSERT_OK(v.set("x_rate", 12.5));
  ASSERT_OK(v.set("X_BIG", -1234567.25));
  ASSERT_OK(v.set("X_DAY", Date{2000, 1, 1}));
  ASSERT_OK(v.set("X_LEAP", Date{2024, 2, 29}));
  // A date without a value must come back as such and not as some real day.
  ASSERT_OK(v.set("X_NONE", Date{}));
  std::string bytes;
  ASSERT_OK(encode_mem_file(v, "X_*", &bytes));
  // X_RATE: numeric, width 10, 1 decimal, the double 12.5.
  EXPECT_EQ(bytes.substr(0, 32), header("X_RATE", 0xCE, 10, 1));
  // Copied out with memcpy because a double inside a string's bytes need not be aligned. A number
  // record takes 32 + 8 = 40 bytes, so X_RATE starts at 0, X_BIG at 40 and X_DAY at 80, with its
  // value at 112.
  double rate;
  std::memcpy(&rate, bytes.data() + 32, 8);
  EXPECT_EQ(rate, 12.5);
  // X_DAY: the Julian day number 2451545.
  EXPECT_EQ(bytes.substr(80, 32), header("X_DAY", 0xC4, 8, 0));
  double jd;
  std::memcpy(&jd, bytes.data() + 112, 8);
  EXPECT_EQ(jd, 2451545.0);
  MemVariables back;
  ASSERT_OK(decode_mem_file(bytes, "T.MEM", &back));
  EXPECT_EQ(back.all(), v.all());
}

TEST(MemFile, DamagedFilesAreRefusedWithoutReadingPastTheEnd) {
  const std::string good = owner_mem_bytes(std::string(32, 'C'), std::string(32, 'L'));
  struct Case {
    const char* what;
    std::string bytes;
    const char* expected;
  };
  // Each case breaks one rule. The first cut keeps X_HARD (33 bytes), the X_COMP header (32) and
  // 10 of its 33 value bytes. The logical of length 2 does bring two bytes, so the length itself
  // is at fault and not missing data. A text length counts the ending zero, so 0 is impossible
  // even for empty text. Eleven X characters fill the name field and leave no room for its zero.
  const Case cases[] = {
      {"cut inside a value", good.substr(0, 33 + 32 + 10), "runs past the end"},
      {"character length past the end", header("X_COMP", 0xC3, 0xFF, 0xFF) + "ABC", "runs past the end"},
      {"logical value missing", header("X_HARD", 0xCC, 1, 0), "runs past the end"},
      {"numeric value short", header("X_N", 0xCE, 10, 0) + "1234", "runs past the end"},
      {"logical length not 1", header("X_HARD", 0xCC, 2, 0) + "\1\1", "bad length"},
      {"character length 0", header("X_COMP", 0xC3, 0, 0) + "\x1a", "bad length"},
      {"unknown type", header("X_HARD", 0xC2, 1, 0) + "\1\x1a", "bad type"},
      {"name without an end", std::string(11, 'X') + header("", 0xCC, 1, 0).substr(11) + "\1", "name without an end"},
      {"empty name", header("", 0xCC, 1, 0) + "\1", "bad variable name"},
      {"name of control bytes", header("\x01\x02", 0xCC, 1, 0) + "\1", "bad variable name"},
  };
  for (const auto& c : cases) {
    MemVariables v;
    // Set beforehand so that the check at the end of the loop can tell whether a failed decode
    // touched the caller's variables.
    ASSERT_OK(v.set("KEEP", true));
    Status st = decode_mem_file(c.bytes, "OWNER.MEM", &v);
    EXPECT_EQ(st.code(), Status::Code::kCorrupt) << c.what;
    EXPECT_NE(st.message().find("OWNER.MEM"), std::string::npos) << st.message();
    EXPECT_NE(st.message().find(c.expected), std::string::npos) << c.what << ": " << st.message();
    EXPECT_TRUE(v.logical("KEEP")) << "nothing half read is handed back";
  }
  // Fewer than 32 bytes left without the end mark: the records before count.
  MemVariables v;
  ASSERT_OK(decode_mem_file(good.substr(0, 33) + "tail", "OWNER.MEM", &v));
  EXPECT_TRUE(v.logical("X_HARD"));
}

TEST(MemFile, PatternAndNames) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  };
  // The pattern must cover the whole name, so X_LIN does not match X_LINE and X_* does not match
  // AX_B. A star may stand for nothing, as with X_, and a question mark for one character. Case is
  // ignored.
  const Case cases[] = {{"X_HARD", "X_*", true}, {"x_comp", "X_*", true}, {"XHARD", "X_*", false},
                        {"X_", "X_*", true},     {"AX_B", "X_*", false},  {"X_LINE", "X_L?NE", true},
                        {"X_LINE", "*NE", true}, {"X_LINE", "*", true},   {"X_LINE", "X_LIN", false}};
  for (const auto& c : cases) EXPECT_EQ(matches_pattern(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
  MemVariables v;
  // Thirteen characters cannot fit the 11-byte name field. Names that are empty or start with a
  // digit are refused as well.
  EXPECT_EQ(v.set("TOO_LONG_NAME", true).code(), Status::Code::kInvalid);
  EXPECT_EQ(v.set("1ST", true).code(), Status::Code::kInvalid);
  EXPECT_EQ(v.set("", true).code(), Status::Code::kInvalid);
}

TEST(MemFile, FailedSaveLeavesTheOldFile) {
  MemoryFileSystem mem;
  FaultyFileSystem faulty(mem);
  mem.make_directory("run");
  DataLocation loc(faulty, "run");
  ASSERT_OK(save_mem_file(loc, FileRef{Drive::kDefault, "OWNER"}, settings("OLD", "OLD"), "X_*"));
  const std::string old = mem.contents("run/OWNER.MEM");
  // One round for each step of a save that can fail. Whichever it is, the old bytes must stay in
  // place and no scratch file may be left in the directory.
  for (auto op : {FaultyFileSystem::Op::kWrite, FaultyFileSystem::Op::kSync, FaultyFileSystem::Op::kRename}) {
    faulty.fail_at(op, 1);
    EXPECT_EQ(save_mem_file(loc, FileRef{Drive::kDefault, "OWNER"}, settings("NEW", "NEW"), "X_*").code(),
              Status::Code::kIoError);
    // Disarmed so that the next round meets its own fault alone. The contents are read from mem
    // directly, past the faulty layer.
    faulty.disarm();
    EXPECT_EQ(mem.contents("run/OWNER.MEM"), old);
    EXPECT_TRUE(testing::scratch_files(mem, "run").empty());
  }
  // Drive B not ready: the prompt is raised with code 21.
  testing::ScriptedOpenErrors prompt({false});
  EXPECT_EQ(save_mem_file(loc, FileRef{Drive::kB, "OWNER"}, settings("X", "X"), "X_*", &prompt).code(),
            Status::Code::kIoError);
  // Asked once: after the scripted answer false the save gives up with the I/O error and does not
  // ask again.
  ASSERT_EQ(prompt.asked.size(), 1u);
  EXPECT_EQ(prompt.asked[0], std::make_pair(std::string("B:OWNER.MEM"), kDosDriveNotReady));
}

}  // namespace
}  // namespace cw::data
