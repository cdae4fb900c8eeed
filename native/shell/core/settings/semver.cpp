/*
 * Parses a semantic version into three numbers and two lists of identifiers, or returns an error
 * that quotes the whole input with the first reason found. The text is cut from the right, build
 * part first and then pre-release, and what remains must be three dot-separated numbers. The
 * numbers are checked before the pre-release, and the pre-release before the build, which decides
 * the error reported when several parts are bad.
 */
#include <charconv>
#include <string>

#include "trellis/settings.hpp"

namespace trellis {
namespace {

// Empty text is not a number, which is how "1..0" comes to be refused.
bool isDigits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

bool isIdentifier(std::string_view s) {
  return !s.empty() &&
         s.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-") ==
             std::string_view::npos;
}

Error invalid(std::string_view text, std::string_view reason) {
  return Error{"invalid semantic version \"" + std::string(text) + "\": " + std::string(reason)};
}

Expected<std::uint64_t> parseNumber(std::string_view text, std::string_view part,
                                    std::string_view name) {
  if (!isDigits(part)) return invalid(text, std::string(name) + " is not a number");
  if (part.size() > 1 && part[0] == '0') {
    return invalid(text, std::string(name) + " has a leading zero");
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  // part is known to be all digits here, so the conversion can fail only by overflow, as
  // 18446744073709551616 does.
  if (error != std::errc() || end != part.data() + part.size()) {
    return invalid(text, std::string(name) + " is too large");
  }
  return value;
}

// Keeps empty pieces so that callers can reject them: "a..b" gives "a", "" and "b", and empty
// input gives one empty piece.
std::vector<std::string> splitDots(std::string_view s) {
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    const std::size_t dot = s.find('.', start);
    parts.emplace_back(s.substr(start, dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

}  // namespace

Expected<SemVer> parseSemVer(std::string_view text) {
  std::string_view rest = text;
  std::string_view buildText;
  std::string_view prereleaseText;
  // The flags tell "1.0.0-", an error, from "1.0.0", as the text after the mark is empty in both.
  bool hasBuild = false;
  bool hasPrerelease = false;
  // Goes first because a build part may contain a dash: in "1.2.3+exp.sha-5114f85" the dash must
  // not start a pre-release.
  if (const std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
    buildText = rest.substr(plus + 1);
    rest = rest.substr(0, plus);
    hasBuild = true;
  }
  if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
    prereleaseText = rest.substr(dash + 1);
    rest = rest.substr(0, dash);
    hasPrerelease = true;
  }

  const std::vector<std::string> core = splitDots(rest);
  if (core.size() != 3) return invalid(text, "expected major.minor.patch");
  SemVer version;
  std::uint64_t* const fields[] = {&version.major, &version.minor, &version.patch};
  constexpr std::string_view names[] = {"major", "minor", "patch"};
  for (std::size_t i = 0; i < 3; ++i) {
    auto number = parseNumber(text, core[i], names[i]);
    if (!number) return number.error();
    *fields[i] = *number;
  }

  if (hasPrerelease) {
    version.prerelease = splitDots(prereleaseText);
    for (const std::string& identifier : version.prerelease) {
      if (!isIdentifier(identifier)) return invalid(text, "bad pre-release identifier");
      if (isDigits(identifier) && identifier.size() > 1 && identifier[0] == '0') {
        return invalid(text, "numeric pre-release identifier has a leading zero");
      }
    }
  }
  if (hasBuild) {
    version.build = splitDots(buildText);
    for (const std::string& identifier : version.build) {
      if (!isIdentifier(identifier)) return invalid(text, "bad build identifier");
    }
  }
  return version;
}

}  // namespace trellis
