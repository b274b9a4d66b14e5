// A throwaway certificate authority and a server certificate for 127.0.0.1 and localhost signed
// by it, made by the openssl command in a fresh folder that goes with the object (POSIX). Nothing
// outside the test trusts it: a client sees its certificates only when handed authority_file().
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/file_text.h"
#include "support/temp_folder.h"

namespace qm::test {

class TestAuthority {
 public:
  TestAuthority() {
    const auto& at = folder_.path();
    write_bytes(at / "server.ext",
                "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                "basicConstraints=CA:FALSE\n"
                "keyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=serverAuth\n");
    const std::vector<std::string> ec_key = {"-newkey", "ec", "-pkeyopt",
                                             "ec_paramgen_curve:prime256v1", "-nodes"};
    std::vector<std::string> authority = {"req", "-x509"};
    authority.insert(authority.end(), ec_key.begin(), ec_key.end());
    authority.insert(
        authority.end(),
        {"-keyout", (at / "authority.key").string(), "-out", authority_file().string(), "-days",
         "2", "-subj", "/CN=Quillomead test authority", "-addext",
         "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    std::vector<std::string> request = {"req", "-new"};
    request.insert(request.end(), ec_key.begin(), ec_key.end());
    request.insert(request.end(), {"-keyout", key_file().string(), "-out",
                                   (at / "server.csr").string(), "-subj", "/CN=127.0.0.1"});
    const std::vector<std::string> sign = {"x509",
                                           "-req",
                                           "-in",
                                           (at / "server.csr").string(),
                                           "-CA",
                                           authority_file().string(),
                                           "-CAkey",
                                           (at / "authority.key").string(),
                                           "-CAcreateserial",
                                           "-days",
                                           "2",
                                           "-extfile",
                                           (at / "server.ext").string(),
                                           "-out",
                                           certificate_file().string()};
    ok_ = openssl(authority) && openssl(request) && openssl(sign);
  }

  // Whether every file was made.
  bool ok() const { return ok_; }
  // The authority's certificate, PEM: what a client must trust.
  std::filesystem::path authority_file() const { return folder_.path() / "authority.pem"; }
  // The server's certificate (PEM) for 127.0.0.1 and localhost, and its private key.
  std::filesystem::path certificate_file() const { return folder_.path() / "server.pem"; }
  std::filesystem::path key_file() const { return folder_.path() / "server.key"; }

 private:
  bool openssl(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"/usr/bin/env", "openssl"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildProcess run(argv, {.error_folder = folder_.path() / "errors", .pipes = false});
    const auto code = run.wait_for_exit(std::chrono::seconds(60));
    EXPECT_EQ(code, 0) << "openssl " << arguments.front() << ": " << run.error_output();
    return code == 0;
  }

  TempFolder folder_;
  bool ok_ = false;
};

}  // namespace qm::test
