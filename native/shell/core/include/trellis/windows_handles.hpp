// Owners of the Windows system's handles and allocations, from the line that receives them, for
// the core's Windows parts, the Windows backend and programs on it alike. Windows only.
#pragma once

#include <windows.h>
// CoTaskMemFree; after windows.h, whose types it needs.
#include <objbase.h>

#include <memory>
#include <type_traits>

namespace trellis {

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

// What the system allocates for a caller with CoTaskMemAlloc (known-folder paths, COM string
// out-parameters).
struct CoTaskMemDeleter {
  void operator()(void* memory) const { CoTaskMemFree(memory); }
};
using CoTaskString = std::unique_ptr<wchar_t, CoTaskMemDeleter>;

}  // namespace trellis
