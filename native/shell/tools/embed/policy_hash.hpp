// Content-security-policy hash sources for scripts, computed at build time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace embed {

// "'sha256-" + Base64(SHA-256(bytes)) + "'".
std::string sha256Source(std::string_view bytes);

// A script file's source: hashed with every CR LF turned into LF, the form engines hash.
std::string scriptFileSource(std::string_view fileBytes);

// The text of every inline <script> block of a page (those without a src attribute), with line
// ends normalised as the HTML parser does before it hashes them (CR LF and lone CR -> LF).
std::vector<std::string> inlineScripts(std::string_view page);

}  // namespace embed
