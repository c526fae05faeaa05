/*
 * Feeds literal documents to the JSON reader, the manifest reader built for update data and the
 * control-character filter, and compares the results with tables of expected values. The JSON
 * tests pin down a dialect that differs from standard JSON, so a change towards the standard can
 * fail here. A single value may be followed by other text, and it is read_manifest that refuses
 * such a document. Tables print the failing input, since one loop covers many cases.
 */
#include "update/manifest.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace update;

namespace {

// Success means only that a value was read at the start. The end position is stored on failure
// too, and leftover text is not checked.
std::optional<Json> parse_all(std::string_view text, size_t* end = nullptr) {
  size_t pos = 0;
  auto value = json_value(text, pos);
  if (end) *end = pos;
  return value;
}

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

}  // namespace

TEST(JsonValue, AcceptsAndRejects) {
  // Nesting stops at 32 levels, and objects count as well as arrays: an object around nested(31)
  // passes, around nested(32) it fails. Strings must be valid UTF-8, so the overlong c0 af and the
  // encoded surrogate ed a0 80 are refused, yet a raw tab is accepted.
  struct Case { std::string text; bool ok; } cases[] = {
      {"[1,2,]", false}, {"[1 2]", false}, {"{\"a\":1,}", false}, {"[ ]", true}, {"{ }", true},
      {"[,1]", false},   {"{\"a\" 1}", false}, {"{1:2}", false}, {"tru", false}, {"nul", false},
      {"-", false},      {"1e", false},   {"1.2.3", false}, {"1-2", false}, {"+-1", false}, {"++1", false},
      {"\"\\b\"", false}, {"\"\\f\"", false}, {"\"\\x\"", false}, {"\"abc", false}, {"\"a\\", false},
      {"\"\\u12\"", false}, {"\"\\u12g4\"", false}, {"\"\xff\"", false}, {"\"\xc0\xaf\"", false},
      {"\"\xed\xa0\x80\"", false}, {"", false}, {"   ", false}, {"}", false}, {"]", false}, {"x", false},
      {"\"raw\ttab\"", true}, {"[true,false,null]", true}, {"{\"a\":{\"b\":[{}]}}", true},
      {nested(32), true}, {nested(33), false}, {nested(100000), false},
      {"{\"k\":" + nested(31) + "}", true}, {"{\"k\":" + nested(32) + "}", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_all(c.text).has_value(), c.ok) << c.text.substr(0, 40);
}

TEST(JsonValue, Numbers) {
  // A leading plus, a bare point at either end and leading zeros are all accepted. The comparison
  // is exact, so 0.1 must round to the same double as the compiler's literal.
  struct Case { const char* text; double value; } cases[] = {
      {"+1", 1.0}, {".5", 0.5}, {"5.", 5.0}, {"007", 7.0}, {"1E+02", 100.0}, {"-2.5e-1", -0.25},
      {"1e-999", 0.0}, {"0.1", 0.1},
  };
  for (const auto& c : cases) {
    const auto value = parse_all(c.text);
    ASSERT_TRUE(value) << c.text;
    EXPECT_EQ(std::get<double>(value->value), c.value) << c.text;
  }
  EXPECT_EQ(std::get<double>(parse_all("1e999")->value), INFINITY);
  EXPECT_EQ(std::get<double>(parse_all("-1e999")->value), -INFINITY);
  // Out of range both ways although the exponent's sign says otherwise.
  EXPECT_EQ(std::get<double>(parse_all("0.000000001e-330")->value), 0.0);
  // The value is 1e390, beyond the largest double (about 1.8e308), despite the negative exponent.
  EXPECT_EQ(std::get<double>(parse_all(std::string("1") + std::string(400, '0') + "e-10")->value), INFINITY);
}

TEST(JsonValue, StringEscapes) {
  // Each half of a surrogate pair becomes its own question mark, hence two. A sign may fill one of
  // the four digit places: +041 reads as hex 41, the letter A.
  struct Case { const char* text; std::string value; } cases[] = {
      {R"("\u00e9")", "\xc3\xa9"},         {R"("\ud83d\ude00")", "??"},   {R"("\u+041")", "A"},
      {R"("\"\/\\\n\r\t")", "\"/\\\n\r\t"}, {"\"\xe2\x82\xac\"", "\xe2\x82\xac"}, {R"("\u20AC")", "\xe2\x82\xac"},
  };
  for (const auto& c : cases) {
    const auto value = parse_all(c.text);
    ASSERT_TRUE(value) << c.text;
    EXPECT_EQ(std::get<std::string>(value->value), c.value) << c.text;
  }
}

TEST(JsonValue, StopsJustPastTheValue) {
  size_t end = 0;
  auto value = parse_all("nullx", &end);
  ASSERT_TRUE(value);
  EXPECT_TRUE(std::holds_alternative<Json::Null>(value->value));
  EXPECT_EQ(end, 4u);
  value = parse_all(" {\"a\":1} ", &end);
  ASSERT_TRUE(value);
  // The leading space is consumed and the trailing one is not: one space plus seven characters
  // gives 8.
  EXPECT_EQ(end, 8u);
  // trueish is true followed by text the caller must reject.
  ASSERT_TRUE(parse_all("trueish", &end));
  EXPECT_EQ(end, 4u);
}

TEST(JsonValue, KeepsMembersInOrderAndFindsTheFirst) {
  const auto value = parse_all(R"({"k":1,"z":true,"k":2})");
  ASSERT_TRUE(value);
  const auto& members = std::get<JsonObject>(value->value);
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[1].key, "z");
  EXPECT_EQ(std::get<double>(value->find("k")->value), 1.0);
  EXPECT_EQ(value->find("missing"), nullptr);
}

TEST(ReadManifest, Fields) {
  // The first of two equal keys wins, and a download lacking a string url or sha256 is dropped
  // without failing the rest. Digests come out in lower case.
  const auto manifest = read_manifest(R"( {
    "version": "v0.2.0", "protocol": 3.9, "notes": "friss", "version": "9.9.9",
    "downloads": {
      "win64": {"url": "https://example.invalid/w.zip", "sha256": "ABCDEF"},
      "broken": {"url": 5, "sha256": "00"},
      "nodigest": {"url": "https://example.invalid/n.zip"},
      "notobject": "https://example.invalid/x.zip",
      "linux64": {"sha256": "Ff00", "url": "https://example.invalid/l.zip", "url": 7}
    }
  } )");
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->version, "v0.2.0");
  EXPECT_EQ(manifest->protocol, 3u);
  EXPECT_EQ(manifest->notes, "friss");
  ASSERT_EQ(manifest->downloads.size(), 2u);
  EXPECT_EQ(manifest->downloads[0].first, "win64");
  EXPECT_EQ(manifest->downloads[0].second, (DownloadEntry{"https://example.invalid/w.zip", "abcdef"}));
  EXPECT_EQ(manifest->downloads[1].first, "linux64");
  EXPECT_EQ(manifest->downloads[1].second.sha256, "ff00");
}

TEST(ReadManifest, ProtocolAndOptionalFields) {
  // Fractions are cut off, and values outside the range are clamped: -5 gives 0, infinity gives
  // the largest uint32_t.
  struct Case { const char* body; uint32_t protocol; const char* notes; } cases[] = {
      {R"({"version":"1.0.0","protocol":-5})", 0, ""},
      {R"({"version":"1.0.0","protocol":"7"})", 0, ""},
      {R"({"version":"1.0.0","protocol":1e999,"notes":3})", 4294967295u, ""},
      {R"({"version":"1.0.0","protocol":42.99,"notes":"a\nb"})", 42, "a\nb"},
  };
  for (const auto& c : cases) {
    const auto manifest = read_manifest(c.body);
    ASSERT_TRUE(manifest) << c.body;
    EXPECT_EQ(manifest->protocol, c.protocol) << c.body;
    EXPECT_EQ(manifest->notes, c.notes) << c.body;
    EXPECT_TRUE(manifest->downloads.empty());
  }
}

TEST(ReadManifest, UnusableDocuments) {
  const char* bodies[] = {
      "", "{}", "[]", R"("1.0.0")", R"({"version":1})", R"({"notes":"x"})",
      R"({"version":"1.0.0"} x)", R"({"version":"1.0.0"}{})", R"({"version":"1.0.0")",
  };
  for (const char* body : bodies) EXPECT_FALSE(read_manifest(body)) << body;
  EXPECT_TRUE(read_manifest("{\"version\":\"1.0.0\"} \t\r\n"));
}

TEST(RemoveControls, KeepsTextDropsControls) {
  // Only the escape byte goes, so "[31m" stays as text. The literal is split after \x7f because a
  // following "e" would be read as another hex digit.
  EXPECT_EQ(remove_controls("a\x1b[31mb\nc\td\x7f" "e\xc2\x9b" "f\xc2\x85g"), "a[31mbcdefg");
  // Bytes 80 to 9f also occur inside ordinary letters, such as c5 91 for ő, so filtering byte by
  // byte would break them.
  EXPECT_EQ(remove_controls("árvíztűrő tükörfúrógép — \xc2\xa0ok"), "árvíztűrő tükörfúrógép — \xc2\xa0ok");
  // The explicit length keeps the text after the zero byte in the input.
  EXPECT_EQ(remove_controls(std::string("x\0y", 3)), "xy");
}
