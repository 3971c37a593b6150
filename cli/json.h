// What --json prints: a small tree of JSON values built beside the text a
// command prints, written out as one object on standard output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace vexillor::cli {

class Json {
 public:
  enum class Kind { Null, Bool, Number, String, Array, Object };

  Json() = default;
  Json(std::nullptr_t) {}
  Json(bool value) : kind_(Kind::Bool), bool_(value) {}
  template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
  Json(T value) : kind_(Kind::Number), number_(static_cast<long long>(value)) {}
  Json(const char* text) : kind_(Kind::String), text_(text) {}
  Json(std::string text) : kind_(Kind::String), text_(std::move(text)) {}

  static Json Array() { return Json(Kind::Array); }
  static Json Object() { return Json(Kind::Object); }
  // `text`, or null when it is empty.
  static Json TextOrNull(const std::string& text) { return text.empty() ? Json() : Json(text); }

  // A member of an object, replaced when the key is there already; returns
  // this object, so that members can be set one after the other.
  Json& Set(const std::string& key, Json value);
  // An element at the end of an array; returns this array.
  Json& Push(Json value);

  // The value as JSON text, indented by two spaces: objects one member a
  // line, arrays of numbers, truth values and nulls on one line, others one
  // element a line.
  std::string Dump() const;

 private:
  explicit Json(Kind kind) : kind_(kind) {}
  void Write(std::string& out, int indent) const;

  Kind kind_ = Kind::Null;
  bool bool_ = false;
  long long number_ = 0;
  std::string text_;
  std::vector<std::pair<std::string, Json>> members_;  // an object's, in the order they were set
  std::vector<Json> elements_;
};

// `bytes` as a JSON string, quotes included. Valid UTF-8 passes as it is;
// each byte that is not part of valid UTF-8 comes out as the character of
// its Latin-1 reading (\u0080 to \u00FF), so that any file or module name
// gives valid JSON.
std::string JsonString(const std::string& bytes);

// Prints `value` and a newline on standard output.
void PrintJson(const Json& value);

}  // namespace vexillor::cli
