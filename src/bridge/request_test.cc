/*
 * Checks what the request parser accepts, waits for and refuses, then the argument vector, the log
 * escaping and the mapping of DOS directories. Parser cases mostly build their text with Text and
 * pass it through Parse, which reports the text's own length as the file size; the size limit is
 * tested by calling ParseRequest directly. The BridgeMap cases work on real directories and a
 * symbolic link in a temporary tree.
 */
#include "bridge/request.h"

#include <gtest/gtest.h>
#include <climits>
#include <cstdlib>
#include <unistd.h>

#include "platform/drives.h"
#include "tests/testutil.h"

namespace cronella {
namespace bridge {
namespace {

// A request as CRONELLA.COM writes it, with one line replaced when `line` is given.
std::string Text(const std::string& prog = "CRONELLA", const std::string& dir = "C:\\PCB\\NODE1",
                 const std::string& tail = " /N1", const std::string& nonce = "0012ABCD") {
  // The values go in unchanged, so a case can plant any byte in them.
  return "CRB 1\r\nPROG=" + prog + "\r\nDIR=" + dir + "\r\nNONCE=" + nonce + "\r\nTAIL=" + tail +
         "\r\nEND\r\n";
}

Parsed Parse(const std::string& text) { return ParseRequest(text, static_cast<long long>(text.size())); }

TEST(BridgeRequest, ReadsWhatTheDosSideWrites) {
  // The directory is given in lower case and expected back in upper case.
  Parsed p = Parse(Text("PORTCULL", "c:\\pcb\\node1", " 3:5"));
  ASSERT_TRUE(p.complete);
  ASSERT_TRUE(p.request) << p.refusal->reason;
  EXPECT_EQ(p.request->program, Program::kPortcull);
  EXPECT_EQ(p.request->dir, "C:\\PCB\\NODE1");
  EXPECT_EQ(p.request->nonce, "0012ABCD");
  EXPECT_EQ(p.request->tail, " 3:5");
  EXPECT_TRUE(Parse(Text("CRONELLA", "D:\\", "")).request);
  // 127 characters is the longest tail allowed; the table below has 128 refused.
  EXPECT_TRUE(Parse(Text("CRONELLA", "C:\\PCB.OLD\\NODE_1~", std::string(127, 'x'))).request);
}

TEST(BridgeRequest, AnUnfinishedRequestIsWaitedFor) {
  const std::string full = Text();
  // The cuts leave nothing, "CRB", the text up to the CR of the PROG line, and an END that lacks
  // its D.
  for (size_t cut : {size_t{0}, size_t{3}, size_t{20}, full.size() - 3}) {
    Parsed p = Parse(full.substr(0, cut));
    EXPECT_FALSE(p.complete) << cut;
    EXPECT_FALSE(p.refusal) << cut;
  }
}

TEST(BridgeRequest, RefusalsCarryTheirErrorlevelAndTheNonce) {
  // The row with a NUL gives the string's length, since a string built from the pointer alone
  // would end at the NUL.
  struct Case {
    const char* what;
    std::string text;
    int status;
  } cases[] = {
      {"another program", Text("COMMAND"), kMalformed},
      {"a program in lower case", Text("cronella"), kMalformed},
      {"a path as program", Text("..\\..\\BIN\\SH"), kMalformed},
      {"a climbing directory", Text("CRONELLA", "C:\\PCB\\..\\..\\ETC"), kOutsideMap},
      {"a dot directory", Text("CRONELLA", "C:\\.\\PCB"), kOutsideMap},
      {"no drive", Text("CRONELLA", "\\PCB"), kMalformed},
      {"a host path", Text("CRONELLA", "/etc/passwd"), kMalformed},
      {"a long name", Text("CRONELLA", "C:\\DIRECTORYNAME"), kMalformed},
      {"a bad name character", Text("CRONELLA", "C:\\PCB;RM"), kMalformed},
      {"a trailing backslash", Text("CRONELLA", "C:\\PCB\\"), kMalformed},
      {"a control byte in the tail", Text("CRONELLA", "C:\\", " /N1\x1b[2J"), kMalformed},
      {"a NUL in the tail", Text("CRONELLA", "C:\\", std::string(" /N1\0x", 6)), kMalformed},
      {"a high byte in the tail", Text("CRONELLA", "C:\\", " /N\xe9"), kMalformed},
      {"a tail over 127", Text("CRONELLA", "C:\\", std::string(128, 'x')), kMalformed},
      {"a short nonce", Text("CRONELLA", "C:\\", " /R", "12AB"), kMalformed},
      {"another version", "CRB 2" + Text().substr(5), kMalformed},
      {"a missing line", "CRB 1\r\nPROG=CRONELLA\r\nDIR=C:\\\r\nNONCE=0012ABCD\r\nEND\r\n", kMalformed},
      {"lines swapped", "CRB 1\r\nDIR=C:\\\r\nPROG=CRONELLA\r\nNONCE=0012ABCD\r\nTAIL=\r\nEND\r\n", kMalformed},
      {"a bare LF", "CRB 1\nPROG=CRONELLA\r\nDIR=C:\\\r\nNONCE=0012ABCD\r\nTAIL=\r\nEND\r\n", kMalformed},
      {"text after END", Text() + "TAIL= /R\r\nEND\r\n", kMalformed},
      {"a Ctrl-Z after END", Text() + "\x1a", kMalformed},
      {"a blank after END", Text() + " ", kMalformed},
      {"LF-only lines", "CRB 1\nPROG=CRONELLA\nDIR=C:\\\nNONCE=0012ABCD\nTAIL= /N1\nEND\n", kMalformed},
      {"LF-only lines and more", "CRB 1\nPROG=CRONELLA\nDIR=C:\\\nNONCE=0012ABCD\nTAIL=\nEND\nx", kMalformed},
      {"a TAB elsewhere than the tail", Text("CRONELLA", "C:\\\tPCB"), kMalformed},
      {"no header", "GET / HTTP/1.0\r\n", kMalformed},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(c.text);
    // The row without a header has no END line either; it is complete because its first four bytes
    // already rule out a request.
    EXPECT_TRUE(p.complete) << c.what;
    EXPECT_FALSE(p.request) << c.what;
    // Has to be an ASSERT: the next line reads through the refusal.
    ASSERT_TRUE(p.refusal) << c.what;
    EXPECT_EQ(p.refusal->status, c.status) << c.what << ": " << p.refusal->reason;
    // Rows that carry the full nonce must give it back although they are refused, whichever line
    // is at fault.
    if (c.text.find("NONCE=0012ABCD") != std::string::npos) {
      EXPECT_EQ(p.nonce, "0012ABCD") << c.what;
    }
  }
}

TEST(BridgeRequest, ATabInTheTailIsABlank) {
  Parsed p = Parse(Text("PORTCULL", "C:\\PCB\\NODE1", "\t1:5\t:Y"));
  ASSERT_TRUE(p.request) << p.refusal->reason;
  EXPECT_EQ(p.request->tail, " 1:5 :Y");
  // Only the leading blank is dropped; the one between the two words stays inside the single
  // argument.
  EXPECT_EQ(ArgumentVector("portcull", *p.request), (std::vector<std::string>{"portcull", "1:5 :Y"}));
}

TEST(BridgeRequest, AnOversizedFileIsRefusedFromItsSizeAlone) {
  std::string head = Text().substr(0, 40) + std::string(kMaxRequestBytes, 'A');
  // Hands over 513 bytes, the most the parser is given, with a file size of 10 MiB. There is no
  // END line, yet it must be refused, not waited for.
  Parsed p = ParseRequest(head.substr(0, kMaxRequestBytes + 1), 10LL * 1024 * 1024);
  ASSERT_TRUE(p.refusal);
  EXPECT_EQ(p.refusal->status, kMalformed);
  EXPECT_NE(p.refusal->reason.find("10485760"), std::string::npos);
  // A well-formed request is refused as well when the size given is 513, one over the limit.
  EXPECT_TRUE(ParseRequest(Text(), kMaxRequestBytes + 1).refusal);
}

TEST(BridgeRequest, TheTailIsOneArgumentAndNeverAShellLine) {
  Request r;
  r.tail = "   /N1 ; rm -rf / $(id)";
  EXPECT_EQ(ArgumentVector("/usr/bin/cronella", r),
            (std::vector<std::string>{"/usr/bin/cronella", "/N1 ; rm -rf / $(id)"}));
  // Blanks alone must not become an empty argument.
  r.tail = "   ";
  EXPECT_EQ(ArgumentVector("/usr/bin/portcull", r), std::vector<std::string>{"/usr/bin/portcull"});
}

TEST(BridgeRequest, PrintableEscapesWhatALogLineMustNotCarry) {
  // Quote and backslash gain a backslash; the bytes 0A, 01 and FF turn into \xNN with upper-case
  // digits.
  EXPECT_EQ(Printable(std::string("a\"b\\c\n\x01\xff", 8)), "a\\\"b\\\\c\\x0A\\x01\\xFF");
}

class BridgeMap : public ::testing::Test {
 protected:
  // ESCAPE lies inside drive C but points to a directory that exists outside it, so only the check
  // of the resolved path can refuse it. Drive D's root lies within drive C, which gives NODE1 two
  // DOS names.
  void SetUp() override {
    tmp.MakeDir("c/PCB/NODE1");
    tmp.MakeDir("outside");
    ASSERT_EQ(symlink(tmp.Host("outside").c_str(), tmp.Host("c/PCB/ESCAPE").c_str()), 0);
    map = "C=" + tmp.Host("c") + ";D=" + tmp.Host("c/PCB");
  }
  HostDir Map(const std::string& dos) { return MapDirectory(Drives(map.c_str(), "/"), dos); }
  testing::TempDir tmp;
  std::string map;
};

TEST_F(BridgeMap, AMappedDirectoryLandsInItsDrive) {
  char real[PATH_MAX];
  // The expected path is resolved too, because MapDirectory returns one with links followed and
  // the temporary directory may itself be reached through a link.
  ASSERT_TRUE(realpath(tmp.Host("c/PCB/NODE1").c_str(), real));
  HostDir in = Map("C:\\PCB\\NODE1");
  ASSERT_FALSE(in.refusal) << in.refusal->reason;
  EXPECT_EQ(in.path, real);
  EXPECT_EQ(Map("D:\\NODE1").path, real);
  // A drive's root counts as inside the drive.
  EXPECT_FALSE(Map("C:\\").refusal);
}

TEST_F(BridgeMap, WhatLeavesTheDriveMapIsRefused) {
  // In order: a drive not in the map, a link that leads out, and two directories that do not
  // exist. They share one errorlevel.
  for (const char* dos : {"E:\\", "C:\\PCB\\ESCAPE", "C:\\PCB\\NODE9", "C:\\PCB\\NODE1\\MISSING"}) {
    HostDir out = Map(dos);
    ASSERT_TRUE(out.refusal) << dos;
    EXPECT_EQ(out.refusal->status, kOutsideMap) << dos;
  }
}

}  // namespace
}  // namespace bridge
}  // namespace cronella
