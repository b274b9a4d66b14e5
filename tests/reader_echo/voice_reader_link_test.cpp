// Finding the voice reader: data folder, key file, port, and the client built for one command.
#include "reader_echo/voice_reader_link.h"

#include <gtest/gtest.h>

#include "common/utf8.h"
#include "reader_echo/voice_reader.h"
#include "support/fake_env.h"
#include "support/file_text.h"
#include "support/portable_files.h"
#include "support/temp_folder.h"

namespace qm::reader_echo {
namespace {

// The folder's value is taken literally: its outer spaces stay, unlike those of the port offset
// and the key, and the folder need not exist for the paths to be formed.
TEST(VoiceReaderLink, TheDataFolderIsFlDataAsItIsElseTheDefault) {
  test::FakeEnv env;
  EXPECT_EQ(voice_reader_key_file(env),
            utf8::to_path("C:\\OwnedAI\\loft-keeper") / "deck" / "ptt.key");
  env.set("FL_DATA", " /no/such folder ");
  EXPECT_EQ(voice_reader_data_folder(env), std::filesystem::path(" /no/such folder "));
  EXPECT_EQ(voice_reader_key_file(env),
            std::filesystem::path(" /no/such folder ") / "deck" / "ptt.key");
}

// Two upper limits apply. An offset that is itself beyond 65535 is ignored and leaves the base
// port, while a valid offset whose sum is too high is capped: 12446 + 60000 would be 72446 and
// gives 65535. One plus sign and leading zeros are accepted; a minus sign, a second plus or any
// trailing character makes the whole value invalid.
TEST(VoiceReaderLink, ThePortIsTheBasePlusAValidOffsetAtMost65535) {
  const std::pair<std::optional<std::string>, int> cases[] = {
      {std::nullopt, 12446},
      {"", 12446},
      {"abc", 12446},
      {"-1", 12446},
      {"+", 12446},
      {"++7", 12446},
      {"7x", 12446},
      {"0x10", 12446},
      {"0", 12446},
      {" 7\t\n", 12453},
      {"\u00A07\u3000", 12453},  // Unicode white space around it
      {"+7", 12453},
      {"007", 12453},
      {"53088", 65534},
      {"53089", 65535},  // 65535 - 12446
      {"60000", 65535},
      {"65535", 65535},
      {"65536", 12446},  // the offset itself is out of range
      {"99999999999999999999", 12446},
      {"\xFF", 12446},  // not valid UTF-8
  };
  for (const auto& [value, port] : cases) {
    test::FakeEnv env;
    // An absent value leaves the variable unset, which is a different input from the empty string,
    // though both must give the base port.
    if (value) env.set("FL_PORT_OFFSET", *value);
    EXPECT_EQ(voice_reader_port(env), port) << value.value_or("(unset)");
  }
}

// Only the outer white space goes, so "sec ret" keeps its inner space. A file that is blank or
// isn't valid UTF-8 counts as having no key, the same as a missing file.
TEST(VoiceReaderLink, TheKeyIsTheFilesTrimmedTextWhenThereIsOne) {
  test::TempFolder folder;
  const test::PortableFiles files;
  const auto file = folder.path() / "ptt.key";
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"secret", "secret"},
      {"  sec ret \r\n", "sec ret"},
      {"\u2028\u00A0k\u00E9y\u3000\t", "k\u00E9y"},
      {"\uFEFFkey", "\uFEFFkey"},  // a byte-order mark is no white space
      {"", std::nullopt},
      {" \r\n\t\u00A0\u2003", std::nullopt},
      {"key\xC3(", std::nullopt},  // not UTF-8
  };
  for (const auto& [text, key] : cases) {
    // The same path is rewritten for each case, so a key remembered from an earlier read would
    // fail the next one.
    test::write_bytes(file, text);
    EXPECT_EQ(read_voice_reader_key(files, file), key) << text;
  }
  EXPECT_EQ(read_voice_reader_key(files, folder.path() / "missing.key"), std::nullopt);
  EXPECT_EQ(read_voice_reader_key(files, folder.path()), std::nullopt);  // a folder
}

// Records the settings of the clients it is asked for, and builds none that send.
class RecordingMaker final : public HttpClientMaker {
 public:
  // The settings are recorded before the refusal, so a failed attempt is listed too. Each client
  // refers back to this maker, which must outlive it.
  Result<std::unique_ptr<HttpClient>> make(const HttpClientSettings& settings) override {
    asked.push_back(settings);
    if (!builds) return fail("no client");
    return std::unique_ptr<HttpClient>(std::make_unique<Silent>(*this));
  }
  std::vector<HttpClientSettings> asked;
  std::vector<std::string> urls;
  bool builds = true;

 private:
  class Silent final : public HttpClient {
   public:
    explicit Silent(RecordingMaker& maker) : maker_(maker) {}
    Result<HttpResponse> send(const HttpRequest& request) override {
      // The request is noted before it fails, so a test can tell a request that went unanswered
      // from one that was never sent.
      maker_.urls.push_back(request.method + " " + request.url);
      return fail("nothing listens");
    }
    Result<HttpBodyEnd> stream(const HttpRequest&, const HttpStatusSink&,
                               const HttpChunkSink&) override {
      return fail("nothing listens");
    }

   private:
    RecordingMaker& maker_;
  };
};

TEST(VoiceReaderLink, TheClientHasAWholeRequestLimitAndNoProxyAndIsBuiltOnlyWithAKey) {
  test::TempFolder folder;
  test::FakeEnv env;
  const test::PortableFiles files;
  // The offset of 7 gives port 12453 in the base address below, which shows that the link takes
  // its port from the environment.
  env.set("FL_DATA", folder.str());
  env.set("FL_PORT_OFFSET", "+7");
  RecordingMaker maker;

  EXPECT_FALSE(sibling_reader_client(env, files, maker).has_value());
  EXPECT_TRUE(maker.asked.empty());  // no key file: no client is built

  test::write_bytes(folder.path() / "deck" / "ptt.key", " a b+c/\u00E9 \n");
  // The link holds the key trimmed but not encoded; the form encoding appears only in the address
  // of a request.
  const auto link = sibling_reader_client(env, files, maker);
  ASSERT_TRUE(link.has_value());
  EXPECT_EQ(link->base_url, "http://127.0.0.1:12453");
  EXPECT_EQ(link->key, "a b+c/\u00E9");
  // With proxy and redirects off, a request that carries the key in its query goes to the loopback
  // address and nowhere else. The 800 milliseconds cover the whole request, not a single step of
  // it.
  ASSERT_EQ(maker.asked.size(), 1u);
  EXPECT_EQ(maker.asked[0].total_limit, std::chrono::milliseconds(800));
  EXPECT_FALSE(maker.asked[0].use_system_proxy);
  EXPECT_FALSE(maker.asked[0].follow_redirects);
  EXPECT_TRUE(maker.asked[0].user_agent.empty());

  // The key file is still there, so the missing client now comes from the maker's failure alone,
  // and the result is empty just as without a key.
  maker.builds = false;
  EXPECT_FALSE(sibling_reader_client(env, files, maker).has_value());
}

TEST(VoiceReaderLink, UnansweredRequestsGiveTheCommandsAnswersWithoutTheKey) {
  test::TempFolder folder;
  test::FakeEnv env;
  const test::PortableFiles files;
  env.set("FL_DATA", folder.str());
  RecordingMaker maker;

  // No key: nothing is sent.
  EXPECT_EQ(pause_voice_reader(env, files, maker).value_or(true), false);
  // Without a key a resume succeeds with nothing sent, whereas with a key an unanswered resume is
  // an error. A pause answers false in both cases; the fallback of true in its checks makes an
  // error fail them instead of passing for false.
  EXPECT_TRUE(resume_voice_reader(env, files, maker).ok());
  EXPECT_TRUE(maker.urls.empty());

  test::write_bytes(folder.path() / "deck" / "ptt.key", "a b+c/\u00E9");
  EXPECT_EQ(pause_voice_reader(env, files, maker).value_or(true), false);
  const auto resumed = resume_voice_reader(env, files, maker);
  ASSERT_FALSE(resumed.ok());
  EXPECT_EQ(resumed.error().message, "Ferrin's Loft didn't answer the resume.");
  // The list is exact, so an unanswered pause isn't followed by a busy or stop request. In the key
  // the space becomes +, the plus %2B, the slash %2F, and é its two UTF-8 bytes %C3%A9.
  EXPECT_EQ(maker.urls,
            (std::vector<std::string>{"POST http://127.0.0.1:12446/ra/pause?k=a+b%2Bc%2F%C3%A9",
                                      "POST http://127.0.0.1:12446/ra/resume?k=a+b%2Bc%2F%C3%A9"}));
}

}  // namespace
}  // namespace qm::reader_echo
