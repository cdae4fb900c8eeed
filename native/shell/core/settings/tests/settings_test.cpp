// The values a window takes for every field a program leaves out.
#include <gtest/gtest.h>

#include "trellis/settings.hpp"

namespace {

// The trailing numbers count the fields, 61 in all; titleBarStyle is checked twice and counted
// once. Adding a field to the struct does not make this test fail, so a new one needs its own line
// here. Since these are EXPECT checks, one run reports each default that has changed.
TEST(WindowSettingsDefaults, EveryFieldHasTheShellDefault) {
  // Nothing is set after construction, so the checks see the initial values alone. Being const
  // also helps: unless the struct has its own default constructor, a plain number or flag without
  // an initialiser would stop this line from compiling.
  const trellis::WindowSettings w;
  EXPECT_EQ(w.label, "main");                                                       // 1
  EXPECT_TRUE(w.create);                                                            // 2
  EXPECT_EQ(w.url, (trellis::WebviewUrl{trellis::WebviewUrl::App{"index.html"}}));  // 3
  // EXPECT_FALSE accepts whatever converts to bool, so in this list it stands both for a flag that
  // is off and for an optional that is empty. An optional flag explicitly set to false would fail
  // it, because it holds a value.
  EXPECT_FALSE(w.userAgent);                                                        // 4
  EXPECT_TRUE(w.dragDropEnabled);                                                   // 5
  EXPECT_FALSE(w.center);                                                           // 6
  // For an optional position, 0 would be a value like any other and fail this check; leaving it
  // unset is different from placing the window at the origin.
  EXPECT_FALSE(w.x);                                                                // 7
  EXPECT_FALSE(w.y);                                                                // 8
  // The size has real defaults and is compared by value, while the four limits after it must test
  // false.
  EXPECT_EQ(w.width, 800);                                                          // 9
  EXPECT_EQ(w.height, 600);                                                         // 10
  EXPECT_FALSE(w.minWidth);                                                         // 11
  EXPECT_FALSE(w.minHeight);                                                        // 12
  EXPECT_FALSE(w.maxWidth);                                                         // 13
  EXPECT_FALSE(w.maxHeight);                                                        // 14
  EXPECT_FALSE(w.preventOverflow);                                                  // 15
  // This and the next three are on by default, so they depend on an explicit initialiser; a zeroed
  // flag would fail. maximizable is separate from maximized, which is checked further down and
  // starts off.
  EXPECT_TRUE(w.resizable);                                                         // 16
  EXPECT_TRUE(w.maximizable);                                                       // 17
  EXPECT_TRUE(w.minimizable);                                                       // 18
  EXPECT_TRUE(w.closable);                                                          // 19
  // Compared with an empty string, since a plain string has no conversion to bool that
  // EXPECT_FALSE could use.
  EXPECT_EQ(w.title, "");                                                           // 20
  EXPECT_FALSE(w.fullscreen);                                                       // 21
  EXPECT_TRUE(w.focus);                                                             // 22
  EXPECT_TRUE(w.focusable);                                                         // 23
  EXPECT_FALSE(w.transparent);                                                      // 24
  EXPECT_FALSE(w.maximized);                                                        // 25
  EXPECT_TRUE(w.visible);                                                           // 26
  EXPECT_TRUE(w.decorations);                                                       // 27
  EXPECT_FALSE(w.alwaysOnBottom);                                                   // 28
  EXPECT_FALSE(w.alwaysOnTop);                                                      // 29
  EXPECT_FALSE(w.visibleOnAllWorkspaces);                                           // 30
  EXPECT_FALSE(w.contentProtected);                                                 // 31
  EXPECT_FALSE(w.skipTaskbar);                                                      // 32
  EXPECT_FALSE(w.windowClassname);                                                  // 33
  EXPECT_FALSE(w.theme);                                                            // 34
  EXPECT_EQ(w.titleBarStyle, trellis::TitleBarStyle::Visible);                      // 35
  // Pins the enumerator's number as well as its name: putting another style ahead of Visible would
  // pass the check above and fail this one.
  EXPECT_EQ(static_cast<int>(w.titleBarStyle), 0);                // the first style
  EXPECT_FALSE(w.trafficLightPosition);                           // 36
  EXPECT_FALSE(w.hiddenTitle);                                    // 37
  EXPECT_FALSE(w.acceptFirstMouse);                               // 38
  EXPECT_FALSE(w.tabbingIdentifier);                              // 39
  EXPECT_FALSE(w.additionalBrowserArgs);                          // 40
  // From here to the end just three flags are on: this one, allowLinkPreview and
  // generalAutofillEnabled.
  EXPECT_TRUE(w.shadow);                                          // 41
  EXPECT_FALSE(w.windowEffects);                                  // 42
  EXPECT_FALSE(w.incognito);                                      // 43
  EXPECT_FALSE(w.parent);                                         // 44
  EXPECT_FALSE(w.proxyUrl);                                       // 45
  EXPECT_FALSE(w.zoomHotkeysEnabled);                             // 46
  EXPECT_FALSE(w.browserExtensionsEnabled);                       // 47
  EXPECT_FALSE(w.useHttpsScheme);                                 // 48
  EXPECT_FALSE(w.devtools);                                       // 49
  EXPECT_FALSE(w.backgroundColor);                                // 50
  EXPECT_FALSE(w.backgroundThrottling);                           // 51
  EXPECT_FALSE(w.javascriptDisabled);                             // 52
  EXPECT_TRUE(w.allowLinkPreview);                                // 53
  EXPECT_FALSE(w.disableInputAccessoryView);                      // 54
  EXPECT_FALSE(w.dataDirectory);                                  // 55
  EXPECT_FALSE(w.dataStoreIdentifier);                            // 56
  // Checked by name alone, so unlike titleBarStyle its numeric value is free to change.
  EXPECT_EQ(w.scrollBarStyle, trellis::ScrollBarStyle::Default);  // 57
  EXPECT_FALSE(w.activityName);                                   // 58
  EXPECT_FALSE(w.createdByActivityName);                          // 59
  EXPECT_FALSE(w.requestedBySceneIdentifier);                     // 60
  EXPECT_TRUE(w.generalAutofillEnabled);                          // 61
}

}  // namespace
