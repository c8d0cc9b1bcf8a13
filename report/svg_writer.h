// The markup of the HTML report: SVG and HTML elements written one after the other into a string,
// with their attributes and text escaped, and numbers written the same way on every machine.
// Nothing written here can fetch anything: an attribute that would name a resource (href, src,
// and the like) is refused.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvan {

// Text for an element's content or an attribute's value: & < > " ' as character references;
// control characters other than tab and line end become blanks.
std::string escape_markup(std::string_view text);

// A coordinate or a size: at most two decimals, no trailing zeros, never "-0", no exponent
// ("12", "12.5", "-0.25"). Values beyond 1e9 either way are held there.
std::string svg_number(double value);

struct Attribute {
  Attribute(std::string_view attribute_name, std::string_view attribute_value);
  Attribute(std::string_view attribute_name, const char* attribute_value);
  Attribute(std::string_view attribute_name, double number);
  Attribute(std::string_view attribute_name, int number);
  std::string name;
  std::string value;
};
using Attributes = std::vector<Attribute>;

class MarkupError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class SvgWriter {
 public:
  // <name attributes>, closed later by close().
  void open(std::string_view name, const Attributes& attributes = {});
  void close();
  // <name attributes/>
  void empty(std::string_view name, const Attributes& attributes = {});
  // <name attributes>text</name>, the text escaped.
  void element(std::string_view name, const Attributes& attributes, std::string_view text);
  // Escaped text inside the element that is open.
  void text(std::string_view content);
  // Markup written as it stands: the page's style sheet and script, and other writers' output.
  void raw(std::string_view markup);
  // What has been written; every element must be closed.
  const std::string& finish() const;
  int depth() const { return static_cast<int>(open_.size()); }

 private:
  void start_tag(std::string_view name, const Attributes& attributes);
  std::string out_;
  std::vector<std::string> open_;
};

}  // namespace korvan
