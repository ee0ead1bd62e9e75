// Random bytes fed to every reader of the data files: each one returns or throws a Failure,
// and nothing else happens.
#include <gtest/gtest.h>

#include <random>

#include "data/boardfile.h"
#include "data/monthly.h"
#include "data/nodecfg.h"
#include "data/options.h"
#include "data/schedule.h"
#include "tests/testutil.h"

namespace cronella {
namespace {

/// Random text biased towards what the readers look at: digits, line ends, Ctrl-Z, high bytes.
std::string RandomText(std::mt19937& rng, size_t max_len) {
  // The line end stands three times to make it more frequent. The literal is split before abc
  // because those letters are hex digits and would join the \xff escape.
  static const char kAlphabet[] = "0123456789.-+ eEdD:\r\n\r\n\r\nXY\x1a" "\x80\xff" "abc";
  std::uniform_int_distribution<size_t> len(0, max_len);
  std::uniform_int_distribution<int> pick(0, sizeof kAlphabet - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string s(len(rng), '\0');
  // A draw below 4 gives a raw byte, which happens for 4 of 34 values. The remainder keeps the
  // index off the closing zero byte that pick can reach.
  for (char& c : s) c = pick(rng) < 4 ? static_cast<char>(byte(rng)) : kAlphabet[pick(rng) % (sizeof kAlphabet - 1)];
  return s;
}

template <class F>
void ReturnsOrFails(F&& fn, const std::string& input) {
  try {
    fn();
  } catch (const Failure&) {
  } catch (...) {
    ADD_FAILURE() << "unexpected exception for input of " << input.size() << " bytes";
  }
}

TEST(RandomInput, ReadersReturnOrFail) {
  std::mt19937 rng(19940315);
  testing::TestEnv env;
  Context& ctx = *env.ctx;
  for (int i = 0; i < 3000; ++i) {
    // Every tenth text may reach 2000 bytes and so exceed a record; the others stay within 120,
    // shorter than a node record's 170.
    std::string text = RandomText(rng, i % 10 == 0 ? 2000 : 120);
    if (i % 7 == 0) text = std::to_string(i % 5) + "\r\n" + text;  // plausible counts
    ReturnsOrFails([&] { ParseSchedule(text); }, text);

    env.dir.Write("CRONELLA.MTH", text);
    ReturnsOrFails([&] { ReadMonthly(ctx); }, text);
    env.dir.Write("PCBOARD.DAT", text);
    ReturnsOrFails([&] { ReadBoardFile(ctx, "PCBOARD.DAT"); }, text);
    // Asks for 0 to 249 lines, often more than the text holds.
    ReturnsOrFails([&] { ReadBoardLines(ctx, "PCBOARD.DAT", i % 250); }, text);

    // Outside ReturnsOrFails, since decoding has to accept any bytes without a failure.
    NodeRecord r = NodeRecord::Decode(text);
    std::string bytes = r.Encode();
    ASSERT_EQ(bytes.size(), kNodeRecordSize);
    std::string padded = text.substr(0, kNodeRecordSize);
    padded.resize(kNodeRecordSize, '\0');
    ASSERT_EQ(bytes, padded) << "a record read and written back keeps every byte";

    OptionsRecord o = DecodeOptions(text);
    std::string ob = EncodeOptions(o);
    // Texts over 29 bytes are cut and shorter ones filled with zeros, the same rule as for the
    // node record.
    std::string opadded = text.substr(0, kOptionsRecordSize);
    opadded.resize(kOptionsRecordSize, '\0');
    ASSERT_EQ(ob, opadded);
  }
}

}  // namespace
}  // namespace cronella
