// What the service writes back beside a request NAME.
//
//   NAME.RUN  receipt: "CRB 1 <nonce> <count> <state>" CR LF, rewritten with a new count every
//             few seconds while the request waits or runs, so that the DOS side can tell a live
//             service; the count carries on from the receipt before, across service restarts,
//             so that no two receipts in a row are the same. The state is "queued" (not
//             started), "running" (the program started) or "stopped" (its run was ended by the
//             service's stop): the next service runs a request again only when it never
//             started or its run was ended, never one that may have run to its end
//   NAME.ANS  answer: "CRB 1 <nonce> <status>" CR LF, then the program's screen text as CP437
//             lines ended by CR LF; kMaxAnswerBytes at most in all (the DOS side's buffer)
#pragma once

#include <optional>
#include <string>

namespace cronella {
namespace bridge {

constexpr size_t kMaxAnswerBytes = 4096;

/// The answer file's text; `output` is what the program wrote (UTF-8 screen text, any line
/// ends). Only its last lines are kept when it does not fit.
std::string AnswerText(const std::string& nonce, int status, const std::string& output);

std::string ReceiptText(const std::string& nonce, unsigned long count, const std::string& state);

struct Receipt {
  std::string nonce;
  unsigned long count = 0;
  std::string state;  // "" in a receipt of an older service
};
/// Reads a receipt's text; nothing when it is not one. An answer's header line reads as a
/// receipt of an older service (its status as the count): enough for its nonce.
std::optional<Receipt> ParseReceipt(const std::string& text);

/// UTF-8 back to the CP437 bytes the screen held; what CP437 cannot show becomes "?".
std::string Utf8ToCp437(const std::string& text);

}  // namespace bridge
}  // namespace cronella
