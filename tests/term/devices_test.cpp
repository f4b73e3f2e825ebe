// The small pure parts of the terminal devices: the size notice, the bell's
// rate limit and the animation pacing.
#include <gtest/gtest.h>

#include "base/clock.h"
#include "ui/term/bell_sound.h"
#include "ui/term/size_notice.h"
#include "ui/term/terminal_pacer.h"

namespace cw::term {
namespace {

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += (out.empty() ? "" : " ") + l;
  return out;
}

TEST(SizeNotice, BigEnoughMeansAtLeast80By25) {
  struct Case { int rows, cols; bool big; };
  const Case cases[] = {{25, 80, true}, {50, 200, true}, {24, 80, false}, {25, 79, false}, {0, 0, false}};
  for (const Case& c : cases) EXPECT_EQ(terminal_big_enough(c.rows, c.cols), c.big) << c.rows << "x" << c.cols;
}

TEST(SizeNotice, SaysWhatIsNeededAndWhatThereIs) {
  const auto lines = size_notice_lines(20, 70);
  EXPECT_EQ(joined(lines),
            "Claimwright needs a terminal of at least 80 columns by 25 rows; this one is 70x20. Please enlarge it.");
  for (const auto& l : lines) EXPECT_LE(l.size(), 70u);
  EXPECT_EQ(lines.size(), 2u);
}

TEST(SizeNotice, WrapsToANarrowTerminalAndFitsItsRows) {
  for (int cols : {1, 5, 12, 30}) {
    const auto lines = size_notice_lines(100, cols);
    ASSERT_FALSE(lines.empty());
    for (const auto& l : lines) EXPECT_LE(static_cast<int>(l.size()), cols) << cols;
  }
  EXPECT_EQ(size_notice_lines(2, 12).size(), 2u);
  EXPECT_TRUE(size_notice_lines(0, 40).empty());
}

TEST(BellLimiter, APairOfTonesRingsOnce) {
  FixedClock clock;
  BellLimiter limiter(clock, 250);
  EXPECT_TRUE(limiter.should_ring());
  EXPECT_FALSE(limiter.should_ring());  // the second tone of the pair
  clock.advance_ms(249);
  EXPECT_FALSE(limiter.should_ring());
  clock.advance_ms(1);
  EXPECT_TRUE(limiter.should_ring());
  clock.advance_ms(100);
  EXPECT_FALSE(limiter.should_ring());
}

TEST(TerminalPacer, PausesAreShortAndBounded) {
  const TerminalPacer pacer;
  struct Case { int units, ms; };
  const Case cases[] = {{0, 0}, {-3, 0}, {1, 8}, {5, 40}, {1000000, TerminalPacer::kMaxPauseMs}};
  for (const Case& c : cases) EXPECT_EQ(pacer.pause_ms(c.units), c.ms) << c.units;
  // A 36-frame explosion of one unit per frame takes well under half a second.
  EXPECT_LT(36 * pacer.pause_ms(1), 500);
}

}  // namespace
}  // namespace cw::term
