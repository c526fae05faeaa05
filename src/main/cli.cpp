#include "main/cli.hpp"

#include <charconv>
#include <cmath>

namespace app::cli {

std::optional<float> parse_f32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  // from_chars would also take "inf" and "nan"; a daylight level has no use for them.
  for (char c : text) {
    bool ok = (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
    if (!ok) return std::nullopt;
  }
  float value = 0.0f;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<uint32_t> parse_u32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

namespace {

std::optional<size_t> find_option(const std::vector<std::string>& args, std::string_view option) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == option) return i;
  }
  return std::nullopt;
}

const std::string* item(const std::vector<std::string>& args, size_t i) {
  return i < args.size() ? &args[i] : nullptr;
}

}  // namespace

Command parse(const std::vector<std::string>& args) {
  if (auto i = find_option(args, "--screenshot")) {
    Screenshot s;
    if (auto* p = item(args, *i + 1)) s.path = *p;
    if (auto* d = item(args, *i + 2)) s.daylight = parse_f32(*d).value_or(1.0f);
    if (auto* n = item(args, *i + 3)) s.scene = *n;
    return s;
  }
  if (auto i = find_option(args, "--icon")) {
    Icon icon;
    if (auto* p = item(args, *i + 1)) icon.path = *p;
    if (auto* n = item(args, *i + 2)) icon.size = parse_u32(*n).value_or(1024);
    return icon;
  }
  if (auto i = find_option(args, "--dump-sound")) {
    DumpSound d;
    if (auto* n = item(args, *i + 1)) d.name = *n;
    if (auto* p = item(args, *i + 2)) d.path = *p;
    return d;
  }
  if (find_option(args, "--bench")) return Bench{};
  return Game{};
}

}  // namespace app::cli
