// The application object's demo recorder and player: Lark::Demo behind the application's
// DemoHooks, replaying onto the widget manager and the application's fields. Every application
// is made with them; MakeAppDemoHooks, declared with the hooks (DemoHooks.h), makes a new set:
//
//     app.SetDemoHooks(Lark::MakeAppDemoHooks(app));   // before Init
//
// What the hooks add to the application's own demo points:
// - typed text (characters and the keys that type them) is recorded in every demo; the
//   clipboard's contents are never recorded (the string sync records an unavailable clipboard,
//   and playback answers that);
// - playback keys: speed ("+", "-", "="), jumps ("0", "4" to "9", "N"), fast forward ("M"),
//   pause ("P"), mute ("S") and the two prompts ("J" Jump To Time, a typed time; "L" Marker
//   List, one question per marker);
// - when the recorded commands run out, the application's playing flag is cleared and the run
//   goes on live.
#pragma once

#include "engine/app/DemoHooks.h"

#include <memory>
#include <string>
#include <vector>

namespace Lark {

class LarkAppBase;
class Demo;

// The demo behind the application's hooks, or null when other hooks are installed.
Demo* GetAppDemo(LarkAppBase& app);

}  // namespace Lark
