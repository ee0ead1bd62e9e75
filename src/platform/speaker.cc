// The speaker's stand-ins in a terminal: the Linux console's tone and the rate of the bell.
#include "platform/console.h"

namespace cronella {

bool BellGate::Allow(double now) {
  if (rung_ && now - last_ < interval_ && now >= last_) return false;
  rung_ = true;
  last_ = now;
  return true;
}

unsigned long KdMkToneArgument(int hz, double ticks) {
  // The PC timer runs at 1193180 Hz; its divisor must fit in 16 bits.
  if (hz < 19 || hz > 32767 || ticks <= 0) return 0;
  const unsigned long count = 1193180UL / static_cast<unsigned long>(hz);
  unsigned long ms = static_cast<unsigned long>(ticks * 1000.0 / 18.2 + 0.5);
  if (ms == 0) ms = 1;
  if (ms > 0xffff) ms = 0xffff;
  return (ms << 16) | (count & 0xffff);
}

}  // namespace cronella
