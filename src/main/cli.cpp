/*
 * Turns the argument list into one Command by testing the tool options one after another; the
 * first found wins, and with none the game runs. Values are taken from the places right after the
 * option, and a missing one leaves the default set in the struct.
 */
#include "main/cli.hpp"

#include <optional>
#include <string_view>

#include "base/parse.hpp"

namespace app::cli {

namespace {

using base::parse::parse_f32;
using base::parse::parse_int;

std::optional<size_t> find_option(const std::vector<std::string>& args, std::string_view option) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == option) return i;
  }
  return std::nullopt;
}

// Null past the end of the list; otherwise a pointer into args, valid only while args is.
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
    // Text that is not a number gives 1024.
    if (auto* n = item(args, *i + 2)) icon.size = parse_int<uint32_t>(*n).value_or(1024);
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
