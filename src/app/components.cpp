// The window's database and ZIP components and the opening of the brand
// list connection at creation.
//
// Every component is made here with the settings the window gives it; the
// connections are not opened, except ADOConn_pingpai. Until the brand data
// update reads the brand list, that open only has to prove the file is
// there: it succeeds exactly when "data/proinfo.Dll" exists (relative to the
// current directory, as the connection takes it) and fails otherwise with
// the engine's "file not found" message.
#include "app/components.h"

#include "app/database_password.h"
#include "db/ado_connection.h"
#include "db/ado_dataset.h"
#include "db/connection_string.h"
#include "zip/zip_extractor.h"

namespace vsu::app {
namespace {

constexpr char kProvider[] = "Provider=Microsoft.Jet.OLEDB.4.0";
constexpr char kPingpaiDataSource[] = "data/proinfo.Dll";

// The items ADOConn_Web and ADOConn_pingpai share after their data source
// (and Persist Security Info for the first).
std::string JetTail(const std::string& password) {
  return ";Jet OLEDB:System database=\"\";Jet OLEDB:Registry Path=\"\""
         ";Jet OLEDB:Database Password=" + db::ConnectionStringValue(password) +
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
         ";Jet OLEDB:Database Password=" + db::QuotedConnectionStringValue(password);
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

void CreateComponents(form::TF_VornexUpData& form) {
  platform::Platform& platform = form.Platform();
  const std::string password = DatabasePassword(platform);

  form.ADOConn_local = std::make_unique<db::TADOConnection>(ConnectionStringLocal(password));
  form.AQ_Local = std::make_unique<db::TADOQuery>();
  form.AQ_Local->SetConnection(form.ADOConn_local.get());

  form.unZip_webfile = std::make_unique<zip::TZipExtractor>();
  zip::TZipExtractor* unzip = form.unZip_webfile.get();
  unzip->OverwriteMode = zip::Always;
  unzip->DoAll = true;
  unzip->SetPlatform(&platform);
  unzip->SetUserInterface(&form.Host());

  form.ADOConn_Web = std::make_unique<db::TADOConnection>(ConnectionStringWeb(password));
  form.AD_Up = std::make_unique<db::TADODataSet>();
  form.AD_Up->SetConnection(form.ADOConn_Web.get());
  form.AD_Up->CommandText = "select * from systemFiles order by autoId\r\n";

  form.ADOConn_pingpai = std::make_unique<db::TADOConnection>(ConnectionStringPingpai(password));
  form.ADO_pingpaiAll = std::make_unique<db::TADOQuery>();
  form.ADO_pingpaiAll->SetConnection(form.ADOConn_pingpai.get());
  form.ADO_pingpaiAll->SQL = {"select * from PingpaiList"};

  form.ADOConnection1 = std::make_unique<db::TADOConnection>();

  if (!platform.FileExists(kPingpaiDataSource)) {
    std::string where = platform.CurrentDirectory();
    if (!where.empty() && where.back() != '/' && where.back() != '\\') where += '/';
    throw ComponentError("EOleException",
                         "Could not find file '" + where + kPingpaiDataSource + "'.");
  }
}

}  // namespace vsu::app
