/*
 * Spells names, bytes and text as C++ source and moves whole files to and from disk. The functions
 * share no state; `stringViewLiteral` builds on `stringLiteral`, and a malformed name or a failed
 * file operation comes back as an `Error`.
 */
#include "cpp_writer.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace embed {
namespace {

bool isIdentifier(std::string_view s) {
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  for (char c : s) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

// "fixture::siteAssets" splits at the last "::" into namespace "fixture" and name "siteAssets";
// without "::" the namespace stays empty.
trellis::Expected<QualifiedName> splitQualifiedName(std::string_view qualified) {
  const std::size_t last = qualified.rfind("::");
  QualifiedName result;
  if (last == std::string_view::npos) {
    result.name = std::string(qualified);
  } else {
    result.enclosingNamespace = std::string(qualified.substr(0, last));
    result.name = std::string(qualified.substr(last + 2));
  }
  std::string_view rest = result.enclosingNamespace;
  bool valid = isIdentifier(result.name);
  while (valid && !rest.empty()) {
    const std::size_t end = std::min(rest.find("::"), rest.size());
    valid = isIdentifier(rest.substr(0, end));
    // The last part has no "::" after it, so the step is capped at what is left.
    rest.remove_prefix(std::min(end + 2, rest.size()));
  }
  if (!valid) return trellis::Error{"not a C++ qualified name: " + std::string(qualified)};
  return result;
}

std::string byteList(std::span<const std::uint8_t> bytes) {
  std::string out = "{";
  char hex[8];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Sixteen bytes to a line; the comma after the last one is legal in an initializer.
    if (i % 16 == 0) out += "\n    ";
    std::snprintf(hex, sizeof hex, "0x%02x,", bytes[i]);
    out += hex;
    if (i % 16 != 15 && i + 1 != bytes.size()) out += ' ';
  }
  out += "\n}";
  return out;
}

std::string stringLiteral(std::string_view bytes) {
  std::string out = "\"";
  char octal[8];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    // Plain `char` may be signed; the cast keeps bytes from 0x80 up from turning negative in the
    // range test and the octal output.
    const auto byte = static_cast<unsigned char>(c);
    // Octal escapes take at most three digits, so a following digit can never join them.
    if (byte < 0x20 || byte > 0x7e || c == '"' || c == '\\' || c == '?') {
      // A double quote becomes \042. Escaping `?` as well keeps trigraphs out of the literal.
      std::snprintf(octal, sizeof octal, "\\%03o", byte);
      out += octal;
    } else {
      out += c;
    }
    // One source line per line of text keeps generated files readable in a diff.
    if (c == '\n' && i + 1 != bytes.size()) out += "\"\n    \"";
  }
  return out + "\"";
}

// The explicit length keeps zero bytes: three bytes with a zero in the middle still give a view of
// size 3.
std::string stringViewLiteral(std::string_view bytes) {
  return "std::string_view(" + stringLiteral(bytes) + ", " + std::to_string(bytes.size()) + ")";
}

trellis::Expected<void> writeFileAtomically(const std::string& path, std::string_view text) {
  const std::string temporary = path + ".tmp";
  {
    // The enclosing scope closes the stream before the rename, and a failed write returns with
    // `path` still untouched.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out.flush()) return trellis::Error{"cannot write " + temporary};
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) return trellis::Error{"cannot replace " + path + ": " + error.message()};
  return {};
}

trellis::Expected<std::string> readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return trellis::Error{"cannot open " + path};
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return trellis::Error{"cannot read " + path};
  return bytes;
}

}  // namespace embed
