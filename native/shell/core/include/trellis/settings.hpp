// The settings record the shell is built from, and the package facts it keeps. Every default
// below is the value the shell takes when a program leaves the field out, so a program writes
// only what it changes. Optional settings are std::optional, never sentinel values.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "trellis/expected.hpp"
#include "trellis/policy.hpp"

namespace trellis {

// Where a web view goes first.
struct WebviewUrl {
  struct External {  // an "http" or "https" URL, already parsed and normalised
    std::string url;
    bool operator==(const External&) const = default;
  };
  struct App {  // a path on the local origin
    std::filesystem::path path;
    bool operator==(const App&) const = default;
  };
  struct CustomProtocol {  // a URL of any other scheme
    std::string url;
    bool operator==(const CustomProtocol&) const = default;
  };

  std::variant<External, App, CustomProtocol> target = App{"index.html"};

  bool operator==(const WebviewUrl&) const = default;
};

struct OverflowMargin {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const OverflowMargin&) const = default;
};

struct LogicalPosition {
  double x = 0;
  double y = 0;
  bool operator==(const LogicalPosition&) const = default;
};

struct Color {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;
  bool operator==(const Color&) const = default;
};

enum class Theme { Light, Dark };
enum class TitleBarStyle { Visible, Transparent, Overlay };
enum class BackgroundThrottling { Disabled, Suspend, Throttle };
enum class ScrollBarStyle { Default, FluentOverlay };

enum class WindowEffect {
  Mica,
  MicaDark,
  MicaLight,
  Tabbed,
  TabbedDark,
  TabbedLight,
  Blur,
  Acrylic
};
enum class WindowEffectState { FollowsWindowActiveState, Active, Inactive };

struct WindowEffects {
  std::vector<WindowEffect> effects;
  std::optional<WindowEffectState> state;
  std::optional<double> radius;
  std::optional<Color> color;
  bool operator==(const WindowEffects&) const = default;
};

// One window; sizes and positions in logical pixels. The members are in the record's field order.
struct WindowSettings {
  std::string label = "main";
  bool create = true;
  WebviewUrl url;
  std::optional<std::string> userAgent;
  bool dragDropEnabled = true;
  bool center = false;
  std::optional<double> x;
  std::optional<double> y;
  double width = 800;
  double height = 600;
  std::optional<double> minWidth;
  std::optional<double> minHeight;
  std::optional<double> maxWidth;
  std::optional<double> maxHeight;
  std::optional<std::variant<bool, OverflowMargin>> preventOverflow;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title;
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool alwaysOnBottom = false;
  bool alwaysOnTop = false;
  bool visibleOnAllWorkspaces = false;
  bool contentProtected = false;
  bool skipTaskbar = false;
  std::optional<std::string> windowClassname;
  std::optional<Theme> theme;
  TitleBarStyle titleBarStyle = TitleBarStyle::Visible;
  std::optional<LogicalPosition> trafficLightPosition;
  bool hiddenTitle = false;
  bool acceptFirstMouse = false;
  std::optional<std::string> tabbingIdentifier;
  std::optional<std::string> additionalBrowserArgs;
  bool shadow = true;
  std::optional<WindowEffects> windowEffects;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<std::string> proxyUrl;
  bool zoomHotkeysEnabled = false;
  bool browserExtensionsEnabled = false;
  bool useHttpsScheme = false;
  std::optional<bool> devtools;
  std::optional<Color> backgroundColor;
  std::optional<BackgroundThrottling> backgroundThrottling;
  bool javascriptDisabled = false;
  bool allowLinkPreview = true;
  bool disableInputAccessoryView = false;
  std::optional<std::filesystem::path> dataDirectory;
  std::optional<std::array<std::uint8_t, 16>> dataStoreIdentifier;
  ScrollBarStyle scrollBarStyle = ScrollBarStyle::Default;
  std::optional<std::string> activityName;
  std::optional<std::string> createdByActivityName;
  std::optional<std::string> requestedBySceneIdentifier;
  bool generalAutofillEnabled = true;

  bool operator==(const WindowSettings&) const = default;
};

// A content security policy: one policy text, or directives by name with their sources.
using ContentPolicy =
    std::variant<std::string, std::map<std::string, std::vector<std::string>, std::less<>>>;

struct AllowedPaths {
  std::vector<std::filesystem::path> allowedPaths;
  bool operator==(const AllowedPaths&) const = default;
};
struct AllowDenyPaths {
  std::vector<std::filesystem::path> allow;
  std::vector<std::filesystem::path> deny;
  bool operator==(const AllowDenyPaths&) const = default;
};

struct LocalFileProtocol {
  bool enabled = false;
  std::variant<AllowedPaths, AllowDenyPaths> scope;
  bool operator==(const LocalFileProtocol&) const = default;
};

// How pages reach the bridge: directly, or through an isolation frame served from a folder.
struct BrownfieldBridge {
  bool operator==(const BrownfieldBridge&) const = default;
};
struct IsolationBridge {
  std::filesystem::path folder;
  bool operator==(const IsolationBridge&) const = default;
};

struct PageSecurity {
  std::optional<ContentPolicy> contentPolicy;
  std::optional<ContentPolicy> devContentPolicy;
  bool freezeObjectPrototype = false;
  // Directive names to leave untouched, or true for all; acts only with a content policy.
  std::variant<bool, std::vector<std::string>> keepPolicyUnchanged = false;
  LocalFileProtocol localFileProtocol;
  std::variant<BrownfieldBridge, IsolationBridge> bridgePattern;
  std::vector<Capability> extraCapabilities;
  std::optional<std::vector<std::pair<std::string, std::string>>> extraHeaders;

  bool operator==(const PageSecurity&) const = default;
};

struct TrayIconSettings {
  std::filesystem::path iconPath;
  bool iconAsTemplate = false;
  bool menuOnLeftClick = true;
  std::optional<std::string> title;
  std::optional<std::string> tooltip;
  bool operator==(const TrayIconSettings&) const = default;
};

// How an installer brings the web-view runtime along. Only FixedRuntime names a folder the
// program must load the runtime from at run time.
struct DownloadBootstrapper {
  bool silent = true;
  bool operator==(const DownloadBootstrapper&) const = default;
};
struct EmbedBootstrapper {
  bool silent = true;
  bool operator==(const EmbedBootstrapper&) const = default;
};
struct OfflineInstaller {
  bool silent = true;
  bool operator==(const OfflineInstaller&) const = default;
};
struct FixedRuntime {
  std::filesystem::path folder;
  bool operator==(const FixedRuntime&) const = default;
};
struct SkipRuntimeInstall {
  bool operator==(const SkipRuntimeInstall&) const = default;
};
using WebviewInstallMode = std::variant<DownloadBootstrapper, EmbedBootstrapper, OfflineInstaller,
                                        FixedRuntime, SkipRuntimeInstall>;

struct PackagingSettings {
  bool active = false;               // whether installers are built at all
  std::vector<std::string> targets;  // installer kinds; empty means all
  std::optional<std::string> publisher;
  std::optional<std::string> category;
  std::optional<std::string> shortDescription;
  std::optional<std::string> longDescription;
  std::optional<std::string> homepage;
  std::optional<std::string> copyright;
  WebviewInstallMode webviewInstallMode;

  bool operator==(const PackagingSettings&) const = default;
};

struct AppSettings {
  // identity
  std::optional<std::string> displayName;
  std::optional<std::string> versionText;
  std::string appId;
  std::optional<std::string> executableName;  // file name of the built program
  std::optional<std::string> updateChannel;   // release channel the build belongs to

  std::vector<WindowSettings> windows;
  PageSecurity pageSecurity;
  std::optional<TrayIconSettings> trayIconSettings;
  bool injectGlobalApi = false;
  bool exposePrivateApis = false;   // platform APIs outside the stable set
  bool quitWithoutWindows = false;  // end the event loop even while a tray icon remains
  std::filesystem::path frontendFolder;
  std::optional<std::string> devServerUrl;
  std::vector<std::string> bundleIcons;
  std::map<std::string, nlohmann::json, std::less<>> pluginSettings;
  PackagingSettings packaging;

  bool operator==(const AppSettings&) const = default;
};

// A semantic version (SemVer 2.0.0). Pre-release and build identifiers are kept as written;
// empty lists mean "none".
struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;
  std::vector<std::string> build;

  bool operator==(const SemVer&) const = default;
};

// Strict: three numeric parts without leading zeros, then optional "-" pre-release and "+" build
// identifiers of [0-9A-Za-z-], none empty, numeric pre-release identifiers without leading zeros.
Expected<SemVer> parseSemVer(std::string_view text);

struct PackageDetails {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string packageName;

  bool operator==(const PackageDetails&) const = default;
};

// RGBA pixels, 8 bits per channel, not premultiplied, rows top to bottom. The pixels lie in
// static data; the image only refers to them.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> rgba;
};

}  // namespace trellis
