// The text forms of the document library: the two XML escapings side by side.
#include <string>

#include <gtest/gtest.h>

#include "Text.h"

namespace {

struct XmlCase {
  const char *text;
  const char *everywhere; ///< appendXmlEscaped: attribute values and character data
  const char *content;    ///< appendXmlContentEscaped: element content of kept markup
};

TEST(TextXml, AttributeFormKeepsBreaksAsReferencesContentFormLeavesThem) {
  const XmlCase cases[] = {
      {"a<b>&\"c", "a&lt;b&gt;&amp;&quot;c", "a&lt;b&gt;&amp;&quot;c"},
      {"tab\there", "tab&#9;here", "tab\there"},
      {"line\nfeed", "line&#10;feed", "line\nfeed"},
      {"carriage\rreturn", "carriage&#13;return", "carriage&#13;return"},
      {"", "", ""},
      {"caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9"},
  };
  for (const XmlCase &c : cases) {
    std::string everywhere = "[", content = "[";
    qrun::appendXmlEscaped(everywhere, c.text);
    qrun::appendXmlContentEscaped(content, c.text);
    EXPECT_EQ(everywhere, std::string("[") + c.everywhere) << c.text;
    EXPECT_EQ(content, std::string("[") + c.content) << c.text;
  }
}

} // namespace
