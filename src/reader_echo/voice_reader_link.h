// The link to the sibling voice reader, Ferrin's Loft: its data folder, its access key, its port
// on the loopback address, and a client for one command's requests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/env.h"
#include "platform/files.h"
#include "platform/http_client.h"

namespace qm::reader_echo {

// "FL_DATA" as it is, whether or not the folder exists; else "C:\OwnedAI\loft-keeper".
std::filesystem::path voice_reader_data_folder(const Env& env);

// <data folder>/deck/ptt.key.
std::filesystem::path voice_reader_key_file(const Env& env);

// The key file's text without white space at either end; nullopt when the file is missing,
// unreadable (also when it is no regular file), not UTF-8 or blank.
std::optional<std::string> read_voice_reader_key(const Files& files,
                                                 const std::filesystem::path& key_file);

// 12446 plus the offset in "FL_PORT_OFFSET", at most 65535. The offset is the variable's value
// without white space at either end, as decimal digits after at most one "+", up to 65535;
// anything else counts as 0.
std::uint16_t voice_reader_port(const Env& env);

// The requests of one command. The key is secret: it goes only into the query of a request.
struct SiblingReaderClient {
  std::string base_url;  // "http://127.0.0.1:" and the port
  std::unique_ptr<HttpClient> client;
  std::string key;  // never empty
};

// The time limit of each request, from connecting until its body has been read.
inline constexpr std::chrono::milliseconds kVoiceReaderRequestLimit{800};

// The client, or nullopt when there is no key or no HTTP client could be built.
std::optional<SiblingReaderClient> sibling_reader_client(const Env& env, const Files& files,
                                                         HttpClientMaker& http);

}  // namespace qm::reader_echo
