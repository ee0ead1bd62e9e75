// What the service writes back beside a request NAME.
//
//   NAME.RUN  receipt: "CRB 1 <nonce> <count>" CR LF, rewritten with a new count every few
//             seconds while the program runs, so that the DOS side can tell a live service
//   NAME.ANS  answer: "CRB 1 <nonce> <status>" CR LF, then the program's screen text as CP437
//             lines ended by CR LF; kMaxAnswerBytes at most in all (the DOS side's buffer)
#pragma once

#include <string>

namespace cronella {
namespace bridge {

constexpr size_t kMaxAnswerBytes = 4096;

/// The answer file's text; `output` is what the program wrote (UTF-8 screen text, any line
/// ends). Only its last lines are kept when it does not fit.
std::string AnswerText(const std::string& nonce, int status, const std::string& output);

std::string ReceiptText(const std::string& nonce, unsigned long count);

/// UTF-8 back to the CP437 bytes the screen held; what CP437 cannot show becomes "?".
std::string Utf8ToCp437(const std::string& text);

}  // namespace bridge
}  // namespace cronella
