/*
 * Builds the pieces of user messages: a count followed by its singular or plural noun, and text
 * escaped so that control bytes cannot break the message's line, optionally wrapped in double
 * quotes.
 */
#include "survey/message_text.h"

#include <cstdio>

namespace korvan {

std::string count_of(long count, std::string_view noun, std::string_view nouns) {
  std::string text = std::to_string(count) + " ";
  if (count == 1) return text.append(noun);
  if (!nouns.empty()) return text.append(nouns);
  return text.append(noun).append("s");
}

std::string escaped(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Every byte from 0x20 up, except DEL, is copied as it is, so UTF-8 sequences above 0x7F stay
    // intact.
    if (byte >= 0x20 && byte != 0x7F) {
      shown.push_back(c);
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\t') {
      shown += "\\t";
    } else {
      // Four characters of the escape plus the terminating null fill exactly five bytes.
      char code[5];
      std::snprintf(code, sizeof code, "\\x%02X", byte);
      shown += code;
    }
  }
  return shown;
}

std::string in_quotes(std::string_view text) { return "\"" + escaped(text) + "\""; }

}  // namespace korvan
