/*
 * Fetches a body over HTTPS and hands it on piece by piece: https_get is built on WinHTTP or on
 * libcurl, and either one pushes the pieces into the caller's sink, which can end the transfer by
 * returning false. https_get_text gathers the pieces in a string. download_file regroups them into
 * fixed blocks, writes each block to a newly created file and then feeds the same bytes to a
 * SHA-256 hasher, so the digest it returns covers what was stored. A failed download returns
 * nothing but leaves its partial file in place, and since the name must be new, a retry needs that
 * file gone first.
 */
#include "update/download.hpp"

#ifdef _WIN32
#include "base/windows.hpp"
#include <winhttp.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <vector>

#include "base/sha256.hpp"

namespace update {

namespace {

constexpr size_t kReadBlock = 65536;  // the archive is written and hashed this much at a time

// The archive file, opened only when nothing has that name yet (never through a link).
#ifdef _WIN32
int open_new_file(const std::filesystem::path& file) {
  // _O_BINARY stops the C runtime from writing each 0x0A byte as 0x0D 0x0A, which would make the
  // stored file differ from the bytes that were hashed.
  return ::_wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
long write_file(int fd, const uint8_t* bytes, size_t size) {
  // _write takes an unsigned count and returns an int, so one call is held to 1 GiB. A short write
  // is fine because take_block loops until the block is out.
  return ::_write(fd, bytes, static_cast<unsigned>(std::min<size_t>(size, 1u << 30)));
}
int close_file(int fd) { return ::_close(fd); }
#else
int open_new_file(const std::filesystem::path& file) {
  // O_EXCL makes an existing name an error instead of truncating that file, and 0600 keeps the
  // archive to its owner.
  return ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}
long write_file(int fd, const uint8_t* bytes, size_t size) { return ::write(fd, bytes, size); }
int close_file(int fd) { return ::close(fd); }
#endif

}  // namespace

std::optional<uint64_t> parse_content_length(std::string_view value) {
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  // Tested after the plus is dropped, so a lone "+" is no size either.
  if (value.empty()) return std::nullopt;
  uint64_t number = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, so number never wraps. With number 1844674407370955161, a digit 5
    // passes and gives exactly UINT64_MAX, while for a digit 6 the bound drops to
    // 1844674407370955160 and the value is refused.
    if (number > (UINT64_MAX - digit) / 10) return std::nullopt;
    number = number * 10 + digit;
  }
  return number;
}

#ifdef _WIN32
// --- Windows: WinHTTP, with the system's TLS and root store. Certificate chain and host
// name checks are WinHTTP's defaults and stay on; no option here turns one off.

namespace {

// Owns one WinHTTP handle and closes it on every return path. Copying is deleted because two
// owners would close the same handle twice. In https_get the locals are destroyed in reverse
// order, so the request closes before its connection and the connection before its session.
struct Handle {
  HINTERNET h = nullptr;
  explicit Handle(HINTERNET handle) : h(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h) WinHttpCloseHandle(h);
  }
};

std::wstring widen(const std::string& text) {
  if (text.empty()) return {};
  // The first call only measures and the second fills the string. MB_ERR_INVALID_CHARS makes
  // malformed UTF-8 fail here, and the empty result is what https_get takes as a bad URL.
  const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) return {};
  std::wstring out(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// Meant for header text: anything outside ASCII becomes "?", which parse_content_length then
// refuses as a non-digit, so an odd header yields no length instead of a wrong one.
std::string narrow(const wchar_t* text, size_t length) {
  std::string out;
  for (size_t i = 0; i < length; ++i) out += text[i] < 128 ? static_cast<char>(text[i]) : '?';
  return out;
}

// Clamps to what WinHttpSetTimeouts takes. Zero and negative values become 0, which WinHTTP reads
// as no time limit.
int millis(long value) { return value <= 0 ? 0 : static_cast<int>(std::min<long>(value, 0x7fffffff)); }

}  // namespace

bool https_get(const std::string& url, const HttpsOptions& options, const BodySink& sink) {
  // options.extra_root_pem is not used here: the system's store is the only trust, so a
  // test server with its own root is refused, as it should be for the game.
  const std::wstring wide_url = widen(url);
  if (wide_url.empty()) return false;
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // A null pointer with a length of -1 asks WinHttpCrackUrl for a pointer into the URL instead of
  // a copy. The parts therefore point into wide_url, which must stay unchanged until host and path
  // are built.
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide_url.c_str(), 0, 0, &parts)) return false;
  if (parts.nScheme != INTERNET_SCHEME_HTTPS) return false;  // only https, ever
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  // Taken before the session opens, so name lookup, connecting and waiting for the headers count
  // against total_timeout_ms too.
  const auto start = std::chrono::steady_clock::now();
  Handle session(WinHttpOpen(L"Quarvelle", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                             WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session.h) return false;
  // A receive that waits longer than the stall time for any byte fails the transfer.
  const int receive = options.stall_seconds > 0 ? millis(options.stall_seconds * 1000) : millis(options.total_timeout_ms);
  const int connect = millis(options.connect_timeout_ms);
  // The order is resolve, connect, send, receive. A stall_seconds of 20 gives 20000 ms for the
  // last two; with no stall time the total limit stands in for it.
  WinHttpSetTimeouts(session.h, connect, connect, receive, receive);
  DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
  WinHttpSetOption(session.h, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
  DWORD redirects = 5;
  WinHttpSetOption(session.h, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects, sizeof redirects);

  Handle connection(WinHttpConnect(session.h, host.c_str(), parts.nPort, 0));
  if (!connection.h) return false;
  Handle request(WinHttpOpenRequest(connection.h, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                    WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE));
  if (!request.h) return false;
  if (!WinHttpSendRequest(request.h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) return false;
  if (!WinHttpReceiveResponse(request.h, nullptr)) return false;

  DWORD status = 0, size = sizeof status;
  // WINHTTP_QUERY_FLAG_NUMBER makes WinHTTP store the status as a DWORD, not as text, so size must
  // be that of status.
  if (!WinHttpQueryHeaders(request.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                           &status, &size, WINHTTP_NO_HEADER_INDEX))
    return false;
  if (status < 200 || status >= 300) return false;
  // Followed redirects end where they began: on https (the policy above refuses a step down).
  std::optional<uint64_t> content_length;
  wchar_t length_text[64];
  DWORD length_size = sizeof length_text;
  // A missing or unreadable length is not a failure; content_length just stays empty and the sink
  // sees no size. WinHTTP reports the text's length in bytes, hence the division by
  // sizeof(wchar_t).
  if (WinHttpQueryHeaders(request.h, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, length_text,
                          &length_size, WINHTTP_NO_HEADER_INDEX))
    content_length = parse_content_length(narrow(length_text, length_size / sizeof(wchar_t)));
  const uint64_t cap = options.max_body_bytes;
  // Refuses an announced size over the cap before any of the body is read. The loop below still
  // counts, because a response may announce no length.
  if (cap != 0 && content_length && *content_length > cap) return false;

  std::vector<uint8_t> buffer(65536);
  uint64_t received = 0;
  for (;;) {
    // Looked at between reads only; a read that is already waiting is ended by the receive timeout
    // set above.
    if (options.total_timeout_ms > 0 &&
        std::chrono::steady_clock::now() - start > std::chrono::milliseconds(options.total_timeout_ms))
      return false;
    DWORD got = 0;
    if (!WinHttpReadData(request.h, buffer.data(), static_cast<DWORD>(buffer.size()), &got)) return false;
    // A successful read of 0 bytes is WinHTTP's mark for the end of the body.
    if (got == 0) return true;
    received += got;
    // Counted and checked before the sink is called, so a piece that crosses the cap never reaches
    // it.
    if (cap != 0 && received > cap) return false;
    if (!sink(std::span<const uint8_t>(buffer.data(), got), content_length)) return false;
  }
}

#else
// --- Linux: libcurl.

namespace {


// What the libcurl callbacks share during one https_get call. options and sink are borrowed from
// the caller, which works because curl_easy_perform returns only when the transfer is over.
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
  // With stall_seconds 10, window_bytes 500 and received 509, only 9 bytes came in, so the window
  // keeps running and the transfer ends once it is 10 seconds old. At 510 the window restarts at
  // once. Only body bytes count, so connecting and waiting for headers use up the window too.
  if (transfer->received - transfer->window_bytes >= static_cast<uint64_t>(seconds)) {
    transfer->window_start = now;
    transfer->window_bytes = transfer->received;
    return 0;
  }
  // Any non-zero result makes libcurl abort, and curl_easy_perform then returns an error.
  return now - transfer->window_start >= std::chrono::seconds(seconds) ? 1 : 0;
}

// name must be given in lower case, since only the line's letters are folded. The length test
// comes first so that line[name.size()] exists.
bool header_is(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = line[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != name[i]) return false;
  }
  return true;
}

// libcurl passes a header line with its CR LF still attached, which parse_content_length would
// refuse as non-digits.
std::string_view trim(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// libcurl calls this once for each complete header line. The offset 15 skips the 14 letters of
// "content-length" and the colon.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  // A redirect or an interim response is followed by another header block: only the last counts.
  if (line.starts_with("HTTP/")) transfer->content_length.reset();
  else if (header_is(line, "content-length")) transfer->content_length = parse_content_length(trim(line.substr(15)));
  // libcurl treats any other count as an error and ends the transfer, so ignored lines must return
  // it as well.
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  const uint64_t cap = transfer->options->max_body_bytes;
  transfer->received += length;
  // received already includes this piece, so bytes beyond the cap are never passed to the sink.
  if (cap != 0 && ((transfer->content_length && *transfer->content_length > cap) || transfer->received > cap)) {
    // Returning 0 for a non-empty piece makes libcurl fail. The flag also covers a call with no
    // bytes, where 0 equals the length and would look like success.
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

// curl_global_init has to be done before other libcurl calls. call_once lets several threads
// arrive here together: one runs it and the rest wait until it is done.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

bool https_get(const std::string& url, const HttpsOptions& options, const BodySink& sink) {
  init_curl_once();
  CURL* curl = curl_easy_init();
  if (!curl) return false;
  Transfer transfer;
  transfer.options = &options;
  transfer.sink = &sink;

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  // Redirect targets have a protocol list of their own; this one keeps a redirect from leading to
  // plain http.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 requires the certificate to carry the host's name.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // the update threads must not take the game's signals
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options.connect_timeout_ms);
  if (options.total_timeout_ms > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.total_timeout_ms);
  if (options.stall_seconds > 0) {
    // libcurl leaves the progress callback uncalled unless NOPROGRESS is 0, and the stall watch
    // would then never run.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  }
  if (options.max_body_bytes > 0) {
    // Lets libcurl refuse an announced size early. on_body still enforces the cap for bodies whose
    // length is not announced.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_body_bytes));
  }
  curl_blob extra_root{};
  if (!options.extra_root_pem.empty()) {
    extra_root.data = const_cast<char*>(options.extra_root_pem.data());
    extra_root.len = options.extra_root_pem.size();
    // With the copy flag libcurl keeps its own copy of the certificate text, so it does not depend
    // on the caller's string.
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
  // FAILONERROR only turns statuses from 400 up into errors. A 3xx answer with nowhere to go can
  // still finish as CURLE_OK, and the range test is what refuses it.
  return result == CURLE_OK && !transfer.refused && status >= 200 && status < 300;
}

#endif

// The string grows with the body, so options.max_body_bytes is what bounds its memory. Text
// gathered before a failure is dropped, so a caller never sees half a body.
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
  // Opened before the request, so a name that is already taken fails without any network traffic.
  const int fd = open_new_file(file);
  if (fd < 0) return std::nullopt;

  base::sha256::Hasher hasher;
  std::vector<uint8_t> block;
  block.reserve(kReadBlock);
  std::optional<uint64_t> size;
  uint64_t done = 0;
  uint32_t last = 0;

  // One read of the body: stored, hashed, counted, reported.
  auto take_block = [&]() -> bool {
    size_t written = 0;
    // A write may store only part of the block, so the loop goes on from where it stopped. A
    // signal's EINTR is retried; any other error, or 0 bytes written, fails the download.
    while (written < block.size()) {
      const long n = write_file(fd, block.data() + written, block.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      written += static_cast<size_t>(n);
    }
    hasher.update(block);
    done += block.size();
    block.clear();
    if (size && *size != 0) {
      // Splitting done into whole sizes and a remainder avoids done * 100, which could overflow
      // for a huge count. For done 150 and size 400 it gives 0 + 15000 / 400 = 37; at 400 it gives
      // 100, held to 99. Since last starts at 0, a value of 0 is not reported.
      const uint64_t percent = std::min<uint64_t>(done / *size * 100 + done % *size * 100 / *size, 99);
      if (percent != last) {
        last = static_cast<uint32_t>(percent);
        progress(last);
      }
    }
    return true;
  };

  bool stored = https_get(url, options, [&](std::span<const uint8_t> bytes, std::optional<uint64_t> length) {
    // Stored before the loop because take_block reads size to work out the percentage.
    size = length;
    while (!bytes.empty()) {
      const size_t room = kReadBlock - block.size();
      const size_t take = std::min(room, bytes.size());
      block.insert(block.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
      bytes = bytes.subspan(take);
      // Pieces arrive in any size, so only full blocks go out here and the rest waits for the next
      // piece.
      if (block.size() == kReadBlock && !take_block()) return false;
    }
    return true;
  });
  // Writes the tail that never filled a block: of 150000 bytes, two blocks take 131072 and the
  // last 18928 go out here.
  if (stored && !block.empty()) stored = take_block();
  // Closed after a failed transfer too, so the descriptor is not leaked. A close that reports an
  // error counts as a failed download, since a delayed write error can first show up here.
  if (close_file(fd) != 0) stored = false;
  if (!stored) return std::nullopt;
  return base::sha256::to_hex(hasher.finish());
}

}  // namespace update
