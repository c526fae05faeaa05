// HTTPS through libcurl, and the archive download that hashes while it writes. Only https
// is spoken, also after a redirect; the server's chain and host name are always verified,
// error statuses fail, and the body is bounded in size and in how long it may stall.
// Runs on the update threads; nothing here touches game state.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace update {

struct HttpsOptions {
  std::string extra_root_pem;      // one more trusted root, in memory (tests); the system's always count
  long total_timeout_ms = 0;       // the whole request; 0: no limit
  long connect_timeout_ms = 8000;  // connection set-up
  long stall_seconds = 0;          // abort when under 1 byte a second for this long; 0: never
  uint64_t max_body_bytes = 0;     // a longer body (or a larger content-length) fails; 0: no cap
};

// Takes the body as it arrives, with the final response's content-length when it had a usable
// one; false aborts the transfer.
using BodySink = std::function<bool(std::span<const uint8_t> bytes, std::optional<uint64_t> content_length)>;

// GET url. True when the whole body was delivered under a success status.
bool https_get(const std::string& url, const HttpsOptions& options, const BodySink& sink);

// The whole body as text; nothing on any failure, including a body over the cap.
std::optional<std::string> https_get_text(const std::string& url, const HttpsOptions& options);

// A content-length value: digits with one optional leading "+"; anything else, or a number
// past u64, is no size.
std::optional<uint64_t> parse_content_length(std::string_view value);

// Downloads url into file (which must not exist yet), hashing in 64 KiB steps. progress gets
// min(done * 100 / size, 99) each time it changes, only when the size is known and not 0.
// Returns the lower-case hexadecimal SHA-256 of what was written, or nothing on any failure.
std::optional<std::string> download_file(const std::string& url, const std::filesystem::path& file,
                                         const HttpsOptions& options,
                                         const std::function<void(uint32_t percent)>& progress);

}  // namespace update
