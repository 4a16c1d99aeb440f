// The typing effect for scripts: CS.Engine.UI.TypingEffect(textField).
#include "engine/script/class_binder.h"
#include "engine/ui/ui_typing_effect.h"
#include "engine/ui/ui_widgets.h"

namespace engine::ui {

using engine::script::ClassBinder;

// Start and Print are each bound twice under one name, so a script call is told apart by its
// arguments. Start takes nothing or two callbacks, and Print takes nothing or an interval. Print
// without arguments hands its result back to the script, while the interval form returns nothing.
void BindTypingEffect() {
  // The framework's shared one-value actions; whichever binder comes first names them.
  engine::script::RegisterCallbackTypeOnce<TypingEndEvent>("Wexa.Brask.ActionBool");
  engine::script::RegisterCallbackTypeOnce<TypingPrintEvent>("Wexa.Brask.ActionInt");
  ClassBinder<TypingEffect>("Engine.UI", "TypingEffect")
      .Factory([](UITextField* field) { return MakeObject<TypingEffect>(field); })
      .Method("Start", [](TypingEffect& e) { e.Start(); })
      .Method("Start", [](TypingEffect& e, TypingEndEvent end, TypingPrintEvent print) {
        // Both callbacks arrive by value and are moved on, so this lambda keeps no copy of its
        // own.
        e.Start(std::move(end), std::move(print));
      })
      .Method("Print", [](TypingEffect& e) { return e.Print(); })
      .Method("Print", [](TypingEffect& e, float interval) { e.Print(interval); })
      .Method("Cancel", &TypingEffect::Cancel)
      .Property("textField", &TypingEffect::textField)
      .Property("printIndex", &TypingEffect::printIndex)
      .Property("printing", &TypingEffect::printing)
      .Property("_printLine", [](TypingEffect& e) { return e._printLine; });
}

}  // namespace engine::ui
