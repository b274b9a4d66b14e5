#include "project_documents/workspace_manifest.h"

#include <array>
#include <set>
#include <unordered_set>
#include <utility>

#include "common/json.h"

namespace qm::project_documents {
namespace {

// A JSON pointer's reference token for an object key.
std::string pointer_token(std::string_view key) {
  std::string token;
  for (const char c : key) {
    if (c == '~') {
      token += "~0";
    } else if (c == '/') {
      token += "~1";
    } else {
      token += c;
    }
  }
  return token;
}

// A parsed document and where a key occurred twice in one object: the JSON pointer of each
// repeated key (the later value stands in the document).
struct ParsedDocument {
  Json root;
  std::set<std::string> repeated_keys;
};

// Builds the document from the JSON reader's events (nlohmann's SAX interface), noting repeated
// keys, which the reader's own document builder merges without a word.
class DocumentBuilder {
 public:
  bool null() { return add(Json(nullptr)); }
  bool boolean(bool value) { return add(Json(value)); }
  bool number_integer(Json::number_integer_t value) { return add(Json(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return add(Json(value)); }
  bool number_float(Json::number_float_t value, const Json::string_t& /*text*/) {
    return add(Json(value));
  }
  bool string(Json::string_t& value) { return add(Json(std::move(value))); }
  bool binary(Json::binary_t& /*value*/) { return false; }
  bool start_object(std::size_t /*size*/) { return open(Json::object()); }
  bool key(Json::string_t& key) {
    Frame& top = open_.back();
    if (!top.keys.insert(key).second) {
      document_.repeated_keys.insert(top.pointer + "/" + pointer_token(key));
    }
    key_ = std::move(key);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t /*size*/) { return open(Json::array()); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                   const Json::exception& /*error*/) {
    return false;
  }

  ParsedDocument take() { return std::move(document_); }

 private:
  struct Frame {
    Json* value;  // stays in place: only the innermost open container grows
    std::string pointer;
    std::unordered_set<std::string> keys;
  };

  // Where the next value goes: the root, the next element of the open array, or the open
  // object's member under the last key.
  Json& place(Json value) {
    if (open_.empty()) {
      document_.root = std::move(value);
      return document_.root;
    }
    Json& container = *open_.back().value;
    if (container.is_array()) {
      container.push_back(std::move(value));
      return container.back();
    }
    Json& member = container[key_];
    member = std::move(value);
    return member;
  }

  bool add(Json value) {
    place(std::move(value));
    return true;
  }

  bool open(Json container) {
    std::string pointer;
    if (!open_.empty()) {
      const Frame& top = open_.back();
      pointer = top.pointer + "/" +
                (top.value->is_array() ? std::to_string(top.value->size()) : pointer_token(key_));
    }
    Json& placed = place(std::move(container));
    open_.push_back(Frame{&placed, std::move(pointer), {}});
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  ParsedDocument document_;
  std::vector<Frame> open_;
  std::string key_;
};

std::optional<ParsedDocument> parse_document(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  // The JSON reader would skip a byte-order mark; here it is a character before the value.
  if (text.starts_with(kByteOrderMark)) return std::nullopt;
  if (!json_nesting_within(text)) return std::nullopt;
  DocumentBuilder builder;
  if (!Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json, true,
                       false)) {
    return std::nullopt;
  }
  return builder.take();
}

constexpr std::size_t kFieldCount = 7;
using FieldKeys = std::array<std::string_view, kFieldCount>;
// Each field's value in table order; null pointer for a field that is absent.
using Fields = std::array<const Json*, kFieldCount>;

constexpr FieldKeys kManifestKeys{"projectName",    "dropboxRoot",   "workspacePath", "createdAt",
                                  "lastDownloadAt", "uploadEnabled", "files"};
constexpr FieldKeys kFileKeys{"dropboxPath",  "localRelativePath", "revisionId", "contentHash",
                              "downloadedAt", "byteCount",         "status"};

// A record's fields, from its object or array form; nullopt when a known key occurs twice or the
// array does not hold exactly seven values. Whether required fields are there is the caller's.
std::optional<Fields> record_fields(const ParsedDocument& document, const Json& record,
                                    const std::string& pointer, const FieldKeys& keys) {
  Fields fields{};
  if (record.is_array()) {
    if (record.size() != kFieldCount) return std::nullopt;
    for (std::size_t i = 0; i < kFieldCount; ++i) fields[i] = &record[i];
    return fields;
  }
  if (!record.is_object()) return std::nullopt;
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    const std::string key(keys[i]);
    if (document.repeated_keys.contains(pointer + "/" + key)) return std::nullopt;
    const auto found = record.find(key);
    if (found != record.end()) fields[i] = &*found;
  }
  return fields;
}

// The pointer of a record's field: its key in the object form, its index in the array form.
std::string field_pointer(const Json& record, const std::string& pointer, const FieldKeys& keys,
                          std::size_t index) {
  return pointer + "/" + (record.is_array() ? std::to_string(index) : std::string(keys[index]));
}

bool read_text(const Json* value, std::string& into) {
  if (value == nullptr || !value->is_string()) return false;
  into = value->get<std::string>();
  return true;
}

// Absent and null both read as absent.
bool read_optional_text(const Json* value, std::optional<std::string>& into) {
  if (value == nullptr || value->is_null()) return true;
  if (!value->is_string()) return false;
  into = value->get<std::string>();
  return true;
}

std::optional<WorkspaceFile> read_file(const ParsedDocument& document, const Json& record,
                                       const std::string& pointer) {
  const auto fields = record_fields(document, record, pointer, kFileKeys);
  if (!fields) return std::nullopt;
  WorkspaceFile file;
  const Json* byte_count = (*fields)[5];
  if (!read_text((*fields)[0], file.dropbox_path) ||
      !read_text((*fields)[1], file.local_relative_path) ||
      !read_optional_text((*fields)[2], file.revision_id) ||
      !read_text((*fields)[3], file.content_hash) || !read_text((*fields)[4], file.downloaded_at) ||
      byte_count == nullptr || !byte_count->is_number_unsigned() ||
      !read_text((*fields)[6], file.status)) {
    return std::nullopt;
  }
  file.byte_count = byte_count->get<std::uint64_t>();
  return file;
}

}  // namespace

std::optional<WorkspaceManifest> parse_workspace_manifest(std::string_view text) {
  const auto document = parse_document(text);
  if (!document) return std::nullopt;
  const Json& root = document->root;
  const std::string root_pointer;
  const auto fields = record_fields(*document, root, root_pointer, kManifestKeys);
  if (!fields) return std::nullopt;
  WorkspaceManifest manifest;
  const Json* upload_enabled = (*fields)[5];
  const Json* files = (*fields)[6];
  if (!read_text((*fields)[0], manifest.project_name) ||
      !read_text((*fields)[1], manifest.dropbox_root) ||
      !read_text((*fields)[2], manifest.workspace_path) ||
      !read_text((*fields)[3], manifest.created_at) ||
      !read_optional_text((*fields)[4], manifest.last_download_at) || upload_enabled == nullptr ||
      !upload_enabled->is_boolean() || files == nullptr || !files->is_array()) {
    return std::nullopt;
  }
  manifest.upload_enabled = upload_enabled->get<bool>();
  const std::string files_pointer = field_pointer(root, root_pointer, kManifestKeys, 6);
  manifest.files.reserve(files->size());
  for (std::size_t i = 0; i < files->size(); ++i) {
    auto file = read_file(*document, (*files)[i], files_pointer + "/" + std::to_string(i));
    if (!file) return std::nullopt;
    manifest.files.push_back(std::move(*file));
  }
  return manifest;
}

}  // namespace qm::project_documents
