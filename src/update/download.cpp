#include "update/download.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <vector>

#include "voxel/sha256.hpp"

namespace update {

namespace {

constexpr size_t kReadBlock = 65536;  // the archive is written and hashed this much at a time

struct Transfer {
  const HttpsOptions* options = nullptr;
  const BodySink* sink = nullptr;
  std::optional<uint64_t> content_length;
  uint64_t received = 0;
  bool refused = false;  // the sink or a cap stopped the transfer
  // The stall watch: the start of the current window and the bytes received before it.
  std::chrono::steady_clock::time_point window_start = std::chrono::steady_clock::now();
  uint64_t window_bytes = 0;
};

// A window of stall_seconds ends either with at least that many bytes come in (the transfer
// moves, a new window starts) or with fewer, which is under 1 byte a second: give up. Counts
// from the request on, so a server that accepts and then sends nothing is caught too.
// (libcurl's own low-speed limit averages over several seconds and reacts late.)
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  const long seconds = transfer->options->stall_seconds;
  if (seconds <= 0) return 0;
  const auto now = std::chrono::steady_clock::now();
  if (transfer->received - transfer->window_bytes >= static_cast<uint64_t>(seconds)) {
    transfer->window_start = now;
    transfer->window_bytes = transfer->received;
    return 0;
  }
  return now - transfer->window_start >= std::chrono::seconds(seconds) ? 1 : 0;
}

bool header_is(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = line[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != name[i]) return false;
  }
  return true;
}

std::string_view trim(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  // A redirect or an interim response is followed by another header block: only the last counts.
  if (line.starts_with("HTTP/")) transfer->content_length.reset();
  else if (header_is(line, "content-length")) transfer->content_length = parse_content_length(trim(line.substr(15)));
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  const uint64_t cap = transfer->options->max_body_bytes;
  transfer->received += length;
  if (cap != 0 && ((transfer->content_length && *transfer->content_length > cap) || transfer->received > cap)) {
    transfer->refused = true;
    return 0;
  }
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data), length);
  if (!(*transfer->sink)(bytes, transfer->content_length)) {
    transfer->refused = true;
    return 0;
  }
  return length;
}

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::optional<uint64_t> parse_content_length(std::string_view value) {
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  uint64_t number = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (number > (UINT64_MAX - digit) / 10) return std::nullopt;
    number = number * 10 + digit;
  }
  return number;
}

bool https_get(const std::string& url, const HttpsOptions& options, const BodySink& sink) {
  init_curl_once();
  CURL* curl = curl_easy_init();
  if (!curl) return false;
  Transfer transfer;
  transfer.options = &options;
  transfer.sink = &sink;

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // the update threads must not take the game's signals
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options.connect_timeout_ms);
  if (options.total_timeout_ms > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.total_timeout_ms);
  if (options.stall_seconds > 0) {
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  }
  if (options.max_body_bytes > 0) {
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_body_bytes));
  }
  curl_blob extra_root{};
  if (!options.extra_root_pem.empty()) {
    extra_root.data = const_cast<char*>(options.extra_root_pem.data());
    extra_root.len = options.extra_root_pem.size();
    extra_root.flags = CURL_BLOB_COPY;
    curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &extra_root);
  }
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

  const CURLcode result = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  return result == CURLE_OK && !transfer.refused && status >= 200 && status < 300;
}

std::optional<std::string> https_get_text(const std::string& url, const HttpsOptions& options) {
  std::string body;
  const bool ok = https_get(url, options, [&](std::span<const uint8_t> bytes, std::optional<uint64_t>) {
    body.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
  });
  if (!ok) return std::nullopt;
  return body;
}

std::optional<std::string> download_file(const std::string& url, const std::filesystem::path& file,
                                         const HttpsOptions& options,
                                         const std::function<void(uint32_t percent)>& progress) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;

  voxel::sha256::Hasher hasher;
  std::vector<uint8_t> block;
  block.reserve(kReadBlock);
  std::optional<uint64_t> size;
  uint64_t done = 0;
  uint32_t last = 0;

  // One read of the body: stored, hashed, counted, reported.
  auto take_block = [&]() -> bool {
    size_t written = 0;
    while (written < block.size()) {
      const ssize_t n = ::write(fd, block.data() + written, block.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      written += static_cast<size_t>(n);
    }
    hasher.update(block);
    done += block.size();
    block.clear();
    if (size && *size != 0) {
      const uint64_t percent = std::min<uint64_t>(done / *size * 100 + done % *size * 100 / *size, 99);
      if (percent != last) {
        last = static_cast<uint32_t>(percent);
        progress(last);
      }
    }
    return true;
  };

  bool stored = https_get(url, options, [&](std::span<const uint8_t> bytes, std::optional<uint64_t> length) {
    size = length;
    while (!bytes.empty()) {
      const size_t room = kReadBlock - block.size();
      const size_t take = std::min(room, bytes.size());
      block.insert(block.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
      bytes = bytes.subspan(take);
      if (block.size() == kReadBlock && !take_block()) return false;
    }
    return true;
  });
  if (stored && !block.empty()) stored = take_block();
  if (::close(fd) != 0) stored = false;
  if (!stored) return std::nullopt;
  return voxel::sha256::to_hex(hasher.finish());
}

}  // namespace update
