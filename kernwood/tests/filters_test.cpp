// The filter registry and the filter base.
#include <gtest/gtest.h>

#include <string>

#include "kernwood/registry/CPluginFilter.h"
#include "kernwood/registry/LCBase.h"
#include "support.h"

namespace filters_test {

namespace {

// Adds nothing to LCBase but a runtime class of its own, through which the registry can create it
// and IsKindOf can tell it apart.
class TestFilter : public LCBase {
  DECLARE_SERIAL(TestFilter)
};
IMPLEMENT_SERIAL(TestFilter, LCBase, VERSIONABLE_SCHEMA | 2)

class NotAFilter : public CObject {
  DECLARE_DYNCREATE(NotAFilter)
};
IMPLEMENT_DYNCREATE(NotAFilter, CObject)

// Records live as long as the registry: the program's.
CPluginFilter& Record(CRuntimeClass* filterClass, const char* key, UINT code) {
  CPluginFilter* record = new CPluginFilter(filterClass, key);
  record->SetFilterCode(code);
  return *record;
}

// Both records share a key but differ in class and code, so every lookup shows which one was kept.
// The second one's code must not be found either.
TEST(FilterRegistry, FirstRegistrationOfAKeyStays) {
  CPluginFilter& first = Record(RUNTIME_CLASS(TestFilter), "registry-test velocity", 7101);
  CPluginFilter& second = Record(RUNTIME_CLASS(LCBase), "registry-test velocity", 7102);
  CPluginFilter::AddPlugin(&first);
  CPluginFilter::AddPlugin(&second);
  CPluginFilter::RemovePlugin(&first);  // records stay
  EXPECT_EQ(&first, CPluginFilter::FindPlugin("registry-test velocity"));
  // Keys are compared with regard to case.
  EXPECT_EQ(nullptr, CPluginFilter::FindPlugin("registry-test VELOCITY"));
  EXPECT_EQ(&first, CPluginFilter::FindPlugin(7101u));
  EXPECT_EQ(nullptr, CPluginFilter::FindPlugin(7102u));
  EXPECT_EQ(&first, CPluginFilter::FindPlugin(RUNTIME_CLASS(TestFilter)));

  LCBase* made = CPluginFilter::CreateFilter("registry-test velocity");
  ASSERT_NE(nullptr, made);
  EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(TestFilter)));
  delete made;
  made = CPluginFilter::CreateFilter(7101u);
  EXPECT_NE(nullptr, made);
  delete made;
  EXPECT_EQ(nullptr, CPluginFilter::CreateFilter("registry-test none"));
  EXPECT_EQ(nullptr, CPluginFilter::CreateFilter(7199u));
  delete &second;  // refused, so never the registry's
}

TEST(FilterRegistry, CodeNeverSetAndClassesThatAreNoFilters) {
  CPluginFilter& plain = *new CPluginFilter(RUNTIME_CLASS(NotAFilter), "registry-test plain");
  EXPECT_EQ(0u, plain.GetFilterCode());
  CPluginFilter::AddPlugin(&plain);
  // The u matters: a bare 0 could also be a null key or a null class, and the call would be
  // ambiguous. Other records may have code 0 too, so only the code of the result is checked, not
  // which record it is.
  CPluginFilter* found = CPluginFilter::FindPlugin(0u);
  ASSERT_NE(nullptr, found);
  EXPECT_EQ(0u, found->GetFilterCode());
  // The record itself is registered and can be found; only making a filter from it fails.
  EXPECT_EQ(nullptr, CPluginFilter::CreateFilter("registry-test plain"));  // not an LCBase

  CPluginFilter empty;
  EXPECT_STREQ("", empty.GetFilterClassKey());
  EXPECT_EQ(nullptr, empty.GetFilterClass());
}

TEST(FilterRegistry, KeysAreCutTo51Characters) {
  // 80 characters go in and 51 come back.
  const std::string longKey(80, 'k');
  CPluginFilter record(RUNTIME_CLASS(TestFilter), longKey.c_str());
  EXPECT_EQ(std::string(51, 'k'), record.GetFilterClassKey());
  // A shorter key after a long one must end where it ends, with none of the old k's behind it.
  record.SetFilterClassKey("short");
  EXPECT_STREQ("short", record.GetFilterClassKey());
  record.SetFilterCode(9);
  CPluginFilter copy(record);
  EXPECT_STREQ("short", copy.GetFilterClassKey());
  EXPECT_EQ(9u, copy.GetFilterCode());
  EXPECT_EQ(RUNTIME_CLASS(TestFilter), copy.GetFilterClass());
  CPluginFilter assigned;
  assigned = record;
  EXPECT_STREQ("short", assigned.GetFilterClassKey());
}

TEST(FilterBase, ArchiveFormCopyAndComparison) {
  LCBase filter;
  EXPECT_EQ(1, filter.IsEnabled());
  EXPECT_EQ(0, filter.GetPriority());
  filter.SetEnabled(0);
  filter.SetPriority(7);
  EXPECT_EQ((Bytes{0x00, 0x07}), StoreBytes([&](CArchive& ar) { filter.Serialize(ar); }));

  LCBase read;
  // The record is the enabled byte, then the priority byte. 0xC8 must read as 200; taken as a
  // signed char it would be -56.
  EXPECT_EQ(0u, LoadBytes({0x01, 0xC8}, [&](CArchive& ar) { read.Serialize(ar); }));
  EXPECT_EQ(1, read.IsEnabled());
  EXPECT_EQ(200, read.GetPriority());
  EXPECT_TRUE(read != filter);

  TestFilter other;
  // The source is a plain LCBase, so Copy takes the settings from a filter of another class and
  // returns its own object.
  EXPECT_EQ(&other, other.Copy(&filter));
  EXPECT_TRUE(other == filter);
  NotAFilter stranger;
  // A source that is no filter leaves the settings alone, yet the call still returns the target
  // and not null.
  EXPECT_EQ(&other, other.Copy(&stranger));  // nothing to take
  EXPECT_TRUE(other == filter);
  LCBase assigned;
  assigned = filter;
  EXPECT_TRUE(assigned == filter);
}

}  // namespace

}  // namespace filters_test
