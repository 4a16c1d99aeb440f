// Translatable texts read again from the description: each kind reads its own texts, children
// the description does not know keep theirs, and a missing translation gives the authored text.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/translation_source.h"
#include "engine/ui/ui_package.h"
#include "engine/ui/ui_widgets.h"

using namespace engine::ui;

namespace {

// Builds a panel from a package, loads translations and checks which texts refreshText replaces.
// The package JSON holds the authored texts, and the XML holds translations under keys made from
// package, item and child ids. A refresh reads the description again, takes the translation if
// there is one and the authored text if not, and overwrites what code has set in between. The
// translation table is shared by the whole process, so the fixture clears it before and after each
// test, along with the packages.
struct RefreshTest : ::testing::Test {
  engine::Engine engine;
  engine::LogCapture log;
  void SetUp() override {
    UIPackage::RemoveAllPackages();
    TranslationSource::Clear();
  }
  void TearDown() override {
    UIPackage::RemoveAllPackages();
    TranslationSource::Clear();
  }
};

// The label's title child is an inputtext, which gives its prompt and restrict somewhere to go; n3
// and n4 set their texts on the instance, over the components bt and lb.
const char* kTexts = R"({"id": "p1", "name": "Texts", "items": [
  {"id": "lb", "type": "component", "name": "Label", "extension": "label", "width": 100, "height": 20,
   "children": [{"type": "inputtext", "id": "t", "name": "title", "width": 100, "height": 20}]},
  {"id": "bt", "type": "component", "name": "Button", "extension": "button", "width": 100, "height": 20,
   "children": [{"type": "text", "id": "t", "name": "title"}]},
  {"id": "c0", "type": "component", "name": "Panel", "width": 400, "height": 300,
   "children": [
     {"type": "text", "id": "n1", "name": "text", "text": "Hello"},
     {"type": "inputtext", "id": "n2", "name": "input", "text": "", "prompt": "Type here", "restrict": "[0-9]"},
     {"type": "component", "id": "n3", "name": "button", "src": "bt", "title": "Go", "selectedTitle": "Going"},
     {"type": "component", "id": "n4", "name": "label", "src": "lb", "title": "Name", "prompt": "Your name",
      "restrict": "[a-z]"},
     {"type": "graph", "id": "n5", "name": "shape"}]}]})";

// A key is package id, plus sign, item id, dash, child id, with -sel for the selected title and
// -prompt for the prompt. There is no entry for restrict, which therefore has to come through the
// refresh as authored.
const char* kEnglish = R"(<resources>
  <string name="p1+c0-n1">Hi</string>
  <string name="p1+c0-n2-prompt">Digits</string>
  <string name="p1+c0-n3">Start</string>
  <string name="p1+c0-n3-sel">Started</string>
  <string name="p1+c0-n4">Who</string>
  <string name="p1+c0-n4-prompt">Who are you</string>
</resources>)";

TEST_F(RefreshTest, EachKindReadsItsOwnTextsAgainInTheCurrentLanguage) {
  ASSERT_NE(UIPackage::AddPackage(std::string_view(kTexts), "texts", nullptr), nullptr);
  auto panel = std::dynamic_pointer_cast<UIComponent>(UIPackage::CreateObject("Texts", "Panel"));
  ASSERT_NE(panel, nullptr);
  auto* text = static_cast<UITextField*>(panel->GetChild("text"));
  auto* input = static_cast<UITextField*>(panel->GetChild("input"));
  auto* button = static_cast<UIButton*>(panel->GetChild("button"));
  auto* label = static_cast<UILabel*>(panel->GetChild("label"));
  // The field inside the label, looked up separately to show that the label hands its title,
  // prompt and restrict on to it.
  auto* labelInput = static_cast<UITextField*>(label->GetChild("title"));
  // As built: the authored texts, the label's prompt on its input title.
  EXPECT_EQ(text->text(), "Hello");
  EXPECT_EQ(input->promptText, "Type here");
  EXPECT_EQ(input->restrict, "[0-9]");
  EXPECT_EQ(button->title(), "Go");
  EXPECT_EQ(labelInput->promptText, "Your name");
  EXPECT_EQ(labelInput->restrict, "[a-z]");

  // Scripts changed some texts; an object the description does not know was added.
  text->set_text("changed");
  // These changes must not survive: both properties have authored texts, so the refresh puts the
  // description's version back.
  button->set_selectedTitle("x");
  auto extra = UIObject::Make<UITextField>();
  extra->set_text("mine");
  panel->AddChild(extra);

  TranslationSource::LoadFromXML(kEnglish);
  // Loading the translations does not by itself update the panel as this test uses it; the call on
  // the panel carries the refresh to its children and into the label.
  panel->refreshText();
  struct Case {
    std::string got, want;
  } cases[] = {
      {text->text(), "Hi"},
      {input->promptText, "Digits"},
      {input->restrict, "[0-9]"},
      {button->title(), "Start"},
      {button->selectedTitle(), "Started"},
      {label->title(), "Who"},
      {labelInput->text(), "Who"},
      {labelInput->promptText, "Who are you"},
      {labelInput->restrict, "[a-z]"},
      {extra->text(), "mine"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;

  // Back to no translation: the authored texts again.
  TranslationSource::Clear();
  // With the table empty the lookup falls back to the JSON, so the selected title goes from
  // Started to Going and not to the x set earlier.
  panel->refreshText();
  EXPECT_EQ(text->text(), "Hello");
  EXPECT_EQ(button->selectedTitle(), "Going");
  EXPECT_EQ(labelInput->promptText, "Your name");
}

// Neither object was built from a package, so there is no description to read, and the refresh
// must leave the text alone instead of blanking it.
TEST_F(RefreshTest, ObjectsMadeInCodeHaveNothingToReadAgain) {
  auto c = UIObject::Make<UIComponent>();
  auto t = UIObject::Make<UITextField>();
  t->set_text("code");
  c->AddChild(t);
  c->refreshText();
  EXPECT_EQ(t->text(), "code");
}

}  // namespace
