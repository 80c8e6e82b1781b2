// connection_string.cpp — parsing and interpretation of ADO connection strings.
// See connection_string.h for the grammar.
#include "db/connection_string.h"

#include <cctype>
#include <charconv>

#include "db/db_error.h"
#include "platform/file_system.h"

namespace vsu::db {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

[[noreturn]] void Fail(std::string_view what, size_t pos) {
  throw EDatabaseError("Invalid connection string: " + std::string(what) +
                       " at character " + std::to_string(pos + 1));
}

}  // namespace

ConnectionString ConnectionString::Parse(std::string_view text) {
  ConnectionString cs;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    // Skip blanks and empty items.
    while (i < n && (IsBlank(text[i]) || text[i] == ';')) ++i;
    if (i >= n) break;

    // Key: up to the first "=" that is not doubled.
    const size_t key_start = i;
    std::string key;
    bool found_equals = false;
    while (i < n) {
      if (text[i] == '=') {
        if (i + 1 < n && text[i + 1] == '=') {
          key.push_back('=');
          i += 2;
          continue;
        }
        found_equals = true;
        ++i;
        break;
      }
      if (text[i] == ';') break;
      key.push_back(text[i]);
      ++i;
    }
    if (!found_equals) Fail("item without \"=\"", key_start);
    std::string trimmed_key(Trim(key));
    if (trimmed_key.empty()) Fail("item without a key", key_start);

    // Value.
    while (i < n && IsBlank(text[i]) ) ++i;
    std::string value;
    if (i < n && (text[i] == '"' || text[i] == '\'')) {
      const char quote = text[i];
      const size_t open_pos = i;
      ++i;
      bool closed = false;
      while (i < n) {
        if (text[i] == quote) {
          if (i + 1 < n && text[i + 1] == quote) {
            value.push_back(quote);
            i += 2;
            continue;
          }
          closed = true;
          ++i;
          break;
        }
        value.push_back(text[i]);
        ++i;
      }
      if (!closed) Fail("unterminated quoted value", open_pos);
      while (i < n && IsBlank(text[i])) ++i;
      if (i < n && text[i] != ';') Fail("text after a quoted value", i);
    } else {
      const size_t start = i;
      while (i < n && text[i] != ';') ++i;
      value = std::string(Trim(text.substr(start, i - start)));
    }
    if (i < n) ++i;  // the ";"
    cs.items_.push_back({std::move(trimmed_key), std::move(value)});
  }
  return cs;
}

std::string QuotedConnectionStringValue(std::string_view value) {
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string ConnectionStringValue(std::string_view value) {
  const bool needs_quotes =
      value.find_first_of(";\"'") != std::string_view::npos ||
      (!value.empty() &&
       (IsBlank(value.front()) || IsBlank(value.back()) || value.front() == '='));
  return needs_quotes ? QuotedConnectionStringValue(value) : std::string(value);
}

std::optional<std::string> ConnectionString::Get(std::string_view key) const {
  for (auto it = items_.rbegin(); it != items_.rend(); ++it)
    if (EqualsNoCase(it->key, key)) return it->value;
  return std::nullopt;
}

AccessMode ParseAccessMode(std::string_view text) {
  std::string_view t = Trim(text);
  AccessMode mode;
  if (t.empty()) return mode;  // provider default: read-write, shared
  if (std::isdigit(static_cast<unsigned char>(t.front()))) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (ec != std::errc() || end != t.data() + t.size())
      throw EDatabaseError("Invalid connection string: unknown Mode \"" +
                           std::string(text) + "\"");
    // ADO ConnectModeEnum: 1 read, 2 write, 3 read-write, 4 deny read,
    // 8 deny write, 12 exclusive, 16 deny none.
    const unsigned access = value & 3u;
    mode.read = access == 0 || (access & 1u);
    mode.write = access == 0 || (access & 2u);
    mode.share_deny_read = (value & 4u) != 0;
    mode.share_deny_write = (value & 8u) != 0;
    return mode;
  }
  bool any_access = false;
  bool read = false, write = false;
  size_t pos = 0;
  while (pos <= t.size()) {
    size_t bar = t.find('|', pos);
    if (bar == std::string_view::npos) bar = t.size();
    std::string_view part = Trim(t.substr(pos, bar - pos));
    // Compare without inner blanks: "Share Deny None" == "ShareDenyNone".
    std::string squeezed;
    for (char c : part)
      if (!IsBlank(c)) squeezed.push_back(LowerAscii(c));
    if (squeezed == "read") {
      read = true, any_access = true;
    } else if (squeezed == "write") {
      write = true, any_access = true;
    } else if (squeezed == "readwrite") {
      read = write = true, any_access = true;
    } else if (squeezed == "sharedenynone") {
    } else if (squeezed == "sharedenyread") {
      mode.share_deny_read = true;
    } else if (squeezed == "sharedenywrite") {
      mode.share_deny_write = true;
    } else if (squeezed == "shareexclusive") {
      mode.share_deny_read = mode.share_deny_write = true;
    } else {
      throw EDatabaseError("Invalid connection string: unknown Mode \"" +
                           std::string(text) + "\"");
    }
    pos = bar + 1;
  }
  if (any_access) {
    mode.read = read;
    mode.write = write;
  }
  return mode;
}

std::filesystem::path NativeDataSourcePath(std::string_view written) {
  // Text inside the program is UTF-8; the path is built from its UTF-8 form
  // so that non-ASCII names survive on every platform.
  const std::string native = platform::files::NativePath(std::string(written));
  return std::filesystem::path(std::u8string(native.begin(), native.end()));
}

JetConnectionSettings ResolveJetConnection(
    const ConnectionString& cs, const std::filesystem::path& current_directory) {
  const auto provider = cs.Get("Provider");
  if (!provider || provider->empty())
    throw EDatabaseError(
        "Invalid connection string: no Provider given; the provider must be " +
        std::string(kJetProvider));
  if (!EqualsNoCase(Trim(*provider), kJetProvider))
    throw EDatabaseError("Provider cannot be found: \"" + *provider +
                         "\"; the provider must be " + std::string(kJetProvider));

  JetConnectionSettings settings;
  const auto source = cs.Get("Data Source");
  if (!source || source->empty())
    throw EDatabaseError("Invalid connection string: no Data Source given");
  std::filesystem::path path = NativeDataSourcePath(*source);
  if (path.is_relative()) path = current_directory / path;
  settings.data_source = path.lexically_normal();

  settings.password = cs.Get("Jet OLEDB:Database Password").value_or("");
  settings.user_id = cs.Get("User ID").value_or("admin");
  if (settings.user_id.empty()) settings.user_id = "admin";
  if (!EqualsNoCase(settings.user_id, "admin"))
    throw EDatabaseError(
        "Cannot start your application. The workgroup information file is "
        "missing or opened exclusively by another user (user \"" +
        settings.user_id + "\" is not known)");

  if (const auto mode = cs.Get("Mode")) settings.mode = ParseAccessMode(*mode);
  return settings;
}

JetConnectionSettings ResolveJetConnection(const ConnectionString& cs) {
  return ResolveJetConnection(cs, std::filesystem::current_path());
}

}  // namespace vsu::db
