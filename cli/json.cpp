/*
 * Turns a tree of Json values into text by appending to a single string. Dump starts Write at
 * indent 0, and Write calls itself for nested values with the indent two larger. Keys and texts go
 * through JsonString, which asks Utf8Length at each position whether to copy a sequence or escape
 * one byte.
 */
#include "cli/json.h"

#include <cstdio>

namespace vexillor::cli {

// The linear search keeps keys unique; a replaced member stays at its old place in the output.
Json& Json::Set(const std::string& key, Json value) {
  for (auto& member : members_) {
    if (member.first == key) {
      member.second = std::move(value);
      return *this;
    }
  }
  members_.emplace_back(key, std::move(value));
  return *this;
}

Json& Json::Push(Json value) {
  elements_.push_back(std::move(value));
  return *this;
}

namespace {

// The length of the valid UTF-8 sequence at `at`, or 0 when the byte there
// starts none: no overlong forms, no surrogates, nothing above U+10FFFF.
std::size_t Utf8Length(const std::string& s, std::size_t at) {
  // Positions past the end read as 0, which fails the checks on later bytes, so a sequence cut off
  // by the end of the string gives 0.
  const auto byte = [&](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
  const unsigned lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // E0 9F BF would be an overlong U+07FF, and ED A0 80 the surrogate U+D800.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // F0 8F BF BF would be an overlong U+FFFF, and F4 90 80 80 would be U+110000.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string JsonString(const std::string& bytes) {
  std::string out = "\"";
  char escape[8];
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    const std::size_t length = Utf8Length(bytes, i);
    if (length == 0) {
      // Not UTF-8: the byte as the Latin-1 character it would be.
      std::snprintf(escape, sizeof escape, "\\u%04X", c);
      out += escape;
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20) {
      std::snprintf(escape, sizeof escape, "\\u%04X", c);
      out += escape;
    } else {
      out.append(bytes, i, length);
    }
    i += length;
  }
  return out + "\"";
}

void Json::Write(std::string& out, int indent) const {
  switch (kind_) {
    case Kind::Null: out += "null"; return;
    case Kind::Bool: out += bool_ ? "true" : "false"; return;
    case Kind::Number: out += std::to_string(number_); return;
    case Kind::String: out += JsonString(text_); return;
    case Kind::Array:
    case Kind::Object: break;
  }
  const bool object = kind_ == Kind::Object;
  const std::size_t count = object ? members_.size() : elements_.size();
  if (count == 0) {
    out += object ? "{}" : "[]";
    return;
  }
  // Numbers and the like side by side; strings, arrays and objects one a line.
  bool flat = !object;
  for (const Json& e : elements_) {
    flat = flat && e.kind_ != Kind::String && e.kind_ != Kind::Array && e.kind_ != Kind::Object;
  }
  // Starts with the line break, so it goes before an entry, after the comma of the one before.
  const std::string inner = flat ? "" : "\n" + std::string(static_cast<std::size_t>(indent + 2), ' ');
  out += object ? "{" : "[";
  for (std::size_t i = 0; i < count; ++i) {
    out += i == 0 ? "" : ",";
    // A flat array gives [1, 2]; otherwise the first entry too begins on its own line.
    out += flat && i > 0 ? " " : inner;
    if (object) {
      out += JsonString(members_[i].first) + ": ";
      members_[i].second.Write(out, indent + 2);
    } else {
      elements_[i].Write(out, indent + 2);
    }
  }
  if (!flat) out += "\n" + std::string(static_cast<std::size_t>(indent), ' ');
  out += object ? "}" : "]";
}

std::string Json::Dump() const {
  std::string out;
  Write(out, 0);
  return out;
}

void PrintJson(const Json& value) {
  const std::string text = value.Dump();
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

}  // namespace vexillor::cli
