// Byte strings as a terminal sends them, after the Escape, to the keys and mouse events DOS
// gives: fed byte by byte as they arrive, the sequence ends exactly at its last byte.
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace cronella {
namespace {

// Feeds `bytes` (what follows the Escape); the event when the sequence ended at its last byte
// and DOS has a code for it, else an event of kind kNone.
InputEvent Decode(const std::string& bytes, MouseState* mouse, std::string* trouble) {
  EscapeSequence sequence;
  InputEvent event;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const EscapeSequence::Step step = sequence.Add(static_cast<unsigned char>(bytes[i]));
    const bool last = i + 1 == bytes.size();
    if (step == EscapeSequence::kBroken) {
      *trouble = "broken at byte " + std::to_string(i);
      return event;
    }
    if ((step == EscapeSequence::kEnded) != last) {
      *trouble = "ended at byte " + std::to_string(i);
      return event;
    }
  }
  if (!sequence.Decode(mouse, &event)) event = InputEvent{};
  return event;
}

TEST(KeyDecoder, SequencesToKeys) {
  const struct {
    const char* bytes;
    int key;  // 0: DOS has no code for it
  } kCases[] = {
      // Cursor keys, CSI and SS3 (application mode), with and without modifiers.
      {"[A", kKeyUp}, {"[B", kKeyDown}, {"[C", kKeyRight}, {"[D", kKeyLeft},
      {"OA", kKeyUp}, {"OD", kKeyLeft}, {"[1;5A", kKeyUp}, {"[1;2D", kKeyLeft},
      // Home and End in each of their spellings.
      {"[H", kKeyHome}, {"OH", kKeyHome}, {"[1~", kKeyHome}, {"[7~", kKeyHome},
      {"[F", kKeyEnd}, {"OF", kKeyEnd}, {"[4~", kKeyEnd}, {"[8~", kKeyEnd},
      // The editing block.
      {"[2~", kKeyIns}, {"[3~", kKeyDel}, {"[3;5~", kKeyDel}, {"[5~", kKeyPgUp},
      {"[6~", kKeyPgDn}, {"[Z", kKeyShiftTab},
      // Function keys: vt100 (SS3 and CSI), vt220 numbers with the gaps at 16 and 22.
      {"OP", kKeyF1}, {"OQ", kKeyF2}, {"OR", kKeyF3}, {"OS", kKeyF4}, {"[P", kKeyF1},
      {"[11~", kKeyF1}, {"[14~", kKeyF4}, {"[15~", kKeyF5}, {"[17~", kKeyF6},
      {"[19~", kKeyF8}, {"[20~", kKeyF9}, {"[21~", kKeyF10},
      {"[23~", kExtended + 133}, {"[24~", kExtended + 134},
      // What DOS has no key for.
      {"[16~", 0}, {"[22~", 0}, {"[99~", 0}, {"[200~", 0}, {"[?1h", 0}, {"[X", 0},
      {"Ox", 0}, {"[I", 0},
  };
  for (const auto& c : kCases) {
    MouseState mouse;
    std::string trouble;
    const InputEvent ev = Decode(c.bytes, &mouse, &trouble);
    const std::string shown = std::string("ESC ") + c.bytes;
    EXPECT_EQ(trouble, "") << shown;
    if (c.key == 0) {
      EXPECT_EQ(ev.kind, InputEvent::kNone) << shown;
    } else {
      EXPECT_EQ(ev.kind, InputEvent::kKey) << shown;
      EXPECT_EQ(ev.key, c.key) << shown;
    }
  }
}

TEST(KeyDecoder, BrokenSequencesAreDropped) {
  const struct {
    std::string bytes;
    size_t broken_at;
  } kCases[] = {
      {"x", 0},                                   // no introducer
      {"[1\xc3", 2},                              // a byte past ASCII
      {"[" + std::string(31, '1') + "2", 32},  // longer than any sequence of ours
  };
  for (const auto& c : kCases) {
    EscapeSequence sequence;
    size_t at = 0;
    while (at < c.bytes.size() &&
           sequence.Add(static_cast<unsigned char>(c.bytes[at])) == EscapeSequence::kMore)
      ++at;
    EXPECT_EQ(at, c.broken_at) << c.bytes;
  }
}

// A run of SGR reports, each decoded with the mouse as the ones before left it.
TEST(KeyDecoder, SgrMouseReports) {
  const struct {
    const char* bytes;
    bool event;
    int row, col, buttons, pressed, wheel;
    bool shift;
  } kSteps[] = {
      {"[<0;11;25M", true, 25, 11, kMouseLeft, kMouseLeft, 0, false},    // left press
      {"[<32;40;10M", true, 10, 40, kMouseLeft, 0, 0, false},            // drag: no new press
      {"[<0;40;10m", true, 10, 40, 0, 0, 0, false},                      // release
      {"[<35;12;3M", true, 3, 12, 0, 0, 0, false},                       // move, no button
      {"[<2;80;1M", true, 1, 80, kMouseRight, kMouseRight, 0, false},    // right press
      {"[<1;5;5M", true, 5, 5, kMouseRight | kMouseMiddle, kMouseMiddle, 0, false},
      {"[<2;5;5m", true, 5, 5, kMouseMiddle, 0, 0, false},
      {"[<1;5;5m", true, 5, 5, 0, 0, 0, false},
      {"[<64;7;8M", true, 8, 7, 0, 0, -1, false},                         // wheel up
      {"[<65;7;8M", true, 8, 7, 0, 0, 1, false},                          // wheel down
      {"[<68;7;8M", true, 8, 7, 0, 0, -1, true},                          // Shift+wheel up
      {"[<0;81;5M", false, 8, 7, 0, 0, 0, false},                         // outside 80 x 25
      {"[<0;3;3M", true, 3, 3, kMouseLeft, kMouseLeft, 0, false},
      {"[<0;3;26m", false, 3, 3, 0, 0, 0, false},  // released outside: still up afterwards
      {"[<0;4;4M", true, 4, 4, kMouseLeft, kMouseLeft, 0, false},  // so this is a new press
      {"[<0;4M", false, 4, 4, kMouseLeft, 0, 0, false},            // unreadable: no change
  };
  MouseState mouse;
  for (const auto& s : kSteps) {
    std::string trouble;
    const InputEvent ev = Decode(s.bytes, &mouse, &trouble);
    EXPECT_EQ(trouble, "") << s.bytes;
    ASSERT_EQ(ev.kind, s.event ? InputEvent::kMouse : InputEvent::kNone) << s.bytes;
    EXPECT_EQ(mouse.row, s.row) << s.bytes;
    EXPECT_EQ(mouse.col, s.col) << s.bytes;
    EXPECT_EQ(mouse.buttons, s.buttons) << s.bytes;
    if (!s.event) continue;
    EXPECT_EQ(ev.mouse.buttons, s.buttons) << s.bytes;
    EXPECT_EQ(ev.pressed, s.pressed) << s.bytes;
    EXPECT_EQ(ev.wheel, s.wheel) << s.bytes;
    EXPECT_EQ(ev.shift, s.shift) << s.bytes;
  }
}

TEST(KeyDecoder, AltKeysAsDosScanCodes) {
  const struct {
    int ch;
    int key;
  } kCases[] = {{'q', kExtended + 16}, {'P', kExtended + 25}, {'a', kExtended + 30},
                {'L', kExtended + 38}, {'z', kExtended + 44}, {'m', kExtended + 50},
                {'1', kExtended + 120}, {'0', kExtended + 129}, {'-', 0}, {' ', 0}, {27, 0}};
  for (const auto& c : kCases) EXPECT_EQ(AltKey(c.ch), c.key) << static_cast<char>(c.ch);
}

}  // namespace
}  // namespace cronella
