// claimwright-tool publish against a PostgreSQL server of the tests' own:
// two adjusters' folders with the same estimate number in one database,
// the figures read back by psql, a second publish that rewrites nothing,
// deletions that follow, a status that writes nothing, and failures that
// leave every estimate whole or as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "data/file_services.h"
#include "data/folder_lock.h"
#include "tests/support/private_postgres.h"
#include "tests/support/scripted_database.h"
#include "tests/tool/tool_fixture.h"
#include "tool/folder_identity.h"
#include "tool/publish.h"

namespace cw::tool {
namespace {

using namespace fixture;
using cw::testing::PrivatePostgres;

// Runs the real publish command from temporary data folders against a PostgreSQL server and judges
// it by its output, its exit status and what psql reads back. Each test builds estimates through
// DataFolder, publishes them with publish(), then compares exact rows from sql() or
// estimates_of(). A folder's rows are found by the id in its FOLDER.ID, so estimates_of() works
// only once a publish has made that file. The later tests break the run on purpose: a trigger that
// refuses an estimate, a server stopped in mid-transaction, and a scripted connection cut at each
// statement in turn. In all of them one estimate is the unit that is committed or left alone.
class PublishTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so a server that did not start is
  // reported once with its own reason instead of as a string of wrong figures.
  void SetUp() override { ASSERT_EQ(pg_.error(), "") << pg_.error(); }

  Outcome publish(DataFolder& folder, std::vector<std::string> args = {}) {
    // The fixed words go in front, so an extra such as --init or --status lands after the command
    // name and the database.
    args.insert(args.begin(), {"publish", "--db", pg_.target()});
    return run_tool(folder.path(), args);
  }
  std::string sql(const std::string& q) { return pg_.psql(q); }

  // The estimates the database holds for a folder: number, line count,
  // the lines' rows counted apart, and the summary's figures.
  std::string estimates_of(DataFolder& folder) {
    // at(0) throws when the file holds no line, which ends the test rather than letting a query
    // with an empty id return no rows.
    const std::string id = lines_of(folder.read("FOLDER.ID")).at(0);
    return sql("SELECT est_no, line_count, (SELECT count(*) FROM claimwright.estimate_line l WHERE l.folder_id = "
               "e.folder_id AND l.est_no = e.est_no), replacement_total, depreciation_total, acv_total, "
               "overhead_amount, profit_amount, subtotal, deductible, net FROM claimwright.estimate e WHERE "
               "folder_id = '" + id + "' ORDER BY est_no");
  }

  PrivatePostgres pg_;
};

// The figures of the export test: 10 at 3.35 less 10 %, 1 at 100.00, and
// three lines of 0.33 at 1.01 (0.99, not 1.00); 8 % overhead, 5 % profit,
// a deductible of 100 (net 48.19 as the estimate summary prints it).
const std::vector<Line> kKitchen = {{"01", "KITCHEN", "1001", 10, 3.35, 10},
                                    {"01", "KITCHEN", "1002", 1, 100, 0},
                                    {"1", "CAF\x90", "A", 0.33, 1.01, 0},
                                    {"1", "CAF\x90", "B", 0.33, 1.01, 0},
                                    {"1", "CAF\x90", "C", 0.33, 1.01, 0}};

// The steps build on each other: the rows left by one publish are the starting state of the next,
// so a step cannot be moved or dropped without new expected figures further down.
TEST_F(PublishTest, TwoFoldersInOneDatabaseThenNothingChangesThenDeletionsFollow) {
  DataFolder first, second;
  first.add_code("1001", "DW", "DRYWALL", "SF", 3.35);
  // After the number come overhead percent, profit percent and deductible. The ACV of 131.14 gives
  // 10.49 and 6.56, a subtotal of 148.19, and 48.19 once the 100 is taken off.
  first.add_estimate("00123", 8, 5, 100, kKitchen);
  first.add_estimate("00200", 0, 0, 0, {{"02", "BATH", "1001", 2, 3.35, 0}});
  // The other adjuster's estimate 00123: a negative net (deductible larger).
  second.add_estimate("00123", 10, 10, 500, {{"01", "ROOF", "2001", 12.5, 7.25, 20}});

  Outcome r = publish(first);
  EXPECT_NE(r.status, 0) << "a database without the tables is refused";
  EXPECT_NE(r.err.find("publish --init"), std::string::npos) << r.err;

  // One run with --init both creates the tables and publishes, so the created message and the two
  // estimates are expected in the same output.
  r = publish(first, {"--init"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("were created (version 1)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("00123: published (5 lines)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2 published, 0 unchanged, 0 removed, 0 not published"), std::string::npos) << r.out;
  // The second folder needs no --init, as the tables are there by now.
  r = publish(second);
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  // Each folder's figures as its estimate summary prints them.
  EXPECT_EQ(estimates_of(first),
            "00123|5|5|134.49|3.35|131.14|10.49|6.56|148.19|100.00|48.19\n"
            "00200|1|1|6.70|0.00|6.70|0.00|0.00|6.70|0.00|6.70\n");
  // 12.5 x 7.25 = 90.625 -> 90.63; less 20 %: 18.13 and 72.50; overhead and
  // profit 10 % of the ACV each.
  EXPECT_EQ(estimates_of(second), "00123|1|1|90.63|18.13|72.50|7.25|7.25|87.00|500.00|-413.00\n");
  // Both folders hold a 00123, so a key of the number alone would let one overwrite the other; two
  // distinct folder ids show that both rows stand.
  EXPECT_EQ(sql("SELECT count(DISTINCT folder_id) FROM claimwright.estimate WHERE est_no = '00123'"), "2\n");
  // The net of 48.19 picks out the first folder's 00123. KITCHEN is 33.50 less 3.35 plus 100.00,
  // which is 130.15. The byte 90 in the other phase name must come back as a UTF-8 letter, not as
  // the raw code page byte.
  EXPECT_EQ(sql("SELECT phase, phasedesc, acv FROM claimwright.phase_total pt JOIN claimwright.estimate e USING "
                "(folder_id, est_no) WHERE e.net = 48.19 ORDER BY run_no"),
            "01|KITCHEN|130.15\n1|CAF\u00c9|0.99\n");
  EXPECT_EQ(sql("SELECT costcode, descript, unitcost FROM claimwright.cost_code"), "1001|DRYWALL|3.35\n");
  // Both folders carry the same adjuster name, so the view adds them up: 48.19 + 6.70 - 413.00 =
  // -358.11.
  EXPECT_EQ(sql("SELECT adjuster, estimates, net FROM claimwright.open_totals_by_adjuster"),
            "PAT ADJUSTER|3|-358.11\n");

  // A second publish rewrites no row.
  const std::string rows_before = sql("SELECT est_no, xmin::text FROM claimwright.estimate ORDER BY 1, 2");
  r = publish(first);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("0 published, 2 unchanged, 0 removed"), std::string::npos) << r.out;
  // xmin is the transaction that wrote the row version. An UPDATE with the same values would still
  // change it, so equal text proves that the rows were not touched, which comparing figures could
  // not.
  EXPECT_EQ(sql("SELECT est_no, xmin::text FROM claimwright.estimate ORDER BY 1, 2"), rows_before);

  // A line deleted and an estimate deleted in the first folder.
  {
    data::WorkAreas& areas = first.areas();
    ASSERT_TRUE(areas.select(1).ok());
    // The table and its index are opened together, so that the delete and the pack keep the two in
    // step.
    ASSERT_TRUE(areas.use("00123", "00123").ok());
    data::Table& t = *areas.current();
    ASSERT_TRUE(t.go_top().ok());
    ASSERT_TRUE(t.delete_record().ok());
    ASSERT_TRUE(t.pack().ok());
    ASSERT_TRUE(areas.use("ES_IDENT", "Es_estx").ok());
    bool found = false;
    ASSERT_TRUE(areas.current()->seek("00200", &found).ok());
    // Deleting without this check would act on whatever record the seek stopped at, and the later
    // counts would fail for a reason hard to see.
    ASSERT_TRUE(found);
    ASSERT_TRUE(areas.current()->delete_record().ok());
    ASSERT_TRUE(areas.current()->pack().ok());
    ASSERT_TRUE(areas.close_all().ok());
    // The files go only after close_all, when the work area no longer has them in use. The
    // estimate is then missing from the register and from the disk alike.
    std::filesystem::remove(first.file("00200.dbf"));
    std::filesystem::remove(first.file("00200.ntx"));
  }
  const std::string second_before = estimates_of(second);
  // Pending changes are not an error for --status: it exits with 0 and tells them in its text.
  r = publish(first, {"--status"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The whole output is compared, not searched, so an extra or reordered line fails here too.
  EXPECT_EQ(r.out,
            "register, trades and cost codes: unchanged\n"
            "00123: changed (4 lines)\n"
            "00200: gone\n"
            "0 new, 1 changed, 0 unchanged, 1 gone\n");
  EXPECT_EQ(sql("SELECT est_no, xmin::text FROM claimwright.estimate ORDER BY 1, 2"), rows_before) << "status writes nothing";

  {
    // The program has the folder open (its lock held): publish reads what
    // it has saved.
    std::unique_ptr<data::FolderLock> program;
    // The lock lives in the inner block, so it is still held while publish runs and is given up at
    // the closing brace.
    ASSERT_TRUE(data::FolderLock::acquire(first.path(), &program).ok());
    r = publish(first);
  }
  // A held lock brings a notice on the error stream but neither a refusal nor a failing exit
  // status.
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.err.find("in use by the program"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("00200: removed"), std::string::npos) << r.out;
  // Without 10 at 3.35: 100.00 + 0.99; 8 % is 8.0792, 5 % is 5.0495.
  EXPECT_EQ(estimates_of(first), "00123|4|4|100.99|0.00|100.99|8.08|5.05|114.12|100.00|14.12\n");
  // Removing rows for the first folder must not reach the second one's estimate of the same
  // number.
  EXPECT_EQ(estimates_of(second), second_before);
}

// E2 stands in the middle on purpose: E1 shows that earlier work stays committed, and E3 that the
// run goes on after a refusal.
TEST_F(PublishTest, ARefusedTransactionLeavesThatEstimateAsItWas) {
  DataFolder folder;
  folder.add_estimate("E1", 0, 0, 0, {{"01", "HALL", "1", 1, 1, 0}});
  folder.add_estimate("E2", 0, 0, 0, {{"01", "HALL", "1", 2, 1, 0}});
  folder.add_estimate("E3", 0, 0, 0, {{"01", "HALL", "1", 3, 1, 0}});
  // This publish creates the table the trigger is attached to, and leaves one committed line for
  // each estimate to fall back on.
  ASSERT_EQ(publish(folder, {"--init"}).status, 0);
  // Every estimate changes; the server refuses to take E2's lines.
  for (const char* n : {"E1", "E2", "E3"}) {
    data::WorkAreas& areas = folder.areas();
    ASSERT_TRUE(areas.select(1).ok());
    ASSERT_TRUE(areas.use(n, n).ok());
    // The new line is 5 at 1.00 with no depreciation, so the ACVs would go from 1, 2 and 3 to 6, 7
    // and 8.
    ASSERT_TRUE(areas.current()->append_blank().ok());
    ASSERT_TRUE(areas.current()->replace("PHASE", "02").ok());
    ASSERT_TRUE(areas.current()->replace("QTY", 5.0).ok());
    ASSERT_TRUE(areas.current()->replace("UNITCOST", 1.0).ok());
    ASSERT_TRUE(areas.close_all().ok());
  }
  // The WHEN clause lets rows of E1 and E3 through without calling the function, so the exception
  // is raised inside E2's transaction alone.
  ASSERT_EQ(sql("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                "RAISE EXCEPTION 'estimate E2 is under review'; END $$;"
                "CREATE TRIGGER refuse_e2 BEFORE INSERT ON claimwright.estimate_line FOR EACH ROW "
                "WHEN (NEW.est_no = 'E2') EXECUTE FUNCTION refuse();"),
            "");
  Outcome r = publish(folder);
  // One refused estimate is enough for exit status 1, even though two others were committed.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("E2: not published: ERROR:  estimate E2 is under review"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("published: E1 E3"), std::string::npos) << r.err;
  const std::string id = lines_of(folder.read("FOLDER.ID")).at(0);
  // E2 keeps its old 2.00 and its single line, not 7.00 and two: whatever was done to it before
  // the refused insert is rolled back with it.
  EXPECT_EQ(sql("SELECT est_no, line_count, acv_total FROM claimwright.estimate ORDER BY 1"),
            "E1|2|6.00\nE2|1|2.00\nE3|2|8.00\n");
  EXPECT_EQ(sql("SELECT count(*) FROM claimwright.estimate_line WHERE est_no = 'E2'"), "1\n");
}

TEST_F(PublishTest, AServerStoppedHalfWayLeavesEveryEstimateWholeOrAbsent) {
  DataFolder folder;
  for (const char* n : {"E1", "E2", "E3"}) folder.add_estimate(n, 0, 0, 0, {{"01", "HALL", "1", 1, 1, 0}, {"02", "BED", "1", 2, 1, 0}});
  ASSERT_EQ(publish(folder, {"--init"}).status, 0);
  // CASCADE also empties the tables that refer to folder, while the schema stays. The next run
  // therefore has all three estimates to publish, and any row found afterwards comes from that
  // run.
  ASSERT_EQ(sql("TRUNCATE claimwright.folder CASCADE"), "");
  // E2's lines take their time, so that the server stops while its
  // transaction is open.
  ASSERT_EQ(sql("CREATE FUNCTION slow() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                "PERFORM pg_sleep(20); RETURN NEW; END $$;"
                "CREATE TRIGGER slow_e2 BEFORE INSERT ON claimwright.estimate_line FOR EACH ROW "
                "WHEN (NEW.est_no = 'E2') EXECUTE FUNCTION slow();"),
            "");
  const std::string out = folder.file("publish.out"), err = folder.file("publish.err");
  // The tool runs in a child process because the parent has to stop the server while the publish
  // is still going on.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // exec replaces the shell with the tool, so waitpid gets the tool's own exit status. If the
    // shell itself cannot be started, _exit(127) ends the child without running the rest of the
    // test in a second process.
    const std::string cmd = "cd " + quoted(folder.path()) + " && exec " + quoted(tool_binary()) + " publish --db " +
                            quoted(pg_.target()) + " >" + quoted(out) + " 2>" + quoted(err);
    ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  bool waiting = false;
  // Polls about every 50 ms, for 20 seconds of sleeping at most, until one session is seen in
  // pg_sleep. By then E2's insert is under way, which a fixed delay could not promise.
  for (int i = 0; i < 400 && !waiting; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    waiting = sql("SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep'") == "1\n";
  }
  ASSERT_TRUE(waiting) << "E2's transaction never started";
  pg_.stop_immediately();
  int status = 0;
  // The publisher is waited for before the server starts again, so it cannot find a working server
  // and carry on.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(pg_.start()) << pg_.error();
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string said = slurp(out) + slurp(err);
  EXPECT_NE(said.find("E1: published"), std::string::npos) << said;
  EXPECT_NE(said.find("E2: not published: the connection to"), std::string::npos) << said;
  // The line break right after E1 matters: it shows that neither E2 nor E3 is on the list.
  EXPECT_NE(said.find("published: E1\n"), std::string::npos) << said;
  // After the restart E1 is there with both lines, 1.00 + 2.00 = 3.00. E2's open transaction has
  // left nothing, and E3 has no row.
  EXPECT_EQ(estimates_of(folder), "E1|2|2|3.00|0.00|3.00|0.00|0.00|3.00|0.00|3.00\n");
}

TEST(FolderIdentity, IsMadeOnceAndDamageIsNamed) {
  // The accepted form is lower-case hex with hyphens. The bad ones are empty, in capitals, without
  // hyphens, ending in a g, and a path.
  EXPECT_TRUE(is_folder_id("0f8e2d4c-1b3a-4c5d-8e6f-7a8b9c0d1e2f"));
  for (const char* bad : {"", "0F8E2D4C-1B3A-4C5D-8E6F-7A8B9C0D1E2F", "0f8e2d4c1b3a4c5d8e6f7a8b9c0d1e2f",
                          "0f8e2d4c-1b3a-4c5d-8e6f-7a8b9c0d1e2g", "../../etc/passwd"})
    EXPECT_FALSE(is_folder_id(bad)) << bad;
  DataFolder folder;
  std::unique_ptr<DataSession> session;
  ASSERT_TRUE(DataSession::open(folder.path(), false, &session).ok());
  std::string id, again;
  // This has to run before the call with true, since that one makes the file whose absence is
  // checked here.
  ASSERT_TRUE(folder_identity(*session, false, &id).ok());
  EXPECT_EQ(id, "") << "nothing is made unless asked";
  EXPECT_FALSE(std::filesystem::exists(folder.file("FOLDER.ID")));
  ASSERT_TRUE(folder_identity(*session, true, &id).ok());
  ASSERT_TRUE(folder_identity(*session, true, &again).ok());
  EXPECT_TRUE(is_folder_id(id)) << id;
  EXPECT_EQ(again, id);
  folder.write("FOLDER.ID", "not an id\n");
  // Even when asked to make an id, the call refuses to replace a damaged one. A new id would part
  // the folder from the rows already published under the old one.
  const data::Status st = folder_identity(*session, true, &again);
  EXPECT_EQ(st.code(), data::Status::Code::kCorrupt);
  EXPECT_NE(st.message().find("FOLDER.ID is damaged"), std::string::npos) << st.message();
}

}  // namespace
}  // namespace cw::tool

namespace cw::tool {
namespace {

// A connection lost at every statement of a publish in turn: what the
// publisher reports as published is exactly what was committed, and it
// tries nothing more once the connection is gone.
TEST(PublishCut, WhatIsReportedPublishedIsWhatWasCommittedAtEveryCut) {
  fixture::DataFolder folder;
  folder.add_estimate("E1", 0, 0, 0, {{"01", "HALL", "1", 1, 1, 0}});
  folder.add_estimate("E2", 0, 0, 0, {{"01", "HALL", "1", 2, 1, 0}});
  folder.add_estimate("E3", 0, 0, 0, {{"01", "HALL", "1", 3, 1, 0}});
  std::unique_ptr<DataSession> session;
  ASSERT_TRUE(DataSession::open(folder.path(), false, &session).ok());
  // The id is handed to publish_folder directly, so this test needs no FOLDER.ID.
  const std::string id = "0f8e2d4c-1b3a-4c5d-8e6f-7a8b9c0d1e2f";
  std::ostringstream progress;

  cw::testing::ScriptedDatabase whole;
  PublishReport report;
  ASSERT_TRUE(publish_folder(*session, id, whole, {}, progress, &report).ok());
  ASSERT_EQ(report.published, (std::vector<std::string>{"E1", "E2", "E3"}));
  // The uncut run counts the statements, so the loop below keeps covering each of them when the
  // publisher sends more or fewer.
  const size_t total = whole.statements();

  for (size_t cut = 1; cut <= total; ++cut) {
    // Each cut gets a database of its own, so committed() holds nothing from an earlier round. The
    // report is reused, so publish_folder has to clear it itself.
    cw::testing::ScriptedDatabase db(cut);
    const data::Status st = publish_folder(*session, id, db, {}, progress, &report);
    const std::set<std::string> said(report.published.begin(), report.published.end());
    EXPECT_EQ(said, db.committed()) << "cut at statement " << cut;
    // Two endings are allowed. A loss during an estimate gives an ok status with the failure in
    // the report; an error status means that nothing had been committed yet.
    if (st.ok()) {
      EXPECT_TRUE(report.stopped) << "cut at statement " << cut;
      EXPECT_EQ(report.failed.size(), 1u) << "one estimate failed, the rest were not tried; cut " << cut;
      EXPECT_LE(db.statements(), cut + 1) << "after the lost statement at most a ROLLBACK is tried; cut " << cut;
    } else {
      EXPECT_TRUE(db.committed().empty()) << "cut at statement " << cut;
    }
  }
}

}  // namespace
}  // namespace cw::tool
