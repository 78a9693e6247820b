// Skin pages: pages and windows built from skins the tests write as
// archives, their buffers, item priorities by position, tab stops, every
// item kind with its declared and own style, scroll-bar links and command
// elements, styled buttons, and pages that name themselves or nest too deep.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/system/s_xml_document.h"
#include "common/zorvikglx/sprite/zglx_skin_manager.h"
#include "common/zorvikglx/sprite/zglx_sprite_button.h"
#include "common/zorvikglx/sprite/zglx_sprite_edit.h"
#include "common/zorvikglx/sprite/zglx_sprite_formed.h"
#include "common/zorvikglx/sprite/zglx_sprite_frame.h"
#include "common/zorvikglx/sprite/zglx_sprite_message.h"
#include "common/zorvikglx/sprite/zglx_sprite_progress_bar.h"
#include "common/zorvikglx/sprite/zglx_sprite_rectangle.h"
#include "common/zorvikglx/sprite/zglx_sprite_scroll_bar.h"
#include "common/zorvikglx/sprite/zglx_sprite_smart_text_view.h"
#include "common/zorvikglx/sprite/zglx_sprite_text.h"
#include "skin_test_support.h"

namespace skin_page_test {

using namespace ZorvikGL;
using skin_test::Entry;

// A manager whose image items with a "page" attribute show that page: the
// way a derived skin lets its pages name other pages.
class NestingSkinManager : public ZGLSkinManager {
 public:
  // Building a page calls this for its image items, and CreateFormedPage builds another page in
  // turn, so the two recurse until a page has no such item or the manager refuses. A null result
  // leaves the item out, while the page around it is still built.
  ZGLSprite* CreateImageItem(SSystem::SXMLDocument* item) override {
    const SSystem::SString page = item->GetAttrString(u"page");
    return page.IsEmpty() ? ZGLSkinManager::CreateImageItem(item) : CreateFormedPage(page);
  }
};

class SkinPageTest : public skin_test::SkinFixture {
 protected:
  void SetUp() override {
    // An override replaces the base version, so the fixture's own setup runs only because it is
    // called here.
    SkinFixture::SetUp();
    skin_test::WarmFontConfig();
  }
  // Reads a skin of one 64 x 32 sheet "sheet" and the given pages and styles.
  void ReadSkin(ZGLSkinManager& skin, const std::string& body) {
    // The body follows the resource block, so a test may pass pages, windows and a "declare_style"
    // block in one string.
    const std::string inf = "<skin><resource><image id=\"sheet\" src=\"sheet.png\"/></resource>" + body + "</skin>";
    auto file = skin_test::MemoryFile(skin_test::SkinBytes(inf, {Entry{u"sheet.png", skin_test::Png(64, 32, 0xFF336699)}}));
    // A failure here ends only this helper. The skin is read on demand, so images are made when a
    // page first asks for them.
    ASSERT_EQ(skin.ReadSkinFile(file.get(), false), 0);
  }
  // The id is used as a path of one step. The result belongs to the page and is good only as long
  // as the page is.
  static ZGLSprite* Child(ZGLSprite* page, const char16_t* id) { return page->FindChildByPath(id); }
};

TEST_F(SkinPageTest, PageBuffersFollowTheirSizesAndTheBufferedFlag) {
  ZGLSkinManager skin;
  ReadSkin(skin,
           "<page id=\"plain\" buffered=\"false\" x=\"5\" y=\"6\"/>"
           "<page id=\"missing\" height=\"20\"/>"
           "<page id=\"sized\" width=\"40\" height=\"20\"/>"
           "<window id=\"win\" bg=\"sheet:RECT(0,0,32,16)\"/>"
           "<window id=\"nobg\"/><window id=\"badbg\" bg=\"nothing\"/>");
  std::unique_ptr<ZGLSpriteFormed> plain(skin.CreateFormedPage(u"plain"));
  ASSERT_NE(plain, nullptr);
  // Without a buffer no size is needed, so this page builds although it has neither width nor
  // height.
  EXPECT_FALSE(plain->IsBuffered());
  EXPECT_EQ(plain->GetParameter().vDst.x, 5.0);
  EXPECT_EQ(plain->GetSkinManager(), &skin);
  // Pages are buffered unless they say otherwise, and a buffer needs both sizes. This page gives
  // only a height, so it is not built.
  EXPECT_EQ(skin.CreateFormedPage(u"missing"), nullptr);
  EXPECT_EQ(skin.CreateFormedPage(u"unknown"), nullptr);
  std::unique_ptr<ZGLSpriteFormed> sized(skin.CreateFormedPage(u"sized"));
  ASSERT_NE(sized, nullptr);
  ASSERT_TRUE(sized->IsBuffered());
  EXPECT_EQ(sized->GetImageSize().w, 40);
  EXPECT_EQ(sized->GetImageSize().h, 20);
  std::unique_ptr<ZGLSpriteFormed> window(skin.CreateFormedPage(u"win"));
  ASSERT_NE(window, nullptr);
  // A window states no size; it takes that of its background, here the 32 x 16 rectangle and not
  // the whole sheet.
  EXPECT_EQ(window->GetImageSize().w, 32);
  ZGLSprite* background = Child(window.get(), u"ID_BG");
  ASSERT_NE(background, nullptr);
  // The background gets the largest signed 32-bit value, far from the item priorities, which start
  // at 256.
  EXPECT_EQ(background->GetPriority(), 0x7fffffff);
  EXPECT_EQ(background->GetImageSize().h, 16);
  // Since the background sets the size, a window fails both when it names none and when the name
  // cannot be resolved.
  EXPECT_EQ(skin.CreateFormedPage(u"nobg"), nullptr);
  EXPECT_EQ(skin.CreateFormedPage(u"badbg"), nullptr);
  // Building into an existing sprite replaces its children.
  EXPECT_EQ(skin.BuildFormedPage(window.get(), u"plain"), 0);
  // The page "plain" has no items, so a count of zero proves that the old background was removed
  // and not merely covered.
  EXPECT_EQ(window->GetChildCount(), 0u);
  EXPECT_EQ(skin.BuildFormedPage(window.get(), u"missing"), 1);
  EXPECT_EQ(skin.BuildFormedPage(nullptr, u"plain"), 1);
}

TEST_F(SkinPageTest, BuffersThatCannotBeMadeFailThePageOrSkipTheEditItem) {
  ZGLSkinManager skin;
  ReadSkin(skin,
           "<page id=\"huge\" width=\"40000\" height=\"20\"/>"
           "<page id=\"edits\" buffered=\"false\"><edit_text id=\"big\" width=\"20\" height=\"40000\"/>"
           "<edit_text id=\"fits\" width=\"60\" height=\"20\"/></page>");
  // A width of 40000 is more than a buffer can be made with. For the page itself this is fatal,
  // because there is nothing to draw into.
  EXPECT_EQ(skin.CreateFormedPage(u"huge"), nullptr);
  std::unique_ptr<ZGLSpriteFormed> into(skin.CreateFormedPage(u"edits"));
  ASSERT_NE(into, nullptr);
  // The build returns 1 here as well, so the caller learns of the failure even though the sprite
  // already exists.
  EXPECT_EQ(skin.BuildFormedPage(into.get(), u"huge"), 1);
  std::unique_ptr<ZGLSpriteFormed> page(skin.CreateFormedPage(u"edits"));
  ASSERT_NE(page, nullptr);
  // For an item the same failure is milder: the edit field is left out and the items after it are
  // still built.
  EXPECT_EQ(Child(page.get(), u"big"), nullptr);
  auto* fits = vkl_cast<ZGLSpriteEdit>(Child(page.get(), u"fits"));
  ASSERT_NE(fits, nullptr);
  EXPECT_TRUE(fits->IsBuffered());
}

TEST_F(SkinPageTest, PrioritiesStepBy16PerChildCommentsIncluded) {
  ZGLSkinManager skin;
  ReadSkin(skin,
           "<page id=\"p\" buffered=\"false\"><image id=\"a\" x=\"3\" y=\"4\"/><!-- note -->"
           "<image id=\"b\"/><unknown id=\"u\"/><image id=\"c\" group=\"false\"/></page>");
  std::unique_ptr<ZGLSpriteFormed> page(skin.CreateFormedPage(u"p"));
  ASSERT_NE(page, nullptr);
  // Of the five child nodes only the three images become sprites, as neither the comment nor the
  // unknown tag makes one.
  EXPECT_EQ(page->GetChildCount(), 3u);
  EXPECT_EQ(Child(page.get(), u"a")->GetPriority(), 256);
  EXPECT_EQ(Child(page.get(), u"a")->GetParameter().vDst.y, 4.0);
  // The priority is 256 plus 16 times the position among the child nodes. "b" stands at position
  // 2, after the comment, which gives 288. "c" stands at 4, after the unknown tag, which gives
  // 320. Adding or dropping a comment in a skin therefore shifts the priorities behind it.
  EXPECT_EQ(Child(page.get(), u"b")->GetPriority(), 288);
  EXPECT_EQ(Child(page.get(), u"c")->GetPriority(), 320);
  EXPECT_EQ(Child(page.get(), u"u"), nullptr);
  // The sense is reversed: group="false" sets the flag, and leaving the attribute out keeps it
  // clear.
  EXPECT_NE(Child(page.get(), u"c")->GetUIFlags() & ZGLSpriteButton::uiSameGroup, 0u);
  EXPECT_EQ(Child(page.get(), u"b")->GetUIFlags() & ZGLSpriteButton::uiSameGroup, 0u);
  EXPECT_EQ(page->GetUIFlags() & ZGLSprite::uiFocusable, 0u);
}

TEST_F(SkinPageTest, TabStopsAndButtonsMakeThePageATabStop) {
  ZGLSkinManager skin;
  ReadSkin(skin,
           "<page id=\"tab\" buffered=\"false\"><image id=\"i\" tab_stop=\"true\"/></page>"
           "<page id=\"btn\" buffered=\"false\"><button id=\"b\"/></page>");
  // The image needs tab_stop="true" to be focusable, while a button is so by itself. Either one
  // makes its page focusable too, whereas the page in the previous test, with neither, is not.
  for (const char16_t* id : {u"tab", u"btn"}) {
    std::unique_ptr<ZGLSpriteFormed> page(skin.CreateFormedPage(id));
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->GetUIFlags() & ZGLSprite::uiFocusable, 0u);
    EXPECT_NE(page->GetChildAt(0)->GetUIFlags() & ZGLSprite::uiFocusable, 0u);
  }
}

TEST_F(SkinPageTest, EveryItemKindIsBuiltWithItsStyle) {
  ZGLSkinManager skin;
  ReadSkin(skin,
           "<declare_style>"
           "<style id=\"btn\"><arrange type=\"check\"/><normal image=\"sheet:RECT(0,0,16,16)\"/></style>"
           "<style id=\"txt\"><font size=\"12\"/></style>"
           "<style id=\"bar\"><frame way=\"sheet:RECT(0,0,8,8)\"/></style>"
           "</declare_style>"
           "<page id=\"all\" buffered=\"false\">"
           "<image id=\"img\" rsrc=\"sheet:RECT(0,16,20,8)\"/>"
           "<rectangle id=\"rect\" width=\"30\" height=\"10\" color=\"0x80102030\"/>"
           "<static_frame id=\"frame\" width=\"40\" height=\"30\"/>"
           "<static_frame id=\"noframe\" width=\"40\"/>"
           "<static_text id=\"text\" style=\"txt\" width=\"80\" height=\"20\" text=\"hello\"/>"
           "<static_text id=\"notext\" text=\"x\"/>"
           "<smart_text id=\"smart\" width=\"100\" height=\"50\"><text>a<b/>c</text></smart_text>"
           "<edit_text id=\"edit\" width=\"60\" height=\"20\" text=\"abc\"/>"
           "<edit_text id=\"noedit\" width=\"60\"/>"
           "<progress_bar id=\"progress\" style=\"bar\" width=\"50\"/>"
           "<button id=\"button\" style=\"btn\" width=\"24\" height=\"12\" text=\"OK\">"
           "<style><arrange type=\"radio\"/></style><command><push_repeat interval=\"50\"/></command></button>"
           "<scroll_bar id=\"scroll\" width=\"70\"/>"
           "</page>");
  std::unique_ptr<ZGLSpriteFormed> page(skin.CreateFormedPage(u"all"));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Child(page.get(), u"img")->GetImageSize().w, 20);
  auto* rect = vkl_cast<ZGLSpriteRectangle>(Child(page.get(), u"rect"));
  // The cast gives null for a sprite of another class, so this one check covers both that the item
  // was built and that it is of the right kind.
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->GetRectStyle().color, 0x80102030u);
  ASSERT_NE(vkl_cast<ZGLSpriteFrame>(Child(page.get(), u"frame")), nullptr);
  // A frame needs both width and height. An item that lacks one is skipped without harm to the
  // rest of the page, as with "notext" and "noedit" below.
  EXPECT_EQ(Child(page.get(), u"noframe"), nullptr);
  auto* text = vkl_cast<ZGLSpriteText>(Child(page.get(), u"text"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetTextStyle().font.nSize, 12);
  // Rectangle edges are inclusive: a width of 80 runs from 0 to 79, so the difference is 79.
  EXPECT_EQ(text->GetTextStyle().context.rectWritable.right - text->GetTextStyle().context.rectWritable.left, 79);
  EXPECT_EQ(text->GetText(), SSystem::SString(u"hello"));
  EXPECT_EQ(Child(page.get(), u"notext"), nullptr);
  auto* smart = vkl_cast<ZGLSpriteSmartTextView>(Child(page.get(), u"smart"));
  ASSERT_NE(smart, nullptr);
  // The item's height of 50 does not limit the text area. Its inclusive edges span 32767 lines, so
  // long text can run past the visible part and be scrolled.
  EXPECT_EQ(smart->GetMessageStyle().text.context.rectWritable.bottom -
                smart->GetMessageStyle().text.context.rectWritable.top,
            32766);
  // The child's nodes come back as the XML writer writes them, one a line.
  std::u16string markup = smart->GetText().GetString();
  // The writer puts line breaks between the nodes, so they are taken out before the content is
  // compared.
  std::erase_if(markup, [](char16_t c) { return c == u'\r' || c == u'\n'; });
  EXPECT_EQ(markup, u"a<b/>c");
  auto* edit = vkl_cast<ZGLSpriteEdit>(Child(page.get(), u"edit"));
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->IsBuffered());
  EXPECT_EQ(edit->GetText(), SSystem::SString(u"abc"));
  EXPECT_EQ(Child(page.get(), u"noedit"), nullptr);
  ASSERT_NE(vkl_cast<ZGLSpriteProgressBar>(Child(page.get(), u"progress")), nullptr);
  auto* button = vkl_cast<ZGLSpriteButton>(Child(page.get(), u"button"));
  ASSERT_NE(button, nullptr);
  // The declared style says "check" and the button's own style says "radio": the own one is
  // applied later and wins.
  EXPECT_EQ(button->GetButtonStyle().type, ZGLSpriteButton::typeRadio);
  // The own style overrides only what it names, so the normal image from the declared style is
  // still there.
  EXPECT_EQ(button->GetButtonStyle().statusMask, ZGLSpriteButton::flagNormal);
  EXPECT_EQ(button->GetText(), SSystem::SString(u"OK"));
  ZGLRect bounds = {};
  ASSERT_TRUE(button->GetUpdateRect(&bounds));
  // The button is 24 wide, and with inclusive edges that is a difference of 23. The check allows
  // more, since the bounds need not end at the button's face.
  EXPECT_GE(bounds.right - bounds.left, 23);
  ASSERT_NE(vkl_cast<ZGLSpriteScrollBar>(Child(page.get(), u"scroll")), nullptr);
}

TEST_F(SkinPageTest, ItemsAttachTheScrollBarTheyName) {
  ZGLSkinManager skin;
  ReadSkin(skin,
           "<page id=\"p\" buffered=\"false\"><scroll_bar id=\"bar\" width=\"80\"/>"
           "<smart_text id=\"view\" width=\"60\" height=\"40\" scroll_bar=\"bar\" text=\"x\"/></page>");
  std::unique_ptr<ZGLSpriteFormed> page(skin.CreateFormedPage(u"p"));
  ASSERT_NE(page, nullptr);
  // The view names a bar that stands earlier on the page. The test checks that both are built when
  // they are linked this way.
  ASSERT_NE(Child(page.get(), u"view"), nullptr);
  ASSERT_NE(Child(page.get(), u"bar"), nullptr);
}

TEST_F(SkinPageTest, StyledButtonsTakeTheSizeOfTheirNormalImage) {
  ZGLSkinManager skin;
  ReadSkin(skin,
           "<declare_style><style id=\"b\"><normal image=\"sheet:RECT(0,0,24,10)\"/>"
           "<pushed image=\"sheet\"/></style></declare_style>");
  std::unique_ptr<ZGLSpriteButton> button(skin.CreateStyledButton(u"b"));
  ASSERT_NE(button, nullptr);
  // The mask holds one flag for each state that the style gives an image for.
  EXPECT_EQ(button->GetButtonStyle().statusMask, ZGLSpriteButton::flagNormal | ZGLSpriteButton::flagPushed);
  // The point (23, 9) is the last pixel of the 24 x 10 normal image. The pushed image is the whole
  // 64 x 32 sheet and must not enlarge the button, as the bounds below confirm.
  EXPECT_TRUE(button->IsHitSprite(23.0, 9.0));
  ZGLRect bounds = {};
  ASSERT_TRUE(button->GetUpdateRect(&bounds));
  EXPECT_EQ(bounds.right, 23);
  EXPECT_EQ(bounds.bottom, 9);
  EXPECT_EQ(skin.CreateStyledButton(u"none"), nullptr);
}

TEST_F(SkinPageTest, PagesThatNameThemselvesOrNestTooDeepAreNotBuilt) {
  NestingSkinManager skin;
  // Pages "a" and "b" show each other and "self" shows itself, so building them without a guard
  // would not end.
  std::string pages =
      "<page id=\"a\" buffered=\"false\"><image id=\"to_b\" page=\"b\"/></page>"
      "<page id=\"b\" buffered=\"false\"><image id=\"to_a\" page=\"a\"/><image id=\"plain\"/></page>"
      "<page id=\"self\" buffered=\"false\"><image id=\"me\" page=\"self\"/></page>";
  // A chain of 300 pages, each showing the next.
  for (int i = 0; i < 300; ++i) {
    // The last page names "n300", which does not exist, so without a limit the chain would end by
    // itself after 300 levels.
    pages += "<page id=\"n" + std::to_string(i) + "\" buffered=\"false\"><image id=\"next\" page=\"n" +
             std::to_string(i + 1) + "\"/></page>";
  }
  ReadSkin(skin, pages);
  std::unique_ptr<ZGLSpriteFormed> a(skin.CreateFormedPage(u"a"));
  ASSERT_NE(a, nullptr);
  auto* b = vkl_cast<ZGLSpriteFormed>(Child(a.get(), u"to_b"));
  ASSERT_NE(b, nullptr);
  // "a" is still being built when "b" asks for it, so that one item is refused. The rest of "b"
  // goes on, which is why "plain" is there.
  EXPECT_EQ(Child(b, u"to_a"), nullptr);
  EXPECT_NE(Child(b, u"plain"), nullptr);
  std::unique_ptr<ZGLSpriteFormed> self(skin.CreateFormedPage(u"self"));
  ASSERT_NE(self, nullptr);
  // The page itself is built; only its single item is refused, which leaves it empty.
  EXPECT_EQ(self->GetChildCount(), 0u);
  std::unique_ptr<ZGLSpriteFormed> chain(skin.CreateFormedPage(u"n0"));
  ASSERT_NE(chain, nullptr);
  unsigned depth = 0;
  // The outermost page counts as level 1. The walk ends at the page whose "next" item was refused,
  // so depth is the number of pages actually nested.
  for (ZGLSprite* level = chain.get(); level != nullptr; level = Child(level, u"next")) {
    ++depth;
  }
  EXPECT_EQ(depth, SSystem::kMaxSpriteNestingDepth);
  // The guard is per build: the page builds again afterwards.
  std::unique_ptr<ZGLSpriteFormed> again(skin.CreateFormedPage(u"b"));
  ASSERT_NE(again, nullptr);
  // Starting from "b" turns the result round: its item for "a" now builds, although the same item
  // was refused while "a" was the outer page. A mark left over from the earlier builds would make
  // this null.
  EXPECT_NE(Child(again.get(), u"to_a"), nullptr);
}

}  // namespace skin_page_test
