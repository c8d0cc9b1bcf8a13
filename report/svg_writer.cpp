/*
 * Builds SVG markup into one string while keeping it well formed and free of references to outside
 * resources. start_tag checks element and attribute names, rejects attributes that name a resource
 * or use url( other than for a page fragment, and escapes every value. open pushes each element
 * name on a stack that close pops, element wraps open, text and close, and finish throws while any
 * element is still open. raw appends markup unchecked, and svg_number turns doubles into compact
 * attribute text.
 */
#include "report/svg_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace korvan {

namespace {

bool is_name_character(char c) {
  // Names are limited to ASCII letters, digits, '-', '_' and ':'; anything else, including a
  // space, makes check_name throw.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == ':';
}

void check_name(std::string_view name) {
  if (name.empty() || !std::all_of(name.begin(), name.end(), is_name_character)) {
    throw MarkupError("not a markup name: \"" + std::string(name) + "\"");
  }
}

std::string lower(std::string_view text) {
  // ASCII-only lowering, so resource names and url( are caught whatever their case.
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

// The page is self-contained: no attribute may name a resource to fetch.
void check_attribute(const Attribute& attribute) {
  check_name(attribute.name);
  const std::string name = lower(attribute.name);
  constexpr std::array<std::string_view, 7> resource_names = {"src", "srcset", "action", "formaction", "poster", "background", "data"};
  // Any name ending in href, such as xlink:href, counts as a resource besides the listed names.
  const bool names_resource = std::find(resource_names.begin(), resource_names.end(), name) != resource_names.end() ||
                              (name.size() >= 4 && name.compare(name.size() - 4, 4, "href") == 0);
  if (names_resource) throw MarkupError("the report names no resource: attribute \"" + attribute.name + "\"");
  // url(...) only for a fragment of the page itself (a pattern, a gradient).
  const std::string value = lower(attribute.value);
  // Every url( is checked: after skipping spaces and quotes the target must begin with '#'.
  // url('#grid') passes; url(a.png) or a bare url( at the end throws.
  for (std::size_t at = value.find("url("); at != std::string::npos; at = value.find("url(", at + 4)) {
    const std::size_t target = value.find_first_not_of(" '\"", at + 4);
    if (target == std::string::npos || value[target] != '#') {
      throw MarkupError("the report names no resource: \"" + attribute.value + "\"");
    }
  }
}

}  // namespace

std::string escape_markup(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': result += "&amp;"; break;
      case '<': result += "&lt;"; break;
      case '>': result += "&gt;"; break;
      case '"': result += "&quot;"; break;
      case '\'': result += "&#39;"; break;
      default:
        const auto byte = static_cast<unsigned char>(c);
        // Control characters other than tab and newline, and DEL, become a space.
        result += (byte < 0x20 && c != '\t' && c != '\n') || byte == 0x7F ? ' ' : c;
    }
  }
  return result;
}

std::string svg_number(double value) {
  // NaN becomes "0"; infinities and other huge values are clamped to plus or minus 1e9.
  if (std::isnan(value)) return "0";
  const double held = std::clamp(value, -1e9, 1e9);
  std::array<char, 32> text{};
  // Two decimals, then trailing zeros and a bare point trimmed: 12.50 gives "12.5", 3.00 gives
  // "3".
  std::snprintf(text.data(), text.size(), "%.2f", held);
  std::string result(text.data());
  while (result.back() == '0') result.pop_back();
  if (result.back() == '.') result.pop_back();
  // A small negative value such as -0.001 prints as "-0.00" and trims to "-0", written as "0".
  if (result == "-0") result = "0";
  return result;
}

Attribute::Attribute(std::string_view attribute_name, std::string_view attribute_value)
    : name(attribute_name), value(attribute_value) {}
Attribute::Attribute(std::string_view attribute_name, const char* attribute_value)
    : name(attribute_name), value(attribute_value) {}
Attribute::Attribute(std::string_view attribute_name, double number) : name(attribute_name), value(svg_number(number)) {}
Attribute::Attribute(std::string_view attribute_name, int number) : name(attribute_name), value(std::to_string(number)) {}

void SvgWriter::start_tag(std::string_view name, const Attributes& attributes) {
  check_name(name);
  out_ += '<';
  out_ += name;
  for (const Attribute& attribute : attributes) {
    check_attribute(attribute);
    // The name is written as checked; only the value needs escaping.
    out_ += ' ' + attribute.name + "=\"" + escape_markup(attribute.value) + '"';
  }
}

void SvgWriter::open(std::string_view name, const Attributes& attributes) {
  start_tag(name, attributes);
  out_ += '>';
  open_.emplace_back(name);
}

void SvgWriter::close() {
  // A close with nothing open throws rather than writing an unmatched end tag.
  if (open_.empty()) throw MarkupError("no element is open");
  out_ += "</" + open_.back() + '>';
  open_.pop_back();
}

void SvgWriter::empty(std::string_view name, const Attributes& attributes) {
  start_tag(name, attributes);
  out_ += "/>";
}

void SvgWriter::element(std::string_view name, const Attributes& attributes, std::string_view content) {
  open(name, attributes);
  text(content);
  close();
}

void SvgWriter::text(std::string_view content) { out_ += escape_markup(content); }

// Bypasses name, resource and escaping checks.
void SvgWriter::raw(std::string_view markup) { out_ += markup; }

const std::string& SvgWriter::finish() const {
  if (!open_.empty()) throw MarkupError("<" + open_.back() + "> is not closed");
  return out_;
}

}  // namespace korvan
