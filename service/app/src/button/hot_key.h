#pragma once

#include <cstdint>

namespace libs {
namespace button {

// Which of the QX2 pen's chords was pressed: KeyN is Ctrl+Alt+Shift+N.
enum class HotKeyName : int32_t {
    Key1 = 0,
    Key2 = 1,
    Key3 = 2,
    Key4 = 3,
    Key5 = 4,
    Key6 = 5,
};

// The kind the button service gives a chord; the key of the action table.
enum class HotKeyType : int32_t {
    Type1 = 0,
    Type2 = 1,
    Type3 = 2,
    Type4 = 3,
    Type5 = 4,
    Type6 = 5,
};

// What a function is asked to do. 6 and 7 are also the QX1 function ids of annotation and slide
// show, which reach the functions unchanged.
enum class HotKeyAction : int32_t {
    None = 0,              // never delivered
    Click = 1,             // left click at the cursor (laser cursor, when selected)
    NextFunction = 2,      // select the next function-key function
    FunctionOn = 3,        // switch the selected function-key function on
    FunctionOff = 4,       // switch it off
    SwitchColor = 5,       // next brush colour (annotation)
    ToggleAnnotation = 6,  // start or stop the annotation plug-in
    ToggleSlideShow = 7,   // start or end the slide show
};

}  // namespace button
}  // namespace libs
