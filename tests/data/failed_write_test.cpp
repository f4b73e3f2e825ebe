// A write, sync or rename that fails (a full disk, a failing floppy) is
// reported by the operation that made it, and the files stay usable: once
// the fault is gone, the table opens with its index whole.
#include <gtest/gtest.h>

#include "schema/layouts.h"
#include "data_test_support.h"

namespace cw::data {
namespace {

Status add_line(Table* t, const char* phase, int n) {
  CW_RETURN_IF_ERROR(t->append_blank());
  CW_RETURN_IF_ERROR(t->replace("PHASE", phase));
  return t->replace("NOTES", "line " + std::to_string(n));
}

// A fixed run of changes; stops at the first failure and returns it.
Status run(WorkAreas& areas) {
  CW_RETURN_IF_ERROR(areas.use("F", "F"));
  Table* t = areas.current();
  for (int i = 0; i < 6; ++i) CW_RETURN_IF_ERROR(add_line(t, i % 2 ? "10" : "1", i));
  CW_RETURN_IF_ERROR(t->go_top());
  CW_RETURN_IF_ERROR(t->replace("PHASE", "2"));
  CW_RETURN_IF_ERROR(t->delete_record());
  CW_RETURN_IF_ERROR(t->pack());
  CW_RETURN_IF_ERROR(areas.index_on(kEstimateKey, "F"));
  CW_RETURN_IF_ERROR(add_line(t, "3", 99));
  return areas.close_all();
}

TEST(FailedWrites, AreReportedAndLeaveTheFilesWhole) {
  for (int kind = 0; kind < 3; ++kind) {
    const auto op = static_cast<FaultyFileSystem::Op>(kind);
    for (int n = 1;; ++n) {
      MemoryFileSystem mem;
      mem.make_directory("run");
      FaultyFileSystem faulty(mem);
      DataLocation loc(faulty, "run");
      FixedClock clock;
      {
        WorkAreas areas(loc, clock, nullptr, cw::data::standard_key_expression);
        ASSERT_OK(ensure_master_tables(areas));
        ASSERT_OK(create_estimate_files(areas, "F"));
      }
      const int before = faulty.count(op);
      faulty.fail_at(op, n, FaultyFileSystem::Action::kFail, /*sticky=*/true);
      Status st;
      {
        WorkAreas areas(loc, clock, nullptr, cw::data::standard_key_expression);
        st = run(areas);
      }
      const bool reached = faulty.count(op) - before >= n;
      faulty.disarm();
      if (!reached) {
        EXPECT_OK(st) << "kind " << kind << " call " << n;
        EXPECT_GT(n, 3) << "the run makes calls of every kind";
        break;
      }
      EXPECT_FALSE(st.ok()) << "kind " << kind << " call " << n << ": a failed call reported as success";
      WorkAreas again(loc, clock, nullptr, cw::data::standard_key_expression);
      Status reopened = again.use("F", "F");
      ASSERT_TRUE(reopened.ok()) << "kind " << kind << " call " << n << ": " << reopened.message();
      Table* t = again.current();
      ASSERT_OK(t->index()->check_integrity());
      EXPECT_EQ(t->index()->entry_count(), t->record_count()) << "kind " << kind << " call " << n;
      uint32_t visited = 0;
      ASSERT_OK(t->for_each([&](Table&) {
        ++visited;
        return Status::Ok();
      }));
      EXPECT_EQ(visited, t->record_count());
    }
  }
}

}  // namespace
}  // namespace cw::data
