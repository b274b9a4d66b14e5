/*
 * Tests the steps from an update address to an installer on disk: deciding whether the address is
 * acceptable, deriving a file name from it, reading the expected digest, and downloading with a
 * check of size and digest. The download tests script a fake HTTP client with chunks, statuses or
 * failures, then look at the result, the progress texts and the file left in a temporary folder.
 * Apart from the last test, they parse their address directly, so the address check plays no part
 * in them.
 */
#include "updater/download.h"

#include <gtest/gtest.h>

#include "support/digest_text.h"
#include "support/fake_env.h"
#include "support/fake_http_client.h"
#include "support/file_text.h"
#include "support/portable_files.h"
#include "support/temp_folder.h"

namespace qm::updater {
namespace {

const std::string kHost(kUpdateServerHost);

std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

TEST(TrustedUpdateUrl, OnlyTheUpdateServerOrLoopbackInDevelopment) {
  struct Case {
    std::string url;
    bool with_switch;
    bool trusted;
  } const cases[] = {
      {"https://" + kHost + "/d/setup.exe", false, true},
      {"HTTPS://" + upper(kHost) + "/d/setup.exe", false, true},
      {"https://" + kHost + ":8443/d/setup.exe", false, true},
      {"https://user:pw@" + kHost + "/d/setup.exe", false, true},
      {"http://" + kHost + "/d/setup.exe", false, false},
      {"http://" + kHost + "/d/setup.exe", true, false},
      {"https://" + kHost + ".evil.example/setup.exe", false, false},
      {"https://evil.example/" + kHost, false, false},
      {"https://" + kHost + "@evil.example/setup.exe", false, false},
      {"https://evil.example\\@" + kHost + "/setup.exe", false, false},
      {"https://evil.example#@" + kHost + "/setup.exe", false, false},
      {"http://127.0.0.1:8123/setup.exe", true, true},
      {"http://127.0.0.1:8123/setup.exe", false, false},
      {"https://127.0.0.1:8123/setup.exe", true, false},
      {"http://localhost:8123/setup.exe", true, false},
      {"http://127.0.0.2/setup.exe", true, false},
      {"http://0x7f.0.0.1/setup.exe", true, true},
      {"not a url", true, false},
      {"", true, false},
  };
  for (const auto& c : cases) {
    test::FakeEnv env;
    if (c.with_switch) env.set("VMG_UPDATE_DEV", "1");
    EXPECT_EQ(trusted_update_url(c.url, env).has_value(), c.trusted) << c.url;
  }
}

// The name is the last path segment, without query or fragment, and a percent sign in it becomes
// an underscore: "%20" gives "_20", and a raw é is first encoded as %C3%A9 and ends as "_C3_A9".
// The fixed fallback is used when nothing remains, as after a closing slash or for "...". It also
// replaces Windows device names in either case and with whatever extension, as in "Com1.tar.gz",
// and the names run-update.ps1 and update.log. Near misses such as com10.exe and console.exe are
// kept.
TEST(InstallerFileName, LastSegmentSanitizedWithSafeFallback) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://h/d/Quillomead-setup-1.5.exe", "Quillomead-setup-1.5.exe"},
      {"https://h/d/Quillomead%20Setup%201.5.exe", "Quillomead_20Setup_201.5.exe"},
      {"https://h/d/caf\xc3\xa9.exe?x=1#y", "caf_C3_A9.exe"},
      {"https://h/d/setup.exe?name=con.exe", "setup.exe"},
      {"https://h/download/", "Quillomead-setup.exe"},
      {"https://h", "Quillomead-setup.exe"},
      {"https://h/d/CON", "Quillomead-setup.exe"},
      {"https://h/d/nul.exe", "Quillomead-setup.exe"},
      {"https://h/d/Com1.tar.gz", "Quillomead-setup.exe"},
      {"https://h/d/LPT9", "Quillomead-setup.exe"},
      {"https://h/d/aux.", "Quillomead-setup.exe"},
      {"https://h/d/prn.txt", "Quillomead-setup.exe"},
      {"https://h/d/...", "Quillomead-setup.exe"},
      {"https://h/d/%2e%2e%2e", "_2e_2e_2e"},
      {"https://h/d/run-update.ps1", "Quillomead-setup.exe"},
      {"https://h/d/RUN-UPDATE.PS1.", "Quillomead-setup.exe"},
      {"https://h/d/update.log", "Quillomead-setup.exe"},
      {"https://h/d/console.exe", "console.exe"},
      {"https://h/d/com10.exe", "com10.exe"},
      {"https://h/d/nul_.exe", "nul_.exe"},
  };
  for (const auto& [address, name] : cases) {
    const auto url = parse_url(address);
    ASSERT_TRUE(url.ok()) << address;
    EXPECT_EQ(installer_file_name(*url), name) << address;
  }
}

TEST(ExpectedSha256, SixtyFourHexDigitsAfterTrimming) {
  const std::string digits(64, 'a');
  // Surrounding white space is removed and upper-case digits come back in lower case. A wrong
  // length or one character that is not a hex digit gives no value.
  EXPECT_EQ(expected_sha256(" " + std::string(32, 'A') + std::string(32, 'f') + "\n"),
            std::string(32, 'a') + std::string(32, 'f'));
  EXPECT_EQ(expected_sha256(digits), digits);
  EXPECT_FALSE(expected_sha256(std::string(63, 'a')));
  EXPECT_FALSE(expected_sha256(std::string(65, 'a')));
  EXPECT_FALSE(expected_sha256(std::string(63, 'a') + "g"));
  EXPECT_FALSE(expected_sha256(""));
}

// One download attempt with everything it needs. Each test or table row makes a new one, so
// scripted answers, progress texts and files do not carry over.
struct Download {
  test::TempFolder folder;
  test::FakeHttpClientMaker http;
  test::PortableSha256 sha256;
  test::PortableFiles files;
  std::vector<std::string> progress;
  const std::string address = "https://" + kHost + "/d/setup.exe";

  Status run(std::uint64_t size, const std::string& digest) {
    return download_installer(http, sha256, files,
                              {.url = *parse_url(address),
                               .size = size,
                               .sha256 = digest,
                               .installer_path = folder.path() / "setup.exe"},
                              [this](std::string_view text) { progress.emplace_back(text); });
  }
  // Empty when there is no such file, which is how the tests check that a failed download leaves
  // nothing behind.
  std::optional<std::string> saved() const { return test::file_bytes(folder.path() / "setup.exe"); }
};

// The sizes have to add up to the length of the body: a smaller sum loses the tail, and substr
// throws once the start lies beyond the end.
std::vector<std::string> chunks_of(const std::string& body, const std::vector<std::size_t>& sizes) {
  std::vector<std::string> chunks;
  std::size_t at = 0;
  for (const auto size : sizes) {
    chunks.push_back(body.substr(at, size));
    at += size;
  }
  return chunks;
}

// The percentage is rounded down and reported only if it is itself a multiple of five. Of 1000
// bytes, chunks of 5, 5 and 40 stand at 0, 1 and 5 percent, so the middle one is silent. With 40
// and then 20 bytes the value goes from 4 to 6, and the 5 that was passed over is not made up for.
TEST(DownloadInstaller, ProgressAtEachNewMultipleOfFive) {
  const std::string body(1000, 'x');
  struct Case {
    std::vector<std::size_t> chunks;
    std::vector<std::string> progress;
  } const cases[] = {
      {{300, 300, 300, 100},
       {"Downloading the update\u2026 30%", "Downloading the update\u2026 60%",
        "Downloading the update\u2026 90%", "Downloading the update\u2026 100%"}},
      {{12, 12, 976}, {"Downloading the update\u2026 100%"}},
      {{5, 5, 40, 950},
       {"Downloading the update\u2026 0%", "Downloading the update\u2026 5%",
        "Downloading the update\u2026 100%"}},
      {{40, 20, 940}, {"Downloading the update\u2026 100%"}},
  };
  for (const auto& c : cases) {
    Download download;
    download.http.answer(download.address, {.chunks = chunks_of(body, c.chunks)});
    ASSERT_TRUE(download.run(body.size(), test::sha256_text(body)).ok());
    EXPECT_EQ(download.progress, c.progress);
    EXPECT_EQ(download.saved(), body);
  }
}

// There are two kinds of failure. A body that arrives but has the wrong length or digest gives the
// mismatch text, and so does an empty one. A refused or broken connection, or a status such as 302
// or 404, gives the text about the missing connection, even when the body sent with the 404 is the
// right one.
TEST(DownloadInstaller, AcceptsOnlyTheRightInstaller) {
  const std::string body = "MZ installer bytes";
  const std::string right = test::sha256_text(body);
  const std::string mismatch(kMismatchText);
  const std::string offline(kNoConnectionText);
  struct Case {
    const char* what;
    test::ScriptedAnswer answer;
    std::uint64_t size;
    std::string digest;
    std::string failure;  // empty: accepted
  } const cases[] = {
      {"right", {.chunks = {"MZ inst", "aller bytes"}}, body.size(), right, ""},
      {"wrong digest", {.chunks = {body}}, body.size(), std::string(64, '0'), mismatch},
      {"one byte too many", {.chunks = {body + "!"}}, body.size(), right, mismatch},
      {"too long in a later chunk", {.chunks = {"MZ", body}}, body.size(), right, mismatch},
      {"short", {.chunks = {body.substr(0, 5)}}, body.size(), right, mismatch},
      {"empty body", {.chunks = {}}, body.size(), right, mismatch},
      {"truncated connection", {.chunks = {"MZ"}, .body_fails = true}, body.size(), right, offline},
      {"not found", {.status = 404, .chunks = {body}}, body.size(), right, offline},
      {"redirect status", {.status = 302, .chunks = {}}, body.size(), right, offline},
      {"no connection", {.failure = "refused"}, body.size(), right, offline},
  };
  for (const auto& c : cases) {
    Download download;
    // A file of the same name from an earlier attempt goes with a failed one.
    std::ofstream(download.folder.path() / "setup.exe") << "old";
    download.http.answer(download.address, c.answer);
    const auto result = download.run(c.size, c.digest);
    if (c.failure.empty()) {
      EXPECT_TRUE(result.ok()) << c.what;
      EXPECT_EQ(download.saved(), body) << c.what;
    } else {
      ASSERT_FALSE(result.ok()) << c.what;
      EXPECT_EQ(result.error().message, c.failure) << c.what;
      EXPECT_FALSE(download.saved()) << c.what;
    }
  }
}

TEST(DownloadInstaller, NeverWritesBeyondTheSizeAndStopsTheTransfer) {
  Download download;
  std::optional<std::string> seen_at_third;
  download.http.answer(download.address,
                       {.chunks = {"abcd", "efgh", "ijkl"}, .before_chunk = [&](std::size_t index) {
                          if (index == 1) seen_at_third = download.saved();
                        }});
  // The first chunk's 4 bytes fit into the size of 6, but the second would make 8, so it is
  // refused before any of it is written. The hook for index 1 runs ahead of that chunk and finds
  // "abcd" already on disk.
  const auto result = download.run(6, std::string(64, '0'));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, kMismatchText);
  EXPECT_EQ(seen_at_third, "abcd");
  EXPECT_FALSE(download.saved());
}

// The mismatch says that the refused file was deleted only when it was: here a folder that is not
// empty has taken the file's name meanwhile and cannot be deleted.
TEST(DownloadInstaller, SaysTheFileWasDeletedOnlyWhenItWas) {
#if defined(_WIN32)
  GTEST_SKIP() << "an open file cannot be replaced by a folder on Windows";
#endif
  Download download;
  const auto installer = download.folder.path() / "setup.exe";
  download.http.answer(download.address,
                       {.chunks = {"abcd", "efgh"}, .before_chunk = [&](std::size_t index) {
                          if (index != 1) return;
                          // Outside Windows an open file can be removed by name while the download
                          // goes on writing to it. That frees the name for a folder, which the
                          // write of inside.txt creates.
                          std::filesystem::remove(installer);
                          test::write_bytes(installer / "inside.txt", "kept");
                        }});
  // The size of 8 fits both chunks, so the transfer runs to its end and fails on the digest alone.
  // The deletion then meets the folder, and the text that says the file was kept is expected.
  const auto result = download.run(8, std::string(64, '0'));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, kMismatchKeptText);
  EXPECT_TRUE(std::filesystem::exists(installer / "inside.txt"));
}

// The client is handed the normal form of the address that passed the test, with its host.
TEST(DownloadInstaller, RequestsTheCheckedAddressWithTheUpdateClient) {
  Download download;
  test::FakeEnv env;
  const auto url = trusted_update_url("HTTPS://" + kHost + "\\d\\setup.exe", env);
  ASSERT_TRUE(url);
  // The fake client is given an answer for the normal form only: scheme in lower case, backslashes
  // turned into slashes. Passing on the address as it was typed would find no answer there.
  download.http.answer("https://" + kHost + "/d/setup.exe", {.chunks = {"abc"}});
  const auto result = download_installer(download.http, download.sha256, download.files,
                                         {.url = *url,
                                          .size = 3,
                                          .sha256 = test::sha256_text("abc"),
                                          .installer_path = download.folder.path() / "setup.exe"},
                                         [](std::string_view) {});
  EXPECT_TRUE(result.ok());
  // One request with one set of client settings: the address is not fetched a second time, and the
  // limit of 600 seconds covers the whole transfer.
  ASSERT_EQ(download.http.requests().size(), 1u);
  EXPECT_EQ(download.http.requests()[0].url, "https://" + kHost + "/d/setup.exe");
  ASSERT_EQ(download.http.settings().size(), 1u);
  EXPECT_EQ(download.http.settings()[0].total_limit, std::chrono::seconds(600));
  EXPECT_EQ(download.http.settings()[0].user_agent, "Quillomead/1.4.0 (Windows)");
}

}  // namespace
}  // namespace qm::updater
