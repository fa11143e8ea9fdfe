/*
 * Exercises the string class: clamped extraction, search and editing, case and trimming,
 * formatting, tokenizing, code page conversion and string tables. Strings are UTF-8, so the case
 * tests include characters of two bytes. The string tables are shared by the whole process, so the
 * last test removes what it registers.
 */
#include <gtest/gtest.h>

#include "platform/cstring.h"

TEST(CString, ExtractionClampsToTheString) {
  CString s("Hello, World");
  EXPECT_STREQ(s.Mid(7), "World");
  EXPECT_STREQ(s.Mid(7, 100), "World");
  // A negative start becomes 0 while the count stays 5, so the result is "Hello" and not the two
  // characters that remain after -3.
  EXPECT_STREQ(s.Mid(-3, 5), "Hello");
  EXPECT_STREQ(s.Mid(50), "");
  EXPECT_STREQ(s.Left(5), "Hello");
  EXPECT_STREQ(s.Left(-1), "");
  EXPECT_STREQ(s.Right(5), "World");
  EXPECT_STREQ(s.Right(99), "Hello, World");
}

TEST(CString, SearchAndReplace) {
  CString s("a.b.c");
  EXPECT_EQ(s.Find('.'), 1);
  EXPECT_EQ(s.Find('.', 2), 3);
  EXPECT_EQ(s.Find('.', 99), -1);
  EXPECT_EQ(s.Find("b.c"), 2);
  EXPECT_EQ(s.ReverseFind('.'), 3);
  EXPECT_EQ(s.FindOneOf("xc"), 4);
  EXPECT_EQ(s.Replace(".", "::"), 2);
  EXPECT_STREQ(s, "a::b::c");
  EXPECT_EQ(s.Replace(':', '-'), 4);
  EXPECT_EQ(s.Remove('-'), 4);
  EXPECT_STREQ(s, "abc");
  s.Insert(1, "XY");
  // The count defaults to 1: "aXYbc" loses only its "a".
  s.Delete(0);
  EXPECT_STREQ(s, "XYbc");
}

TEST(CString, CaseTrimAndCompare) {
  CString s("  \tMixed Case \xC3\xA9t\xC3\xA9 \n");
  s.Trim();
  EXPECT_STREQ(s, "Mixed Case \xC3\xA9t\xC3\xA9");
  CString u(s);
  u.MakeUpper();
  // The accented letters change as whole characters, C3 A9 to C3 89.
  EXPECT_STREQ(u, "MIXED CASE \xC3\x89T\xC3\x89");
  EXPECT_EQ(u.CompareNoCase(s), 0);
  EXPECT_LT(CString("abc").Compare("abd"), 0);
  EXPECT_GT(CString("b").Compare("a"), 0);
  CString t("xxhixx");
  t.Trim("x");
  EXPECT_STREQ(t, "hi");
}

TEST(CString, FormatAndBuffer) {
  CString s;
  s.Format("%d-%s-%.2f", 42, "x", 1.5);
  EXPECT_STREQ(s, "42-x-1.50");
  s.AppendFormat("%c", '!');
  EXPECT_STREQ(s, "42-x-1.50!");
  char* p = s.GetBuffer(20);
  // GetBuffer(20) leaves room for 20 characters and the terminator, hence 21. ReleaseBuffer then
  // takes the length from the terminator.
  std::snprintf(p, 21, "raw");
  s.ReleaseBuffer();
  EXPECT_EQ(s.GetLength(), 3);
  int start = 0;
  CString list("a, b,,c");
  EXPECT_STREQ(list.Tokenize(", ", start), "a");
  EXPECT_STREQ(list.Tokenize(", ", start), "b");
  // A run of delimiters counts as one, so ",," yields no empty token.
  EXPECT_STREQ(list.Tokenize(", ", start), "c");
  EXPECT_STREQ(list.Tokenize(", ", start), "");
  EXPECT_EQ(start, -1);
}

TEST(CString, Windows1252RoundTrip) {
  std::string bytes;
  // Starts at 1 to leave out the null byte.
  for (int b = 1; b < 256; ++b) bytes += (char)b;
  std::string utf8 = PfCp1252ToUtf8(bytes);
  std::string back;
  EXPECT_TRUE(PfUtf8ToCp1252(utf8, back));
  EXPECT_EQ(back, bytes);
  EXPECT_EQ(PfCp1252ToUtf8("\x80"), "\xE2\x82\xAC");                                // euro sign
  EXPECT_FALSE(PfUtf8ToCp1252("\xE2\x99\xAA", back));                               // a note sign has no byte
  // This character, U+1D11E, takes a surrogate pair in UTF-16.
  EXPECT_EQ(PfUtf16ToUtf8(PfUtf8ToUtf16("\xF0\x9D\x84\x9E")), "\xF0\x9D\x84\x9E");  // beyond the BMP
}

TEST(CString, StringTablesSearchInLoadOrder) {
  static const PfStringEntry first[] = {{100, "first %s"}, {101, "only first"}};
  static const PfStringEntry second[] = {{100, "second"}, {102, "only second %1"}};
  RegisterStringTable("a", first, 2);
  RegisterStringTable("b", second, 2);
  CString s;
  EXPECT_TRUE(s.LoadString(100));
  EXPECT_STREQ(s, "first %s");
  EXPECT_TRUE(s.LoadString(102));
  EXPECT_FALSE(s.LoadString(999));
  EXPECT_STREQ(s, "");
  EXPECT_TRUE(s.FormatId(100, "x"));
  EXPECT_STREQ(s, "first x");
  AfxFormatString1(s, 102, "arg");
  EXPECT_STREQ(s, "only second arg");
  UnregisterStringTable("a");
  // With the first table gone, id 100 is found in the second.
  s.LoadString(100);
  EXPECT_STREQ(s, "second");
  UnregisterStringTable("b");
}
