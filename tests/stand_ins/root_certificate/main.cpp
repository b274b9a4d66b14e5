// Adds a certificate authority to the local machine's "Root" store of trusted authorities, for
// the tests that fetch over HTTPS from the loopback server with an authority made for the test
// run (Wine's WinHTTP, like Windows, trusts what that store holds for every account):
//
//   import_root_certificate FILE
//
// FILE holds one certificate, PEM ("-----BEGIN CERTIFICATE-----") or DER. Exit 0 when the
// certificate is in the store (adding it again is no error), 1 with one sentence on the error
// output when not, 2 for a wrong command line.
#include <windows.h>

// After windows.h: it needs its types.
#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/system/wide.h"

namespace {

// The system's text for an error code, without its line break.
std::string system_text(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = length > 0 && text != nullptr ? std::wstring(text, length) : L"";
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  char number[16];
  std::snprintf(number, sizeof number, "0x%08lx", static_cast<unsigned long>(code));
  return message.empty() ? std::string("error ") + number
                         : qm::win32::from_wide(message) + " (" + number + ")";
}

int fail(const std::string& sentence) {
  std::fputs((sentence + "\n").c_str(), stderr);
  return 1;
}

std::optional<std::vector<BYTE>> read_file(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// The DER encoding of the file's certificate: the first PEM block decoded, or the bytes as they
// are when the file is not PEM.
std::optional<std::vector<BYTE>> certificate_encoding(const std::vector<BYTE>& file) {
  constexpr std::string_view kPemStart = "-----BEGIN";
  const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
  if (text.find(kPemStart) == std::string_view::npos) return file;
  DWORD size = 0;
  const auto length = static_cast<DWORD>(file.size());
  const auto* pem = reinterpret_cast<const char*>(file.data());
  if (!CryptStringToBinaryA(pem, length, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr,
                            nullptr)) {
    return std::nullopt;
  }
  std::vector<BYTE> der(size);
  if (!CryptStringToBinaryA(pem, length, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr,
                            nullptr)) {
    return std::nullopt;
  }
  der.resize(size);
  return der;
}

struct StoreCloser {
  void operator()(HCERTSTORE store) const { CertCloseStore(store, 0); }
};
struct CertificateFreer {
  void operator()(PCCERT_CONTEXT certificate) const { CertFreeCertificateContext(certificate); }
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: import_root_certificate FILE\n", stderr);
    return 2;
  }
  const std::wstring path = argv[1];
  const std::string shown = "\"" + qm::win32::from_wide(path) + "\"";

  const auto file = read_file(path);
  if (!file) return fail("The file " + shown + " could not be read.");
  const auto der = certificate_encoding(*file);
  const std::unique_ptr<const CERT_CONTEXT, CertificateFreer> certificate(
      der && !der->empty() ? CertCreateCertificateContext(X509_ASN_ENCODING, der->data(),
                                                          static_cast<DWORD>(der->size()))
                           : nullptr);
  if (!certificate) return fail("The file " + shown + " holds no certificate.");

  const std::unique_ptr<void, StoreCloser> store(
      CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root"));
  if (!store) {
    return fail(
        "The local machine's Root store could not be opened: " + system_text(GetLastError()) + ".");
  }
  if (!CertAddCertificateContextToStore(store.get(), certificate.get(),
                                        CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
    return fail("The certificate of " + shown + " could not be added to the local machine's Root " +
                "store: " + system_text(GetLastError()) + ".");
  }
  return 0;
}
