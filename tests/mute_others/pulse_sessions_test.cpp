// The sound server's streams as audio sessions, against a real PulseAudio daemon.
#include <gtest/gtest.h>
#include <signal.h>

#include <regex>

#include "mute_others/mute_others.h"
#include "mute_others/pulse_daemon.h"
#include "platform/files.h"
#include "support/fake_env.h"

namespace qm {
namespace {

// GoogleTest builds a fresh fixture object for each test, so a test gets a daemon of its own,
// without streams left over from the one before. Tests wait until their players are listed and
// then check mute states through a pass begun later, so the answer comes from the server and not
// from an entry they already hold.
class PulseSessions : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp() keeps the test body from running.
    ASSERT_TRUE(daemon_.ready()) << "the PulseAudio daemon did not start";
    daemon_.use_in_this_process();
  }

  // Each session's muted state, asked through a new connection.
  std::map<std::string, bool> muted_states(std::size_t count) {
    const auto pass = audio_.begin_pass();
    std::map<std::string, bool> states;
    for (const auto& entry : test::wait_for_sessions(*pass, count)) {
      // A session whose state cannot be read counts as unmuted. The map is keyed by session
      // identifier, so players in one test need different names or they would share an entry.
      states[entry.session_id] = entry.volume->muted().value_or(false);
    }
    return states;
  }

  test::PulseDaemon daemon_;
  // Bound before SetUp() sets PULSE_SERVER. That works because the address matters once a pass
  // connects; WithoutAServerTheListingFails changes it later still.
  AudioSessions& audio_ = system_audio_sessions();
};

TEST_F(PulseSessions, ListsThePlayersWithTheirIdentifiersAndSwitchesTheirSound) {
  const auto one = daemon_.play("player-one");
  const auto two = daemon_.play("player-two");
  const auto pass = audio_.begin_pass();
  auto entries = test::wait_for_sessions(*pass, 2);
  ASSERT_EQ(entries.size(), 2u);
  // The players may connect in either order; sorting ties entries[0] to `one` and entries[1] to
  // `two`.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.session_id < b.session_id; });
  EXPECT_EQ(entries[0].session_id, "player-one|pacat");
  EXPECT_EQ(entries[1].session_id, "player-two|pacat");
  EXPECT_EQ(entries[0].process_id, static_cast<ProcessId>(one->pid()));
  EXPECT_EQ(entries[1].process_id, static_cast<ProcessId>(two->pid()));
  // regex_match has to cover the whole identifier: eight lower-case hex digits, then a decimal
  // number, as in "pulse-0a1b2c3d-7".
  const std::regex instance("pulse-[0-9a-f]{8}-[0-9]+");
  EXPECT_TRUE(std::regex_match(entries[0].instance_id, instance)) << entries[0].instance_id;
  EXPECT_NE(entries[0].instance_id, entries[1].instance_id);

  // The fallback is the opposite of the expected value, here and after the switch, so a failed
  // query cannot pass as the right answer.
  EXPECT_EQ(entries[0].volume->muted().value_or(true), false);
  ASSERT_TRUE(entries[0].volume->set_muted(true).ok());
  EXPECT_EQ(entries[0].volume->muted().value_or(false), true);
  EXPECT_EQ(muted_states(2),
            (std::map<std::string, bool>{{"player-one|pacat", true}, {"player-two|pacat", false}}));
}

TEST_F(PulseSessions, AStreamThatHasEndedCannotBeSwitched) {
  auto player = daemon_.play("player");
  const auto pass = audio_.begin_pass();
  const auto entries = test::wait_for_sessions(*pass, 1);
  ASSERT_EQ(entries.size(), 1u);
  player.reset();
  // The stream goes once the server has seen its client leave.
  ASSERT_TRUE(test::wait_for_sessions(*audio_.begin_pass(), 0).empty());
  EXPECT_FALSE(entries[0].volume->set_muted(true).ok());
  EXPECT_EQ(entries[0].volume->muted().value_or(true), false);  // as it was
}

TEST_F(PulseSessions, AStreamMutedByAnotherProgramIsListedAsMuted) {
  const auto player = daemon_.play("player");
  // The listing in the block below does not wait, so the stream has to be there before it.
  ASSERT_EQ(test::wait_for_sessions(*audio_.begin_pass(), 1).size(), 1u);
  {
    // The block ends this pass before the state is read: the mute has to last in the server after
    // the client that set it has gone.
    const auto other = audio_.begin_pass();
    const auto entries = other->list_audio_sessions();
    ASSERT_TRUE(entries.ok() && entries->size() == 1u);
    ASSERT_TRUE(entries->front().volume->set_muted(true).ok());
  }
  EXPECT_EQ(muted_states(1), (std::map<std::string, bool>{{"player|pacat", true}}));
}

TEST_F(PulseSessions, AnInstanceIdentifierNeverNamesAStreamOfARestartedServer) {
  std::string before;
  {
    const auto player = daemon_.play("player");
    const auto entries = test::wait_for_sessions(*audio_.begin_pass(), 1);
    ASSERT_EQ(entries.size(), 1u);
    before = entries[0].instance_id;
  }
  daemon_.restart();
  ASSERT_TRUE(daemon_.ready());
  const auto player = daemon_.play("player");
  const auto entries = test::wait_for_sessions(*audio_.begin_pass(), 1);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].session_id, "player|pacat");  // the same program
  EXPECT_NE(entries[0].instance_id, before);         // the same index, but a new server
}

TEST_F(PulseSessions, WithoutAServerTheListingFails) {
  ::setenv("PULSE_SERVER", ("unix:" + (daemon_.folder() / "nobody").string()).c_str(), 1);
  // Lists directly, because wait_for_sessions() would retry until its limit and then turn the
  // failure into an empty vector, which looks the same as a server without streams.
  EXPECT_FALSE(audio_.begin_pass()->list_audio_sessions().ok());
}

TEST_F(PulseSessions, TheProcessTreeComesFromTheSystem) {
  const auto player = daemon_.play("player");
  const auto parents = audio_.process_parents();
  // Fatal, since at() below throws on a missing key. The player is a direct child of this test
  // process, hence the parent expected.
  ASSERT_TRUE(parents.contains(static_cast<ProcessId>(player->pid())));
  EXPECT_EQ(parents.at(static_cast<ProcessId>(player->pid())), static_cast<ProcessId>(::getpid()));
}

TEST_F(PulseSessions, ThePassesMuteOthersAndRestoreThemButNeverTheOwnTree) {
  // Both players are children of the test process. Were that process taken as the program, both
  // would be in its tree and nothing would be muted. With the first player's identifier the tree
  // holds "own", while its sibling "other" stays outside.
  const auto own = daemon_.play("own");
  const auto other = daemon_.play("other");
  ASSERT_EQ(test::wait_for_sessions(*audio_.begin_pass(), 2).size(), 2u);
  test::TempFolder data;
  test::FakeEnv env;
  env.set("LOCALAPPDATA", data.str());
  // As if the first player were this program.
  MuteOthers mute{audio_, env, system_files(), static_cast<ProcessId>(own->pid())};
  EXPECT_EQ(mute.run_mute_pass(), 1u);
  EXPECT_EQ(muted_states(2),
            (std::map<std::string, bool>{{"own|pacat", false}, {"other|pacat", true}}));
  EXPECT_EQ(mute.remembered().sessions, std::vector<std::string>{"other|pacat"});
  EXPECT_EQ(mute.run_restore_pass(), 1u);
  EXPECT_EQ(muted_states(2),
            (std::map<std::string, bool>{{"own|pacat", false}, {"other|pacat", false}}));
}

// quillomead-driver against the daemon: the commands answer their counts, and a driver killed
// between mute and restore is repaired by the next start's setup.
class DriverWithPulse : public PulseSessions {
 protected:
  // Drivers started in one test share data_, so a second one finds the muted list the first left
  // behind.
  std::unique_ptr<test::ChildProcess> start_driver() {
    auto environment = daemon_.client_environment();
    environment["LOCALAPPDATA"] = data_.str();
    environment["DISPLAY"] = std::nullopt;
    return std::make_unique<test::ChildProcess>(std::vector<std::string>{QM_DRIVER},
                                                test::ChildOptions{.environment = environment});
  }
  std::string ask(test::ChildProcess& driver, int id, const std::string& command) {
    driver.write_line(R"({"id":)" + std::to_string(id) + R"(,"cmd":")" + command +
                      R"(","args":{}})");
    // Shell and event lines may come first.
    const std::string answer_start = R"({"id":)" + std::to_string(id) + ",";
    // The ten seconds apply to each line read, not to the whole wait. The comma that ends
    // answer_start keeps an answer to request 12 from passing as the answer to request 1.
    while (const auto line = driver.read_line(std::chrono::milliseconds(10000))) {
      if (line->starts_with(answer_start)) return *line;
    }
    return "<no answer>";
  }
  std::filesystem::path muted_list() const {
    return data_.path() / "Quillomead" / "muted-by-quillomead.txt";
  }

  test::TempFolder data_;
};

TEST_F(DriverWithPulse, TheCommandsAnswerTheirCounts) {
  const auto one = daemon_.play("player-one");
  const auto two = daemon_.play("player-two");
  ASSERT_EQ(test::wait_for_sessions(*audio_.begin_pass(), 2).size(), 2u);
  const auto driver = start_driver();
  EXPECT_EQ(ask(*driver, 1, "mute_other_programs"), R"({"id":1,"ok":true,"value":2})");
  EXPECT_EQ(muted_states(2),
            (std::map<std::string, bool>{{"player-one|pacat", true}, {"player-two|pacat", true}}));
  EXPECT_TRUE(std::filesystem::exists(muted_list()));
  // Both streams are muted already, so this pass switches none and answers 0. The two from the
  // first pass stay remembered: the restore below still answers 2.
  EXPECT_EQ(ask(*driver, 2, "mute_other_programs"), R"({"id":2,"ok":true,"value":0})");
  EXPECT_EQ(ask(*driver, 3, "unmute_other_programs"), R"({"id":3,"ok":true,"value":2})");
  EXPECT_EQ(muted_states(2), (std::map<std::string, bool>{{"player-one|pacat", false},
                                                          {"player-two|pacat", false}}));
  EXPECT_FALSE(std::filesystem::exists(muted_list()));
  EXPECT_EQ(ask(*driver, 4, "unmute_other_programs"), R"({"id":4,"ok":true,"value":0})");
}

TEST_F(DriverWithPulse, TheExitStepsGiveTheSoundBack) {
  const auto player = daemon_.play("player");
  ASSERT_EQ(test::wait_for_sessions(*audio_.begin_pass(), 1).size(), 1u);
  const auto driver = start_driver();
  EXPECT_EQ(ask(*driver, 1, "mute_other_programs"), R"({"id":1,"ok":true,"value":1})");
  // No unmute command is sent, so the sound has to come back through the steps the driver runs
  // once its input ends.
  driver->close_input();
  ASSERT_EQ(driver->wait_for_exit(std::chrono::milliseconds(10000)), 0);
  EXPECT_EQ(muted_states(1), (std::map<std::string, bool>{{"player|pacat", false}}));
  EXPECT_FALSE(std::filesystem::exists(muted_list()));
}

TEST_F(DriverWithPulse, AKilledDriverIsRepairedByTheNextStart) {
  const auto one = daemon_.play("player-one");
  const auto two = daemon_.play("player-two");
  ASSERT_EQ(test::wait_for_sessions(*audio_.begin_pass(), 2).size(), 2u);
  {
    const auto driver = start_driver();
    EXPECT_EQ(ask(*driver, 1, "mute_other_programs"), R"({"id":1,"ok":true,"value":2})");
    ::kill(driver->pid(), SIGKILL);
    // SIGKILL lets no exit step run. Once the process is gone, the mutes and the list on disk must
    // both still be there.
    ASSERT_TRUE(driver->wait_for_exit(std::chrono::milliseconds(10000)));
  }
  EXPECT_EQ(muted_states(2),
            (std::map<std::string, bool>{{"player-one|pacat", true}, {"player-two|pacat", true}}));
  ASSERT_TRUE(std::filesystem::exists(muted_list()));

  // Its setup reads the list and unmutes both streams, so the request below answers 0 and not 2:
  // nothing is left to restore.
  const auto next = start_driver();
  // The setup steps have run once the first request is answered.
  EXPECT_EQ(ask(*next, 1, "unmute_other_programs"), R"({"id":1,"ok":true,"value":0})");
  EXPECT_EQ(muted_states(2), (std::map<std::string, bool>{{"player-one|pacat", false},
                                                          {"player-two|pacat", false}}));
  EXPECT_FALSE(std::filesystem::exists(muted_list()));
}

}  // namespace
}  // namespace qm
