// The report's markup writer: escaping, numbers, nesting, and no attribute that names a resource.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "report/svg_writer.h"

namespace korvan {
namespace {

TEST(SvgWriterTest, EscapesTextAndAttributeValues) {
  // Control bytes, including 0x7F, become spaces. Tab and newline are kept, and bytes of UTF-8
  // text pass through unchanged.
  EXPECT_EQ(escape_markup("a<b & \"c\" 'd'>"), "a&lt;b &amp; &quot;c&quot; &#39;d&#39;&gt;");
  EXPECT_EQ(escape_markup(std::string("x\x01y\x7Fz\tq\n")), "x y z\tq\n");
  EXPECT_EQ(escape_markup("Crème brûlée"), "Crème brûlée");

  SvgWriter writer;
  writer.element("text", {{"x", 1.5}, {"aria-label", "<\"&\">"}}, "Loyal & <new>");
  EXPECT_EQ(writer.finish(), "<text x=\"1.5\" aria-label=\"&lt;&quot;&amp;&quot;&gt;\">Loyal &amp; &lt;new&gt;</text>");
}

TEST(SvgWriterTest, WritesNumbersTheSameWayEverywhere) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {12, "12"},       {100, "100"},      {12.5, "12.5"},   {3.14159, "3.14"}, {-2.5, "-2.5"},     {-0.001, "0"},
      {0.996, "1"},     {-0.25, "-0.25"},  {1e12, "1000000000"}, {-1e12, "-1000000000"},
      {std::numeric_limits<double>::quiet_NaN(), "0"}, {std::numeric_limits<double>::infinity(), "1000000000"},
  };
  // Values are rounded to at most two decimals. 3.14159 gives "3.14" and 0.996 gives "1", and
  // -0.001 gives "0" rather than "-0". Values are limited to ±1e9, infinity goes to that limit,
  // and NaN gives "0".
  for (const auto& c : cases) EXPECT_EQ(svg_number(c.value), c.text) << c.value;
  EXPECT_EQ(Attribute("n", 7).value, "7");
}

TEST(SvgWriterTest, NestsElementsAndRefusesUnclosedOnes) {
  SvgWriter writer;
  writer.open("svg", {{"viewBox", "0 0 10 10"}});
  writer.open("g");
  writer.empty("rect", {{"x", 0.0}, {"width", 2.25}});
  writer.close();
  // One close leaves the svg element open at depth 1, so finish refuses until it is closed. A
  // close with nothing open is refused too.
  EXPECT_EQ(writer.depth(), 1);
  EXPECT_THROW(writer.finish(), MarkupError);
  writer.close();
  EXPECT_EQ(writer.finish(), "<svg viewBox=\"0 0 10 10\"><g><rect x=\"0\" width=\"2.25\"/></g></svg>");
  EXPECT_THROW(writer.close(), MarkupError);
}

TEST(SvgWriterTest, RefusesWhatWouldFetchSomethingOrBreakTheMarkup) {
  // As these cases show, resource attribute names are refused whatever their case, and url( with a
  // target other than a local fragment is refused in any value, even with spaces or quotes. Names
  // with a space, a quote, or no characters are refused as well.
  const Attributes refused[] = {
      {{"href", "https://example.org"}}, {{"xlink:href", "#a"}},     {{"SRC", "a.png"}},
      {{"srcset", "a.png 2x"}},          {{"data", "x.svg"}},        {{"action", "/post"}},
      {{"style", "fill: url(http://x/y)"}}, {{"fill", "URL( 'a.svg#p')"}}, {{"a b", "1"}}, {{"x\"", "1"}}, {{"", "1"}},
  };
  for (const Attributes& attributes : refused) {
    SvgWriter writer;
    EXPECT_THROW(writer.empty("rect", attributes), MarkupError) << attributes[0].name << "=" << attributes[0].value;
  }
  SvgWriter writer;
  EXPECT_THROW(writer.open("bad name"), MarkupError);
  // A url pointing to a fragment in the same document is accepted, and so is a data- prefixed name
  // such as data-rank, even though data alone is refused.
  writer.empty("rect", {{"fill", "url(#hatch)"}, {"data-rank", 2}});
  EXPECT_EQ(writer.finish(), "<rect fill=\"url(#hatch)\" data-rank=\"2\"/>");
}

}  // namespace
}  // namespace korvan
