// A strict JSON reader for the tests: what a program prints with --json is
// parsed back and its values looked at. It takes exactly one value, UTF-8
// throughout, the escapes JSON has (surrogate pairs joined), numbers as the
// grammar writes them, and no key twice in an object; anything else is an
// error naming the byte where it was found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace vexillor::json_test {

// Turns a JSON text into a tree of values that can be looked up by key or index. Parse clears the
// target and runs a Reader over the text; ReadValue looks at the next byte and hands over to the
// method for that kind, which calls back for nested values. These methods share one cursor, which
// moves forward as bytes are accepted, and one error slot, and a false result is passed straight
// up. In a Value only the fields that go with its type are filled, the others keeping their
// defaults. Lookups that find nothing give a shared Missing value, so chained lookups need no
// checks between them.
struct Value {
  enum class Type { Missing, Null, Bool, Number, String, Array, Object };
  Type type = Type::Missing;  // Missing: what a key or index that is not there gives
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Value> items;
  std::vector<std::pair<std::string, Value>> members;

  bool Has(const std::string& key) const {
    for (const auto& m : members)
      if (m.first == key) return true;
    return false;
  }
  const Value& operator[](const std::string& key) const {
    for (const auto& m : members)
      if (m.first == key) return m.second;
    return Missing();
  }
  const Value& operator[](std::size_t index) const { return index < items.size() ? items[index] : Missing(); }
  // Counts members for an object and items otherwise, so it is 0 for strings, numbers and missing
  // values.
  std::size_t size() const { return type == Type::Object ? members.size() : items.size(); }
  bool IsNull() const { return type == Type::Null; }
  // A number as a whole number; -1 for anything else, which no count or
  // offset the tests look at is.
  long long Int() const {
    // The round trip through a whole number drops any fraction: 3.0 gives 3, while 2.5 becomes 2,
    // differs and gives -1.
    return type == Type::Number && number == static_cast<double>(static_cast<long long>(number))
               ? static_cast<long long>(number)
               : -1;
  }
  // Keys come in the order they stood in the text, since members is a plain list and not a sorted
  // map.
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    for (const auto& m : members) keys.push_back(m.first);
    return keys;
  }
  // The strings of an array of strings.
  std::vector<std::string> Texts() const {
    // Items that are not strings add an empty text, so positions still match those in the array.
    std::vector<std::string> out;
    for (const Value& v : items) out.push_back(v.text);
    return out;
  }

  // One static instance outlives every lookup, which lets the index operators return references
  // even when nothing was found.
  static const Value& Missing() {
    static const Value missing;
    return missing;
  }
};

class Reader {
 public:
  // Only a reference to the text is kept, so the text must outlive the reader.
  explicit Reader(const std::string& text) : s_(text) {}

  // `error` is written only on failure, and `value` may then hold the part read so far.
  bool Read(Value& value, std::string& error) {
    SkipSpace();
    if (!ReadValue(value, 0)) {
      error = error_;
      return false;
    }
    SkipSpace();
    if (at_ != s_.size()) {
      error = "text after the value at byte " + std::to_string(at_);
      return false;
    }
    return true;
  }

 private:
  bool Fail(const std::string& what) {
    // The first message wins: when a key breaks off inside ReadString, its exact reason stays and
    // the caller's "a key expected" is dropped.
    if (error_.empty()) error_ = what + " at byte " + std::to_string(at_);
    return false;
  }
  // The cast keeps bytes from 0x80 up positive, so that -1 can only mean the end of the text.
  int Peek() const { return at_ < s_.size() ? static_cast<unsigned char>(s_[at_]) : -1; }
  void SkipSpace() {
    while (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r') ++at_;
  }
  bool Literal(const char* word) {
    const std::string w = word;
    // compare stops at the end of the text, so a cut-off "tru" is simply unequal. Letters after a
    // full word, as in "truex", are left for the caller to refuse.
    if (s_.compare(at_, w.size(), w) != 0) return Fail("unknown word");
    at_ += w.size();
    return true;
  }

  bool ReadValue(Value& v, int depth) {
    // Bounds the recursion. The outermost value has depth 0, so 65 arrays may be nested, but a
    // value inside the innermost is refused.
    if (depth > 64) return Fail("nested too deep");
    switch (Peek()) {
      case '{': return ReadObject(v, depth);
      case '[': return ReadArray(v, depth);
      case '"': v.type = Value::Type::String; return ReadString(v.text);
      case 't': v.type = Value::Type::Bool; v.boolean = true; return Literal("true");
      case 'f': v.type = Value::Type::Bool; v.boolean = false; return Literal("false");
      case 'n': v.type = Value::Type::Null; return Literal("null");
      // The end of the text and stray bytes land here too and fail as "a value expected".
      default: return ReadNumber(v);
    }
  }

  bool ReadObject(Value& v, int depth) {
    v.type = Value::Type::Object;
    ++at_;
    SkipSpace();
    if (Peek() == '}') {
      ++at_;
      return true;
    }
    for (;;) {
      SkipSpace();
      std::string key;
      if (Peek() != '"' || !ReadString(key)) return Fail("a key expected");
      if (v.Has(key)) return Fail("key \"" + key + "\" twice");
      SkipSpace();
      if (Peek() != ':') return Fail("':' expected");
      ++at_;
      SkipSpace();
      Value member;
      if (!ReadValue(member, depth + 1)) return false;
      v.members.emplace_back(key, std::move(member));
      SkipSpace();
      if (Peek() == ',') {
        // The loop now demands another key, so a comma before the closing brace is an error.
        ++at_;
        continue;
      }
      if (Peek() == '}') {
        ++at_;
        return true;
      }
      return Fail("',' or '}' expected");
    }
  }

  bool ReadArray(Value& v, int depth) {
    v.type = Value::Type::Array;
    ++at_;
    SkipSpace();
    if (Peek() == ']') {
      ++at_;
      return true;
    }
    for (;;) {
      SkipSpace();
      Value item;
      if (!ReadValue(item, depth + 1)) return false;
      v.items.push_back(std::move(item));
      SkipSpace();
      if (Peek() == ',') {
        // Another value must follow, so "[1,]" fails in ReadNumber at the bracket.
        ++at_;
        continue;
      }
      if (Peek() == ']') {
        ++at_;
        return true;
      }
      return Fail("',' or ']' expected");
    }
  }

  bool ReadNumber(Value& v) {
    const std::size_t start = at_;
    if (Peek() == '-') ++at_;
    // A leading zero stands alone: "012" ends after the 0, and the caller fails on the 1.
    if (Peek() == '0') {
      ++at_;
    } else if (Peek() >= '1' && Peek() <= '9') {
      while (Peek() >= '0' && Peek() <= '9') ++at_;
    } else {
      return Fail("a value expected");
    }
    if (Peek() == '.') {
      ++at_;
      if (!(Peek() >= '0' && Peek() <= '9')) return Fail("a digit expected");
      while (Peek() >= '0' && Peek() <= '9') ++at_;
    }
    if (Peek() == 'e' || Peek() == 'E') {
      ++at_;
      if (Peek() == '+' || Peek() == '-') ++at_;
      if (!(Peek() >= '0' && Peek() <= '9')) return Fail("a digit expected");
      while (Peek() >= '0' && Peek() <= '9') ++at_;
    }
    v.type = Value::Type::Number;
    // The grammar is checked before this call because strtod also takes forms JSON lacks, such as
    // hexadecimal and "inf".
    v.number = std::strtod(s_.substr(start, at_ - start).c_str(), nullptr);
    return true;
  }

  // Expects a code point that is not a surrogate, which ReadString ensures. U+20AC takes the
  // three-byte branch and gives E2 82 AC.
  static void AppendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }

  bool Hex4(std::uint32_t& c) {
    c = 0;
    for (int i = 0; i < 4; ++i) {
      const int d = Peek();
      const int digit = d >= '0' && d <= '9'   ? d - '0'
                        : d >= 'a' && d <= 'f' ? d - 'a' + 10
                        : d >= 'A' && d <= 'F' ? d - 'A' + 10
                                               : -1;
      if (digit < 0) return Fail("four hex digits expected");
      c = c * 16 + static_cast<std::uint32_t>(digit);
      ++at_;
    }
    return true;
  }

  // A raw UTF-8 sequence at `at_`: its length, 0 when it is none (overlong
  // forms, surrogates and code points above U+10FFFF are none).
  std::size_t Utf8Length() const {
    // Reads past the end give 0, which is no continuation byte, so a sequence cut off there is
    // refused.
    const auto byte = [&](std::size_t i) { return i < s_.size() ? static_cast<unsigned char>(s_[i]) : 0u; };
    const unsigned lead = byte(at_);
    std::size_t length = 0;
    // The range allowed for the second byte. E0 and F0 raise its lower end to shut out overlong
    // forms; ED lowers the upper end against surrogates, and F4 against code points above
    // U+10FFFF.
    unsigned low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return 0;
    }
    if (byte(at_ + 1) < low || byte(at_ + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
      if (byte(at_ + i) < 0x80 || byte(at_ + i) > 0xBF) return 0;
    return length;
  }

  // Must be called with the cursor on the opening quote. It appends to `out`, so callers pass an
  // empty string.
  bool ReadString(std::string& out) {
    ++at_;  // the opening quote
    for (;;) {
      const int c = Peek();
      if (c < 0) return Fail("the string does not end");
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20) return Fail("a control character inside a string");
      if (c >= 0x80) {
        const std::size_t length = Utf8Length();
        if (length == 0) return Fail("a byte that is not UTF-8");
        out.append(s_, at_, length);
        at_ += length;
        continue;
      }
      if (c != '\\') {
        out += static_cast<char>(c);
        ++at_;
        continue;
      }
      ++at_;
      const int e = Peek();
      // Steps past the escape letter before the switch, so Hex4 starts on the first digit.
      ++at_;
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::uint32_t code = 0;
          if (!Hex4(code)) return false;
          if (code >= 0xDC00 && code <= 0xDFFF) return Fail("a low surrogate alone");
          if (code >= 0xD800 && code <= 0xDBFF) {
            std::uint32_t low = 0;
            if (s_.compare(at_, 2, "\\u") != 0) return Fail("a high surrogate alone");
            at_ += 2;
            if (!Hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return Fail("a high surrogate alone");
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          AppendUtf8(out, code);
          break;
        }
        default: return Fail("an unknown escape");
      }
    }
  }

  const std::string& s_;
  std::size_t at_ = 0;
  std::string error_;
};

// Parses `text` as one JSON value; false with `error` saying what and where.
inline bool Parse(const std::string& text, Value& value, std::string& error) {
  // Reading appends to members, items and text, so leftovers from an earlier parse would mix in or
  // show up as repeated keys.
  value = Value();
  return Reader(text).Read(value, error);
}

// The Latin-1 reading of `bytes` in UTF-8: what a JSON string that gives
// every byte as \u00XX reads as.
inline std::string Latin1ToUtf8(const std::string& bytes) {
  std::string out;
  for (char b : bytes) {
    const auto c = static_cast<unsigned char>(b);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // Two bytes are enough up to 0xFF: E9 becomes C3 A9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace vexillor::json_test
