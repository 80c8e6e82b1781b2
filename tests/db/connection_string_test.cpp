// Connection strings as the updater writes them: every string form it uses,
// quoting of the password, keys with odd characters, and the faults that
// must be refused.
#include "db/connection_string.h"

#include <gtest/gtest.h>

#include <random>

#include "db/db_error.h"

namespace vsu::db {
namespace {

// The database password of the catalogue and brand databases (UTF-8).
const std::string kPassword = "◆◇◇◆λ.カ楓翠雲◆◇◆◣◥.瑛.◤◢";

std::string LocalString() {
  return "Provider=Microsoft.Jet.OLEDB.4.0;User ID=admin;Data Source=localup.dat;"
         "Mode=ReadWrite;Persist Security Info=False;Jet OLEDB:Database Password=\"" +
         kPassword + "\"";
}

std::string WebString(const std::string& source, bool with_persist) {
  std::string s = "Provider=Microsoft.Jet.OLEDB.4.0;User ID=admin;Data Source=" + source +
                  ";Mode=ReadWrite;Extended Properties=\"\";";
  if (with_persist) s += "Persist Security Info=False;";
  s += "Jet OLEDB:System database=\"\";Jet OLEDB:Registry Path=\"\";"
       "Jet OLEDB:Database Password=" + kPassword +
       ";Jet OLEDB:Engine Type=5;Jet OLEDB:Database Locking Mode=1;"
       "Jet OLEDB:Global Partial Bulk Ops=2;Jet OLEDB:Global Bulk Transactions=1;"
       "Jet OLEDB:New Database Password=\"\";Jet OLEDB:Create System Database=False;"
       "Jet OLEDB:Encrypt Database=False;Jet OLEDB:Don't Copy Locale on Compact=False;"
       "Jet OLEDB:Compact Without Replica Repair=False;Jet OLEDB:SFP=False";
  return s;
}

std::string SharedString(const std::string& path) {
  return "Provider=Microsoft.Jet.OLEDB.4.0;User ID=admin;Data Source=" + path +
         ";Mode=Share Deny None;Persist Security Info=False;Jet OLEDB:Database Password=" +
         kPassword;
}

std::string ReadWriteString(const std::string& path) {
  return "Provider=Microsoft.Jet.OLEDB.4.0;User ID=admin;Data Source=" + path +
         ";Mode=ReadWrite;Persist Security Info=False;Jet OLEDB:Database Password='" +
         kPassword + "'";
}

struct Case {
  const char* name;
  std::string text;
  std::string source;  // relative to /cwd
  bool write;
  bool deny_none;
};

TEST(ConnectionStringTest, EveryStringTheUpdaterWritesResolves) {
  const std::filesystem::path cwd = "/cwd";
  const Case cases[] = {
      {"local (password in double quotes)", LocalString(), "localup.dat", true, true},
      {"web (bare password, quoted empties)", WebString("webUp.dat", true), "webUp.dat", true,
       true},
      {"brand list (no Persist Security Info)", WebString("data/proinfo.Dll", false),
       "data/proinfo.Dll", true, true},
      {"shared mode (bare password)", SharedString("data/Dxx.dll"), "data/Dxx.dll", true,
       true},
      {"read-write (password in single quotes)", ReadWriteString("update/a.pud"),
       "update/a.pud", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ConnectionString cs = ConnectionString::Parse(c.text);
    const JetConnectionSettings s = ResolveJetConnection(cs, cwd);
    EXPECT_EQ(s.password, kPassword);
    EXPECT_EQ(s.data_source, (cwd / c.source).lexically_normal());
    EXPECT_EQ(s.user_id, "admin");
    EXPECT_TRUE(s.mode.read);
    EXPECT_EQ(s.mode.write, c.write);
    EXPECT_FALSE(s.mode.share_deny_read);
    EXPECT_FALSE(s.mode.share_deny_write);
  }
}

TEST(ConnectionStringTest, QuotedEmptyValuesAreEmptyAndKeysKeepTheirApostrophe) {
  const ConnectionString cs = ConnectionString::Parse(WebString("webUp.dat", true));
  EXPECT_EQ(cs.Get("Extended Properties"), std::optional<std::string>(""));
  EXPECT_EQ(cs.Get("Jet OLEDB:New Database Password"), std::optional<std::string>(""));
  EXPECT_EQ(cs.Get("jet oledb:don't copy locale on compact"),
            std::optional<std::string>("False"));
  EXPECT_EQ(cs.Get("JET OLEDB:ENGINE TYPE"), std::optional<std::string>("5"));
  EXPECT_EQ(cs.Items().size(), 19u);
}

TEST(ConnectionStringTest, ValueForms) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"K=plain", "plain"},
      {"K=  padded  ", "padded"},
      {"K='single'", "single"},
      {"K=\"double\"", "double"},
      {"K=\"semi;colon\"", "semi;colon"},
      {"K='it''s'", "it's"},
      {"K=\"say \"\"hi\"\"\"", "say \"hi\""},
      {"K=\"mixed ' quote\"", "mixed ' quote"},
      {"K=a\"b", "a\"b"},  // a quote inside a bare value is an ordinary character
      {"K=\"\"", ""},
      {"K=''", ""},
      {"K=", ""},
      {"  K  =  'x'  ;", "x"},
      {"K=first;K=second", "second"},
      {";;K=v;;", "v"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ConnectionString::Parse(c.text).Get("k"), std::optional<std::string>(c.expected));
  }
}

TEST(ConnectionStringTest, DoubledEqualsInKey) {
  const ConnectionString cs = ConnectionString::Parse("a==b=c");
  ASSERT_EQ(cs.Items().size(), 1u);
  EXPECT_EQ(cs.Items()[0].key, "a=b");
  EXPECT_EQ(cs.Items()[0].value, "c");
}

TEST(ConnectionStringTest, MalformedStringsAreRefused) {
  const char* bad[] = {
      "Provider",                        // no "="
      "=value",                          // no key
      "K='unterminated",                 // open quote
      "K=\"unterminated;Mode=Read",      // open quote swallowing the rest
      "K='closed' junk;Mode=Read",       // text after the closing quote
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_THROW(ConnectionString::Parse(text), EDatabaseError);
  }
}

TEST(ConnectionStringTest, ProviderMustBeJet4) {
  const std::filesystem::path cwd = "/cwd";
  EXPECT_NO_THROW(ResolveJetConnection(
      ConnectionString::Parse("provider=microsoft.jet.oledb.4.0;data source=x.mdb"), cwd));
  const char* bad[] = {
      "Data Source=x.mdb",
      "Provider=;Data Source=x.mdb",
      "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=x.mdb",
      "Provider=Microsoft.Jet.OLEDB.3.51;Data Source=x.mdb",
      "Provider=SQLOLEDB;Data Source=x.mdb",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    try {
      ResolveJetConnection(ConnectionString::Parse(text), cwd);
      ADD_FAILURE() << "accepted";
    } catch (const EDatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find("Microsoft.Jet.OLEDB.4.0"), std::string::npos)
          << e.what();
    }
  }
}

// What the program writes for a value taken from outside, and that it reads
// back exactly inside a whole string, with items before and after it.
TEST(ConnectionStringTest, ValuesFromOutsideAreWrittenSoTheyReadBackExactly) {
  const struct {
    std::string value;
    std::string written;
  } cases[] = {
      {"pw", "pw"},
      {"", ""},
      {kPassword, kPassword},
      {"a=b", "a=b"},
      {"mid blank", "mid blank"},
      {";Data Source=evil.mdb", "\";Data Source=evil.mdb\""},
      {"x;Data Source=evil.mdb;Mode=Read", "\"x;Data Source=evil.mdb;Mode=Read\""},
      {"a\"b", "\"a\"\"b\""},
      {"\"", "\"\"\"\""},
      {"\"quoted\"", "\"\"\"quoted\"\"\""},
      {"'single'", "\"'single'\""},
      {"it's", "\"it's\""},
      {"'", "\"'\""},
      {"a;b'c\"d", "\"a;b'c\"\"d\""},
      {" lead", "\" lead\""},
      {"trail ", "\"trail \""},
      {"\ttab", "\"\ttab\""},
      {"line\r\n", "\"line\r\n\""},
      {"=x", "\"=x\""},  // bare, "==" would read as an "=" of the key
      {"==", "\"==\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ConnectionStringValue(c.value), c.written);
    const ConnectionString cs = ConnectionString::Parse(
        "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=right.mdb;Jet OLEDB:Database Password=" +
        ConnectionStringValue(c.value) + ";Mode=Read");
    ASSERT_EQ(cs.Items().size(), 4u);
    EXPECT_EQ(cs.Get("Jet OLEDB:Database Password"), std::optional<std::string>(c.value));
    const JetConnectionSettings s = ResolveJetConnection(cs, "/cwd");
    EXPECT_EQ(s.data_source, std::filesystem::path("/cwd/right.mdb"));
    EXPECT_EQ(s.password, c.value);
    EXPECT_FALSE(s.mode.write);
    // The always-quoted form reads back the same.
    EXPECT_EQ(ConnectionString::Parse("K=" + QuotedConnectionStringValue(c.value) + ";L=1").Get("k"),
              std::optional<std::string>(c.value));
  }
  EXPECT_EQ(QuotedConnectionStringValue("pw"), "\"pw\"");
  EXPECT_EQ(QuotedConnectionStringValue(""), "\"\"");
}

// Any value made of the characters that matter to the grammar reads back
// exactly and never adds or changes an item.
TEST(ConnectionStringTest, ArbitraryValuesReadBackWithoutAddingItems) {
  static const char kAlphabet[] = ";=\"' \t\r\naZ\xE6\xBE\x9C";
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    std::string value;
    const int length = static_cast<int>(random() % 12);
    for (int i = 0; i < length; ++i) value += kAlphabet[random() % (sizeof kAlphabet - 1)];
    const std::string text = "Data Source=right.mdb;Password=" + ConnectionStringValue(value) +
                             ";User ID=admin";
    const ConnectionString cs = ConnectionString::Parse(text);
    ASSERT_EQ(cs.Items().size(), 3u) << ::testing::PrintToString(text);
    ASSERT_EQ(cs.Get("Password"), std::optional<std::string>(value))
        << ::testing::PrintToString(text);
    ASSERT_EQ(cs.Get("Data Source"), std::optional<std::string>("right.mdb"));
  }
}

TEST(ConnectionStringTest, DataSourceResolution) {
  const std::filesystem::path cwd = "/app/dir";
  auto resolve = [&](const std::string& ds) {
    return ResolveJetConnection(
               ConnectionString::Parse("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + ds),
               cwd)
        .data_source;
  };
  EXPECT_EQ(resolve("data/proinfo.Dll"), std::filesystem::path("/app/dir/data/proinfo.Dll"));
  EXPECT_EQ(resolve("./localup.dat"), std::filesystem::path("/app/dir/localup.dat"));
  EXPECT_EQ(resolve("/abs/users.mdb"), std::filesystem::path("/abs/users.mdb"));
  EXPECT_EQ(resolve("\"/with space/a.mdb\""), std::filesystem::path("/with space/a.mdb"));
#ifndef _WIN32
  // Paths written the Windows way reach the same file here.
  EXPECT_EQ(resolve("data\\Dabc.dll"), std::filesystem::path("/app/dir/data/Dabc.dll"));
#endif
  EXPECT_THROW(ResolveJetConnection(
                   ConnectionString::Parse("Provider=Microsoft.Jet.OLEDB.4.0;Mode=Read"), cwd),
               EDatabaseError);
}

TEST(ConnectionStringTest, PasswordMissingIsEmpty) {
  const auto s = ResolveJetConnection(
      ConnectionString::Parse("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb"), "/");
  EXPECT_EQ(s.password, "");
}

TEST(ConnectionStringTest, UnknownUserIsRefused) {
  EXPECT_THROW(ResolveJetConnection(
                   ConnectionString::Parse(
                       "Provider=Microsoft.Jet.OLEDB.4.0;User ID=bob;Data Source=a.mdb"),
                   "/"),
               EDatabaseError);
  EXPECT_NO_THROW(ResolveJetConnection(
      ConnectionString::Parse("Provider=Microsoft.Jet.OLEDB.4.0;User ID=Admin;Data Source=a.mdb"),
      "/"));
}

TEST(ConnectionStringTest, Modes) {
  const struct {
    const char* text;
    bool read, write, deny_read, deny_write;
  } cases[] = {
      {"ReadWrite", true, true, false, false},
      {"Read", true, false, false, false},
      {"Write", false, true, false, false},
      {"Share Deny None", true, true, false, false},
      {"Share Deny Write", true, true, false, true},
      {"Share Exclusive", true, true, true, true},
      {"Read|Share Deny None", true, false, false, false},
      {"readwrite", true, true, false, false},
      {"1", true, false, false, false},
      {"3", true, true, false, false},
      {"16", true, true, false, false},
      {"12", true, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const AccessMode m = ParseAccessMode(c.text);
    EXPECT_EQ(m.read, c.read);
    EXPECT_EQ(m.write, c.write);
    EXPECT_EQ(m.share_deny_read, c.deny_read);
    EXPECT_EQ(m.share_deny_write, c.deny_write);
  }
  EXPECT_THROW(ParseAccessMode("ReadOnly"), EDatabaseError);
  EXPECT_THROW(ParseAccessMode("3x"), EDatabaseError);
}

}  // namespace
}  // namespace vsu::db
