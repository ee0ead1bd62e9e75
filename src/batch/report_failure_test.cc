// The console's report windows (verification, node status) with the event manager's own
// failure handler: what the sysop is shown and what is logged when a node's file is missing,
// cut short or locked.
#include <gtest/gtest.h>

#include <cstdio>

#include "batch/handler.h"
#include "console/nodestatus.h"
#include "console/test_report.h"
#include "console/verify.h"
#include "platform/procedures.h"

namespace cronella {
namespace {

class ReportFailureTest : public console_test::ReportTest {
 protected:
  ReportFailureTest() { ctx.handler = &real; }
  std::string Screen(int row, int col, size_t n) { return env.video().RowText(row).substr(col - 1, n); }
  ErrorHandler real;
};

const std::string kHeader = std::string(63, '*') + "\r\n03-15-94 (03:10) Cronella v3.1\r\n";

TEST_F(ReportFailureTest, NodeStatusNamesTheMissingPcboardDat) {
  AddNode(1);
  AddNode(2, "-1", 0);
  EXPECT_EQ(Run(ShowNodeStatus), 0);
  EXPECT_EQ(env.base.dir.Read(Dir(2) + "/CRONELLA.ERR"),
            kHeader + "File not found:C:\\PCB\\NODE2\\PCBoard.dat\r\n  Error Code 0:72\r\n");
  EXPECT_EQ(Screen(12, 12, 15), "File not found:");
  EXPECT_EQ(Screen(15, 12, 24), "C:\\PCB\\NODE2\\PCBoard.dat");
}

TEST_F(ReportFailureTest, ALockedPcboardDatIsRetriedAndTheDisplayGoesOn) {
  AddNode(1);
  AddNode(2);
  testing::TestFiles(ctx).InjectFault("C:\\PCB\\NODE2\\PCBoard.dat", kPermissionDenied);
  Script("'x',ENTER");  // a key ends the retry pause early; Enter takes "Ok"
  EXPECT_EQ(Run(ShowNodeStatus), -1);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].Text(19, 13, 23), "  ReTry #1 in 5 Seconds");
  EXPECT_EQ(shown[0].Text(15, 13, 26), "  C:\\PCB\\NODE2\\PCBoard.dat");
  EXPECT_EQ(shown[1].Text(9, 3, 8), "2      Y");
  EXPECT_EQ(ctx.retries[kAreaOptions], 1);
  EXPECT_EQ(env.base.dir.Read(Dir(2) + "/CRONELLA.ERR"),
            kHeader + "  Permission denied opening file :\r\n  C:\\PCB\\NODE2\\PCBoard.dat\r\n"
                      "  Error Code 0:72\r\n  ReTry #1 in 5 Seconds\r\n");
  EXPECT_EQ(Pending(), 0u);
}

TEST_F(ReportFailureTest, VerificationOfAScheduleCutShortEndsInTheErrorBox) {
  AddNode(1);
  Schedule(1, "1\r\n23:30\r\nXXXXXXX\r\n");
  EXPECT_EQ(Run(VerifyEventFiles), 0);
  EXPECT_EQ(env.base.dir.Read(Dir(1) + "/CRONELLA.ERR"),
            kHeader + "Misc Error =  62\r\n  Error Code 0:70\r\n");
  EXPECT_EQ(Screen(12, 12, 16), "Misc Error =  62");
}

}  // namespace
}  // namespace cronella
