// The core's menu model as Win32 menus: what each kind of item becomes, accelerator keys, icons
// scaled with their alpha, changes drawn in place (the handles a window holds stay valid), and
// the notification area's tooltip cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu_render.hpp"
#include "tray_icons.hpp"

namespace trellis::win32 {
namespace {

std::shared_ptr<MenuNode> node(MenuKind kind, std::string id, std::string text = "") {
  auto made = std::make_shared<MenuNode>();
  made->kind = kind;
  made->id = std::move(id);
  made->text = std::move(text);
  return made;
}

// Links both ways, as the model needs: the parent is set first, because the pointer is moved away
// by the push.
void put(const std::shared_ptr<MenuNode>& into, std::shared_ptr<MenuNode> item) {
  item->parent = into;
  into->items.push_back(std::move(item));
}

// What Windows itself reports for one menu item, so the tests check the real menu and not the
// renderer's own records.
struct Shown {
  std::wstring text;
  UINT type = 0;
  UINT state = 0;
  UINT id = 0;
  HMENU submenu = nullptr;
  HBITMAP bitmap = nullptr;
};

// Reads by position (the TRUE argument), which also reaches separators and submenus without
// knowing a command. A failed read is reported and leaves the fields at zero.
Shown shownAt(HMENU menu, int position) {
  Shown shown;
  wchar_t text[256] = {};
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  // The string, type and bitmap are asked for with their separate flags, since the older MIIM_TYPE
  // cannot be combined with MIIM_BITMAP.
  info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING | MIIM_BITMAP;
  info.dwTypeData = text;
  info.cch = 255;
  EXPECT_TRUE(GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info));
  shown.text = text;
  shown.type = info.fType;
  shown.state = info.fState;
  shown.id = info.wID;
  shown.submenu = info.hSubMenu;
  shown.bitmap = info.hbmpItem;
  return shown;
}

TEST(MenuKeys, CanonicalNamesBecomeVirtualKeys) {
  struct Case {
    const char* key;
    std::optional<UINT> expected;
  };
  // Function keys are tested at both ends of their range, F1 and F24, and just outside it, F0 and
  // F25. "F1x" shows that the whole name must be read, not only its leading digits.
  for (const Case& c : {
           Case{"A", 'A'},
           Case{"Z", 'Z'},
           Case{"0", '0'},
           Case{"9", '9'},
           Case{"F1", VK_F1},
           Case{"F12", VK_F12},
           Case{"F24", VK_F24},
           Case{"Enter", VK_RETURN},
           Case{"PageDown", VK_NEXT},
           Case{"Plus", VK_OEM_PLUS},
           Case{"Backquote", VK_OEM_3},
           Case{"BracketRight", VK_OEM_6},
           Case{"F0", std::nullopt},
           Case{"F25", std::nullopt},
           Case{"F1x", std::nullopt},
           Case{"a", std::nullopt},  // the model's names are canonical: upper case
           Case{"", std::nullopt},
           Case{"Hyper", std::nullopt},
       }) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(virtualKeyOf(c.key), c.expected);
  }
}

TEST(MenuText, AmpersandsStayLiteralAndTheAcceleratorIsRightAligned) {
  struct Case {
    const char* text;
    std::optional<Accelerator> accelerator;
    const wchar_t* shown;
  };
  const Accelerator saveAs{Accelerator::Control | Accelerator::Shift, "S"};
  // Win32 takes a single ampersand as a mnemonic mark and a tab as the start of the accelerator
  // column. An ampersand in the text is therefore doubled and a tab becomes a space, leaving the
  // renderer's own tab as the only one. The last case is UTF-8 in and UTF-16 out.
  for (const Case& c : {
           Case{"Save", saveAs, L"Save\tCtrl+Shift+S"},
           Case{"Save & Quit", std::nullopt, L"Save && Quit"},
           Case{"A\tB", std::nullopt, L"A B"},
           Case{"Zoom", Accelerator{Accelerator::Control, "Plus"}, L"Zoom\tCtrl+Plus"},
           Case{"\xc3\xa9t\xc3\xa9", std::nullopt, L"\u00e9t\u00e9"},
       }) {
    SCOPED_TRACE(c.text);
    MenuNode item;
    item.text = c.text;
    item.accelerator = c.accelerator;
    EXPECT_EQ(menuItemText(item), c.shown);
  }
}

TEST(MenuIcons, ScalingAveragesByAlphaAndRefusesAShortImage) {
  // 2x2: opaque red, transparent green, opaque blue, half-transparent white.
  const MenuIcon icon{2, 2, {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 255, 255, 255, 255, 128}};
  // The four source pixels fall into one target pixel, so each channel has a single sum to check.
  const std::vector<std::uint8_t> one = scaledRgba(icon, 1);
  ASSERT_EQ(one.size(), 4u);
  // The transparent green lends no colour; alpha is the plain mean.
  EXPECT_EQ(one[0], (255 * 255 + 255 * 128) / (255 + 255 + 128));
  // Each colour is weighted by its pixel's alpha. Only the half-transparent white adds green: 255
  // * 128 = 32640, divided by the alpha sum 638, truncates to 51. The transparent pixel's 255 has
  // weight 0; a plain mean would let it tint the icon.
  EXPECT_EQ(one[1], (255 * 128) / (255 + 255 + 128));
  // 638 / 4 truncates to 159.
  EXPECT_EQ(one[3], (255 + 255 + 128) / 4);
  // Scaled up, each target pixel takes its one source pixel.
  const std::vector<std::uint8_t> four = scaledRgba(icon, 4);
  // 4 x 4 pixels of 4 bytes each. The first and last pixels are compared below, so the rows must
  // also keep their top-to-bottom order.
  ASSERT_EQ(four.size(), 64u);
  EXPECT_EQ(std::vector<std::uint8_t>(four.begin(), four.begin() + 4),
            (std::vector<std::uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(std::vector<std::uint8_t>(four.end() - 4, four.end()),
            (std::vector<std::uint8_t>{255, 255, 255, 128}));

  // A 2x2 image needs 16 bytes and this one has 3. The answer is an empty result, with no read
  // past the end; a target size of 0 is answered the same way.
  const MenuIcon shortOne{2, 2, {1, 2, 3}};
  EXPECT_TRUE(scaledRgba(shortOne, 16).empty());
  EXPECT_TRUE(scaledRgba(icon, 0).empty());
}

TEST(TrayTooltip, CutAtACodePointBoundary) {
  // With 126 units before it, the emoji takes units 127 and 128. A cut at 127 would keep half a
  // surrogate pair, so the whole pair goes and 126 units remain. After 125 units the pair ends
  // exactly at 127 and is kept.
  const std::wstring a126(126, L'a');
  const std::wstring smile = L"\U0001F600";  // two UTF-16 units
  struct Case {
    const char* name;
    std::wstring text;
    std::wstring expected;
  };
  for (const Case& c : {
           Case{"short", L"hello", L"hello"},
           Case{"exactly the limit", std::wstring(127, L'x'), std::wstring(127, L'x')},
           Case{"plain cut", std::wstring(200, L'x'), std::wstring(127, L'x')},
           Case{"pair across the cut", a126 + smile + std::wstring(72, L'b'), a126},
           Case{"pair just before the cut", std::wstring(125, L'a') + smile + L"bbb",
                std::wstring(125, L'a') + smile},
           Case{"empty", L"", L""},
       }) {
    SCOPED_TRACE(c.name);
    const std::wstring cut = cutTooltip(c.text);
    EXPECT_EQ(cut, c.expected);
    EXPECT_LE(cut.size(), kTooltipUnits);
  }
}

// Builds one model tree that holds each kind of item the tests render. The tests change these
// nodes directly and then call update, so the members must be the same objects that the tree
// holds.
class RenderedMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = node(MenuKind::Menu, "root");
    file_ = node(MenuKind::Submenu, "file", "File");
    save_ = node(MenuKind::Item, "save", "Save");
    save_->accelerator = Accelerator{Accelerator::Control | Accelerator::Shift, "S"};
    wrap_ = node(MenuKind::Check, "wrap", "Wrap");
    wrap_->checked = true;
    off_ = node(MenuKind::Item, "off", "Off");
    off_->enabled = false;
    off_->accelerator = Accelerator{Accelerator::Control, "O"};
    picture_ = node(MenuKind::Icon, "picture", "Picture");
    // One opaque blue pixel, smaller than the 16 the tests ask for, so a 16 pixel bitmap proves
    // that scaling took place.
    picture_->icon = MenuIcon{1, 1, {0, 0, 255, 255}};
    auto separator = node(MenuKind::Predefined, "sep");
    separator->predefined = PredefinedItem::Separator;
    copy_ = node(MenuKind::Predefined, "copy", "Copy");
    copy_->predefined = PredefinedItem::Copy;
    // This order fixes the positions the tests use: Save 0, Wrap 1, separator 2, Off 3, Picture 4,
    // Copy 5. On the bar, File is 0 and Top is 1.
    for (const auto& item : {save_, wrap_, separator, off_, picture_, copy_}) put(file_, item);
    put(root_, file_);
    put(root_, node(MenuKind::Item, "top", "Top"));
    // Both callbacks write to one list, and the prefix tells the routes apart, so a single
    // comparison checks the order and the handler. They capture the fixture, which must outlive
    // every menu that uses them.
    actions_ = std::make_shared<MenuActions>(MenuActions{
        [this](MenuNode& item) { activated_.push_back(item.id); },
        [this](const MenuNode& item) { activated_.push_back("predefined " + item.id); }});
  }

  std::shared_ptr<MenuNode> root_, file_, save_, wrap_, off_, picture_, copy_;
  std::shared_ptr<MenuActions> actions_;
  std::vector<std::string> activated_;
};

TEST_F(RenderedMenuTest, EveryKindBecomesItsWin32Item) {
  RenderedMenu menu(root_, RenderedMenu::Kind::Bar, actions_, 16);
  HMENU bar = menu.handle();
  ASSERT_TRUE(IsMenu(bar));
  ASSERT_EQ(GetMenuItemCount(bar), 2);
  const Shown file = shownAt(bar, 0);
  EXPECT_EQ(file.text, L"File");
  ASSERT_TRUE(IsMenu(file.submenu));
  EXPECT_EQ(shownAt(bar, 1).text, L"Top");

  ASSERT_EQ(GetMenuItemCount(file.submenu), 6);
  const Shown save = shownAt(file.submenu, 0);
  EXPECT_EQ(save.text, L"Save\tCtrl+Shift+S");
  EXPECT_EQ(save.state & (MFS_DISABLED | MFS_CHECKED), 0u);
  EXPECT_EQ(shownAt(file.submenu, 1).state & MFS_CHECKED, static_cast<UINT>(MFS_CHECKED));
  EXPECT_NE(shownAt(file.submenu, 2).type & MFT_SEPARATOR, 0u);
  // MFS_DISABLED covers more than one bit, so the test is for any overlap.
  EXPECT_NE(shownAt(file.submenu, 3).state & MFS_DISABLED, 0u);
  const Shown picture = shownAt(file.submenu, 4);
  ASSERT_NE(picture.bitmap, nullptr);
  BITMAP bits{};
  // GetObjectW returns the number of bytes it filled in, so the full size shows that the handle is
  // a live bitmap.
  ASSERT_EQ(GetObjectW(picture.bitmap, sizeof(bits), &bits), static_cast<int>(sizeof(bits)));
  EXPECT_EQ(bits.bmWidth, 16);
  // An alpha channel needs 32 bits per pixel.
  EXPECT_EQ(bits.bmBitsPixel, 32);
  EXPECT_EQ(shownAt(file.submenu, 5).text, L"Copy");

  // Commands are the items' own: activating one reaches the page's handler or the platform's.
  EXPECT_TRUE(menu.activate(save.id));
  EXPECT_TRUE(menu.activate(shownAt(file.submenu, 5).id));
  EXPECT_FALSE(menu.activate(shownAt(file.submenu, 3).id));  // disabled
  EXPECT_FALSE(menu.activate(0x7FFF));                       // no such item
  // Two entries for four calls: the disabled item and the unknown command reached neither handler.
  EXPECT_EQ(activated_, (std::vector<std::string>{"save", "predefined copy"}));
}

TEST_F(RenderedMenuTest, AcceleratorsFindTheirItemWithExactlyTheirModifiers) {
  RenderedMenu menu(root_, RenderedMenu::Kind::Bar, actions_, 16);
  HMENU file = GetSubMenu(menu.handle(), 0);
  const UINT save = GetMenuItemID(file, 0);
  const UINT off = GetMenuItemID(file, 3);
  // Modifiers must match as a whole. Control alone is too few and an added Alt too many, and both
  // give 0, which stands for no command.
  EXPECT_EQ(menu.commandFor('S', Accelerator::Control | Accelerator::Shift), save);
  EXPECT_EQ(menu.commandFor('S', Accelerator::Control), 0u);
  EXPECT_EQ(menu.commandFor('S', Accelerator::Control | Accelerator::Shift | Accelerator::Alt), 0u);
  // A disabled item's key is still its own, and activates nothing.
  EXPECT_EQ(menu.commandFor('O', Accelerator::Control), off);
  EXPECT_FALSE(menu.enabled(off));
  EXPECT_TRUE(menu.enabled(save));
}

TEST_F(RenderedMenuTest, ChangesAreDrawnInPlaceAndDroppedItemsStopAnswering) {
  RenderedMenu menu(root_, RenderedMenu::Kind::Bar, actions_, 16);
  HMENU bar = menu.handle();
  HMENU file = GetSubMenu(bar, 0);
  // Read before the change: once Save has left the menu, its command can no longer be looked up
  // there.
  const UINT oldSave = GetMenuItemID(file, 0);

  save_->text = "Save as";
  // The shown text is made again from both label and accelerator, so the shortcut must still
  // follow the new label.
  menu.update(*save_);
  wrap_->checked = false;
  menu.update(*wrap_);
  off_->enabled = true;
  menu.update(*off_);
  EXPECT_EQ(shownAt(file, 0).text, L"Save as\tCtrl+Shift+S");
  EXPECT_EQ(shownAt(file, 1).state & MFS_CHECKED, 0u);
  EXPECT_EQ(shownAt(file, 3).state & MFS_DISABLED, 0u);

  // A submenu's own text and its items: the same handles, new contents.
  file_->text = "Document";
  file_->items.erase(file_->items.begin());  // Save goes
  // The item is unlinked in both directions before the redraw. The fixture's save_ still holds the
  // node, so its command must stop answering because it left the tree, not because the node died.
  save_->parent.reset();
  menu.update(*file_);
  EXPECT_EQ(menu.handle(), bar);
  // Both handles were read before any change; equality means the menu was refilled and not
  // replaced, which a window showing it depends on.
  EXPECT_EQ(GetSubMenu(bar, 0), file);
  EXPECT_EQ(shownAt(bar, 0).text, L"Document");
  ASSERT_EQ(GetMenuItemCount(file), 5);
  // The remaining items move up by one: Wrap was at position 1.
  EXPECT_EQ(shownAt(file, 0).text, L"Wrap");
  // The old command of the dropped item finds nothing, even when it comes late.
  EXPECT_FALSE(menu.activate(oldSave));
  EXPECT_EQ(menu.commandFor('S', Accelerator::Control | Accelerator::Shift), 0u);
  EXPECT_TRUE(activated_.empty());
}

TEST_F(RenderedMenuTest, DestroyingTheRenderedMenuDestroysItsHandles) {
  HMENU bar = nullptr;
  HMENU file = nullptr;
  {
    RenderedMenu menu(root_, RenderedMenu::Kind::Bar, actions_, 16);
    bar = menu.handle();
    // Taken while the bar is alive, since a destroyed bar could not lead to its submenu.
    file = GetSubMenu(bar, 0);
    ASSERT_TRUE(IsMenu(file));
  }
  EXPECT_FALSE(IsMenu(bar));
  EXPECT_FALSE(IsMenu(file));
}

}  // namespace
}  // namespace trellis::win32
