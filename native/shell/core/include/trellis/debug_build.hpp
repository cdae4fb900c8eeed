// Whether the shell was compiled without NDEBUG. Backends open the web inspector by default only
// then, when a window's settings leave it unsaid.
#pragma once

namespace trellis {

#ifdef NDEBUG
inline constexpr bool kDebugBuild = false;
#else
inline constexpr bool kDebugBuild = true;
#endif

}  // namespace trellis
