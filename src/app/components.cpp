// The window's database and ZIP components and the opening of the brand
// list connection at creation.
//
// The components of the database and ZIP layers are attached here as those
// layers land. Until the database layer opens ADOConn_pingpai for real, its
// open succeeds exactly when the brand list file "data/proinfo.Dll" exists
// (relative to the current directory, as the connection takes it) and
// fails otherwise with the engine's "file not found" message.
#include "app/components.h"

namespace vsu::app {
namespace {

constexpr char kProvider[] = "Provider=Microsoft.Jet.OLEDB.4.0";
constexpr char kPingpaiDataSource[] = "data/proinfo.Dll";

// The items ADOConn_Web and ADOConn_pingpai share after their data source
// (and Persist Security Info for the first).
std::string JetTail(const std::string& password) {
  return ";Jet OLEDB:System database=\"\";Jet OLEDB:Registry Path=\"\""
         ";Jet OLEDB:Database Password=" + password +
         ";Jet OLEDB:Engine Type=5;Jet OLEDB:Database Locking Mode=1"
         ";Jet OLEDB:Global Partial Bulk Ops=2;Jet OLEDB:Global Bulk Transactions=1"
         ";Jet OLEDB:New Database Password=\"\";Jet OLEDB:Create System Database=False"
         ";Jet OLEDB:Encrypt Database=False;Jet OLEDB:Don't Copy Locale on Compact=False"
         ";Jet OLEDB:Compact Without Replica Repair=False;Jet OLEDB:SFP=False";
}

}  // namespace

std::string ConnectionStringLocal(const std::string& password) {
  return std::string(kProvider) +
         ";User ID=admin;Data Source=localup.dat;Mode=ReadWrite;Persist Security Info=False"
         ";Jet OLEDB:Database Password=\"" + password + "\"";
}

std::string ConnectionStringWeb(const std::string& password) {
  return std::string(kProvider) +
         ";User ID=admin;Data Source=webUp.dat;Mode=ReadWrite;Extended Properties=\"\""
         ";Persist Security Info=False" + JetTail(password);
}

std::string ConnectionStringPingpai(const std::string& password) {
  return std::string(kProvider) + ";User ID=admin;Data Source=" + kPingpaiDataSource +
         ";Mode=ReadWrite;Extended Properties=\"\"" + JetTail(password);
}

void CreateComponents(TF_VornexUpData& form) {
  platform::Platform& platform = form.Platform();
  if (!platform.FileExists(kPingpaiDataSource)) {
    std::string where = platform.CurrentDirectory();
    if (!where.empty() && where.back() != '/' && where.back() != '\\') where += '/';
    throw ComponentError("EOleException",
                         "Could not find file '" + where + kPingpaiDataSource + "'.");
  }
}

}  // namespace vsu::app
