// The update feed over HTTPS through WinHTTP, run under Wine by scripts/test.d/wine.sh: the
// loopback servers there present certificates of throwaway authorities that openssl made for the
// run, one of which import_root_certificate.exe has put into the prefix's Root store. The feed is
// read when its server's authority is trusted there and refused, before any request, when not:
// through the updater's client in this process and through update_check of quillomead-driver.exe.
#include <windows.h>

// After windows.h: it needs its types.
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/line_reader.h"
#include "platform/http_client.h"
#include "platform/process.h"
#include "support/file_text.h"
#include "support/loopback_http_server.h"
#include "support/scoped_variable.h"
#include "support/temp_folder.h"
#include "support/win32_child_process.h"
#include "updater/feed.h"
#include "updater/updater.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::LoopbackHttpServer;
using Kind = LoopbackHttpServer::Kind;

constexpr char kFeed[] =
    R"({"version":"1.5.0","url":"https://example.invalid/setup.exe","size":10,)"
    R"("sha256":"","notes":"Over TLS.","silent_args":""})";

struct Server {
  const char* what;
  Kind kind;
  bool trusted;
};
constexpr Server kServers[] = {
    {"authority in the Root store", Kind::https_trusted, true},
    {"unknown authority", Kind::https_unknown_authority, false},
};

std::wstring wide(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end())).wstring();
}

struct StoreCloser {
  void operator()(HCERTSTORE store) const { CertCloseStore(store, 0); }
};
struct CertificateFreer {
  void operator()(PCCERT_CONTEXT certificate) const { CertFreeCertificateContext(certificate); }
};

std::vector<BYTE> der_of(const std::string& pem) {
  DWORD size = 0;
  CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                       nullptr, &size, nullptr, nullptr);
  std::vector<BYTE> der(size);
  CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                       der.data(), &size, nullptr, nullptr);
  der.resize(size);
  return der;
}

std::unique_ptr<void, StoreCloser> machine_root_store() {
  return std::unique_ptr<void, StoreCloser>(
      CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root"));
}

// The store's copy of the certificate of `der`; null when it has none.
std::unique_ptr<const CERT_CONTEXT, CertificateFreer> find_in(HCERTSTORE store,
                                                              const std::vector<BYTE>& der) {
  const std::unique_ptr<const CERT_CONTEXT, CertificateFreer> wanted(
      CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size())));
  if (!wanted || store == nullptr) return nullptr;
  return std::unique_ptr<const CERT_CONTEXT, CertificateFreer>(CertFindCertificateInStore(
      store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, wanted.get(), nullptr));
}

bool in_machine_root_store(const std::vector<BYTE>& der) {
  return find_in(machine_root_store().get(), der) != nullptr;
}

// What the clock and the machine's Root store say of the run's authority (QM_TEST_AUTHORITY):
// the two reasons a client could have refused the server that it signed.
std::string authority_diagnosis() {
  const char* file = std::getenv("QM_TEST_AUTHORITY");
  if (file == nullptr) return "no test authority is named";
  const auto der = der_of(test::read_bytes(wide(file)));
  const std::unique_ptr<const CERT_CONTEXT, CertificateFreer> authority(
      CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size())));
  if (!authority) return "the test authority could not be read";
  const LONG time = CertVerifyTimeValidity(nullptr, authority->pCertInfo);
  return std::string("the test authority is ") + (in_machine_root_store(der) ? "" : "not ") +
         "in the machine's Root store, and " +
         (time < 0   ? "not yet valid"
          : time > 0 ? "expired"
                     : "valid") +
         " by the clock now";
}

TEST(FeedOverHttpsWin32, TheUpdatersClientTrustsOnlyAnAuthorityOfTheRootStore) {
  for (const auto& server_case : kServers) {
    SCOPED_TRACE(server_case.what);
    LoopbackHttpServer server(server_case.kind);
    ASSERT_NE(server.port(), 0);
    ASSERT_TRUE(server.base_url().starts_with("https://"));
    server.answer("GET", "/latest.json", {{"body", kFeed}});
    auto client = updater::update_http_client(system_http_client_maker(), 8s);
    ASSERT_TRUE(client.ok());
    const auto response = (*client)->send({.url = server.base_url() + "/latest.json"});
    if (server_case.trusted) {
      ASSERT_TRUE(response.ok()) << response.error().message << "; " << authority_diagnosis();
      EXPECT_EQ(response->status, 200);
      EXPECT_EQ(response->body, kFeed);
      ASSERT_EQ(server.requests().size(), 1u);
      EXPECT_EQ(server.requests()[0]["headers"]["user-agent"], "Quillomead/1.4.0 (Windows)");
    } else {
      ASSERT_FALSE(response.ok());
      // A failure of the secure channel, not of the connection: Windows reports a refused
      // certificate as ERROR_WINHTTP_SECURE_FAILURE (or, with the reason, ..._INVALID_CA), Wine
      // as ERROR_WINHTTP_SECURE_CHANNEL_ERROR.
      const std::string& message = response.error().message;
      EXPECT_TRUE(message.ends_with("(os error 12175)") || message.ends_with("(os error 12045)") ||
                  message.ends_with("(os error 12157)"))
          << message;
      EXPECT_TRUE(server.requests().empty());
    }
  }
}

// quillomead-driver.exe with the development switch on and the feed at `feed`, started by the
// program's own launcher (its error output goes to the null device: Wine hands a program's error
// output on to the desktop process that it may start, which would keep a pipe open for good).
class DriverRun {
 public:
  explicit DriverRun(const std::string& feed)
      : dev_(L"VMG_UPDATE_DEV", L"1"),
        feed_(L"QUILLOMEAD_UPDATE_FEED", wide(feed)),
        local_(L"LOCALAPPDATA", (data_.path() / "local").wstring()),
        roaming_(L"APPDATA", (data_.path() / "roaming").wstring()),
        tmp_(L"TMP", data_.path().wstring()),
        temp_(L"TEMP", data_.path().wstring()) {
    auto launched = system_process_launcher().launch({.program = test::own_folder() / QM_DRIVER});
    EXPECT_TRUE(launched.ok()) << (launched.ok() ? "" : launched.error().message);
    if (!launched) return;
    child_ = std::move(launched).value();
    output_ = child_->take_output();
    lines_.emplace(*output_, 1 << 16);
  }
  ~DriverRun() {
    if (child_) {
      (void)child_->terminate();
      (void)child_->wait();
    }
  }
  DriverRun(const DriverRun&) = delete;
  DriverRun& operator=(const DriverRun&) = delete;

  bool started() const { return child_ != nullptr; }

  // The reply to one request, without its id; null when the output ended first.
  Json call(int id, const std::string& command, const Json& args = Json::object()) {
    if (!child_ ||
        !child_->write_line(dump_json(Json{{"id", id}, {"cmd", command}, {"args", args}}))) {
      return nullptr;
    }
    for (;;) {
      auto line = lines_->next();
      if (!line.ok() || !line->has_value()) return nullptr;
      auto parsed = parse_json(**line);
      if (parsed && parsed->is_object() && parsed->value("id", -1) == id) {
        parsed->erase("id");
        return *parsed;
      }
    }
  }

  // The exit code once the input is closed.
  std::optional<int> end() {
    if (!child_) return std::nullopt;
    child_->close_input();
    if (!child_->wait()) return std::nullopt;
    const auto code = child_->exit_code();
    child_.reset();
    return code ? std::optional<int>(*code) : std::nullopt;
  }

 private:
  test::TempFolder data_;
  test::ScopedVariable dev_, feed_, local_, roaming_, tmp_, temp_;
  std::unique_ptr<Child> child_;
  std::unique_ptr<ByteSource> output_;
  std::optional<LineReader> lines_;
};

Json ok(const Json& value) {
  return Json{{"ok", true}, {"value", value}};
}

TEST(FeedOverHttpsWin32, UpdateCheckOfTheDriverReadsTheFeedOnlyFromATrustedServer) {
  for (const auto& server_case : kServers) {
    SCOPED_TRACE(server_case.what);
    LoopbackHttpServer server(server_case.kind);
    ASSERT_NE(server.port(), 0);
    server.answer("GET", "/feed.json", {{"body", kFeed}});
    DriverRun driver(server.base_url() + "/feed.json");
    ASSERT_TRUE(driver.started());
    const Json available = updater::check_result("available", "1.5.0", "Over TLS.");
    EXPECT_EQ(driver.call(1, "update_check", {{"manual", true}}),
              ok(server_case.trusted ? available : updater::check_result("error")))
        << (server_case.trusted ? authority_diagnosis() : "");
    EXPECT_EQ(driver.call(2, "update_pending"),
              ok(server_case.trusted ? available : Json(nullptr)));
    EXPECT_EQ(driver.end(), 0);
    EXPECT_EQ(server.requests().size(), server_case.trusted ? 1u : 0u);
  }
}

// The helper that makes the test run's authority trusted.
class ImportRootCertificate : public ::testing::Test {
 protected:
  struct Run {
    std::optional<DWORD> code;
    std::string error;
  };
  static Run run(const std::vector<std::wstring>& arguments) {
    test::Win32ChildProcess child(test::own_folder() / QM_IMPORT_ROOT_CERTIFICATE, arguments);
    EXPECT_TRUE(child.started());
    const auto code = child.wait_exit(60'000);
    std::string error = child.err();
    while (!error.empty() && (error.back() == '\n' || error.back() == '\r')) error.pop_back();
    return {code, error};
  }
  static std::string authority_pem() {
    const char* file = std::getenv("QM_TEST_AUTHORITY");
    if (file == nullptr) {
      ADD_FAILURE() << "no test authority: run under scripts/test.d/wine.sh";
      return {};
    }
    return test::read_bytes(wide(file));
  }
  test::TempFolder folder_;
};

TEST_F(ImportRootCertificate, RefusesWhatIsNoCertificateWithASentence) {
  const std::string pem = authority_pem();
  ASSERT_FALSE(pem.empty());
  struct Case {
    const char* what;
    std::optional<std::string> content;  // none: no such file
    std::string sentence_end;
  };
  const Case cases[] = {
      {"no such file", std::nullopt, "could not be read."},
      {"empty file", "", "holds no certificate."},
      {"text", "not a certificate\n", "holds no certificate."},
      {"PEM block of no base64",
       "-----BEGIN CERTIFICATE-----\n*** ***\n-----END CERTIFICATE-----\n",
       "holds no certificate."},
      {"PEM cut short", pem.substr(0, pem.size() / 2), "holds no certificate."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = folder_.path() / (std::string(c.what) + ".pem");
    if (c.content) test::write_bytes(file, *c.content);
    const auto result = run({file.wstring()});
    EXPECT_EQ(result.code, 1u);
    EXPECT_EQ(result.error, "The file \"" + file.string() + "\" " + c.sentence_end);
  }
  EXPECT_EQ(run({}).code, 2u);
}

// Deleted from the registry store itself: Wine's system store, a collection, keeps the copy.
void remove_from_machine_root_store(const std::vector<BYTE>& der) {
  const std::unique_ptr<void, StoreCloser> store(CertOpenStore(
      CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root"));
  if (auto found = find_in(store.get(), der)) CertDeleteCertificateFromStore(found.release());
}

// Puts the certificate back into the store when the test is done, whatever became of it.
class KeptInMachineRootStore {
 public:
  explicit KeptInMachineRootStore(std::vector<BYTE> der) : der_(std::move(der)) {}
  ~KeptInMachineRootStore() {
    const auto store = machine_root_store();
    CertAddEncodedCertificateToStore(store.get(), X509_ASN_ENCODING, der_.data(),
                                     static_cast<DWORD>(der_.size()), CERT_STORE_ADD_USE_EXISTING,
                                     nullptr);
  }
  KeptInMachineRootStore(const KeptInMachineRootStore&) = delete;
  KeptInMachineRootStore& operator=(const KeptInMachineRootStore&) = delete;

 private:
  std::vector<BYTE> der_;
};

TEST_F(ImportRootCertificate, PutsAPemOrDerCertificateIntoTheMachinesRootStore) {
  const std::string pem = authority_pem();
  ASSERT_FALSE(pem.empty());
  const auto der = der_of(pem);
  ASSERT_FALSE(der.empty());
  // The run has imported it before the tests.
  ASSERT_TRUE(in_machine_root_store(der));
  const KeptInMachineRootStore kept(der);
  test::write_bytes(folder_.path() / "authority.pem", pem);
  test::write_bytes(folder_.path() / "authority.cer", std::string(der.begin(), der.end()));
  for (const char* name : {"authority.pem", "authority.cer"}) {
    SCOPED_TRACE(name);
    remove_from_machine_root_store(der);
    ASSERT_FALSE(in_machine_root_store(der));
    // Once into the store, then again over the copy there.
    for (int time = 1; time <= 2; ++time) {
      const auto result = run({(folder_.path() / name).wstring()});
      EXPECT_EQ(result.code, 0u) << time;
      EXPECT_EQ(result.error, "") << time;
      EXPECT_TRUE(in_machine_root_store(der)) << time;
    }
  }
}

}  // namespace
}  // namespace qm
